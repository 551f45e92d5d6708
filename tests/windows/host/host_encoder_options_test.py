#!/usr/bin/python3
"""./animux gif's options for the frame encoder under Wine, on a video of
known pictures: --width and --height shrink it (one of them alone keeping
the aspect) to a GIF that Pillow, giflib and Chromium all decode at that
size, showing the pictures averaged over each pixel's area; --fps-max leaves
frames out evenly and keeps the clip's length; and with these options and
--dither the graph writes the bytes gifenc writes from the same frames.
    host_encoder_options_test.py SOURCE_DIR BUILD_DIR WINEARCH"""
import os
import subprocess
import sys
import tempfile
import unittest

from host_runs import ROOT, animux, make_avi

sys.path[:0] = [os.path.join(ROOT, "tests", "gif"), os.path.join(ROOT, "tests", "windows", "common")]
import gif_decoders  # noqa: E402
from PIL import Image  # noqa: E402
from avi_clips import clip_frame, write_avi  # noqa: E402
from pictures import psnr, rgb  # noqa: E402

WIDTH, HEIGHT, RATE, FRAMES = 64, 48, 25, 50


class EncoderOptions(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="animux-encoder-options-")
        cls.pictures = [clip_frame(WIDTH, HEIGHT, k) for k in range(FRAMES)]
        cls.avi = os.path.join(cls.tmp.name, "clip.avi")
        write_avi(cls.avi, cls.pictures, RATE, audio=False)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def gif(self, name, *options):
        out = os.path.join(self.tmp.name, name)
        run = animux("gif", "--quiet", *options, "-o", out, self.avi)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertNotIn(b"warning", run.stderr)
        return out

    def test_a_video_is_shrunk_with_its_aspect_kept(self):
        # options, the GIF's size, the area each pixel averages (None: not whole).
        cases = ((("--width", "32"), (32, 24), 2), (("--height", "12"), (16, 12), 4),
                 (("--width", "40", "--height", "20"), (40, 20), None))
        outs = [self.gif(f"shrunk{i}.gif", *options) for i, (options, _, _) in enumerate(cases)]
        decoded = gif_decoders.decode_all(outs)
        for out, (options, size, factor) in zip(outs, cases):
            with self.subTest(options=options):
                animation = gif_decoders.check_agreement(out, decoded[out])
                self.assertEqual(animation.size, size)
                self.assertEqual(len(animation.frames), FRAMES)
                if factor:
                    for k in (0, FRAMES // 2, FRAMES - 1):
                        expected = self.pictures[k].reduce(factor).tobytes()
                        self.assertGreater(psnr(rgb(animation.frames[k]), expected), 40, f"frame {k}")

    def test_a_size_the_encoder_cannot_make_is_said_to_be(self):
        # the video's size, the options, what the host says: a side past
        # GIF's limit, and a frame whose file no sample of the encoder holds.
        cases = (("16x64", ("--width", "20000"),
                  b"animux: a GIF of 20000x80000 is larger than GIF allows (65535 a side)"),
                 ("64x48", ("--width", "65535"), b"animux: the frame encoder cannot make a GIF of 65535x49151 "
                                                 b"(0x8007000E)"),
                 ("64x48", ("--width", "65535", "--height", "65535"),
                  b"animux: the frame encoder cannot make a GIF of 65535x65535 (0x8007000E)"))
        out = os.path.join(self.tmp.name, "large.gif")
        for size, options, said in cases:
            with self.subTest(size=size, options=options):
                video = os.path.join(self.tmp.name, f"{size}.avi")
                if not os.path.exists(video):
                    make_avi(video, 1, size)
                run = animux("gif", "--quiet", *options, "-o", out, video)
                self.assertEqual(run.returncode, 1, run.stderr)
                self.assertIn(said, run.stderr)
                self.assertEqual(run.stderr.count(b"animux:"), 1, run.stderr)
                self.assertFalse(os.path.exists(out))

    def test_a_rate_cap_leaves_frames_out_evenly_and_keeps_the_length(self):
        # --fps-max, the frames kept: a cap above the clip's rate keeps them all.
        # The last frame kept may start a second before the end (1): the
        # clip is still whole, not cut short.
        cases = (("10", 20), ("12.5", 25), ("1", 2), ("30000/1001", FRAMES))
        for cap, kept in cases:
            with self.subTest(cap=cap):
                animation = gif_decoders.pillow(self.gif(f"cap{kept}.gif", "--fps-max", cap))
                self.assertEqual(len(animation.frames), kept)
                self.assertEqual(sum(animation.delays), 100 * FRAMES // RATE, animation.delays)
                # Evenly: no delay longer than another by more than a frame of the clip.
                self.assertLessEqual(max(animation.delays) - min(animation.delays), 100 // RATE, animation.delays)

    def test_the_options_mean_what_they_mean_to_gifenc(self):
        gifenc = os.path.join(ROOT, "build", "native", "bin", "gifenc")
        if not os.path.exists(gifenc):
            self.skipTest("the native gifenc is not built")
        # A gradient of more colours than a palette holds, so that dithering shows.
        pictures = [Image.frombytes("RGB", (96, 72), bytes(c for y in range(72) for x in range(96)
                                                          for c in (x * 255 // 95, y * 255 // 71, 8 * k)))
                    for k in range(10)]
        avi, raw = (os.path.join(self.tmp.name, name) for name in ("gradient.avi", "gradient.bgra"))
        write_avi(avi, pictures, RATE, audio=False)
        with open(raw, "wb") as f:
            f.write(b"".join(picture.convert("RGBA").tobytes("raw", "BGRA") for picture in pictures))
        written = {}
        for options in (("--width", "40", "--dither", "ordered"), ("--width", "40", "--dither", "diffusion"),
                        ("--height", "24", "--fps-max", "10")):
            with self.subTest(options=options):
                graph, tool = (os.path.join(self.tmp.name, name) for name in ("graph.gif", "gifenc.gif"))
                run = animux("gif", "--quiet", *options, "-o", graph, avi)
                self.assertEqual(run.returncode, 0, run.stderr)
                subprocess.run([gifenc, "-s", "96x72", "-r", str(RATE), *options, "-o", tool, raw], check=True,
                               capture_output=True)
                with open(graph, "rb") as a, open(tool, "rb") as b:
                    written[options], expected = a.read(), b.read()
                self.assertTrue(written[options] == expected,
                                f"the graph's {len(written[options])} bytes against gifenc's {len(expected)}")
        self.assertEqual(len(set(written.values())), len(written), "each form of dither makes its own file")


if __name__ == "__main__":
    unittest.main()
