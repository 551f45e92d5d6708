#!/usr/bin/python3
"""How gifjoin, flcenc and gifenc make and place the temporary file that
becomes their output: written only through the descriptor that made it
(nothing planted under its name while a tool waits on its input is ever
written, chmod-ed or renamed into place), on the disk before the rename and
the rename on the disk after it, with the old file's mode or a new file's;
a device's or pipe's private copy in $TMPDIR has no name at all. Each tool
meets inputs held open on a pipe, so that the test acts while it waits."""
import itertools
import os
import re
import shutil
import stat
import subprocess
import tempfile
import time
import unittest

from tool_runs import FLCENC, FRAME_BYTES, GIFJOIN, TOOLS, ToolRuns, frames_in, read

UMASK = 0o002  # new files: 0664, unlike a private temporary file's 0600
# LeakSanitizer cannot run under ptrace; the other sanitizers can.
TRACEABLE = dict(os.environ, ASAN_OPTIONS=":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "detect_leaks=0"])))


def with_umask():
    os.umask(UMASK)


def wait_for(condition, what):
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        found = condition()
        if found:
            return found
        time.sleep(0.01)
    raise AssertionError(f"timed out waiting for {what}")


class HeldRun:
    """A tool writing `out` whose input stops after its first frames and
    stays open until finish(): gifjoin's second frame is a pipe, the raw
    tools read standard input."""
    pipes = itertools.count()

    def __init__(self, test, tool, out, environment=None):
        self.test, self.tool = test, tool
        if tool == "gifjoin":
            self.late = test.path(f"late-{next(HeldRun.pipes)}.gif")
            os.mkfifo(self.late)
            command = [GIFJOIN, "--quiet", "-o", out, test.frames[0], self.late]
            self.process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                            preexec_fn=with_umask, env=environment)
        else:
            self.data = read(test.raw)
            self.process = subprocess.Popen(test.command(tool, out, ["-"]), stdin=subprocess.PIPE,
                                            stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                            preexec_fn=with_umask, env=environment)
            self.process.stdin.write(self.data[:2 * FRAME_BYTES])
            self.process.stdin.flush()

    def finish(self):
        """The rest of the input; the tool's exit code, output and errors."""
        if self.tool == "gifjoin":
            with open(self.late, "wb") as f:
                f.write(read(self.test.frames[1]))
            out, err = self.process.communicate(timeout=60)
        else:
            out, err = self.process.communicate(self.data[2 * FRAME_BYTES:], timeout=60)
        return self.process.returncode, out, err

    # Frames the finished output holds.
    frames = property(lambda self: 2 if self.tool == "gifjoin" else 5)


class WorkFile(ToolRuns):
    def work_file_of(self, out):
        pattern = re.compile(re.escape(os.path.basename(out)) + r"\.[A-Za-z0-9]{6}$")
        return wait_for(lambda: next((self.path(n) for n in os.listdir(self.dir) if pattern.match(n)), None),
                        f"the temporary file of {out}")

    def test_a_name_planted_in_place_of_the_temporary_file_is_never_used(self):
        cases = [(t, c) for t in TOOLS for c in ("a link to another file", "removed")]
        for n, ((tool, ext), case) in enumerate(cases):
            with self.subTest(tool=tool, case=case):
                out = self.path(f"planted-{n}.{ext}")
                with open(out, "wb") as f:
                    f.write(b"old")
                os.chmod(out, 0o640)
                victim = self.path(f"victim-{n}")
                with open(victim, "wb") as f:
                    f.write(b"not the tool's")
                os.chmod(victim, 0o600)
                run = HeldRun(self, tool, out)
                work = self.work_file_of(out)
                os.remove(work)
                if case == "a link to another file":
                    os.symlink(victim, work)
                code, _, err = run.finish()
                self.assertEqual(code, 0, err)
                self.assertEqual((read(victim), stat.S_IMODE(os.stat(victim).st_mode)), (b"not the tool's", 0o600))
                self.assertTrue(stat.S_ISREG(os.lstat(out).st_mode), "the output is not a regular file")
                self.assertEqual(stat.S_IMODE(os.stat(out).st_mode), 0o640)
                self.assertEqual(frames_in(out), run.frames)
                # What was planted is not the tool's: it is left alone.
                self.assertEqual(os.path.lexists(work), case == "a link to another file")
                if os.path.lexists(work):
                    os.remove(work)
                self.assertEqual(self.leftovers(), [])

    def test_the_output_keeps_the_old_files_mode_or_gets_a_new_files(self):
        for (tool, ext), mode in [(t, m) for t in TOOLS for m in (0o600, 0o640, 0o755, None)]:
            with self.subTest(tool=tool, old_mode=mode and oct(mode)):
                out = self.path(f"mode-{tool}.{ext}")
                if os.path.exists(out):
                    os.remove(out)
                if mode is not None:
                    with open(out, "wb") as f:
                        f.write(b"old")
                    os.chmod(out, mode)
                run = subprocess.run(self.command(tool, out), capture_output=True, preexec_fn=with_umask)
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertEqual(oct(stat.S_IMODE(os.stat(out).st_mode)), oct(0o666 & ~UMASK if mode is None else mode))

    def test_a_devices_private_copy_has_no_name(self):
        scratch = self.path("tmpdir")
        os.mkdir(scratch)
        run = HeldRun(self, "flcenc", "-", dict(os.environ, TMPDIR=scratch))
        descriptors = f"/proc/{run.process.pid}/fd"

        def names():
            # The thread sanitizer's runtime makes a file of its own there as
            # the program starts, and removes it at once.
            return [name for name in os.listdir(scratch) if not name.startswith("tsan.")]

        def copy_made():
            # An open file there whose name is gone (it has one for the
            # moment between its making and its unlinking).
            for fd in os.listdir(descriptors):
                try:
                    target = os.readlink(os.path.join(descriptors, fd))
                except FileNotFoundError:
                    continue
                if (target.startswith(scratch + "/") and target.endswith(" (deleted)")
                        and not os.path.basename(target).startswith("tsan.")):
                    return True
            return False
        wait_for(copy_made, "flcenc's private copy")
        self.assertEqual(names(), [])
        code, out, err = run.finish()
        self.assertEqual(code, 0, err)
        piped = self.path("piped.flc")
        with open(piped, "wb") as f:
            f.write(out)
        self.assertEqual(frames_in(piped), 5)
        self.assertEqual(os.listdir(scratch), [])

    @unittest.skipUnless(shutil.which("strace") and subprocess.run(["strace", "-o", os.devnull, "true"]).returncode == 0,
                         "strace cannot trace here")
    def test_the_file_is_synced_before_the_rename_and_the_directory_after(self):
        calls = "openat,open,creat,rename,renameat,renameat2,fsync,fdatasync,chmod,fchmod,fchmodat,unlink,unlinkat"
        for tool, ext in TOOLS:
            with self.subTest(tool=tool):
                out = self.path(f"synced-{tool}.{ext}")
                trace = self.path("trace")
                run = subprocess.run(["strace", "-f", "-qq", "-o", trace, "-e", f"trace={calls}",
                                      *self.command(tool, out)], capture_output=True, env=TRACEABLE)
                self.assertEqual(run.returncode, 0, run.stderr)
                lines = read(trace).decode().splitlines()
                os.remove(trace)
                made = [i for i, line in enumerate(lines) if "O_EXCL" in line and f"{out}." in line]
                self.assertEqual(len(made), 1, lines)
                work = re.search(r'"([^"]+)"', lines[made[0]]).group(1)
                fd = re.search(r"= (\d+)$", lines[made[0]]).group(1)
                named = [i for i, line in enumerate(lines) if f'"{work}"' in line]
                renamed = [i for i in named if re.search(r"\brename(at2?)?\(", lines[i])]
                # Made once, renamed once, and never named otherwise.
                self.assertEqual(named, made + renamed, [lines[i] for i in named])
                self.assertEqual(len(renamed), 1)
                synced = [i for i, line in enumerate(lines) if re.search(rf"\bf(data)?sync\({fd}\)", line)]
                self.assertTrue(synced and made[0] < synced[0] < renamed[0], lines)
                directory = [i for i, line in enumerate(lines) if "O_DIRECTORY" in line and f'"{self.dir}"' in line]
                self.assertTrue(directory and directory[-1] > renamed[0], lines)
                directory_fd = re.search(r"= (\d+)$", lines[directory[-1]]).group(1)
                self.assertTrue(any(re.search(rf"\bfsync\({directory_fd}\)", line)
                                    for line in lines[directory[-1]:]), lines)

    def test_a_second_run_into_a_deep_directory_works_as_the_first(self):
        # Deeper than the export's file names could reach, named relatively.
        deep = self.dir
        for part in range(3):
            deep = os.path.join(deep, f"{part}" * 100)
        os.makedirs(deep)
        for attempt in (1, 2):
            with self.subTest(attempt=attempt):
                run = subprocess.run([FLCENC, "--quiet", "-s", "32x24", "-r", "25", "-o", "out.flc", self.raw],
                                     capture_output=True, cwd=deep)
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertEqual(frames_in(os.path.join(deep, "out.flc")), 5)


if __name__ == "__main__":
    unittest.main()
