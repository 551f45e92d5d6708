"""./animux gif under Wine: frames made by ffmpeg and by Pillow become one
animated GIF that Pillow decodes to exactly the input pictures, with the
delay and the looping asked for; bad command lines fail with a message.

Usage: host_gif_test.py REPO_ROOT BUILD_DIR WINEARCH
"""
import glob
import io
import os
import subprocess
import sys
import tempfile
import unittest

from PIL import Image, ImageDraw, ImageSequence

ROOT, BUILD, ARCH = sys.argv[1:4]
LAUNCHER = os.path.join(ROOT, "animux")


def animux(*args):
    env = dict(os.environ, ANIMUX_BUILD=BUILD, ANIMUX_WINEARCH=ARCH)
    return subprocess.run([LAUNCHER, *args], env=env, capture_output=True, text=True, timeout=300)


def pixels(image):
    return image.convert("RGBA").tobytes()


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

    def check_animation(self, output, inputs, delay_ms, loop):
        with Image.open(output) as animation:
            self.assertEqual(animation.n_frames, len(inputs))
            self.assertEqual("loop" in animation.info, loop)
            for frame, name in zip(ImageSequence.Iterator(animation), inputs):
                self.assertEqual(frame.info["duration"], delay_ms)
                with Image.open(name) as source:
                    self.assertEqual(pixels(frame), pixels(source), name)
        with open(output, "rb") as stream:
            data = stream.read()
        self.assertTrue(data.startswith(b"GIF89a"))
        self.assertTrue(data.endswith(b"\x3b"))

    def test_frames_by_ffmpeg_and_pillow_decode_to_the_inputs(self):
        for name, inputs, delay, loop in [
            ("ffmpeg, looping", self.ffmpeg_frames(10), 40, True),
            ("Pillow, once", self.pillow_frames(6), 250, False),
        ]:
            with self.subTest(name):
                output = self.path(f"out-{delay}.gif")
                args = ["gif", "--delay", str(delay), "-o", output] + (["--loop"] if loop else []) + inputs
                run = animux(*args)
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertIn(f"wrote {output} ({len(inputs)} frames)", run.stderr)
                self.check_animation(output, inputs, delay, loop)

    def test_bad_command_lines_fail_with_a_message(self):
        frame = self.pillow_frames(1)[0]
        with open(self.path("text.gif"), "w") as text:
            text.write("not a picture")
        for args, code, message in [
            (["gif"], 2, "no output file"),
            (["gif", "-o", self.path("x.gif")], 2, "no input frames"),
            (["gif", "--delay", "soon", "-o", self.path("x.gif"), frame], 2, "--delay"),
            (["gif", "-o", self.path("x.gif"), self.path("missing.gif")], 1, "cannot read"),
            (["gif", "-o", self.path("x.gif"), self.path("text.gif")], 1, "none of the frames is a GIF"),
            (["gif", "-o", self.path("no/such/dir/x.gif"), frame], 1, "cannot run the graph"),
        ]:
            with self.subTest(args=args):
                run = animux(*args)
                self.assertEqual(run.returncode, code, run.stderr)
                self.assertIn(message, run.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
