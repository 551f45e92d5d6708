#!/usr/bin/python3
"""flcenc (the whole process: raw BGRA in, FLC out, through the export
engine) against ffmpeg's two-pass 256-colour GIF of the same frames, in the
same run, on 300 frames of 640x480 from ffmpeg's testsrc2 and mandelbrot:

- reference: palettegen=stats_mode=full then paletteuse=dither=none, one
  thread (both passes from the same raw file);
- frames per second of each from the wall clock, run alternately ROUNDS
  times (the machine may be shared), medians reported, with the CPU time;
- PSNR of each against the source frames (ffmpeg's psnr filter, RGB; the
  FLC as ffmpeg decodes it), bytes per frame;
- flcenc's peak memory for the clip and for the clip four times over
  (memory must not grow with the clip's length);
- where the test driver flc_export_driver sits beside flcenc, the FLC
  exporter alone: the export call on one thread, reading the frames
  included, without the export engine's threads, queue and waits (its Close
  sleeps 250 ms before it looks at the worker);
- for each Windows build tree named after the rounds (e.g. build/win32
  build/win64), its flcenc.exe under Wine in the same rounds, in the tree's
  private prefix with one wineserver kept alive; Wine's start-up (a run that
  only prints the usage) is measured apart and taken out.

usage: bench/flc/flc-vs-gif.py [FLCENC [ROUNDS [WINDOWS_BUILD...]]]
       (default build/native/bin/flcenc, 3, none)
"""
import contextlib
import os
import re
import resource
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


def timed(command):
    """(wall seconds, CPU seconds, peak KiB) of one run of command."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu, after.ru_maxrss


REPOSITORY = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


@contextlib.contextmanager
def wine_sessions(builds):
    """For each Windows build tree: (name, the command that runs its flcenc.exe under Wine)."""
    started = []
    try:
        commands = []
        for build in builds:
            build = os.path.abspath(build)
            arch = "win64" if build.endswith("64") else "win32"
            session = [os.path.join(REPOSITORY, "scripts", "wine-session")]
            subprocess.run(session + ["start", os.path.join(build, "wine"), arch], check=True)
            started.append(session + ["stop", os.path.join(build, "wine"), arch])
            commands.append(("flcenc.exe " + arch, [os.path.join(REPOSITORY, "scripts", "wine-run"),
                                                   os.path.join(build, "wine"), arch,
                                                   os.path.join(build, "bin", "flcenc.exe")]))
        yield commands
    finally:
        for stop in started:
            subprocess.run(stop)


def startup_seconds(command):
    """Wall seconds of a run that only prints the usage (median of three)."""
    runs = []
    for _ in range(3):
        start = time.perf_counter()
        subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        runs.append(time.perf_counter() - start)
    return statistics.median(runs)


def main():
    flcenc = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/native/bin/flcenc")
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    print("nproc %d, %d rounds, %d frames of %s" % (os.cpu_count(), rounds, FRAMES, SIZE))
    with tempfile.TemporaryDirectory() as work, wine_sessions(sys.argv[3:]) as windows:
        startup = {name: startup_seconds(command) for name, command in windows}
        for source in ["testsrc2", "mandelbrot"]:
            raw = os.path.join(work, source + ".bgra")
            subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                            "%s=s=%s:r=%d" % (source, SIZE, RATE), "-frames:v", str(FRAMES)] +
                           RAW[:4] + [raw], check=True)
            flc, gif = os.path.join(work, source + ".flc"), os.path.join(work, source + ".gif")
            ours = [flcenc, "-s", SIZE, "-r", str(RATE), "-o", flc, raw]
            reference = ["ffmpeg", "-v", "error", "-y", "-threads", "1", "-filter_threads", "1"] + RAW + [
                "-i", raw, "-lavfi",
                "split[a][b];[a]palettegen=stats_mode=full[p];[b][p]paletteuse=dither=none", gif]
            driver = os.path.join(os.path.dirname(flcenc), "flc_export_driver")
            alone = []
            runs = {"flc": [], "gif": []}
            runs.update({name: [] for name, _ in windows})
            for _ in range(rounds):
                runs["flc"].append(timed(ours))
                runs["gif"].append(timed(reference))
                for name, command in windows:
                    runs[name].append(timed(command + ours[1:-3] + ["-o", os.path.join(work, "wine.flc"), raw]))
                if os.path.exists(driver):
                    out = subprocess.run([driver, os.path.join(work, "alone.flc"), str(WIDTH), str(HEIGHT), raw],
                                         capture_output=True, text=True, check=True).stdout
                    alone.append(float(re.search(r"fps ([\d.]+)", out).group(1)))
            wall = {k: statistics.median(r[0] for r in v) for k, v in runs.items()}
            cpu = {k: statistics.median(r[1] for r in v) for k, v in runs.items()}
            fps = {k: FRAMES / v for k, v in wall.items()}

            long_raw = os.path.join(work, source + "-x4.bgra")
            with open(long_raw, "wb") as f:
                with open(raw, "rb") as r:
                    data = r.read()
                for _ in range(4):
                    f.write(data)
            long_flc = os.path.join(work, "long.flc")
            memory = (peak_kib(ours), peak_kib(ours[:-3] + ["-o", long_flc, long_raw]))
            os.remove(long_raw)

            quality = {"flc": psnr(RAW, raw, flc, FRAMES), "gif": psnr(RAW, raw, gif, FRAMES)}
            size = {"flc": os.path.getsize(flc), "gif": os.path.getsize(gif)}
            print("%s:" % source)
            for k, name in [("flc", "flcenc FLC"), ("gif", "ffmpeg GIF")]:
                print("  %-11s %6.1f fps (wall %.2f s, cpu %.2f s)  PSNR %6.2f dB  %8d bytes/frame"
                      % (name, fps[k], wall[k], cpu[k], quality[k], size[k] // FRAMES))
            print("  ratios: speed %.2fx, PSNR %+.2f dB, bytes %.2fx; flcenc peak memory %d KiB "
                  "(%d frames), %d KiB (%d frames)"
                  % (fps["flc"] / fps["gif"], quality["flc"] - quality["gif"], size["flc"] / size["gif"],
                     memory[0], FRAMES, memory[1], 4 * FRAMES))
            if alone:
                print("  the FLC exporter alone: %.1f fps, %.2fx ffmpeg"
                      % (statistics.median(alone), statistics.median(alone) / fps["gif"]))
            for name, _ in windows:
                beyond = wall[name] - startup[name]
                print("  %-15s %6.1f fps (wall %.2f s; Wine's start-up %.2f s, without it %.2f s: %.1f fps, "
                      "%.2fx ffmpeg, %.2fx the native flcenc's time)"
                      % (name, fps[name], wall[name], startup[name], beyond, FRAMES / beyond,
                         FRAMES / beyond / fps["gif"], beyond / wall["flc"]))


if __name__ == "__main__":
    main()
