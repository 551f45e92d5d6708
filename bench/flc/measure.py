"""What the FLC benchmarks share: the raw clips' ffmpeg options and PSNR
against a source (ffmpeg's psnr filter, RGB, the FLC as ffmpeg decodes it)."""
import re
import subprocess

WIDTH, HEIGHT, RATE = 640, 480, 25
SIZE = "%dx%d" % (WIDTH, HEIGHT)
RAW = ["-f", "rawvideo", "-pix_fmt", "bgra", "-s", SIZE, "-r", str(RATE)]


def psnr(raw, encoded, frames):
    log = subprocess.run(["ffmpeg", "-v", "info"] + RAW + ["-i", raw, "-i", encoded, "-lavfi",
                          "[0:v]format=rgb24[a];[1:v]format=rgb24[b];[a][b]psnr",
                          "-frames:v", str(frames), "-f", "null", "-"],
                         capture_output=True, text=True).stderr
    return float(re.search(r"PSNR .*average:([\d.]+|inf)", log).group(1))
