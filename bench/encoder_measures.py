"""What the encoder benchmarks measure the same way: a process's peak memory
and the PSNR of an encoded clip against its raw source."""
import re
import subprocess
import sys


def peak_kib(command):
    """Peak resident size of one run, from a child process of its own (the
    peak of RUSAGE_CHILDREN is the largest child's so far)."""
    probe = ("import resource, subprocess, sys; subprocess.run(sys.argv[1:], check=True, "
             "stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL); "
             "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)")
    return int(subprocess.run([sys.executable, "-c", probe] + command, capture_output=True,
                              text=True, check=True).stdout)


def psnr(raw_format, raw, encoded, frames):
    """ffmpeg's RGB PSNR of the first frames of encoded (as ffmpeg decodes
    it) against raw, read with the ffmpeg input options raw_format."""
    log = subprocess.run(["ffmpeg", "-v", "info"] + raw_format + ["-i", raw, "-i", encoded, "-lavfi",
                          "[0:v]format=rgb24[a];[1:v]format=rgb24[b];[a][b]psnr",
                          "-frames:v", str(frames), "-f", "null", "-"],
                         capture_output=True, text=True).stderr
    return float(re.search(r"PSNR .*average:([\d.]+|inf)", log).group(1))
