"""flcenc's quality and data rate on noisy video (ffmpeg's testsrc2 under
mild sensor noise, as a camera gives it): a lower quality turns the noise
into skips while the picture stays as close to the clean source, and a data
rate holds every second of the file to it (checked with flc_rate_check.py
on the file's frame chunks). Every file decodes in ffmpeg and Pillow alike.

FLCENC names the tool (with its emulator on Windows builds).
"""
import os
import re
import shlex
import subprocess
import unittest

from PIL import Image

import flc_rate_check
import flcenc_test

FLCENC = shlex.split(os.environ.get("FLCENC", "flcenc"))


def ffmpeg(*arguments):
    return subprocess.run(["ffmpeg", "-v", "error", "-y", *arguments], capture_output=True, check=True).stdout


def without_dates(path):
    """The file's bytes with the header's dates (the time of writing) as 0."""
    with open(path, "rb") as f:
        data = bytearray(f.read())
    data[22:26] = data[30:34] = bytes(4)
    return bytes(data)


class FlcencQualityAndRate(unittest.TestCase):
    # The temporary directory of flcenc's end-to-end tests.
    setUp = flcenc_test.Flcenc.setUp
    path = flcenc_test.Flcenc.path

    def clip(self, width, height, frames, noisy):
        name = f"{'noisy' if noisy else 'clean'}-{width}x{height}-{frames}.bgra"
        path = self.path(name)
        if not os.path.exists(path):
            source = f"testsrc2=s={width}x{height}:r=25" + (",noise=alls=10:allf=t" if noisy else "")
            ffmpeg("-f", "lavfi", "-i", source, "-frames", str(frames), "-f", "rawvideo", "-pix_fmt", "bgra", path)
        return path

    def export(self, source, width, height, name, *options):
        out = self.path(name)
        run = subprocess.run([*FLCENC, "-s", f"{width}x{height}", "-r", "25", *options, "-o", out, source],
                             capture_output=True, timeout=600)
        self.assertEqual(run.returncode, 0, run.stderr.decode())
        return out

    def assertDecodes(self, path, width, height, frames):
        with Image.open(path) as image:
            self.assertEqual(image.size, (width, height))
            self.assertEqual(image.n_frames, frames, "Pillow's frame count")
            pillow = []
            for i in range(frames):
                image.seek(i)
                pillow.append(image.convert("RGB").tobytes())
        raw = ffmpeg("-i", path, "-f", "rawvideo", "-pix_fmt", "rgb24", "-")
        size = width * height * 3
        decoded = [raw[i:i + size] for i in range(0, len(raw), size)]
        self.assertEqual(len(decoded), frames + 1, "ffmpeg's frames, with the ring frame")
        self.assertTrue(decoded[:frames] == pillow, "the decoders disagree")

    def psnr(self, source, flc, width, height, frames):
        report = subprocess.run(
            ["ffmpeg", "-v", "info", "-f", "rawvideo", "-pix_fmt", "bgra", "-s", f"{width}x{height}", "-r", "25",
             "-i", source, "-i", flc, "-lavfi", "[0:v]format=rgb24[a];[1:v]format=rgb24[b];[a][b]psnr",
             "-frames:v", str(frames), "-f", "null", "-"], capture_output=True, text=True).stderr
        return float(re.search(r"PSNR .*average:([\d.]+)", report).group(1))

    def test_lower_quality_turns_noise_into_skips_and_keeps_the_picture(self):
        width, height, frames = 160, 120, 50
        noisy, clean = self.clip(width, height, frames, True), self.clip(width, height, frames, False)
        files = {q: self.export(noisy, width, height, f"q{q}.flc", "-q", str(q)) for q in [100, 75, 50]}
        size = {q: os.path.getsize(path) for q, path in files.items()}
        quality = {q: self.psnr(clean, path, width, height, frames) for q, path in files.items()}
        for q, most_bytes, most_loss in [(75, 0.5, 1.0), (50, 0.3, 2.0)]:
            with self.subTest(quality=q):
                self.assertDecodes(files[q], width, height, frames)
                self.assertLess(size[q], most_bytes * size[100])
                self.assertGreater(quality[q], quality[100] - most_loss, "PSNR against the clean source")

    def test_a_rate_of_zero_is_no_limit(self):
        width, height, frames = 160, 120, 30
        source = self.clip(width, height, frames, True)
        self.assertEqual(without_dates(self.export(source, width, height, "none.flc")),
                         without_dates(self.export(source, width, height, "zero.flc", "-b", "0")))

    def test_a_data_rate_holds_every_second_of_the_file(self):
        # At full size the noise makes every frame as large as a whole
        # picture (300 KB), 60 times what 2 Mbit/s leaves a frame.
        width, height, frames = 640, 480, 60
        source = self.clip(width, height, frames, True)
        for bits in [8000000, 2000000]:
            with self.subTest(bits_per_second=bits):
                out = self.export(source, width, height, f"rate-{bits}.flc", "-b", str(bits))
                window, shares = flc_rate_check.window_shares(out, bits)
                self.assertEqual(window, 25)
                worst = max(shares)
                self.assertLessEqual(worst, 1.05, f"the window from frame {shares.index(worst) + 1}")
                # The first frame stands apart: the first second after it
                # has the whole rate, and does not hold to pay for it.
                self.assertGreater(min(shares), 0.8, f"the window from frame {shares.index(min(shares)) + 1} "
                                   "starves: every second uses the rate")
                self.assertDecodes(out, width, height, frames)
                again = self.export(source, width, height, f"rate-{bits}-again.flc", "-b", str(bits))
                self.assertEqual(without_dates(out), without_dates(again), "the same input gives the same file")


if __name__ == "__main__":
    unittest.main()
