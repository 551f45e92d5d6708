"""./animux for the end-to-end tests: the launcher of a source tree, run
under Wine on one Windows build tree."""
import os
import subprocess


def run_animux(root, build, arch, *args):
    # Each Wine run bounded, as a test's is (a user's is not).
    env = dict(os.environ, ANIMUX_BUILD=build, ANIMUX_WINEARCH=arch, ANIMUX_WINE_TIMEOUT="300")
    return subprocess.run([os.path.join(root, "animux"), *args], env=env, capture_output=True, text=True,
                          timeout=300)
