#!/usr/bin/python3
"""The FLC exporter on 300 frames of 640x480 from ffmpeg's testsrc2 and
mandelbrot, against ffmpeg's two-pass GIF encoder (palettegen, paletteuse)
measured in the same run on the same frames:

- frames per second: the wall clock of each whole process, the driver's
  (reading the frames from the page cache and the export call) and
  ffmpeg's (both passes from the same raw file);
- PSNR against the source (ffmpeg's psnr filter, RGB);
- peak memory of the driver for the clip and for the clip four times over.

usage: bench/quicktime/flc-export-measure.py [DRIVER]
       (default build/native/bin/flc_export_driver)
"""
import os
import re
import resource
import subprocess
import sys
import tempfile
import time

SIZE, FRAMES, RATE = (640, 480), 300, 25


def psnr(raw, encoded):
    log = subprocess.run(
        ["ffmpeg", "-v", "info", "-f", "rawvideo", "-pix_fmt", "bgra", "-s", "%dx%d" % SIZE,
         "-r", str(RATE), "-i", raw, "-i", encoded,
         "-lavfi", "[0:v]format=rgb24[a];[1:v]format=rgb24[b];[a][b]psnr",
         "-frames:v", str(FRAMES), "-f", "null", "-"], capture_output=True, text=True).stderr
    return float(re.search(r"PSNR .*average:([\d.]+)", log).group(1))


def wall_seconds(command):
    """The wall clock of one whole run of command."""
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def peak_kib(command):
    """Peak resident size of one run, in KiB, from a child of its own."""
    probe = ("import resource, subprocess, sys; subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, check=True);"
             "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)")
    return int(subprocess.run([sys.executable, "-c", probe] + command, capture_output=True,
                              text=True, check=True).stdout)


def main():
    driver = sys.argv[1] if len(sys.argv) > 1 else "build/native/bin/flc_export_driver"
    width, height = SIZE
    with tempfile.TemporaryDirectory() as work:
        for source in ["testsrc2", "mandelbrot"]:
            raw = os.path.join(work, source + ".bgra")
            subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                            "%s=s=%dx%d:r=%d" % (source, width, height, RATE), "-frames", str(FRAMES),
                            "-f", "rawvideo", "-pix_fmt", "bgra", raw], check=True)
            flc = os.path.join(work, source + ".flc")
            ours = FRAMES / wall_seconds([driver, flc, str(width), str(height), raw])

            gif = os.path.join(work, source + ".gif")
            reference = FRAMES / wall_seconds(["ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "bgra",
                                               "-s", "%dx%d" % SIZE, "-r", str(RATE), "-i", raw, "-lavfi",
                                               "split[a][b];[a]palettegen[p];[b][p]paletteuse", gif])

            long_raw = os.path.join(work, source + "-x4.bgra")
            with open(long_raw, "wb") as f:
                data = open(raw, "rb").read()
                for _ in range(4):
                    f.write(data)
            base = [driver, os.path.join(work, "m.flc"), str(width), str(height)]
            memory = (peak_kib(base + [raw]), peak_kib(base + [long_raw]))
            os.remove(long_raw)

            print("%-10s FLC %6.1f fps, PSNR %5.2f dB, %8d bytes | ffmpeg GIF two-pass %5.1f fps, "
                  "PSNR %5.2f dB | speed ratio %.1f | peak memory %d KiB (%d frames), %d KiB (%d frames)"
                  % (source, ours, psnr(raw, flc), os.path.getsize(flc), reference, psnr(raw, gif),
                     ours / reference, memory[0], FRAMES, memory[1], 4 * FRAMES))


if __name__ == "__main__":
    main()
