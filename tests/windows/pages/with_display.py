"""Runs a Windows test binary under Wine with a display of its own: Xvfb on a
free display number, a private Wine prefix whose server and desktop start on
that display, and the pictures the test saves ($ANIMUX_ARTIFACTS, BMP) kept
as PNG beside them. Without Xvfb the test is skipped (exit 77), said so.

Usage: with_display.py REPO_ROOT PREFIX_DIR WINEARCH ARTIFACTS_DIR PROGRAM [ARGS...]
"""
import glob
import os
import shutil
import subprocess
import sys

from PIL import Image

SKIPPED = 77


def start_xvfb():
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
                               "-nolisten", "tcp"], pass_fds=[write_end], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as announced:
        number = announced.readline().strip()
    if not number:
        server.kill()
        server.wait()
        raise SystemExit("with_display.py: Xvfb did not start")
    return server, ":" + number


def keep_as_png(directory):
    for bmp in glob.glob(os.path.join(directory, "*.bmp")):
        with Image.open(bmp) as picture:
            picture.convert("RGB").save(bmp[:-4] + ".png")
        os.remove(bmp)


def main():
    root, prefix, arch, artifacts = sys.argv[1:5]
    program = sys.argv[5:]
    if shutil.which("Xvfb") is None:
        print("SKIPPED: Xvfb is not installed (scripts/install-deps installs it): no display for the pages")
        return SKIPPED
    os.makedirs(artifacts, exist_ok=True)
    server, display = start_xvfb()
    env = dict(os.environ, ANIMUX_WINE_DISPLAY=display, ANIMUX_ARTIFACTS=os.path.abspath(artifacts))
    session = os.path.join(root, "scripts", "wine-session")
    try:
        subprocess.run([session, "start", prefix, arch], env=env, check=True)
        try:
            code = subprocess.run([os.path.join(root, "scripts", "wine-run"), prefix, arch] + program,
                                  env=env).returncode
        finally:
            subprocess.run([session, "stop", prefix, arch], env=env)
    finally:
        server.terminate()
        server.wait()
    keep_as_png(artifacts)
    return code


if __name__ == "__main__":
    sys.exit(main())
