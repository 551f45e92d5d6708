#!/usr/bin/python3
"""./animux gif and flc on the videos people arrive with, under Wine: an
H.264 MP4 and AVIs of MJPEG, HuffYUV, FFV1, MPEG-4, H.264, 24-bit RGB and
YUV, each made by ffmpeg from the same pictures. The graph brings the
splitter, decoder and converter; the GIF (read by Pillow) and the FLC (read
by ffmpeg) must hold every frame, last as long as the video, and show the
picture ffmpeg decodes from the same file: exactly or nearly for the
uncompressed ones, within a PSNR floor for the lossy ones (the colour
conversion differs). Files nothing can read, one the system's splitter
never answers on, and a video cut short, are said to be so.
    video_inputs_test.py SOURCE_DIR BUILD_DIR WINEARCH"""
import os
import re
import subprocess
import sys
import tempfile
import unittest

ROOT, BUILD, ARCH = sys.argv[1:4]
del sys.argv[1:4]
sys.path[:0] = [os.path.join(ROOT, "tests", "gif"), os.path.join(ROOT, "tests", "windows", "common")]
import gif_decoders  # noqa: E402
from animux_launcher import run_animux  # noqa: E402
from pictures import psnr, rgb  # noqa: E402
from avi_clips import clip_frame  # noqa: E402

WIDTH, HEIGHT, RATE, FRAMES = 160, 120, 25, 40

# name, ffmpeg's output options, PSNR floor in dB (None: the same picture).
# The AVIs carry PCM sound, the MP4 AAC. The system decodes MJPEG's full
# range of levels as the narrower one, hence its lower floor: the frame must
# still be closer to its own source picture than to its neighbours.
PCM = ["-c:a", "pcm_s16le"]
INPUTS = (
    ("h264.mp4", ["-c:v", "libx264", "-pix_fmt", "yuv420p"], 40),
    ("mjpeg.avi", ["-c:v", "mjpeg", "-q:v", "3", *PCM], 24),
    ("huffyuv.avi", ["-c:v", "huffyuv", *PCM], None),
    ("ffv1.avi", ["-c:v", "ffv1", *PCM], None),
    ("mpeg4.avi", ["-c:v", "mpeg4", "-q:v", "3", *PCM], 40),
    ("h264.avi", ["-c:v", "libx264", "-pix_fmt", "yuv420p", *PCM], 40),
    ("rgb24.avi", ["-c:v", "rawvideo", "-pix_fmt", "bgr24", *PCM], None),
    ("yuv.avi", ["-c:v", "rawvideo", "-pix_fmt", "yuv420p", *PCM], 40),
)


def animux(*args):
    return run_animux(ROOT, BUILD, ARCH, *args)


def ffmpeg_pictures(path):
    """Every picture ffmpeg decodes from the file, as RGB24."""
    run = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt",
                          "rgb24", "-"],
                         capture_output=True, check=True)
    size = WIDTH * HEIGHT * 3
    return [run.stdout[i:i + size] for i in range(0, len(run.stdout), size)]


class VideoInputs(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="animux-video-inputs-")
        cls.dir = cls.tmp.name
        pictures = os.path.join(cls.dir, "frame%03d.png")
        for k in range(FRAMES):
            clip_frame(WIDTH, HEIGHT, k).save(pictures % k)
        # The sound ends before the video: ffmpeg's AVI writer adds a frame to
        # video that sound outlasts.
        sound = f"sine=sample_rate=44100:duration={FRAMES / RATE - 0.1}"
        for name, options, _ in INPUTS:
            subprocess.run(["ffmpeg", "-v", "error", "-framerate", str(RATE), "-i", pictures, "-f", "lavfi", "-i", sound,
                            "-frames:v", str(FRAMES), *options, os.path.join(cls.dir, name)], check=True)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def path(self, name):
        return os.path.join(self.dir, name)

    def assert_pictures(self, shown, source, floor):
        self.assertEqual(len(shown), len(source))
        for k in (0, 1, len(source) // 2, len(source) - 1):
            if floor is None:
                self.assertEqual(shown[k], source[k], f"frame {k}")
                continue
            own = psnr(shown[k], source[k])
            self.assertGreaterEqual(own, floor, f"frame {k}")
            for neighbour in (k - 1, k + 1):
                if 0 <= neighbour < len(source):
                    self.assertGreater(own, psnr(shown[k], source[neighbour]), f"frame {k} is {neighbour}'s")

    def test_every_input_becomes_a_whole_gif_and_flc(self):
        for name, _, floor in INPUTS:
            source = ffmpeg_pictures(self.path(name))
            self.assertEqual(len(source), FRAMES, name)
            with self.subTest(input=name, command="gif"):
                out = self.path(name + ".gif")
                run = animux("gif", "--quiet", "-o", out, self.path(name))
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertIn(f"wrote {out} ({FRAMES} frames)\n", run.stderr)
                self.assertNotIn("warning", run.stderr)
                animation = gif_decoders.pillow(out)
                self.assertEqual(sum(animation.delays), FRAMES * 100 // RATE)
                self.assert_pictures([rgb(frame) for frame in animation.frames], source, floor)
            with self.subTest(input=name, command="flc"):
                out = self.path(name + ".flc")
                run = animux("flc", "--quiet", "-o", out, self.path(name))
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertRegex(run.stderr, rf"wrote {re.escape(out)} \(\d\.\d\d s of video in {FRAMES} frames")
                self.assertNotIn("warning", run.stderr)
                # ffmpeg shows the ring frame, the first picture again, last.
                self.assert_pictures(ffmpeg_pictures(out)[:-1], source, floor)

                self.assertNotIn("GStreamer", run.stderr)

    def test_files_that_are_no_video_are_said_so(self):
        whole = self.path("h264.mp4")
        with open(whole, "rb") as f:
            mp4 = f.read()
        # ffmpeg writes the MP4's index last: cut, the file has none.
        cases = (("text.avi", b"not a video\n", "cannot be read as video"), ("empty.avi", b"", "cannot be read as video"),
                 ("cut.mp4", mp4[:len(mp4) // 2], "cannot be read as video"))
        # Sound alone, and pictures in a format no decoder knows.
        subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=duration=1", "-c:a", "pcm_s16le",
                        self.path("sound.avi")], check=True)
        with open(self.path("rgb24.avi"), "rb") as f:
            unknown = bytearray(f.read())
        for chunk, offset in ((b"strh", 12), (b"strf", 24)):  # the handler and biCompression
            at = unknown.index(chunk) + offset
            unknown[at:at + 4] = b"ZZZZ"
        cases += (("sound.avi", None, "has no video stream that this system can decode"),
                  ("unknown.avi", bytes(unknown), "has no video stream that this system can decode"))
        for name, data, reason in cases:
            if data is not None:
                with open(self.path(name), "wb") as f:
                    f.write(data)
            for command in ("gif", "flc"):
                with self.subTest(input=name, command=command):
                    out = self.path(f"{name}.{command}")
                    run = animux(command, "--quiet", "-o", out, self.path(name))
                    self.assertEqual(run.returncode, 1, run.stderr)
                    self.assertIn(f"animux: {self.path(name)} {reason}", run.stderr)
                    self.assertNotIn("memory", run.stderr)
                    self.assertNotIn("GStreamer", run.stderr)
                    self.assertEqual(run.stderr.count("\n"), 1, run.stderr)
                    self.assertFalse(os.path.exists(out))

    def test_an_mp4_cut_inside_its_index_fails_with_a_message(self):
        # The system's splitter may never answer on it: the host gives up.
        whole, cut = self.path("indexed-first.mp4"), self.path("index-cut.mp4")
        subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", f"testsrc2=size={WIDTH}x{HEIGHT}:rate={RATE}",
                        "-frames:v", "50", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-movflags", "+faststart", whole],
                       check=True)
        with open(whole, "rb") as f:
            data = f.read()
        with open(cut, "wb") as f:
            f.write(data[:len(data) // 20])
        out = self.path("index-cut.gif")
        run = animux("gif", "--quiet", "-o", out, cut)
        # 139: 64-bit Wine sometimes faults in its own teardown of the
        # GStreamer thread still stuck inside the splitter, once the host has
        # said why and ended itself.
        self.assertIn(run.returncode, (1, 139) if ARCH == "win64" else (1,), run.stderr)
        self.assertRegex(run.stderr, rf"^animux: {re.escape(cut)} cannot be read[ :]")
        self.assertFalse(os.path.exists(out))

    def test_a_video_cut_short_is_warned_about(self):
        # An MP4 with its index first, and an AVI (its index comes last:
        # only its header says how long it was).
        for name, options in (("indexed.mp4", ["-c:v", "libx264", "-pix_fmt", "yuv420p", "-movflags", "+faststart"]),
                              ("raw.avi", ["-c:v", "rawvideo", "-pix_fmt", "bgra"])):
            whole, cut = self.path(name), self.path("cut-" + name)
            subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", f"testsrc2=size={WIDTH}x{HEIGHT}:rate={RATE}",
                            "-frames:v", "50", *options, whole], check=True)
            with open(whole, "rb") as f:
                data = f.read()
            with open(cut, "wb") as f:
                f.write(data[:len(data) * 6 // 10])
            self.assert_warned_cut_short(cut)

    def assert_warned_cut_short(self, cut):
        kept = len(ffmpeg_pictures(cut))
        self.assertLess(kept, 50)
        for command in ("gif", "flc"):
            with self.subTest(input=cut, command=command):
                out = f"{cut}.{command}"
                run = animux(command, "--quiet", "-o", out, cut)
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertRegex(run.stderr, rf"animux: warning: the video of {re.escape(cut)} ended at \d\.\d\d s of "
                                             r"its 2\.00 s \(\d\d%\): the file is cut short or damaged\n")
                self.assertRegex(run.stderr, rf"[ (]{kept} frames\)\n$")


if __name__ == "__main__":
    unittest.main()
