#!/usr/bin/python3
"""Every tool keeps the whole frames of an input that is cut short: an old
file is replaced by them and a line names what was left out (exit 0); an
FLC that reaches the format's 65535 frames is finished and kept, and the
run says so and fails (exit 1). Messages say what happened, not a code."""
import os
import struct
import subprocess
import unittest

from PIL import Image

from tool_runs import FLCENC, FRAME_BYTES, ToolRuns, frames_in, read


class EndedEarly(ToolRuns):
    def test_an_input_cut_short_keeps_its_whole_frames(self):
        cut_gif = self.path("cut.gif")
        with open(cut_gif, "wb") as f:
            f.write(read(self.frames[1])[:60])
        cut_raw = self.path("cut.bgra")
        with open(cut_raw, "wb") as f:
            f.write(read(self.raw)[:2 * FRAME_BYTES + 100])
        cases = [
            ("gifjoin", "gif", [self.frames[0], cut_gif, self.frames[2]], b"skipped frame 2 (" + cut_gif.encode()),
            ("flcenc", "flc", [cut_raw], b"the input ends inside frame 3 (100 of 3072 bytes), which is left out"),
            ("gifenc", "gif", [cut_raw], b"the input ends inside frame 3 (100 of 3072 bytes), which is left out"),
        ]
        for tool, ext, inputs, message in cases:
            with self.subTest(tool=tool):
                out = self.path(f"cut-{tool}.{ext}")
                with open(out, "wb") as f:
                    f.write(b"the earlier file")
                run = subprocess.run(self.command(tool, out, inputs), capture_output=True)
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertIn(message, run.stderr)
                self.assertEqual(frames_in(out), 2)
        self.assertEqual(self.leftovers(), [])

    def test_an_input_that_shrinks_while_gifenc_maps_it_keeps_the_frames_before(self):
        # gdb stops gifenc as it is about to look at frame 2 (mapped,
        # untouched) and cuts the file to nothing there: the frame's page
        # faults on its first read.
        raw = self.path("shrinking.bgra")
        with open(raw, "wb") as f:
            f.write(read(self.raw))
        out = self.path("shrunk.gif")
        with open(out, "wb") as f:
            f.write(b"the earlier file")
        run = subprocess.run(
            ["gdb", "-batch", "-nx", "-return-child-result", "-ex", "handle SIGBUS nostop noprint pass",
             "-ex", "break CGifFrameEncoder::MapFrame", "-ex", "ignore 1 1", "-ex", "run",
             "-ex", f"shell truncate -s 0 {raw}", "-ex", "delete", "-ex", "continue",
             "--args", *self.command("gifenc", out, [raw])], capture_output=True)
        self.assertEqual(run.returncode, 1, run.stderr)
        self.assertIn(b"gifenc: the input shrank while it was read, inside frame 2, which is left out with the "
                      b"frames after it\n", run.stdout + run.stderr)
        self.assertEqual(frames_in(out), 1)
        with Image.open(out) as gif:
            self.assertEqual(gif.info["duration"], 40, "until frame 2 would have started")
        self.assertEqual(self.leftovers(), [])

    def test_an_flc_at_the_formats_frame_limit_is_kept(self):
        raw = self.path("tiny.bgra")
        with open(raw, "wb") as f:
            f.write(bytes(range(256)) * 1024)  # 65536 frames of 1x1
        out = self.path("full.flc")
        run = subprocess.run([FLCENC, "--quiet", "-s", "1x1", "-r", "25", "-o", out, raw], capture_output=True)
        self.assertEqual(run.returncode, 1, run.stderr)
        self.assertEqual(run.stderr, b"flcenc: " + out.encode() + b" reached the FLC format's limits (65535 frames, "
                         b"4 GiB): it holds the frames that fit, the rest of the input was left out\n")
        with open(out, "rb") as f:
            magic, frames = struct.unpack("<2H", f.read(8)[4:8])
        self.assertEqual((magic, frames), (0xAF12, 65535))
        self.assertEqual(frames_in(out), 65535)
        self.assertEqual(self.leftovers(), [])


if __name__ == "__main__":
    unittest.main()
