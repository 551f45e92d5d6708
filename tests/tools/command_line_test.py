#!/usr/bin/python3
"""gifjoin's, flcenc's and gifenc's command lines and progress: --help on standard
output with exit 0, --version, a bad command line's usage on standard error
with exit 2; --frames-from; progress into a log at most once a second, each
line ended, and on a terminal (under script) one line redrawn in place."""
import os
import re
import subprocess
import tempfile
import time
import unittest

GIFJOIN = os.environ["GIFJOIN"]
FLCENC = os.environ["FLCENC"]
GIFENC = os.environ["GIFENC"]
W, H = 32, 24


class CommandLine(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="animux-command-line-")
        self.dir = self.tmp.name
        subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", f"testsrc2=size={W}x{H}:rate=25",
                        "-frames:v", "3", "-c:v", "gif", "-gifimage", "1", "-f", "image2",
                        os.path.join(self.dir, "f%d.gif")], check=True)

    def tearDown(self):
        self.tmp.cleanup()

    def test_help_version_and_usage(self):
        for tool in (GIFJOIN, FLCENC, GIFENC):
            name = os.path.basename(tool).encode()
            for option in ("-h", "--help"):
                with self.subTest(tool=name, option=option):
                    run = subprocess.run([tool, option], capture_output=True)
                    self.assertEqual((run.returncode, run.stderr), (0, b""))
                    self.assertTrue(run.stdout.startswith(b"usage: " + name), run.stdout)
            run = subprocess.run([tool, "--version"], capture_output=True)
            self.assertEqual(run.returncode, 0)
            self.assertRegex(run.stdout, rb"^" + name + rb" \d+\.\d+\.\d+\.\d+\n$")
            run = subprocess.run([tool, "--frobnicate", "-o", "x"], capture_output=True)
            self.assertEqual((run.returncode, run.stdout), (2, b""))
            self.assertIn(b"usage: " + name, run.stderr)

    def test_frames_from_a_file_and_standard_input(self):
        frames = [os.path.join(self.dir, f"f{i}.gif") for i in (1, 2, 3)]
        listing = os.path.join(self.dir, "list.txt")
        with open(listing, "w") as f:
            f.write(frames[0] + "\r\n\n" + "\n".join(frames[1:]))
        out = os.path.join(self.dir, "out.gif")
        for source, stdin in ((listing, None), ("-", listing)):
            with self.subTest(source=source):
                with open(stdin or os.devnull, "rb") as given:
                    run = subprocess.run([GIFJOIN, "-o", out, "--frames-from", source], stdin=given,
                                         capture_output=True)
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertIn(b"(3 frames)", run.stderr)

    def test_what_becomes_of_each_frame_is_said(self):
        d = self.dir
        subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", f"testsrc2=size={W * 2}x{H * 2}:rate=25",
                        "-frames:v", "1", "-c:v", "gif", "-gifimage", "1", "-f", "image2",
                        os.path.join(d, "big.gif")], check=True)
        subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", f"testsrc2=size={W}x{H}:rate=25",
                        "-frames:v", "3", os.path.join(d, "three.gif")], check=True)
        with open(os.path.join(d, "junk.gif"), "wb") as f:
            f.write(b"not a picture")
        names = ["f1.gif", "three.gif", "junk.gif", "big.gif", "f2.gif"]
        out = os.path.join(d, "said.gif")
        run = subprocess.run([GIFJOIN, "-o", out, *[os.path.join(d, n) for n in names]], capture_output=True)
        self.assertEqual(run.returncode, 0, run.stderr)
        err = run.stderr.decode()
        self.assertRegex(err, r"frame 2 \(.*three.gif\) holds 3 images: only its first image is used\n")
        self.assertRegex(err, r"frame 3 \(.*junk.gif\): not a GIF file")
        self.assertRegex(err, rf"frame 4 \(.*big.gif\) reaches {W * 2}x{H * 2}, past the first frame's {W}x{H}")
        self.assertTrue(err.endswith("(4 frames; 1 frame skipped)\n"), err)
        run = subprocess.run([GIFJOIN, "--quiet", "--delay", "700000", "-o", out, os.path.join(d, "f1.gif")],
                             capture_output=True)
        self.assertIn(b"frames of 700 s are longer than a GIF frame can last: they last 655.35 s", run.stderr)
        for delay, said in (("10", True), ("19.99", True), ("20", False)):
            with self.subTest(delay=delay):
                run = subprocess.run([GIFJOIN, "--quiet", "--delay", delay, "-o", out, os.path.join(d, "f1.gif")],
                                     capture_output=True)
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertEqual(b"under 20 ms as 100 ms" in run.stderr, said, run.stderr)
        run = subprocess.run([GIFJOIN, "--quiet", "-o", out, *[os.path.join(d, n) for n in names]],
                             capture_output=True)
        probe = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-show_entries",
                                "stream=nb_read_frames", "-of", "csv=p=0", out], capture_output=True, text=True)
        self.assertEqual(probe.stdout.strip(), "4")

    def slow_flcenc(self, wrap=None, quiet=False):
        """flcenc fed a frame every 50 ms for three seconds, through a pipe
        of its own (a terminal's input would mangle the frames)."""
        fifo = os.path.join(self.dir, "frames.fifo")
        os.mkfifo(fifo)
        command = [FLCENC, "-s", f"{W}x{H}", "-r", "25", "-o", os.path.join(self.dir, "slow.flc"), fifo]
        if quiet:
            command.insert(1, "--quiet")
        if wrap:
            command = wrap(command)
        process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
        frame = bytes(W * H * 4)
        with open(fifo, "wb", buffering=0) as pipe:
            for _ in range(60):
                pipe.write(frame)
                time.sleep(0.05)
        out, err = process.communicate(timeout=60)
        os.unlink(fifo)
        self.assertEqual(process.returncode, 0, err)
        return out, err

    def test_progress_in_a_log(self):
        _, err = self.slow_flcenc()
        lines = err.decode().split("\n")
        progress = [line for line in lines if re.match(r"flcenc: \d+ frames, \d+\.\d s, [\d.]+ frames/s$", line)]
        self.assertTrue(2 <= len(progress) <= 3, err)
        self.assertNotIn("\r", err.decode())
        self.assertTrue(lines[-2].startswith("flcenc: 60 frames of"), err)
        _, err = self.slow_flcenc(quiet=True)
        self.assertNotIn(b"frames/s", err)

    def test_progress_on_a_terminal(self):
        # script gives flcenc a pseudo-terminal as its standard error and
        # copies what it shows to its own standard output.
        def under_script(command):
            return ["script", "-qefc", " ".join(command) + " 2>/dev/tty", "/dev/null"]
        shown, _ = self.slow_flcenc(wrap=under_script)
        text = shown.decode()
        redraws = re.findall(r"\rflcenc: \d+ frames", text)
        self.assertGreater(len(redraws), 5, text)
        # One line redrawn in place: no newline between two redraws.
        self.assertNotIn("\n", text[text.index("\r"):text.rindex("\rflcenc: ")], text)


if __name__ == "__main__":
    unittest.main()
