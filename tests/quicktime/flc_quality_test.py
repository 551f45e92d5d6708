"""The FLC exporter's palette and coder choices, checked on the files it
writes with ffmpeg and Pillow: frames on both sides of the look-ahead (the
frames held back while the palette is chosen), the choice between delta,
BYTE_RUN and empty frames, and real video against ffmpeg's own two-pass
palette.

Runs the export driver as flc_decode_test.py does (FLC_EXPORT_DRIVER).
"""
import os
import random
import re
import struct
import subprocess
import unittest

import flc_decode_test as decoding
from flc_decode_test import patterned, picture, placed

LOOK_AHEAD = 25  # frames the exporter holds back for small pictures


def frame_chunks(path):
    """The sub-chunk types of each frame chunk, the ring frame included."""
    with open(path, "rb") as f:
        data = f.read()
    frames, position = [], 128
    while position < len(data):
        size, kind, count = struct.unpack_from("<IHH", data, position)
        assert kind == 0xF1FA, "not a frame chunk"
        types, at = [], position + 16
        for _ in range(count):
            chunk_size, chunk_type = struct.unpack_from("<IH", data, at)
            types.append(chunk_type)
            at += chunk_size
        frames.append(types)
        position += size
    return frames


def psnr(raw, encoded, width, height, count):
    log = subprocess.run(
        ["ffmpeg", "-v", "info", "-f", "rawvideo", "-pix_fmt", "bgra", "-s", f"{width}x{height}", "-r", "25",
         "-i", raw, "-i", encoded, "-lavfi", "[0:v]format=rgb24[a];[1:v]format=rgb24[b];[a][b]psnr",
         "-frames:v", str(count), "-f", "null", "-"], capture_output=True, text=True).stderr
    return float(re.search(r"PSNR .*average:([\d.]+|inf)", log).group(1))


class FlcQuality(unittest.TestCase):
    # The export and decoding helpers of the decoder tests, without their
    # test cases.
    setUp = decoding.FlcExport.setUp
    path = decoding.FlcExport.path
    export = decoding.FlcExport.export
    ffmpeg_frames = decoding.FlcExport.ffmpeg_frames
    pillow = decoding.FlcExport.pillow
    assertDecodesTo = decoding.FlcExport.assertDecodesTo

    def test_frames_on_both_sides_of_the_look_ahead(self):
        # More frames than the look-ahead holds, new colours arriving all
        # along (7 a frame, under 256 in all, so exact), frames cropped and padded to
        # the movie's size, durations that put some on the same slot or
        # hold them: the frames held back and those after them must line
        # up on one time grid and decode alike in both decoders.
        count = LOOK_AHEAD + 6
        frame_width, frame_height, width, height = 9, 5, 7, 6
        pictures = [patterned(frame_width, frame_height, k) for k in range(count)]
        durations = [40, 80, 20, 20, 40, 120] * (count // 6 + 1)
        durations = durations[:count]

        # The picture each 40 ms slot shows: the latest that starts in it.
        starts = [sum(durations[:k]) for k in range(count)]
        slots = [None] * ((starts[-1] + durations[-1]) // 40)
        for k, start in enumerate(starts):
            slots[round(start / 40)] = k
        for i, k in enumerate(slots):
            if k is None:
                slots[i] = slots[i - 1]
        result, out = self.export([p[0] for p in pictures], frame_width, frame_height, durations,
                                  extra=["--movie-size", f"{width}x{height}"])
        self.assertEqual(result, 0)
        self.assertDecodesTo(out, width, height,
                             [placed(pictures[k][1], frame_width, frame_height, width, height) for k in slots],
                             speed=40)

    def test_repeats_are_empty_small_changes_deltas_and_busy_frames_byte_runs(self):
        width, height = 64, 48
        rng = random.Random(7)
        colors = [(rng.randrange(256), rng.randrange(256), rng.randrange(256)) for _ in range(200)]

        def noise(seed):
            r = random.Random(seed)
            cells = [colors[r.randrange(200)] for _ in range(width * height)]
            return picture(width, height, lambda x, y: cells[y * width + x])

        def dot(base_seed, x0):
            base = random.Random(base_seed)
            cells = [colors[base.randrange(200)] for _ in range(width * height)]
            return picture(width, height, lambda x, y: (0, 0, 0) if (x - x0) ** 2 + (y - 20) ** 2 < 9
                           else cells[y * width + x])

        still = picture(width, height, lambda x, y: colors[(x // 16 + y // 12) % 4])
        moved = picture(width, height, lambda x, y: colors[(x // 16 + y // 12) % 4] if x != 30 or y != 30
                        else (0, 0, 0))
        # (picture, what its frame must hold): "empty" no sub-chunk, 7 a
        # delta, 15 BYTE_RUN; None: either coder.
        sequence = [(still, None), (still, "empty"), (still, "empty"), (moved, 7), (noise(1), 15),
                    (noise(2), None), (noise(2), "empty"), (dot(2, 10), None), (dot(2, 12), None),
                    (still, None), (still, "empty")]
        sequence += [(noise(10 + k), None) for k in range(LOOK_AHEAD)]
        sequence += [(noise(40), None), (noise(40), "empty"), (still, None), (moved, None), (moved, "empty")]
        result, out = self.export([p[0] for p, _ in sequence], width, height)
        self.assertEqual(result, 0)
        self.assertDecodesTo(out, width, height, [p[1] for p, _ in sequence])
        frames = frame_chunks(out)
        self.assertEqual(len(frames), len(sequence) + 1, "frames and the ring frame")
        for i, ((_, want), types) in enumerate(zip(sequence, frames)):
            pictures = [t for t in types if t != 4]  # the palette goes with the first frame
            if want == "empty":
                self.assertEqual(types, [], f"frame {i} repeats the one before")
            elif want is not None:
                self.assertEqual(pictures, [want], f"frame {i}")
            else:
                self.assertIn(pictures, ([7], [15]), f"frame {i}")

    def test_real_video_at_least_as_good_as_a_two_pass_palette(self):
        # Small clips longer than the look-ahead, against ffmpeg's GIF with
        # a palette of the whole clip (palettegen, paletteuse without
        # dithering); one palette for the file, so Pillow shows what ffmpeg
        # shows.
        width, height, count = 160, 120, 40
        for source in ["testsrc2", "mandelbrot"]:
            with self.subTest(source=source):
                raw = self.path(source + ".bgra")
                subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", f"{source}=s={width}x{height}:r=25",
                                "-frames:v", str(count), "-f", "rawvideo", "-pix_fmt", "bgra", raw], check=True)
                with open(raw, "rb") as f:
                    data = f.read()
                size = width * height * 4
                result, out = self.export([data[i:i + size] for i in range(0, len(data), size)], width, height,
                                          name=source + ".flc")
                self.assertEqual(result, 0)
                gif = self.path(source + ".gif")
                subprocess.run(["ffmpeg", "-v", "error", "-f", "rawvideo", "-pix_fmt", "bgra", "-s",
                                f"{width}x{height}", "-r", "25", "-i", raw, "-lavfi",
                                "split[a][b];[a]palettegen=stats_mode=full[p];[b][p]paletteuse=dither=none", gif],
                               check=True)
                ours, reference = psnr(raw, out, width, height, count), psnr(raw, gif, width, height, count)
                self.assertGreaterEqual(ours, reference)
                pillow, _ = self.pillow(out)
                self.assertEqual(len(pillow), count)
                self.assertTrue(pillow == self.ffmpeg_frames(out, width, height)[:count], "the decoders disagree")


if __name__ == "__main__":
    unittest.main()
