"""./animux flc on AVI files written by ffmpeg, the FLC decoded by ffmpeg and
Pillow.

ANIMUX is the launcher and ANIMUX_BUILD the Windows build tree it runs. The
clips stay within 256 colours in all, so that the FLC's one palette holds
them exactly and every decoded picture must equal its source picture.
"""
import os
import subprocess
import sys
import tempfile
import unittest

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from avi_clips import clip_frame, write_avi  # noqa: E402

ANIMUX = os.environ.get("ANIMUX", "./animux")


class FlcFromAvi(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def make_avi(self, width, height, rate, count, audio):
        frames = [clip_frame(width, height, k) for k in range(count)]
        write_avi(self.path("in.avi"), frames, rate, audio)
        return frames

    def animux(self, *arguments):
        return subprocess.run([ANIMUX, "flc", *arguments], capture_output=True, text=True, timeout=240)

    def ffmpeg_pictures(self, path, width, height):
        run = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                             capture_output=True, check=True)
        self.assertEqual(run.stderr, b"", "ffmpeg complains")
        size = width * height * 3
        return [run.stdout[i:i + size] for i in range(0, len(run.stdout), size)]

    def test_exports_every_picture_with_its_timing(self):
        cases = [
            # width, height, frames per second, frames, audio
            (48, 32, 25, 20, True),
            (40, 30, 10, 8, False),
        ]
        for width, height, rate, count, audio in cases:
            with self.subTest(size=(width, height), rate=rate, audio=audio):
                frames = self.make_avi(width, height, rate, count, audio)
                out = self.path("out.flc")
                run = self.animux("-o", out, self.path("in.avi"))
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertIn("wrote", run.stderr)

                expected = [frame.tobytes() for frame in frames]
                with Image.open(out) as image:
                    self.assertEqual(image.size, (width, height))
                    self.assertEqual(image.n_frames, count)
                    self.assertEqual(image.info["duration"], 1000 // rate)
                    for k in range(image.n_frames):
                        image.seek(k)
                        self.assertTrue(image.convert("RGB").tobytes() == expected[k], f"Pillow frame {k}")
                # ffmpeg also shows the ring frame, which is the first picture.
                pictures = self.ffmpeg_pictures(out, width, height)
                self.assertEqual(len(pictures), count + 1)
                self.assertTrue(pictures[:count] == expected, "ffmpeg's pictures differ")
                self.assertTrue(pictures[count] == expected[0], "ring frame")
                probe = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                                        "stream=r_frame_rate", "-of", "csv=p=0", out],
                                       capture_output=True, text=True, check=True)
                self.assertEqual(probe.stdout.strip(), f"{rate}/1")

    def test_failures_exit_non_zero_with_a_message(self):
        self.make_avi(32, 24, 25, 3, False)
        with open(self.path("not.avi"), "wb") as f:
            f.write(b"RIFF but not really an AVI file" * 20)
        # Longer than the 255 bytes the export's file name holds: the export
        # writes the temporary it is given open, which is renamed to it.
        long_name = self.path("")
        long_name += "n" * (256 - len(long_name.encode()) - 4) + ".flc"
        cases = [
            # arguments, exit code, words of the message
            (["-o", self.path("missing/out.flc"), self.path("in.avi")], 1, "out.flc: the directory does not exist"),
            (["-o", long_name, self.path("in.avi")], 0, "wrote"),
            (["-o", self.path("x.flc"), self.path("not.avi")], 1, "not.avi cannot be read as video"),
            (["-o", self.path("x.flc"), self.path("absent.avi")], 1, "cannot open"),
            (["-q", "101", "-o", self.path("x.flc"), self.path("in.avi")], 2, "percentage"),
            ([self.path("in.avi")], 2, "no output"),
        ]
        for arguments, code, words in cases:
            with self.subTest(arguments=arguments[-2:]):
                run = self.animux(*arguments)
                self.assertEqual(run.returncode, code, run.stderr)
                self.assertIn(words, run.stderr)
        self.assertFalse(os.path.exists(self.path("missing/out.flc")))
        self.assertFalse(os.path.exists(self.path("x.flc")))
        self.assertTrue(os.path.exists(long_name))


if __name__ == "__main__":
    unittest.main()
