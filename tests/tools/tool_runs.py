"""What the tests of the native tools' outputs share: the tools, a
directory of GIF frames and raw BGRA frames for them, each tool's command
line and the frames a written file decodes to."""
import os
import subprocess
import tempfile
import unittest

GIFJOIN = os.environ["GIFJOIN"]
FLCENC = os.environ["FLCENC"]
GIFENC = os.environ["GIFENC"]
W, H = 32, 24
FRAME_BYTES = W * H * 4
# Each tool and the extension of its files.
TOOLS = (("gifjoin", "gif"), ("flcenc", "flc"), ("gifenc", "gif"))


def frames_in(path):
    """Frames ffprobe decodes from a GIF, or from an FLC without its ring
    frame."""
    run = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                          "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", path],
                         capture_output=True, text=True)
    if run.returncode != 0 or not run.stdout.strip().isdigit():
        return 0
    return int(run.stdout.strip()) - (1 if path.endswith(".flc") else 0)


def read(path):
    with open(path, "rb") as f:
        return f.read()


class ToolRuns(unittest.TestCase):
    """A private directory with three GIF frames (f0.gif ...) and five raw
    frames (frames.bgra)."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="animux-tool-runs-")
        self.dir = self.tmp.name
        self.frames = [self.path(f"f{i}.gif") for i in range(3)]
        subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", f"testsrc2=size={W}x{H}:rate=25",
                        "-frames:v", "3", "-c:v", "gif", "-gifimage", "1", "-start_number", "0", "-f", "image2",
                        self.path("f%d.gif")], check=True)
        self.raw = self.path("frames.bgra")
        with open(self.raw, "wb") as f:
            f.write(os.urandom(FRAME_BYTES * 5))

    def tearDown(self):
        self.tmp.cleanup()

    def path(self, name):
        return os.path.join(self.dir, name)

    def command(self, tool, out, inputs=None):
        if tool == "gifjoin":
            return [GIFJOIN, "--quiet", "-o", out, *(inputs or self.frames)]
        raw = FLCENC if tool == "flcenc" else GIFENC
        return [raw, "--quiet", "-s", f"{W}x{H}", "-r", "25", "-o", out, *(inputs or [self.raw])]

    def leftovers(self):
        return [name for name in os.listdir(self.dir) if ".flc." in name or ".gif." in name]
