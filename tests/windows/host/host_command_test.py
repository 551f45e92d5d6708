#!/usr/bin/python3
"""./animux as a user meets it under Wine: --help and --version without
Wine (before the command or after it), usage errors, --frames-from and a
command line too long for Windows, the launcher through a link, read-only
outputs refused, what becomes of the frames and the video.
    host_command_test.py SOURCE_DIR BUILD_DIR WINEARCH"""
import os
import re
import subprocess
import tempfile
import unittest

from host_runs import BUILD, LAUNCHER, ROOT, animux, decoded_frames, make_avi, make_gif_frames


class HostCommand(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="animux-host-command-")
        cls.dir = cls.tmp.name
        make_gif_frames(cls.dir, 4)
        cls.avi = os.path.join(cls.dir, "clip.avi")
        make_avi(cls.avi, 1, "64x48")

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def path(self, name):
        return os.path.join(self.dir, name)

    def test_help_and_version_need_no_wine(self):
        # A build tree that does not exist: nothing can run under Wine.
        for args, expected in ((["--help"], b"usage: " + LAUNCHER.encode() + b" gif"),
                               (["-h"], b" flc [-q PERCENT]"), (["--version"], b"animux 7."),
                               (["flc", "--help"], b" flc [-q PERCENT]"), (["gif", "--version"], b"animux 7.")):
            with self.subTest(args=args):
                run = animux(*args, build=self.path("no-build"))
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertIn(expected, run.stdout)
                self.assertEqual(run.stderr, b"")

    def test_bad_command_lines_give_the_usage_on_stderr(self):
        video = ["-o", "x.gif", self.avi]
        for args, reason in ((["gif", "--bogus"], b"unknown option --bogus"), (["flc", "-q", "200", "-o", "x.flc"],
                             b"-q takes a percentage"), (["frobnicate"], b"unknown command frobnicate"),
                             (["gif", "--delay", "40", "--fps", "25", "-o", "x.gif", self.path("f1.gif")],
                              b"--delay and --fps both give the frames' times: give one of them"),
                             # The frame encoder's options, as gifenc words them.
                             (["gif", "--width", "0", *video], b"bad --width '0' (1 to 65535)"),
                             (["gif", "--height", "65536", *video], b"bad --height '65536' (1 to 65535)"),
                             (["gif", "--width", "12x", *video], b"bad --width '12x' (1 to 65535)"),
                             (["gif", "--fps-max", "0", *video], b"bad --fps-max '0' (N, N.F or N/D"),
                             (["gif", "--dither", "random", *video],
                              b"bad --dither 'random' (none, ordered or diffusion)"),
                             (["gif", *video, "--dither"], b"missing value after --dither"),
                             (["gif", "--height", "20", "-o", "x.gif", self.path("f1.gif")],
                              b"--height is for a video input: GIF frames are joined as they are")):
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

    def test_the_launcher_through_a_link_with_a_build_of_the_checkout(self):
        link = self.path("animux-link")
        if not os.path.lexists(link):
            os.symlink(LAUNCHER, link)
        out = self.path("linked.gif")
        # Short frames: browsers would show them longer than asked.
        run = animux("gif", "--quiet", "--delay", "10", "-o", out, self.path("f1.gif"), self.path("f2.gif"),
                     build=os.path.relpath(BUILD, ROOT), launcher=link, cwd=self.dir)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn(b"frames of 10 ms are shorter than browsers show", run.stderr)
        self.assertEqual(decoded_frames(out), 2)


if __name__ == "__main__":
    unittest.main()
