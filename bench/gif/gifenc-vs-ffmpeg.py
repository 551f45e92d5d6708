#!/usr/bin/python3
"""gifenc against ffmpeg's GIF encoders in the same run, all whole processes
reading the same raw BGRA frames (300 frames of 640x480 at 25 fps):

- ffmpeg two-pass: palettegen=stats_mode=full then paletteuse=dither=none
  (one palette for the clip; ffmpeg's default GIF flags crop each frame and
  mark unchanged pixels transparent);
- ffmpeg per frame: palettegen=stats_mode=single, paletteuse=new=1 (a
  palette of its own for every frame);
- on testsrc2, mandelbrot and testsrc2 with noise (noise=alls=10:allf=t);
- one thread each, wall clock, run alternately ROUNDS times (the machine
  may be shared), medians reported;
- PSNR against the source (ffmpeg's psnr filter, RGB, as ffmpeg decodes the
  GIF), bytes;
- gifenc's peak memory for the clip and for the clip four times over.

The goals: PSNR at least that of ffmpeg's better form, bytes at most those
of its two-pass file, at least 5x its two-pass speed, memory flat.

usage: bench/gif/gifenc-vs-ffmpeg.py [GIFENC [ROUNDS [QUALITY]]]
       (default build/native/bin/gifenc, 3, 100)
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from encoder_measures import peak_kib, psnr  # noqa: E402

WIDTH, HEIGHT, FRAMES, RATE = 640, 480, 300, 25
SIZE = "%dx%d" % (WIDTH, HEIGHT)
RAW = ["-f", "rawvideo", "-pix_fmt", "bgra", "-s", SIZE, "-r", str(RATE)]
SOURCES = [("testsrc2", "testsrc2=s=%s:r=%d" % (SIZE, RATE)),
           ("mandelbrot", "mandelbrot=s=%s:r=%d" % (SIZE, RATE)),
           ("noisy testsrc2", "testsrc2=s=%s:r=%d,noise=alls=10:allf=t" % (SIZE, RATE))]
FFMPEG = ["ffmpeg", "-v", "error", "-y", "-threads", "1", "-filter_threads", "1"] + RAW
TWO_PASS = "split[a][b];[a]palettegen=stats_mode=full[p];[b][p]paletteuse=dither=none"
PER_FRAME = "split[a][b];[a]palettegen=stats_mode=single[p];[b][p]paletteuse=new=1:dither=none"


def wall(command):
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def mark(ok):
    return "met" if ok else "MISSED"


def main():
    gifenc = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/native/bin/gifenc")
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    quality = sys.argv[3] if len(sys.argv) > 3 else "100"
    print("nproc %d, %d rounds, %d frames of %s, gifenc -q %s" % (os.cpu_count(), rounds, FRAMES, SIZE, quality))
    print("%-15s %-17s %8s %9s %12s" % ("clip", "encoder", "wall s", "PSNR dB", "bytes"))
    with tempfile.TemporaryDirectory() as work:
        for name, graph in SOURCES:
            raw = os.path.join(work, "source.bgra")
            subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", graph, "-frames:v", str(FRAMES)] +
                           RAW[:4] + [raw], check=True)
            out = {k: os.path.join(work, k + ".gif") for k in ("gifenc", "two-pass", "per-frame")}
            commands = {
                "gifenc": [gifenc, "-s", SIZE, "-r", str(RATE), "-q", quality, "-o", out["gifenc"], raw],
                "two-pass": FFMPEG + ["-i", raw, "-lavfi", TWO_PASS, out["two-pass"]],
                "per-frame": FFMPEG + ["-i", raw, "-lavfi", PER_FRAME, out["per-frame"]],
            }
            times = {k: [] for k in commands}
            for _ in range(rounds):
                for k, command in commands.items():
                    times[k].append(wall(command))
            seconds = {k: statistics.median(v) for k, v in times.items()}
            quality_db = {k: psnr(RAW, raw, path, FRAMES) for k, path in out.items()}
            size = {k: os.path.getsize(path) for k, path in out.items()}
            for k in commands:
                print("%-15s %-17s %8.2f %9.2f %12d" % (name, k if k == "gifenc" else "ffmpeg " + k, seconds[k],
                                                       quality_db[k], size[k]))

            long_raw = os.path.join(work, "long.bgra")
            with open(long_raw, "wb") as f:
                data = open(raw, "rb").read()
                for _ in range(4):
                    f.write(data)
            del data
            memory = (peak_kib(commands["gifenc"]),
                      peak_kib(commands["gifenc"][:-3] + ["-o", os.path.join(work, "long.gif"), long_raw]))
            os.remove(long_raw)

            best = max(quality_db["two-pass"], quality_db["per-frame"])
            speed = seconds["two-pass"] / seconds["gifenc"]
            print("  goals: PSNR %+.2f dB against ffmpeg's better form (%s); bytes %.3fx two-pass (%s); "
                  "speed %.2fx two-pass (%s, goal 5x); peak memory %d KiB for %d frames, %d KiB for %d (%s)"
                  % (quality_db["gifenc"] - best, mark(quality_db["gifenc"] >= best),
                     size["gifenc"] / size["two-pass"], mark(size["gifenc"] <= size["two-pass"]),
                     speed, mark(speed >= 5), memory[0], FRAMES, memory[1], 4 * FRAMES,
                     mark(memory[1] <= memory[0] * 1.1)))


if __name__ == "__main__":
    main()
