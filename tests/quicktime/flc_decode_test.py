"""FLC files written by the exporter, decoded by ffmpeg and Pillow.

The export driver (FLC_EXPORT_DRIVER: the command, with its emulator on
Windows builds) exports raw BGRA frames through the QuickTime layer; every
check decodes the file it wrote with both decoders.
"""
import os
import re
import shlex
import subprocess
import tempfile
import unittest
from fractions import Fraction

from PIL import Image

DRIVER = shlex.split(os.environ.get("FLC_EXPORT_DRIVER", "flc_export_driver"))


def picture(width, height, color_of):
    """BGRA bytes and the matching RGB bytes of a picture."""
    bgra, rgb = bytearray(), bytearray()
    for y in range(height):
        for x in range(width):
            r, g, b = color_of(x, y)
            bgra += bytes((b, g, r, 255))
            rgb += bytes((r, g, b))
    return bytes(bgra), bytes(rgb)


def patterned(width, height, k, edge=None):
    """A picture of a clip that stays within 256 colours in all: stripes
    that move with k, and a last column and last row that change with edge."""
    edge = k if edge is None else edge

    def color(x, y):
        if x == width - 1:
            return (edge * 40 % 256, 7, 200)
        if y == height - 1:
            return (9, edge * 30 % 256, 100)
        v = (x + 2 * y + 3 * k) % 6
        return (v * 50, 255 - v * 40, (v * 90 + k) % 256)
    return picture(width, height, color)


def placed(rgb, frame_width, frame_height, width, height):
    """An RGB picture as a file of another size shows it: at the top left,
    cropped or padded with black."""
    rows = []
    for y in range(height):
        row = rgb[y * frame_width * 3:(y * frame_width + width) * 3] if y < frame_height else b""
        rows.append(row + bytes(width * 3 - len(row)))
    return b"".join(rows)


class FlcExport(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def export(self, frames, width, height, durations=None, extra=(), name="out.flc"):
        """Exports BGRA frames; returns the driver's result code and the file."""
        source = self.path(name + ".bgra")
        with open(source, "wb") as f:
            for frame in frames:
                f.write(frame)
        out = self.path(name)
        command = DRIVER + [out, str(width), str(height), source]
        if durations:
            command += ["--durations-ms", ",".join(str(d) for d in durations)]
        command += list(extra)
        run = subprocess.run(command, capture_output=True, text=True, timeout=600)
        match = re.search(r"result (-?\d+)", run.stdout)
        self.assertIsNotNone(match, run.stdout + run.stderr)
        return int(match.group(1)), out

    def ffmpeg_frames(self, path, width, height):
        run = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo",
                              "-pix_fmt", "rgb24", "-"], capture_output=True, timeout=600)
        self.assertEqual(run.returncode, 0, run.stderr.decode())
        self.assertEqual(run.stderr, b"", "ffmpeg complains")
        size = width * height * 3
        return [run.stdout[i:i + size] for i in range(0, len(run.stdout), size)]

    def pillow(self, path):
        """(frames as RGB bytes, speed in ms) as Pillow decodes them."""
        with Image.open(path) as image:
            frames = []
            for i in range(image.n_frames):
                image.seek(i)
                frames.append(image.convert("RGB").tobytes())
            return frames, image.info.get("duration")

    def assertDecodesTo(self, path, width, height, expected, speed=None):
        """Both decoders show `expected` (RGB pictures, one per FLC frame);
        ffmpeg also shows the ring frame, which must be the first picture."""
        frames, duration = self.pillow(path)
        self.assertEqual(len(frames), len(expected), "Pillow's frame count")
        for i, (got, want) in enumerate(zip(frames, expected)):
            self.assertTrue(got == want, f"Pillow frame {i} differs")
        if speed is not None:
            self.assertEqual(duration, speed)
        frames = self.ffmpeg_frames(path, width, height)
        self.assertEqual(len(frames), len(expected) + 1, "ffmpeg's frames (with the ring frame)")
        for i, (got, want) in enumerate(zip(frames, expected + [expected[0]])):
            self.assertTrue(got == want, f"ffmpeg frame {i} differs")

    def test_pictures_of_up_to_256_colours_decode_exactly(self):
        # Frames that change only the edges (the last column of an odd width
        # is the delta's hard case), held pictures, new colours arriving.
        sequence = [(0, 0), (1, 1), (1, 1), (1, 2), (2, 2), (5, 3), (5, 3), (5, 4), (0, 4), (3, 5)]
        for width, height in [(8, 6), (33, 17), (1, 1), (2, 1), (1, 5), (17, 2), (320, 240)]:
            with self.subTest(size=(width, height)):
                pictures = [patterned(width, height, k, edge) for k, edge in sequence]
                result, out = self.export([p[0] for p in pictures], width, height,
                                          name=f"{width}x{height}.flc")
                self.assertEqual(result, 0)
                self.assertDecodesTo(out, width, height, [p[1] for p in pictures], speed=40)

    def test_tall_pictures_skip_many_lines(self):
        # A delta that skips more lines than one skip word holds; ffmpeg
        # refuses pictures over 4096 lines, so Pillow alone decodes it.
        width, height = 2, 20000
        first = patterned(width, height, 0, 0)
        second_rgb = bytearray(first[1])
        second_rgb[-width * 3:] = bytes((1, 2, 3)) * width
        second_bgra = bytearray(first[0])
        second_bgra[-width * 4:] = bytes((3, 2, 1, 255)) * width
        result, out = self.export([first[0], bytes(second_bgra)], width, height)
        self.assertEqual(result, 0)
        frames, _ = self.pillow(out)
        self.assertEqual(len(frames), 2)
        self.assertTrue(frames[0] == first[1] and frames[1] == bytes(second_rgb))

    def test_frames_of_another_size_are_cropped_or_padded(self):
        frame_width, frame_height, width, height = 8, 6, 5, 9
        pictures = [patterned(frame_width, frame_height, k) for k in range(3)]
        result, out = self.export([p[0] for p in pictures], frame_width, frame_height,
                                  extra=["--movie-size", f"{width}x{height}"])
        self.assertEqual(result, 0)
        self.assertDecodesTo(out, width, height,
                             [placed(p[1], frame_width, frame_height, width, height) for p in pictures])

    def test_frames_are_placed_on_the_time_grid(self):
        # (durations in ms, the pictures each slot shows, speed)
        cases = [
            ([40, 80, 40, 120], [0, 1, 1, 2, 3, 3, 3], 40),
            # Frames shorter than the grid: the latest one in a slot wins.
            ([100, 20, 20, 20, 20, 100], [0, 3, 5], 100),
            ([250], [0], 250),  # one-frame file
            # Slower than decoders accept: two periods of 1250 ms each.
            ([2500, 2500], [0, 0, 1, 1], 1250),
        ]
        width, height = 5, 3
        for durations, slots, speed in cases:
            with self.subTest(durations=durations):
                pictures = [patterned(width, height, k) for k in range(len(durations))]
                result, out = self.export([p[0] for p in pictures], width, height, durations)
                self.assertEqual(result, 0)
                self.assertDecodesTo(out, width, height, [pictures[k][1] for k in slots], speed)

    def test_file_lasts_as_long_as_its_frames(self):
        width, height = 4, 4
        for duration, count in [(1001 / 30, 100), (80, 7), (1000 / 24, 50)]:
            with self.subTest(duration=duration):
                frames = [patterned(width, height, k)[0] for k in range(count)]
                result, out = self.export(frames, width, height, [duration])
                self.assertEqual(result, 0)
                with Image.open(out) as image:
                    speed = image.info["duration"]
                    self.assertEqual(speed, round(duration))
                    self.assertLessEqual(abs(image.n_frames * speed - duration * count), speed / 2 + 1)
                probe = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "stream=r_frame_rate",
                                        "-of", "csv=p=0", out], capture_output=True, text=True)
                self.assertEqual(Fraction(probe.stdout.strip()), Fraction(1000, speed))

    def test_real_video_keeps_its_colours(self):
        width, height, count = 160, 120, 25
        for source in ["testsrc2", "mandelbrot"]:
            with self.subTest(source=source):
                raw = subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                                      f"{source}=s={width}x{height}:r=25", "-frames", str(count),
                                      "-f", "rawvideo", "-pix_fmt", "bgra", "-"],
                                     capture_output=True, check=True).stdout
                frame = width * height * 4
                result, out = self.export([raw[i:i + frame] for i in range(0, len(raw), frame)],
                                          width, height, name=source + ".flc")
                self.assertEqual(result, 0)
                with open(self.path("source.bgra"), "wb") as f:
                    f.write(raw)
                psnr = subprocess.run(
                    ["ffmpeg", "-v", "info", "-f", "rawvideo", "-pix_fmt", "bgra", "-s",
                     f"{width}x{height}", "-r", "25", "-i", self.path("source.bgra"), "-i", out,
                     "-lavfi", "[0:v]format=rgb24[a];[1:v]format=rgb24[b];[a][b]psnr", "-frames:v",
                     str(count), "-f", "null", "-"], capture_output=True, text=True).stderr
                average = float(re.search(r"PSNR .*average:([\d.]+)", psnr).group(1))
                self.assertGreater(average, 30.0)
                pillow, _ = self.pillow(out)
                self.assertEqual(len(pillow), count)
                self.assertTrue(pillow == self.ffmpeg_frames(out, width, height)[:count],
                                "the decoders disagree")

    def test_sound_is_pulled_and_leaves_the_pictures_alone(self):
        width, height = 9, 7
        pictures = [patterned(width, height, k) for k in range(12)]
        result, out = self.export([p[0] for p in pictures], width, height,
                                  extra=["--audio", "44100"])
        self.assertEqual(result, 0)
        self.assertDecodesTo(out, width, height, [p[1] for p in pictures], speed=40)

    def test_a_file_at_the_formats_frame_limit_is_finished(self):
        # A picture held for longer than 65535 frames fill: the export says
        # the file reached the format's limits and leaves a complete file.
        pictures = [patterned(1, 1, k) for k in range(2)]
        result, out = self.export([p[0] for p in pictures], 1, 1, [40, 40 * 70000])
        self.assertEqual(result, -1310)  # fsDataTooBigErr
        with Image.open(out) as image:
            self.assertEqual(image.n_frames, 65535)
            image.seek(65534)
            self.assertEqual(image.convert("RGB").tobytes(), pictures[1][1])


if __name__ == "__main__":
    unittest.main()
