#!/usr/bin/python3
"""gifenc against ffmpeg's GIF encoders and gifski in the same run, all whole
processes reading the same frames (300 frames of 640x480 at 25 fps):

- gifenc at each quality asked for (raw BGRA), and with each --dither
  form asked for beside the undithered one;
- ffmpeg two-pass: palettegen=stats_mode=full then paletteuse=dither=none
  (one palette for the clip; ffmpeg's default GIF flags crop each frame and
  mark unchanged pixels transparent);
- ffmpeg per frame: palettegen=stats_mode=single, paletteuse=new=1 (a
  palette of its own for every frame);
- gifski -Q 90 and -Q 100, when --gifski names its binary (`npm pack
  gifski@1.7.1` ships a Linux one in bin/debian/); it reads PNG frames,
  written before the timing starts;
- on testsrc2, mandelbrot, testsrc2 with noise (noise=alls=10:allf=t) and
  the screen recordings that bench/gif/recording/record.sh makes (a browser
  page and a terminal), when --recordings names their folder;
- ffmpeg with one thread, the others as they come; wall clock and CPU time
  (user + system), run alternately ROUNDS times (the machine may be
  shared), medians reported;
- PSNR and SSIM against the source (ffmpeg's psnr and ssim filters, RGB, as
  ffmpeg decodes the GIF), bytes;
- gifenc's peak memory at its default quality for the clip and for the clip
  four times over.

The goals: for every peer some quality of ours gives a file no larger with
PSNR and SSIM no lower; the default (quality 100) so against ffmpeg's
two-pass file; at least 5x ffmpeg's two-pass speed and 20x gifski's wall
time; memory flat.

usage: bench/gif/gifenc-vs-ffmpeg.py [--gifenc PATH] [--rounds N] [--qualities 100,90,75]
           [--dither ordered,diffusion] [--recordings DIR] [--gifski PATH] [--clips NAME,...]
"""
import argparse
import glob
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from encoder_measures import compare, peak_kib  # noqa: E402

WIDTH, HEIGHT, FRAMES, RATE = 640, 480, 300, 25
SIZE = "%dx%d" % (WIDTH, HEIGHT)
RAW = ["-f", "rawvideo", "-pix_fmt", "bgra", "-s", SIZE, "-r", str(RATE)]
SYNTHETIC = [("testsrc2", "testsrc2=s=%s:r=%d" % (SIZE, RATE)),
             ("mandelbrot", "mandelbrot=s=%s:r=%d" % (SIZE, RATE)),
             ("noisy", "testsrc2=s=%s:r=%d,noise=alls=10:allf=t" % (SIZE, RATE))]
RECORDINGS = ["browser", "terminal"]
FFMPEG = ["ffmpeg", "-v", "error", "-y", "-threads", "1", "-filter_threads", "1"] + RAW
TWO_PASS = "split[a][b];[a]palettegen=stats_mode=full[p];[b][p]paletteuse=dither=none"
PER_FRAME = "split[a][b];[a]palettegen=stats_mode=single[p];[b][p]paletteuse=new=1:dither=none"
DEFAULT_QUALITY = "100"
TWO_PASS_KEY = "ffmpeg two-pass"


def timed(command):
    """Wall and CPU seconds (the child's user + system) of one run."""
    start = time.perf_counter()
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        raise subprocess.CalledProcessError(child.returncode, command)
    return wall, usage.ru_utime + usage.ru_stime


def mark(ok):
    return "met" if ok else "MISSED"


def dominates(ours, peer):
    return ours["bytes"] <= peer["bytes"] and ours["psnr"] >= peer["psnr"] and ours["ssim"] >= peer["ssim"]


def source(name, graph, recordings, work):
    """The clip's raw BGRA frames, or None when its recording is missing."""
    if graph is None:
        path = os.path.join(recordings or "", name + ".bgra")
        return path if recordings and os.path.exists(path) else None
    raw = os.path.join(work, name + ".bgra")
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", graph, "-frames:v", str(FRAMES)] +
                   RAW[:4] + [raw], check=True)
    return raw


def commands_for(raw, work, args):
    out = {}
    commands = {}
    for q in args.qualities:
        for form in ["none"] + args.dither:
            # Undithered without the option, so that a gifenc before it runs too.
            dither = [] if form == "none" else ["--dither", form]
            key = " ".join(["gifenc q" + q] + dither[1:])
            out[key] = os.path.join(work, "gifenc-%s-%s.gif" % (q, form))
            commands[key] = [args.gifenc, "-s", SIZE, "-r", str(RATE), "-q", q] + dither + ["--quiet", "-o", out[key],
                                                                                          raw]
    for key, graph in ((TWO_PASS_KEY, TWO_PASS), ("ffmpeg per-frame", PER_FRAME)):
        out[key] = os.path.join(work, key.replace(" ", "-") + ".gif")
        commands[key] = FFMPEG + ["-i", raw, "-lavfi", graph, out[key]]
    if args.gifski:
        frames = os.path.join(work, "png")
        os.makedirs(frames, exist_ok=True)
        for old in glob.glob(os.path.join(frames, "*.png")):
            os.remove(old)
        subprocess.run(["ffmpeg", "-v", "error", "-y"] + RAW + ["-i", raw, "-frames:v", str(FRAMES),
                        os.path.join(frames, "%04d.png")], check=True)
        pngs = sorted(glob.glob(os.path.join(frames, "*.png")))
        for q in ("90", "100"):
            key = "gifski -Q " + q
            out[key] = os.path.join(work, "gifski-%s.gif" % q)
            commands[key] = [args.gifski, "--quiet", "-r", str(RATE), "-Q", q, "-o", out[key]] + pngs
    return out, commands


def measure_clip(name, raw, work, args):
    out, commands = commands_for(raw, work, args)
    runs = {k: [] for k in commands}
    for _ in range(args.rounds):
        for k, command in commands.items():
            runs[k].append(timed(command))
    results = {}
    for k in commands:
        results[k] = compare(RAW, raw, out[k], FRAMES, ("psnr", "ssim"))
        results[k].update(bytes=os.path.getsize(out[k]), wall=statistics.median(r[0] for r in runs[k]),
                          cpu=statistics.median(r[1] for r in runs[k]))
        r = results[k]
        print("%-11s %-21s %7.2f %7.2f %10d %8.2f %8.5f" % (name, k, r["wall"], r["cpu"], r["bytes"], r["psnr"],
                                                         r["ssim"]), flush=True)
    ours = [k for k in results if k.startswith("gifenc")]
    for peer in (k for k in results if not k.startswith("gifenc")):
        winners = [k[len("gifenc "):] for k in ours if dominates(results[k], results[peer])]
        print("  against %-21s %s" % (peer, ("dominated by " + ", ".join(winners)) if winners else "MISSED"))
    default = "gifenc q" + DEFAULT_QUALITY
    if default in results:
        print_goals(results, default, commands[default], work)


def print_goals(results, default, command, work):
    two_pass = results[TWO_PASS_KEY]
    speed = two_pass["wall"] / results[default]["wall"]
    line = "  goals: q%s dominates two-pass (%s); speed %.2fx two-pass (%s, goal 5x)" % (
        DEFAULT_QUALITY, mark(dominates(results[default], two_pass)), speed, mark(speed >= 5))
    gifski = [k for k in results if k.startswith("gifski")]
    if gifski:
        ratio = min(results[k]["wall"] for k in gifski) / results[default]["wall"]
        line += "; %.1fx gifski's wall time (%s, goal 20x)" % (ratio, mark(ratio >= 20))
    raw = command[-1]
    long_raw = os.path.join(work, "long.bgra")
    with open(long_raw, "wb") as f:
        data = open(raw, "rb").read()
        for _ in range(4):
            f.write(data)
    del data
    memory = (peak_kib(command), peak_kib(command[:-3] + ["-o", os.path.join(work, "long.gif"), long_raw]))
    os.remove(long_raw)
    line += "; peak memory %d KiB for %d frames, %d KiB for %d (%s)" % (memory[0], FRAMES, memory[1], 4 * FRAMES,
                                                                       mark(memory[1] <= memory[0] * 1.1))
    print(line, flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--gifenc", default="build/native/bin/gifenc")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--qualities", default=DEFAULT_QUALITY, help="comma-separated gifenc -q values")
    parser.add_argument("--dither", default="", help="comma-separated gifenc --dither forms beside none")
    parser.add_argument("--recordings", help="the folder of browser.bgra and terminal.bgra")
    parser.add_argument("--gifski", help="the gifski binary")
    parser.add_argument("--clips", help="comma-separated clip names (default all)")
    args = parser.parse_args()
    args.gifenc = os.path.abspath(args.gifenc)
    args.qualities = args.qualities.split(",")
    args.dither = [form for form in args.dither.split(",") if form and form != "none"]
    clips = SYNTHETIC + [(name, None) for name in RECORDINGS]
    if args.clips:
        clips = [c for c in clips if c[0] in args.clips.split(",")]
    print("nproc %d, %d rounds, %d frames of %s" % (os.cpu_count(), args.rounds, FRAMES, SIZE))
    print("%-11s %-21s %7s %7s %10s %8s %8s" % ("clip", "encoder", "wall s", "cpu s", "bytes", "PSNR dB", "SSIM"))
    with tempfile.TemporaryDirectory(dir=os.environ.get("TMPDIR")) as work:
        for name, graph in clips:
            raw = source(name, graph, args.recordings, work)
            if raw is None:
                print("%-11s not recorded (bench/gif/recording/record.sh; --recordings DIR)" % name)
                continue
            measure_clip(name, raw, work, args)


if __name__ == "__main__":
    main()
