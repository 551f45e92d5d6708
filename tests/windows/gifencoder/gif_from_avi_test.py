"""./animux gif on AVI files written by ffmpeg: file source -> AVI splitter ->
"Norvane GIF Frame Encoder" -> mux -> stream writer in one graph under Wine.
Pillow, giflib and Chromium (those installed) must agree on every output:
its frame count, every delay, the loop count and every composited frame.
A clip of few colours comes back exactly; a full-colour one closely; the
delays keep the clip's clock.

Usage: gif_from_avi_test.py REPO_ROOT BUILD_DIR WINEARCH
"""
import os
import re
import subprocess
import sys
import tempfile
import unittest

ROOT, BUILD, ARCH = sys.argv[1:4]
sys.path[:0] = [os.path.join(ROOT, "tests", "gif"), os.path.join(ROOT, "tests", "windows", "common")]
import gif_decoders  # noqa: E402
from animux_launcher import run_animux  # noqa: E402
from pictures import psnr, rgb  # noqa: E402
from avi_clips import clip_frame, write_avi  # noqa: E402


def animux(*args):
    return run_animux(ROOT, BUILD, ARCH, *args)


def later_images_without_a_table(data):
    """How many images after the first carry no colour table of their own."""
    p = 13 + (3 << ((data[10] & 7) + 1) if data[10] & 0x80 else 0)
    images = without = 0
    while p < len(data) and data[p] != 0x3B:
        if data[p] == 0x21:
            p += 2
        else:
            packed = data[p + 9]
            without += images > 0 and not packed & 0x80
            images += 1
            p += 10 + (3 << ((packed & 7) + 1) if packed & 0x80 else 0) + 1
        while data[p]:
            p += data[p] + 1
        p += 1
    return without


class GifFromAvi(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def avi_from_pictures(self, frames, rate, name):
        write_avi(self.path(name), frames, rate, audio=True)
        return self.path(name)

    def avi_from_lavfi(self, source, count, name):
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", source, "-frames:v", str(count),
                        "-c:v", "rawvideo", "-pix_fmt", "bgra", self.path(name)], check=True)
        return self.path(name)

    def source_pictures(self, path, width, height):
        run = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                             capture_output=True, check=True)
        size = width * height * 3
        return [run.stdout[i:i + size] for i in range(0, len(run.stdout), size)]

    def encode(self, avi, *options):
        output = self.path(os.path.basename(avi) + "-".join(options) + ".gif")
        run = animux("gif", *options, "-o", output, avi)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertRegex(run.stderr, rf"wrote {re.escape(output)} \(\d+ frames\)\n$")
        return output

    def decoded(self, output):
        return gif_decoders.check_agreement(output, gif_decoders.decode_all([output])[output])

    def test_a_clip_of_few_colours_comes_back_exactly_in_every_decoder(self):
        frames = [clip_frame(64, 48, k) for k in range(30)]
        avi = self.avi_from_pictures(frames, "30", "few.avi")
        animation = self.decoded(self.encode(avi, "--loop"))
        self.assertEqual(animation.loop, 0)
        self.assertEqual(animation.delays, [3, 4, 3] * 10)
        self.assertEqual(len(animation.frames), 30)
        for k, (shown, source) in enumerate(zip(animation.frames, self.source_pictures(avi, 64, 48))):
            self.assertEqual(rgb(shown), source, f"frame {k}")
            self.assertNotIn(0, shown[3::4], f"frame {k} has transparent pixels on screen")

    def test_a_2997_fps_clip_keeps_its_length_and_looks_like_its_source(self):
        avi = self.avi_from_lavfi("testsrc2=size=64x48:rate=30000/1001", 300, "ntsc.avi")
        full = self.encode(avi)
        animation = self.decoded(full)
        self.assertIsNone(animation.loop)
        self.assertEqual(len(animation.frames), 300)
        self.assertLessEqual(abs(sum(animation.delays) - 1001), 1, "300 frames at 29.97 fps last 10.01 s")
        sources = self.source_pictures(avi, 64, 48)
        worst = min(psnr(rgb(shown), source) for shown, source in zip(animation.frames, sources))
        self.assertGreater(worst, 30, "dB against the source")

        # Below 100 the file gets smaller and still looks like the clip.
        rough = self.encode(avi, "-q", "50")
        self.assertLess(os.path.getsize(rough), os.path.getsize(full))
        animation = self.decoded(rough)
        worst = min(psnr(rgb(shown), source) for shown, source in zip(animation.frames, sources))
        self.assertGreater(worst, 20, "dB against the source at quality 50")

    def test_the_gif_lasts_its_source_at_every_rate(self):
        """Some splitters stamp frames shorter than they are shown (24 fps
        frames 40 ms long): each frame lasts until the next one starts, and
        the last one to its own stop, so the delays add up to the clip. No
        delay is under 2 hundredths: at 60 fps a third of the frames go."""
        for rate in ("24", "48", "24000/1001", "30000/1001", "60"):
            with self.subTest(rate=rate):
                avi = self.path(rate.replace("/", "_") + ".avi")
                subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                f"testsrc2=size=32x24:rate={rate}", "-t", "3", "-c:v", "rawvideo", "-pix_fmt",
                                "bgra", avi], check=True)
                probe = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v", "-count_frames",
                                        "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", avi],
                                       capture_output=True, text=True, check=True)
                frames = int(probe.stdout)
                num, _, den = rate.partition("/")
                hundredths = frames * 100 * int(den or 1) / int(num)
                animation = gif_decoders.pillow(self.encode(avi))
                self.assertEqual(len(animation.frames), frames if rate != "60" else frames * 2 // 3)
                self.assertGreaterEqual(min(animation.delays), 2)
                self.assertLessEqual(abs(sum(animation.delays) - hundredths), 1,
                                     f"{frames} frames last {hundredths:.1f} hundredths: {set(animation.delays)}")

    def test_the_graph_writes_the_bytes_gifenc_writes_from_the_same_frames(self):
        """The filter and the native tool share the encoder and the writer,
        and both share the first frame's colour table while it serves: a
        bottom-up AVI through the graph and its raw top-down frames through
        gifenc give one file. Above 50 fps both leave the same frames out."""
        gifenc = os.path.join(ROOT, "build", "native", "bin", "gifenc")
        if not os.path.exists(gifenc):
            self.skipTest("the native gifenc is not built")
        clips = [("full colour", self.avi_from_lavfi("testsrc2=size=96x72:rate=25", 40, "same.avi"), 96, 72, "25"),
                 ("a palette that serves", self.avi_from_lavfi("mandelbrot=size=64x48:rate=25", 20,
                                                               "same-mandelbrot.avi"), 64, 48, "25"),
                 ("60 fps", self.avi_from_lavfi("testsrc2=size=48x36:rate=60", 30, "same-60.avi"), 48, 36, "60")]
        for name, avi, width, height, rate in clips:
            raw = self.path(os.path.basename(avi) + ".bgra")
            subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", avi, "-f", "rawvideo", "-pix_fmt", "bgra", raw],
                           check=True)
            for options in ([], ["-q", "60"]):
                with self.subTest(clip=name, options=options):
                    tool = self.path("gifenc.gif")
                    subprocess.run([gifenc, "-s", f"{width}x{height}", "-r", rate, "--loop", *options, "-o", tool,
                                    raw], check=True, capture_output=True)
                    graph = self.encode(avi, "--loop", *options)
                    with open(graph, "rb") as a, open(tool, "rb") as b:
                        written = a.read()
                        self.assertEqual(written, b.read())
                    if name == "a palette that serves":
                        self.assertGreater(later_images_without_a_table(written), 0, "no table was shared")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
