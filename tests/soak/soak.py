#!/usr/bin/python3
"""Soak: long runs of gifjoin and flcenc, with the peak memory of a short and
a long run side by side. Their buffers are recycled, so the peak should not
grow with the number of frames. Reports the figures; it checks only that the
tools succeed and that every frame reached the output.

  tests/soak/soak.py [BUILD_DIR] [--frames SHORT LONG]

BUILD_DIR is a native build tree (default build/native)."""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

WIDTH, HEIGHT, RATE = 160, 120, 25
DISTINCT_GIFS = 50  # gifjoin cycles through these frame files


def timed(command, stdin=None, cwd=None):
    """Runs command under /usr/bin/time; (peak resident KiB, seconds, stderr)."""
    run = subprocess.run(["/usr/bin/time", "-f", "%M %e", *command], stdin=stdin, cwd=cwd,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=False)
    lines = run.stderr.decode(errors="replace").strip().splitlines()
    if run.returncode != 0:
        sys.exit(f"soak: {' '.join(command[:3])}... failed:\n" + "\n".join(lines[-5:]))
    peak, seconds = lines[-1].split()
    return int(peak), float(seconds), "\n".join(lines[:-1])


def gif_frames(directory):
    pattern = os.path.join(directory, "f%02d.gif")
    subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", f"testsrc2=size={WIDTH}x{HEIGHT}:rate={RATE}",
                    "-frames:v", str(DISTINCT_GIFS), "-c:v", "gif", "-gifimage", "1", "-f", "image2", pattern], check=True)
    return [os.path.basename(pattern % (i + 1)) for i in range(DISTINCT_GIFS)]


def soak_gifjoin(tool, frames, count, out):
    inputs = [frames[i % len(frames)] for i in range(count)]
    # Short relative names keep 20,000 of them well inside the command
    # line's limit.
    peak, seconds, _ = timed([tool, "--loop", "--delay", "40", "-o", out, *inputs], cwd=os.path.dirname(out))
    info = subprocess.run(["gifsicle", "--info", out], stdout=subprocess.PIPE, check=True).stdout.decode()
    images = int(info.split()[2])
    if images != count:
        sys.exit(f"soak: gifjoin wrote {images} of {count} frames")
    return peak, seconds


def soak_flcenc(tool, count, out, wav):
    source = subprocess.Popen(["ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                               f"testsrc2=size={WIDTH}x{HEIGHT}:rate={RATE}", "-frames:v", str(count),
                               "-pix_fmt", "bgra", "-f", "rawvideo", "-"], stdout=subprocess.PIPE)
    peak, seconds, _ = timed([tool, "-s", f"{WIDTH}x{HEIGHT}", "-r", str(RATE), "--audio", wav, "-o", out, "-"],
                             stdin=source.stdout)
    source.stdout.close()
    source.wait()
    with open(out, "rb") as f:
        header = f.read(8)
    frames = header[6] | header[7] << 8
    if frames != count:
        sys.exit(f"soak: flcenc wrote {frames} of {count} frames")
    return peak, seconds


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build", nargs="?", default="build/native")
    parser.add_argument("--frames", nargs=2, type=int, default=[1000, 20000], metavar=("SHORT", "LONG"))
    args = parser.parse_args()
    gifjoin = os.path.join(args.build, "bin", "gifjoin")
    flcenc = os.path.join(args.build, "bin", "flcenc")
    for tool in (gifjoin, flcenc):
        if not os.access(tool, os.X_OK):
            sys.exit(f"soak: {tool} is missing: build the native tree first")
    for program in ("ffmpeg", "gifsicle"):
        if not shutil.which(program):
            sys.exit(f"soak: {program} is needed")

    work = tempfile.mkdtemp(prefix="animux-soak-")
    try:
        frames = gif_frames(work)
        longest = max(args.frames)
        wav = os.path.join(work, "sound.wav")
        subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000",
                        "-t", str(longest / RATE), "-ac", "1", "-c:a", "pcm_s16le", wav], check=True)
        results = []
        for count in args.frames:
            peak, seconds = soak_gifjoin(gifjoin, frames, count, os.path.join(work, "out.gif"))
            results.append(("gifjoin", count, peak, seconds))
            peak, seconds = soak_flcenc(flcenc, count, os.path.join(work, "out.flc"), wav)
            results.append(("flcenc", count, peak, seconds))
    finally:
        shutil.rmtree(work)

    print(f"{'tool':8} {'frames':>7} {'peak MiB':>9} {'seconds':>8}")
    for tool, count, peak, seconds in results:
        print(f"{tool:8} {count:7d} {peak / 1024:9.1f} {seconds:8.1f}")
    for tool in ("gifjoin", "flcenc"):
        short, long_ = [r[2] for r in results if r[0] == tool]
        print(f"{tool}: peak memory at {args.frames[1]} frames is {long_ / short:.2f} x that at {args.frames[0]}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
