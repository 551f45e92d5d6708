#!/usr/bin/python3
"""./animux as a user meets it under Wine: --help and --version without
Wine, usage errors, --frames-from and a command line too long for Windows,
read-only outputs refused, what becomes of the video, the progress line in
a log, Ctrl-C finishing a shorter FLC, and a second
export to a file that is being written failing with the sharing error.
    host_command_test.py SOURCE_DIR BUILD_DIR WINEARCH"""
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import unittest

ROOT, BUILD, ARCH = sys.argv[1:4]
del sys.argv[1:4]
LAUNCHER = os.path.join(ROOT, "animux")


def animux(*args, build=BUILD, **kwargs):
    env = dict(os.environ, ANIMUX_BUILD=build, ANIMUX_WINEARCH=ARCH)
    return subprocess.run([LAUNCHER, *args], env=env, capture_output=True, timeout=300, **kwargs)


def start(*args):
    """The command in a process group of its own, as a terminal's job."""
    env = dict(os.environ, ANIMUX_BUILD=BUILD, ANIMUX_WINEARCH=ARCH)
    return subprocess.Popen([LAUNCHER, *args], env=env, stderr=subprocess.PIPE, start_new_session=True)


def wait_until_written(path):
    deadline = time.monotonic() + 120
    while not (os.path.exists(path) and os.path.getsize(path) > 0) and time.monotonic() < deadline:
        time.sleep(0.02)


def decoded_frames(path):
    run = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-show_entries", "stream=nb_read_frames",
                          "-of", "csv=p=0", path], capture_output=True, text=True)
    return int(run.stdout) if run.returncode == 0 and run.stdout.strip().isdigit() else 0


# A video job's progress line in a log: what a job of frames shows, with the
# percentage and time left its length gives.
VIDEO_PROGRESS = rb"^animux: \d+ frames, \d+\.\d s, \d+%, \d+ s left, \d+\.\d frames/s\n$"


class HostCommand(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="animux-host-command-")
        cls.dir = cls.tmp.name
        subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=48x32:rate=25", "-frames:v",
                        "4", "-c:v", "gif", "-gifimage", "1", "-f", "image2", os.path.join(cls.dir, "f%d.gif")],
                       check=True)
        # Long enough that an export is still running a second after it
        # starts.
        cls.avi = os.path.join(cls.dir, "long.avi")
        subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-t", "100",
                        "-c:v", "rawvideo", "-pix_fmt", "bgra", cls.avi], check=True)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def path(self, name):
        return os.path.join(self.dir, name)

    def test_help_and_version_need_no_wine(self):
        # A build tree that does not exist: nothing can run under Wine.
        for args, expected in ((["--help"], b"usage: " + LAUNCHER.encode() + b" gif"),
                               (["-h"], b" flc [-q PERCENT]"), (["--version"], b"animux 7.")):
            with self.subTest(args=args):
                run = animux(*args, build=self.path("no-build"))
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertIn(expected, run.stdout)
                self.assertEqual(run.stderr, b"")

    def test_bad_command_lines_give_the_usage_on_stderr(self):
        for args, reason in ((["gif", "--bogus"], b"unknown option --bogus"), (["flc", "-q", "200", "-o", "x.flc"],
                             b"-q takes a percentage"), (["frobnicate"], b"unknown command frobnicate")):
            with self.subTest(args=args):
                run = animux(*args)
                self.assertEqual(run.returncode, 2, run.stderr)
                self.assertIn(reason, run.stderr)
                self.assertIn(b"usage: " + LAUNCHER.encode() + b" gif", run.stderr)
                self.assertEqual(run.stdout, b"")

    def test_frames_from_a_list_and_a_command_line_too_long(self):
        frames = [self.path(f"f{i}.gif") for i in (1, 2, 3, 4)]
        listing = self.path("frames.txt")
        with open(listing, "w") as f:
            f.write("\r\n".join(frames[:2]) + "\n\n" + "\n".join(frames[2:]) + "\n")
        for source, stdin in ((listing, None), ("-", listing)):
            with self.subTest(source=source):
                out = self.path("listed.gif")
                with open(stdin or os.devnull, "rb") as given:
                    run = animux("gif", "--quiet", "-o", out, "--frames-from", source, stdin=given)
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertIn(b"(4 frames)", run.stderr)
                self.assertEqual(decoded_frames(out), 4)
        run = animux("gif", "-o", self.path("never.gif"), *([frames[0]] * 2500))
        self.assertEqual(run.returncode, 2, run.stderr)
        self.assertIn(b"too long", run.stderr)
        self.assertIn(b"--frames-from", run.stderr)

    def test_what_happens_to_the_video_is_said(self):
        # The count is the file's own, repeated pictures included.
        ntsc = self.path("ntsc.avi")
        subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=64x48:rate=30000/1001", "-t",
                        "2", "-c:v", "rawvideo", "-pix_fmt", "bgra", ntsc], check=True)
        out = self.path("ntsc.flc")
        run = animux("flc", "--quiet", "-o", out, ntsc)
        self.assertEqual(run.returncode, 0, run.stderr)
        written = int(re.search(rb" in (\d+) frames\)", run.stderr).group(1))
        self.assertEqual(written, decoded_frames(out) - 1, run.stderr)  # ffmpeg adds the ring frame

    def test_a_read_only_output_is_refused(self):
        # Run as root, as CI runs: Wine would let root replace the file.
        for command, inputs in (("gif", [self.path("f1.gif")]), ("flc", [self.avi])):
            with self.subTest(command=command):
                out = self.path(f"read-only.{command}")
                with open(out, "wb") as f:
                    f.write(b"kept")
                os.chmod(out, 0o444)
                run = animux(command, "--quiet", "-o", out, *inputs)
                self.assertEqual(run.returncode, 1, run.stderr)
                self.assertIn(b"0x80070005", run.stderr)
                with open(out, "rb") as f:
                    self.assertEqual(f.read(), b"kept")

    def test_a_gif_of_a_video_shows_its_progress_and_frames(self):
        out = self.path("progress.gif")
        first = start("gif", "-o", out, self.avi)
        line = first.stderr.readline()
        os.killpg(first.pid, signal.SIGINT)
        rest = first.communicate(timeout=120)[1]
        self.assertRegex(line, VIDEO_PROGRESS)
        self.assertEqual(first.returncode, 130, rest)
        written = int(re.search(rb"wrote .* \((\d+) frames\)\n$", rest).group(1))
        self.assertEqual(written, decoded_frames(out))

    def test_ctrl_c_finishes_a_shorter_flc(self):
        out = self.path("interrupted.flc")
        first = start("flc", "--quiet", "-o", out, self.avi)
        # As soon as the export has begun writing: a fast machine exports
        # the clip in a second or two.
        wait_until_written(out)
        # Ctrl-C, as a terminal sends it to its job's whole process group
        # (Wine may start a 64-bit program as a process of its own), reaches
        # the host as a console control event.
        os.killpg(first.pid, signal.SIGINT)
        rest = first.communicate(timeout=120)[1]
        self.assertEqual(first.returncode, 130, rest)
        self.assertIn(b"interrupted", rest)
        frames = decoded_frames(out) - 1  # without the ring frame
        self.assertGreater(frames, 0, rest)
        self.assertLess(frames, 2500, "the export was not stopped early")

    def test_a_second_export_to_a_file_being_written_fails(self):
        out = self.path("shared.flc")
        first = start("flc", "-o", out, self.avi)
        line = first.stderr.readline()
        wait_until_written(out)
        # The first export is held where its first progress line found it,
        # with its file open, until the second has tried: on a slow machine
        # the second's start-up could otherwise outlast the first export.
        os.killpg(first.pid, signal.SIGSTOP)
        try:
            self.assertIsNone(first.poll(), "the first export ended before the second began")
            second = animux("flc", "--quiet", "-o", out, self.avi)
        finally:
            os.killpg(first.pid, signal.SIGCONT)
        rest = first.communicate(timeout=120)[1]
        # Into a log, progress is whole lines, with the percentage the
        # duration gives.
        self.assertRegex(line, VIDEO_PROGRESS)
        self.assertNotIn(b"\r", line + rest)
        self.assertEqual(second.returncode, 1, second.stderr)
        self.assertIn(b"0x80070020", second.stderr)
        self.assertEqual(first.returncode, 0, rest)
        self.assertEqual(decoded_frames(out), 2501, "the first export's file does not decode whole")


if __name__ == "__main__":
    unittest.main()
