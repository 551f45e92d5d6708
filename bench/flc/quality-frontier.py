#!/usr/bin/python3
"""The FLC export's quality frontier: flcenc at several qualities on 300
frames of 640x480 from ffmpeg's testsrc2, mandelbrot and testsrc2 under
mild sensor noise (noise=alls=10:allf=t), with bytes per frame, PSNR against
the clean source and against the noisy one (the same for the clean clips;
ffmpeg's psnr filter, RGB, the FLC as ffmpeg decodes it), frames per second
of the whole flcenc run, and each quality's bytes and PSNR beside those of
quality 100. Goals on the noisy clip: quality 75 at most 40% of the bytes
of quality 100 within 1 dB of its PSNR against the clean source, quality 50
at most 20% within 2 dB.

usage: bench/flc/quality-frontier.py [--flcenc FLCENC] [--qualities 100,90,75,50,25]
                                     [--clips testsrc2,mandelbrot,noisy] [--frames 300]
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from encoder_measures import psnr  # noqa: E402

WIDTH, HEIGHT, RATE = 640, 480, 25
SIZE = "%dx%d" % (WIDTH, HEIGHT)
RAW = ["-f", "rawvideo", "-pix_fmt", "bgra", "-s", SIZE, "-r", str(RATE)]

SOURCES = {"testsrc2": "testsrc2=s=%s:r=%d" % (SIZE, RATE),
           "mandelbrot": "mandelbrot=s=%s:r=%d" % (SIZE, RATE),
           "noisy": "testsrc2=s=%s:r=%d,noise=alls=10:allf=t" % (SIZE, RATE)}
CLEAN = {"testsrc2": "testsrc2", "mandelbrot": "mandelbrot", "noisy": "testsrc2"}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--flcenc", default="build/native/bin/flcenc")
    parser.add_argument("--qualities", default="100,90,75,50,25")
    parser.add_argument("--clips", default="testsrc2,mandelbrot,noisy")
    parser.add_argument("--frames", type=int, default=300)
    parser.add_argument("--rate", default="", help="flcenc -b BITS_PER_SECOND as well")
    args = parser.parse_args()
    flcenc = os.path.abspath(args.flcenc)
    qualities = [int(q) for q in args.qualities.split(",")]
    clips = args.clips.split(",")
    print("%d frames of %s; %s" % (args.frames, SIZE, " ".join(["flcenc", "-q Q"] + (["-b", args.rate] if args.rate else []))))
    print("%-10s %4s %10s %7s %11s %11s %7s %8s" % ("clip", "q", "bytes/fr", "of q100", "PSNR clean", "PSNR noisy",
                                                     "vs q100", "fps"))
    with tempfile.TemporaryDirectory() as work:
        raws = {}
        for name in set(clips) | {CLEAN[c] for c in clips}:
            raws[name] = os.path.join(work, name + ".bgra")
            subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", SOURCES[name], "-frames:v",
                            str(args.frames)] + RAW[:4] + [raws[name]], check=True)
        for clip in clips:
            first = None
            for q in qualities:
                flc = os.path.join(work, "%s-%d.flc" % (clip, q))
                command = [flcenc, "-s", SIZE, "-r", str(RATE), "-q", str(q), "-o", flc, raws[clip]]
                if args.rate:
                    command[1:1] = ["-b", args.rate]
                start = time.perf_counter()
                subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                seconds = time.perf_counter() - start
                size = os.path.getsize(flc) / args.frames
                clean = psnr(RAW, raws[CLEAN[clip]], flc, args.frames)
                noisy = psnr(RAW, raws[clip], flc, args.frames) if clip != CLEAN[clip] else clean
                if first is None:
                    first = (size, clean)
                print("%-10s %4d %10d %6.0f%% %8.2f dB %8.2f dB %+6.2f %8.1f" % (
                    clip, q, size, 100 * size / first[0], clean, noisy, clean - first[1], args.frames / seconds),
                    flush=True)


if __name__ == "__main__":
    main()
