#!/usr/bin/python3
"""./animux gif's options for the frame encoder under Wine, on a video of
known pictures: --width and --height shrink it (one of them alone keeping
the aspect) to a GIF that Pillow, giflib and Chromium all decode at that
size, showing the pictures averaged over each pixel's area; --fps-max leaves
frames out evenly and keeps the clip's length.
    host_encoder_options_test.py SOURCE_DIR BUILD_DIR WINEARCH"""
import os
import sys
import tempfile
import unittest

from host_runs import ROOT, animux

sys.path[:0] = [os.path.join(ROOT, "tests", "gif"), os.path.join(ROOT, "tests", "windows", "common")]
import gif_decoders  # noqa: E402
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
                        self.assertGreater(psnr(rgb(animation.frames[k]), expected), 30, f"frame {k}")

    def test_a_rate_cap_leaves_frames_out_evenly_and_keeps_the_length(self):
        # --fps-max, the frames kept: a cap above the clip's rate keeps them all.
        cases = (("10", 20), ("12.5", 25), ("30000/1001", FRAMES))
        for cap, kept in cases:
            with self.subTest(cap=cap):
                animation = gif_decoders.pillow(self.gif(f"cap{kept}.gif", "--fps-max", cap))
                self.assertEqual(len(animation.frames), kept)
                self.assertEqual(sum(animation.delays), 100 * FRAMES // RATE, animation.delays)
                # Evenly: no delay longer than another by more than a frame of the clip.
                self.assertLessEqual(max(animation.delays) - min(animation.delays), 100 // RATE, animation.delays)


if __name__ == "__main__":
    unittest.main()
