#!/usr/bin/python3
"""gifjoin and flcenc with an output they cannot write: a full device, a
read-only directory, a missing one. Each must fail with a reason, leave no
file behind, and leave a device that was named as the output in place.

Into the read-only directory the tools run as an ordinary user when the
tests run as root, so that its permissions hold. The full device is a copy
of /dev/full in the test's own directory when the tests may make one, so
that a faulty tool could never replace the system's."""
import os
import shutil
import stat
import subprocess
import tempfile
import unittest

GIFJOIN = os.environ["GIFJOIN"]
FLCENC = os.environ["FLCENC"]
NOBODY = 65534


def unprivileged():
    if os.geteuid() == 0:
        os.setgid(NOBODY)
        os.setuid(NOBODY)


class UnwritableOutputs(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="animux-tool-faults-")
        os.chmod(self.dir, 0o755)
        self.frame = os.path.join(self.dir, "frame.gif")
        subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=32x24:rate=25",
                        "-frames:v", "1", "-c:v", "gif", "-gifimage", "1", "-f", "image2", self.frame], check=True)
        self.raw = os.path.join(self.dir, "frames.bgra")
        with open(self.raw, "wb") as f:
            f.write(bytes(32 * 24 * 4 * 3))
        for path in (self.frame, self.raw):
            os.chmod(path, 0o644)
        self.read_only = os.path.join(self.dir, "read-only")
        os.mkdir(self.read_only, 0o555)
        self.full = os.path.join(self.dir, "full")
        try:
            os.mknod(self.full, 0o666 | stat.S_IFCHR, os.makedev(1, 7))
            os.chmod(self.full, 0o666)
        except PermissionError:
            self.full = "/dev/full"

    def tearDown(self):
        os.chmod(self.read_only, 0o755)
        shutil.rmtree(self.dir)

    def run_tool(self, tool, out, as_nobody):
        if tool == "gifjoin":
            command = [GIFJOIN, "-o", out, self.frame, self.frame]
        else:
            command = [FLCENC, "-s", "32x24", "-r", "25", "-o", out, self.raw]
        return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              preexec_fn=unprivileged if as_nobody else None)

    def test_every_unwritable_output_fails_with_a_reason(self):
        cases = [
            ("full device", self.full, False, {"gifjoin": b"No space left", "flcenc": b"No space left"}),
            ("read-only directory", os.path.join(self.read_only, "out"), True,
             {"gifjoin": b"Permission denied", "flcenc": b"Permission denied"}),
            ("missing directory", os.path.join(self.dir, "missing", "out"), False,
             {"gifjoin": b"No such file", "flcenc": b"No such file"}),
        ]
        for name, out, as_nobody, messages in cases:
            for tool, message in messages.items():
                with self.subTest(case=name, tool=tool):
                    run = self.run_tool(tool, out, as_nobody)
                    self.assertEqual(run.returncode, 1, run.stderr)
                    self.assertIn(message, run.stderr)
                    if out == self.full:
                        self.assertTrue(stat.S_ISCHR(os.stat(out).st_mode), "the device was replaced")
                    else:
                        self.assertFalse(os.path.exists(out))
        self.assertEqual(os.listdir(self.read_only), [])


if __name__ == "__main__":
    unittest.main()
