"""The frame encoder's output size and frame-rate cap in the system's graph
under Wine (GifFrameEncoderGraph's tests, which leave their GIFs and source
pictures here), decoded by Pillow, giflib and Chromium, which must agree:
a shrunk clip has the size asked for, the aspect kept, and every frame is
close to ffmpeg's area-averaged scaling of its source (the one-pixel
checkerboard in it comes out grey, as averaging makes it); a capped clip
keeps the first frame at or after each tick, and its length.

Usage: encoder_settings_decoded_test.py REPO_ROOT BUILD_DIR WINEARCH TEST_PROGRAM
"""
import math
import os
import subprocess
import sys
import tempfile
import unittest

ROOT, BUILD, ARCH, PROGRAM = sys.argv[1:5]
sys.path.insert(0, os.path.join(ROOT, "tests", "gif"))
import gif_decoders  # noqa: E402

WIDTH, HEIGHT = 48, 36  # GifFrameEncoderGraph's pictures
TESTS = ["ShrinksToTheOutputSizeKeepingTheAspect", "ACapLeavesFramesOutEvenlyAndKeepsTheLength"]


def psnr(a, b):
    err = sum((x - y) ** 2 for x, y in zip(a, b)) / len(a)
    return float("inf") if err == 0 else 10 * math.log10(255 * 255 / err)


def rgb(rgba):
    return bytes(b for i, b in enumerate(rgba) if i % 4 != 3)


def rgb_of_bgra(bgra):
    return bytes(bgra[i + c] for i in range(0, len(bgra), 4) for c in (2, 1, 0))


def split(data, size):
    return [data[i:i + size] for i in range(0, len(data), size)]


class EncoderSettingsDecoded(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        env = dict(os.environ, ANIMUX_ARTIFACTS=cls.dir.name, ANIMUX_WINE_TIMEOUT="300")
        run = subprocess.run([os.path.join(ROOT, "scripts", "wine-run"), os.path.join(BUILD, "wine"), ARCH, PROGRAM,
                              "--gtest_filter=" + ":".join("GifFrameEncoderGraph." + t for t in TESTS)],
                             env=env, capture_output=True, text=True, timeout=360)
        assert run.returncode == 0, run.stdout + run.stderr
        paths = [os.path.join(cls.dir.name, name + ".gif") for name in ("shrink", "cap")]
        cls.decoded = {os.path.basename(path)[:-4]: gif_decoders.check_agreement(path, animations)
                       for path, animations in gif_decoders.decode_all(paths).items()}

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def source(self, name):
        return os.path.join(self.dir.name, name + ".bgra")

    def test_a_shrunk_clip_is_the_area_average_of_its_source(self):
        animation = self.decoded["shrink"]
        self.assertEqual(animation.size, (20, 15))
        reference = subprocess.run(["ffmpeg", "-v", "error", "-f", "rawvideo", "-pix_fmt", "bgra", "-s",
                                    "%dx%d" % (WIDTH, HEIGHT), "-i", self.source("shrink"), "-vf",
                                    "scale=20:15:flags=area", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                                   capture_output=True, check=True).stdout
        expected = split(reference, 20 * 15 * 3)
        self.assertEqual(len(animation.frames), len(expected))
        for k, (frame, wanted) in enumerate(zip(animation.frames, expected)):
            self.assertGreaterEqual(psnr(rgb(frame), wanted), 38, f"frame {k}")

    def test_a_capped_clip_keeps_a_frame_a_tick_and_its_length(self):
        animation = self.decoded["cap"]
        sources = [rgb_of_bgra(p) for p in split(open(self.source("cap"), "rb").read(), WIDTH * HEIGHT * 4)]
        self.assertEqual(len(sources), 12)
        shown = [max(range(len(sources)), key=lambda i: psnr(rgb(frame), sources[i])) for frame in animation.frames]
        self.assertEqual(shown, [0, 3, 5, 8, 10])
        self.assertEqual(sum(animation.delays), 40, animation.delays)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
