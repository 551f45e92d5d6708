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


PATTERNS = {"psnr": r"PSNR .*average:([\d.]+|inf)", "ssim": r"SSIM .*All:([\d.]+)"}


def compare(raw_format, raw, encoded, frames, metrics=("psnr",)):
    """ffmpeg's RGB averages (psnr in dB, ssim) of the first frames of
    encoded (as ffmpeg decodes it) against raw, read with the ffmpeg input
    options raw_format, in one decoding: a dict by metric."""
    n = len(metrics)
    graph = "[0:v]format=rgb24,split=%d%s;[1:v]format=rgb24,split=%d%s" % (
        n, "".join("[a%d]" % i for i in range(n)), n, "".join("[b%d]" % i for i in range(n)))
    graph += "".join(";[a%d][b%d]%s" % (i, i, m) for i, m in enumerate(metrics))
    log = subprocess.run(["ffmpeg", "-v", "info"] + raw_format + ["-i", raw, "-i", encoded, "-lavfi", graph,
                          "-frames:v", str(frames), "-f", "null", "-"],
                         capture_output=True, text=True).stderr
    return {m: float(re.search(PATTERNS[m], log).group(1)) for m in metrics}


def psnr(raw_format, raw, encoded, frames):
    """ffmpeg's RGB PSNR of encoded against raw (see compare)."""
    return compare(raw_format, raw, encoded, frames)["psnr"]
