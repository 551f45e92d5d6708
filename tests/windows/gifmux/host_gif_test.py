"""./animux gif under Wine: frames made by ffmpeg and by Pillow become one
animated GIF that Pillow, giflib and Chromium (those installed) decode alike
to exactly the input pictures, with the delays and the looping asked for;
bad command lines fail with a message.

Usage: host_gif_test.py REPO_ROOT BUILD_DIR WINEARCH
"""
import glob
import io
import os
import subprocess
import sys
import tempfile
import unittest

from PIL import Image, ImageDraw

ROOT, BUILD, ARCH = sys.argv[1:4]
sys.path[:0] = [os.path.join(ROOT, "tests", "gif"), os.path.join(ROOT, "tests", "windows", "common")]
import gif_decoders  # noqa: E402
from animux_launcher import run_animux  # noqa: E402
from avi_clips import clip_frame, write_avi  # noqa: E402


def animux(*args):
    return run_animux(ROOT, BUILD, ARCH, *args)


def pixels(path):
    with Image.open(path) as image:
        return gif_decoders.clear_transparent(image.convert("RGBA").tobytes())


class HostGif(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def ffmpeg_frames(self, count, size="96x72"):
        subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", f"testsrc2=size={size}:rate=25",
                        "-frames:v", str(count), "-c:v", "gif", "-gifimage", "1", "-f", "image2",
                        self.path("ff%03d.gif")], check=True)
        return sorted(glob.glob(self.path("ff*.gif")))

    def pillow_frames(self, count, size=(96, 72)):
        names = []
        for i in range(count):
            image = Image.new("RGB", size, (40 * i % 256, 90, 200 - 30 * i % 200))
            ImageDraw.Draw(image).ellipse((4 * i, 6, 4 * i + 30, 40), fill=(255, 255, 0))
            names.append(self.path(f"pil{i:03d}.gif"))
            image.save(names[-1])
        return names

    def check_animation(self, output, inputs, delays, loop):
        animation = gif_decoders.check_agreement(output, gif_decoders.decode_all([output])[output])
        self.assertEqual(len(animation.frames), len(inputs))
        self.assertEqual(animation.delays, delays)
        self.assertEqual(animation.loop, loop)
        for frame, name in zip(animation.frames, inputs):
            self.assertEqual(frame, pixels(name), name)
        with open(output, "rb") as stream:
            data = stream.read()
        self.assertTrue(data.startswith(b"GIF89a"))
        self.assertTrue(data.endswith(b"\x3b"))
        # The loop setting alone decides: ffmpeg's frames carry looping blocks of their own.
        self.assertEqual(data.count(b"\x21\xff\x0bNETSCAPE2.0"), 0 if loop is None else 1)

    def test_frames_by_ffmpeg_and_pillow_decode_to_the_inputs(self):
        for name, inputs, timing, delays, loop in [
            ("ffmpeg, looping", self.ffmpeg_frames(10), ["--delay", "40"], [4] * 10, 0),
            ("ffmpeg, once", self.ffmpeg_frames(10), ["--delay", "40"], [4] * 10, None),
            ("Pillow, once", self.pillow_frames(6), ["--delay", "250"], [25] * 6, None),
            # Each frame's ends rounded on the clip's clock: 3 or 4 hundredths.
            ("Pillow, 30 fps", self.pillow_frames(7), ["--fps", "30"], [3, 4, 3, 3, 4, 3, 3], None),
            ("Pillow, 33.3667 ms", self.pillow_frames(4), ["--delay", "33.3667"], [3, 4, 3, 3], 0),
        ]:
            with self.subTest(name):
                output = self.path("out.gif")
                args = ["gif", *timing, "-o", output] + (["--loop"] if loop is not None else []) + inputs
                run = animux(*args)
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertIn(f"wrote {output} ({len(inputs)} frames)", run.stderr)
                self.check_animation(output, inputs, delays, loop)

    def test_bad_command_lines_fail_with_a_message(self):
        frame = self.pillow_frames(1)[0]
        avi = self.path("one.avi")
        write_avi(avi, [clip_frame(16, 12, 0)], 25, audio=False)
        with open(self.path("text.gif"), "w") as text:
            text.write("not a picture")
        for args, code, message in [
            (["gif"], 2, "no output file"),
            (["gif", "-o", self.path("x.gif")], 2, "no input frames"),
            (["gif", "--delay", "soon", "-o", self.path("x.gif"), frame], 2, "--delay"),
            (["gif", "--delay", "1.23456", "-o", self.path("x.gif"), frame], 2, "--delay"),
            (["gif", "--fps", "30000/0", "-o", self.path("x.gif"), frame], 2, "--fps"),
            (["gif", "-o", self.path("x.gif"), self.path("missing.gif")], 1, "cannot read"),
            (["gif", "-o", self.path("x.gif"), self.path("text.gif")], 1, "none of the frames is a GIF"),
            (["gif", "-o", self.path("no/such/dir/x.gif"), frame], 1, "x.gif: the directory does not exist"),
            (["gif", "-q", "101", "-o", self.path("x.gif"), avi], 2, "-q takes"),
            (["gif", "--fps", "30", "-o", self.path("x.gif"), avi], 2, "a video keeps its own times"),
            (["gif", "-q", "50", "-o", self.path("x.gif"), frame], 2, "-q is for a video input"),
            (["gif", "-o", self.path("no/such/dir/x.gif"), avi], 1, "x.gif: the directory does not exist"),
        ]:
            with self.subTest(args=args):
                run = animux(*args)
                self.assertEqual(run.returncode, code, run.stderr)
                self.assertIn(message, run.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
