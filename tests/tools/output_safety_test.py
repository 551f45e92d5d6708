#!/usr/bin/python3
"""gifjoin, flcenc and gifenc never lose or corrupt an output: standard output with
-o -, links followed, devices and pipes written in place, read-only files
refused, the old file kept when a run fails or is interrupted before its
first frame, and an interrupted export finished with the frames so far.

The devices are private copies made in the test's directory (the tests run
as root, as CI does), never the system's."""
import itertools
import os
import signal
import stat
import subprocess
import threading
import time
import unittest

from tool_runs import GIFJOIN, W, H, ToolRuns, frames_in, read


class OutputSafety(ToolRuns):
    def test_outputs_are_written_where_they_point(self):
        for tool, ext, frames in (("gifjoin", "gif", 3), ("flcenc", "flc", 5), ("gifenc", "gif", 5)):
            ext = f"{tool}.{ext}"  # every tool's files of their own
            with self.subTest(tool=tool, case="-o - is standard output"):
                out = self.path(f"piped.{ext}")
                with open(out, "wb") as stdout:
                    run = subprocess.run(self.command(tool, "-"), stdout=stdout, stderr=subprocess.PIPE,
                                         cwd=self.dir)
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertFalse(os.path.exists(self.path("-")))
                self.assertEqual(frames_in(out), frames)

            with self.subTest(tool=tool, case="a link to standard output, as /dev/stdout is"):
                link = self.path(f"stdout.{ext}")
                os.symlink("/proc/self/fd/1", link)
                run = subprocess.run(self.command(tool, link), stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertTrue(os.path.islink(link))
                piped = self.path(f"through-link.{ext}")
                with open(piped, "wb") as f:
                    f.write(run.stdout)
                self.assertEqual(frames_in(piped), frames)

            for name, target in (("a link to a file", f"old.{ext}"), ("a dangling link", f"new.{ext}"),
                                 ("a link to a link", f"chain.{ext}")):
                with self.subTest(tool=tool, case=name):
                    real = self.path(target)
                    if name != "a dangling link":
                        with open(real, "wb") as f:
                            f.write(b"old")
                    link = self.path(f"link-{target}")
                    if name == "a link to a link":
                        os.symlink(os.path.basename(real), self.path(f"mid-{target}"))
                        os.symlink(f"mid-{target}", link)
                    else:
                        os.symlink(os.path.basename(real), link)
                    run = subprocess.run(self.command(tool, link), capture_output=True)
                    self.assertEqual(run.returncode, 0, run.stderr)
                    self.assertTrue(os.path.islink(link))
                    self.assertEqual(frames_in(real), frames)

            with self.subTest(tool=tool, case="a device"):
                null = self.path(f"null-{tool}")
                os.mknod(null, 0o666 | stat.S_IFCHR, os.makedev(1, 3))
                run = subprocess.run(self.command(tool, null), capture_output=True)
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertTrue(stat.S_ISCHR(os.stat(null).st_mode), "the device was replaced")

            with self.subTest(tool=tool, case="a pipe"):
                fifo = self.path(f"fifo-{tool}")
                os.mkfifo(fifo)
                got = {}

                def drain():
                    with open(fifo, "rb") as f:
                        got["bytes"] = f.read()
                reader = threading.Thread(target=drain)
                reader.start()
                run = subprocess.run(self.command(tool, fifo), capture_output=True, timeout=60)
                reader.join(60)
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertTrue(stat.S_ISFIFO(os.stat(fifo).st_mode), "the pipe was replaced")
                drained = self.path(f"drained.{ext}")
                with open(drained, "wb") as f:
                    f.write(got["bytes"])
                self.assertEqual(frames_in(drained), frames)
        self.assertEqual(self.leftovers(), [])

    def test_a_failed_or_refused_run_keeps_the_old_file(self):
        for tool, ext in (("gifjoin", "gif"), ("flcenc", "flc"), ("gifenc", "gif")):
            old = self.path(f"keep.{ext}")
            with open(old, "wb") as f:
                f.write(b"the earlier good file")
            empty = self.path("empty")
            open(empty, "wb").close()
            cases = [("read-only", 0o444, [], b"read-only"),
                     ("no usable input", 0o644, [empty],
                      {"gifjoin": b"not written", "flcenc": b"no video arrived", "gifenc": b"no frame to write"}[tool])]
            for name, mode, inputs, message in cases:
                with self.subTest(tool=tool, case=name):
                    os.chmod(old, mode)
                    run = subprocess.run(self.command(tool, old, inputs), capture_output=True)
                    self.assertEqual(run.returncode, 1, run.stderr)
                    self.assertIn(message, run.stderr)
                    self.assertEqual(read(old), b"the earlier good file")
        self.assertEqual(self.leftovers(), [])

    def interrupted(self, command, signum, write_then_wait):
        """Runs command with a pipe that gives write_then_wait's bytes and
        then stays open, and sends signum once the tool has them."""
        process = subprocess.Popen(command, stdin=subprocess.PIPE, stderr=subprocess.PIPE)
        process.stdin.write(write_then_wait)
        process.stdin.flush()
        time.sleep(1.0)
        process.send_signal(signum)
        _, err = process.communicate(timeout=60)
        return process.returncode, err

    def test_interrupted_runs_finish_or_keep_the_old_file(self):
        frame = os.urandom(W * H * 4)
        cases = [
            # (name, signal, frames given, exit code, frames in the file afterwards)
            ("SIGINT after three frames", signal.SIGINT, 3, 130, 3),
            ("SIGTERM after three frames", signal.SIGTERM, 3, 143, 3),
            ("SIGINT before a frame", signal.SIGINT, 0, 130, None),
            ("SIGTERM inside a frame", signal.SIGTERM, 0.5, 143, None),
        ]
        for (name, signum, given, code, frames), (tool, ext) in itertools.product(cases, (("flcenc", "flc"),
                                                                                          ("gifenc", "gif"))):
            with self.subTest(tool=tool, case=name):
                old = self.path(f"old.{ext}")
                subprocess.run(self.command(tool, old), check=True, capture_output=True)
                before = read(old)
                command = self.command(tool, old, ["-"])
                returncode, err = self.interrupted(command, signum, frame * int(given) + frame[:int(len(frame) * (given % 1))])
                self.assertEqual(returncode, code, err)
                if frames is None:
                    self.assertEqual(read(old), before, "the old file was not kept")
                    self.assertIn(b"left as it was", err)
                else:
                    self.assertEqual(frames_in(old), frames, err)
        with self.subTest(tool="gifjoin", case="SIGTERM while reading a frame"):
            old = self.path("old.gif")
            subprocess.run([GIFJOIN, "-o", old, self.frames[0]], check=True, capture_output=True)
            before = read(old)
            # A frame that is a pipe nobody writes keeps gifjoin waiting.
            stuck = self.path("stuck.gif")
            os.mkfifo(stuck)
            process = subprocess.Popen([GIFJOIN, "-o", old, self.frames[0], stuck], stderr=subprocess.PIPE)
            time.sleep(1.0)
            process.send_signal(signal.SIGTERM)
            _, err = process.communicate(timeout=60)
            self.assertEqual(process.returncode, 143, err)
            self.assertEqual(read(old), before)
        self.assertEqual(self.leftovers(), [])


if __name__ == "__main__":
    unittest.main()
