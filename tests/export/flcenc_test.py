"""flcenc end to end: frames from ffmpeg through the export engine into an FLC
file, decoded by ffmpeg and Pillow and compared with the source; and the
tool's answers to bad input.

FLCENC names the tool (with its emulator on Windows builds).
"""
import os
import re
import shlex
import signal
import subprocess
import tempfile
import time
import unittest

from PIL import Image

FLCENC = shlex.split(os.environ.get("FLCENC", "flcenc"))
ON_WINDOWS = FLCENC[-1].lower().endswith(".exe")
WIDTH, HEIGHT, FRAMES = 160, 120, 40


def ffmpeg(*arguments):
    return subprocess.run(["ffmpeg", "-v", "error", "-y", *arguments], capture_output=True, check=True).stdout


class Flcenc(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def source(self, name, frames=FRAMES, size=(WIDTH, HEIGHT)):
        path = self.path(name + ".bgra")
        with open(path, "wb") as f:
            f.write(ffmpeg("-f", "lavfi", "-i", f"{name}=s={size[0]}x{size[1]}:r=25", "-frames", str(frames),
                           "-f", "rawvideo", "-pix_fmt", "bgra", "-"))
        return path

    def wav(self, seconds, codec="pcm_s16le"):
        path = self.path(f"sound-{seconds}-{codec}.wav")
        ffmpeg("-f", "lavfi", "-i", f"sine=f=440:d={seconds}", "-ac", "2", "-ar", "44100", "-c:a", codec, path)
        return path

    def flcenc(self, *arguments, stdin=None):
        return subprocess.run([*FLCENC, *arguments], input=stdin, capture_output=True, timeout=600)

    def pillow(self, path):
        with Image.open(path) as image:
            self.assertEqual(image.size, (WIDTH, HEIGHT))
            frames = []
            for i in range(image.n_frames):
                image.seek(i)
                frames.append(image.convert("RGB").tobytes())
            return frames, image.info.get("duration")

    def ffmpeg_frames(self, path):
        raw = ffmpeg("-i", path, "-f", "rawvideo", "-pix_fmt", "rgb24", "-")
        size = WIDTH * HEIGHT * 3
        return [raw[i:i + size] for i in range(0, len(raw), size)]

    def psnr(self, source, flc):
        report = subprocess.run(
            ["ffmpeg", "-v", "info", "-f", "rawvideo", "-pix_fmt", "bgra", "-s", f"{WIDTH}x{HEIGHT}", "-r", "25",
             "-i", source, "-i", flc, "-lavfi", "[0:v]format=rgb24[a];[1:v]format=rgb24[b];[a][b]psnr",
             "-frames:v", str(FRAMES), "-f", "null", "-"], capture_output=True, text=True).stderr
        return float(re.search(r"PSNR .*average:([\d.]+)", report).group(1))

    def assertExported(self, run, out, frames=FRAMES):
        self.assertEqual(run.returncode, 0, run.stderr.decode())
        pillow, speed = self.pillow(out)
        self.assertEqual(len(pillow), frames, "Pillow's frame count")
        self.assertEqual(speed, 40)  # 25 frames per second
        decoded = self.ffmpeg_frames(out)
        self.assertEqual(len(decoded), frames + 1, "ffmpeg's frames, with the ring frame")
        self.assertTrue(decoded[:frames] == pillow, "the decoders disagree")

    def test_real_video_with_sound_keeps_its_frames_and_colours(self):
        for name in ["testsrc2", "mandelbrot"]:
            with self.subTest(source=name):
                source, out = self.source(name), self.path(name + ".flc")
                run = self.flcenc("-s", f"{WIDTH}x{HEIGHT}", "-r", "25", "--audio", self.wav(FRAMES / 25),
                                  "-o", out, source)
                self.assertExported(run, out)
                self.assertGreater(self.psnr(source, out), 30.0)

    def test_standard_input_gives_the_same_file_as_a_named_one(self):
        source = self.source("testsrc2")
        named, piped = self.path("named.flc"), self.path("piped.flc")
        self.assertExported(self.flcenc("-s", f"{WIDTH}x{HEIGHT}", "-r", "25", "-o", named, source), named)
        with open(source, "rb") as f:
            run = self.flcenc("-s", f"{WIDTH}x{HEIGHT}", "-r", "25", "-o", piped, "-", stdin=f.read())
        self.assertExported(run, piped)
        self.assertEqual(self.pillow(named), self.pillow(piped))

    def test_sound_shorter_or_longer_than_the_video_ends_with_it(self):
        source = self.source("testsrc2")
        for seconds in [0.3, 5]:
            with self.subTest(seconds=seconds):
                out = self.path(f"sound-{seconds}.flc")
                run = self.flcenc("-s", f"{WIDTH}x{HEIGHT}", "-r", "25", "--audio", self.wav(seconds), "-o", out,
                                  source)
                self.assertExported(run, out)

    def test_a_second_export_into_one_name_replaces_the_first(self):
        out = self.path("again.flc")
        for frames in [FRAMES, 5]:
            run = self.flcenc("-s", f"{WIDTH}x{HEIGHT}", "-r", "25", "-o", out, self.source("testsrc2", frames))
            self.assertExported(run, out, frames)

    def test_a_name_as_long_as_a_folder_entry_may_be_is_written(self):
        # 255 bytes: the work file beside it needs a shorter name of its own.
        name = "n" * 251 + ".flc"
        run = self.flcenc("-s", f"{WIDTH}x{HEIGHT}", "-r", "25", "-o", self.path(name), self.source("testsrc2", 2))
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(sorted(os.listdir(self.dir.name)), sorted([name, "testsrc2.bgra"]))

    def test_a_truncated_input_keeps_its_whole_frames(self):
        source = self.source("testsrc2", 6)
        with open(source, "rb") as f:
            data = f.read()
        out = self.path("truncated.flc")
        run = self.flcenc("-s", f"{WIDTH}x{HEIGHT}", "-r", "25", "-o", out, "-",
                          stdin=data[:len(data) - 100])
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn(b"ends inside frame 6", run.stderr)
        self.assertEqual(len(self.pillow(out)[0]), 5)

    def test_ctrl_c_finishes_the_file_with_the_frames_so_far(self):
        # Natively a SIGINT; under Wine the console's Ctrl-C, which Wine makes
        # of a SIGINT to the process group.
        with open(self.source("testsrc2", 3), "rb") as f:
            frames = f.read()
        out = self.path("interrupted.flc")
        process = subprocess.Popen([*FLCENC, "--quiet", "-s", f"{WIDTH}x{HEIGHT}", "-r", "25", "-o", out, "-"],
                                   stdin=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True)
        process.stdin.write(frames)
        process.stdin.flush()
        # The work file: named after the output natively, by the system on Windows.
        work = lambda: [n for n in os.listdir(self.dir.name) if n.startswith(("interrupted.flc.", ".animux-"))]
        deadline = time.monotonic() + 120
        while not work() and time.monotonic() < deadline:  # made once the handler is in place
            time.sleep(0.02)
        os.killpg(process.pid, signal.SIGINT)
        err = process.communicate(timeout=120)[1]
        self.assertEqual(process.returncode, 130, err)
        self.assertIn(b"interrupted", err)
        self.assertEqual(work(), [])

    def test_bad_input_is_refused_with_a_reason(self):
        source = self.source("testsrc2", 2)
        empty = self.path("empty.bgra")
        open(empty, "wb").close()
        text = self.path("not-a.wav")
        with open(text, "w") as f:
            f.write("just text, not a RIFF file")
        size = ["-s", f"{WIDTH}x{HEIGHT}", "-r", "25"]
        out = ["-o", self.path("x.flc")]
        cases = [
            ([], 2, b"usage"),
            (["-r", "25", *out, source], 2, b"frame size"),
            (["-s", "0x120", "-r", "25", *out, source], 2, b"bad frame size"),
            (["-s", "8192x16", "-r", "25", *out, source], 2, b"bad frame size"),
            (["-s", f"{WIDTH}x{HEIGHT}", "-r", "0", *out, source], 2, b"bad frame rate"),
            ([*size, "-q", "101", *out, source], 2, b"bad quality"),
            ([*size, source], 2, b"output file"),
            ([*size, "--frobnicate", *out, source], 2, b"unknown option"),
            ([*size, *out, self.path("missing.bgra")], 1, b"cannot open"),
            ([*size, "--audio", text, *out, source], 1, b"not a WAV file"),
            ([*size, "--audio", self.wav(1, "pcm_f32le"), *out, source], 1, b"not integer PCM"),
            ([*size, *out, empty], 1, b"no video arrived"),
            ([*size, "-o", self.path("no-such-directory/x.flc"), source], 1, b"No such file or directory"),
            # Wine gives "no such file" for a name too long for a folder entry.
            ([*size, "-o", self.dir.name + "/" + "n" * 252 + ".flc", source], 1,
             b"No such file" if ON_WINDOWS else b"too long"),
        ]
        for arguments, code, message in cases:
            with self.subTest(arguments=arguments):
                run = self.flcenc(*arguments)
                self.assertEqual(run.returncode, code, run.stderr)
                self.assertIn(message, run.stderr)


if __name__ == "__main__":
    unittest.main()
