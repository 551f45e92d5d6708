#!/usr/bin/env python3
"""Encodes raw BGRA clips with gifenc and decodes the animations with Pillow,
giflib and headless Chromium (those installed; see tests/gif/gif_decoders.py),
which must agree on the frame count, every frame's delay, the loop count and
every composited frame.
Clips of at most 255 colours a frame must come back exactly (they also
drive the LZW coder through its code widths, a full table and its clears);
video is checked by PSNR against its source, and a still picture of many
colours comes closer to it frame after frame just below full quality. Its frames keep the same clock
as gifjoin's: at any rate the delays Pillow reads are gifjoin's.
Usage: check_gifenc.py GIFENC GIFJOIN"""

import math
import os
import random
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gif"))
import gif_decoders  # noqa: E402

SKIP = 77


def gifenc(tool, raw, out, size, rate="25", extra=()):
    res = subprocess.run([tool, "-s", "%dx%d" % size, "-r", rate, *extra, "-o", out, raw],
                         capture_output=True)
    return res.returncode, res.stderr.decode()


def write_raw(path, frames):
    """frames: lists of (r, g, b) rows joined; written as BGRA."""
    with open(path, "wb") as f:
        for frame in frames:
            f.write(b"".join(bytes((b, g, r, 255)) for r, g, b in frame))


def rgb_bytes(frame):
    return b"".join(bytes(p) for p in frame)


# --- clips of at most 255 colours a frame ------------------------------------

def palette_of(rnd, n):
    colours = set()
    while len(colours) < n:
        colours.add((rnd.randrange(256), rnd.randrange(256), rnd.randrange(256)))
    return sorted(colours)


def moving_blocks(w, h, count, colours, seed):
    """A background of many colours, blocks moving over it, held frames, a
    frame where one pixel changes and one where a pixel returns to the
    colour it had two frames before."""
    rnd = random.Random(seed)
    pal = palette_of(rnd, colours)
    frame = [pal[(x * 7 + y * 13) % len(pal)] for y in range(h) for x in range(w)]
    frames = [list(frame)]
    for i in range(1, count):
        frame = list(frames[-1])
        if i % 5 == 2:
            pass  # held: nothing changes
        elif i % 5 == 3:
            frame[(h // 2) * w + w - 1] = pal[(i * 31) % len(pal)]
        elif i % 5 == 4:
            frame[(h // 2) * w + w - 1] = frames[-2][(h // 2) * w + w - 1]
        else:
            bx, by = (i * 3) % max(1, w - 5), (i * 2) % max(1, h - 4)
            for y in range(by, min(h, by + 4)):
                for x in range(bx, min(w, bx + 5)):
                    frame[y * w + x] = pal[rnd.randrange(len(pal))]
        frames.append(frame)
    return frames


def noise(w, h, count, colours, seed):
    """Every pixel a random colour of the set: no string repeats, so the LZW
    table fills and clears many times a frame."""
    rnd = random.Random(seed)
    pal = palette_of(rnd, colours)
    return [[pal[rnd.randrange(len(pal))] for _ in range(w * h)] for _ in range(count)]


def stripes(w, h, count):
    """Two colours in long runs: strings grow to hundreds of pixels."""
    frames = []
    for i in range(count):
        frames.append([(255, 255, 255) if (x // (40 + 7 * i) + y) % 2 else (0, 0, 40)
                       for y in range(h) for x in range(w)])
    return frames


# --- decoders ---------------------------------------------------------------

def decoded_rgb(animation):
    """The composited frames as RGB, with no pixel left transparent."""
    for k, frame in enumerate(animation.frames):
        assert 0 not in frame[3::4], f"frame {k} shows the background through a transparent pixel"
    return [bytes(b for i, b in enumerate(frame) if i % 4 != 3) for frame in animation.frames]


def psnr(a, b):
    err = sum((x - y) ** 2 for x, y in zip(a, b)) / len(a)
    return float("inf") if err == 0 else 10 * math.log10(255 * 255 / err)


# --- checks -----------------------------------------------------------------

def check(tool, d, name, frames, size, rate="25", delay_ms=40, loop=False, min_psnr=None, extra=(),
          expected=None, delays=None):
    """expected: the frames the GIF shows, when not frames (kept, scaled);
    delays: theirs in hundredths, when not delay_ms each."""
    raw, out = os.path.join(d, name + ".bgra"), os.path.join(d, name + ".gif")
    write_raw(raw, frames)
    code, err = gifenc(tool, raw, out, size, rate, (("--loop",) if loop else ()) + tuple(extra))
    assert code == 0, f"{name}: gifenc failed: {err}"
    expected = [rgb_bytes(f) for f in (frames if expected is None else expected)]
    # Pillow, giflib and Chromium agree on everything; then one stands for all.
    animation = gif_decoders.check_agreement(out, gif_decoders.decode_all([out])[out])
    got = decoded_rgb(animation)
    assert len(got) == len(expected), f"{name}: {len(got)} frames, expected {len(expected)}"
    delays = [delay_ms // 10] * len(expected) if delays is None else delays
    assert animation.delays == delays, f"{name}: delays {animation.delays}, expected {delays}"
    assert animation.loop == (0 if loop else None), f"{name}: loop {animation.loop}"
    for k, (a, b) in enumerate(zip(got, expected)):
        if min_psnr is None:
            assert a == b, f"{name}: frame {k} differs from its source"
        else:
            value = psnr(a, b)
            assert value >= min_psnr, f"{name}: frame {k} PSNR {value:.2f} dB < {min_psnr}"
    return out


def check_clock_of_gifjoin(tool, gifjoin, d):
    """300 frames at each rate, through gifenc -r and, as single-image GIF
    files, through gifjoin --fps: the delays Pillow reads are the same, and
    add up to the clip's length within a hundredth."""
    from PIL import Image
    count, size = 300, (4, 3)
    frames = [[((i * 7) % 256, (i * 3) % 256, 255 - i % 256)] * (size[0] * size[1]) for i in range(count)]
    raw = os.path.join(d, "clock.bgra")
    write_raw(raw, frames)
    names = []
    for i, frame in enumerate(frames):
        names.append(os.path.join(d, "clock-%03d.gif" % i))
        image = Image.new("RGB", size)
        image.putdata(frame)
        image.save(names[i])
    for rate, seconds in [("30000/1001", 10.01), ("29.97", 300 / 29.97), ("24000/1001", 12.5125), ("25", 12)]:
        encoded, joined = os.path.join(d, "clock-gifenc.gif"), os.path.join(d, "clock-gifjoin.gif")
        code, err = gifenc(tool, raw, encoded, size, rate, ("--quiet",))
        assert code == 0, f"-r {rate}: {err}"
        res = subprocess.run([gifjoin, "--quiet", "--fps", rate, "-o", joined, *names], capture_output=True)
        assert res.returncode == 0, f"--fps {rate}: {res.stderr.decode()}"
        delays = gif_decoders.pillow(encoded).delays
        assert delays == gif_decoders.pillow(joined).delays, f"{rate}: gifenc and gifjoin time the frames apart"
        assert len(delays) == count and abs(sum(delays) - round(seconds * 100)) <= 1, f"{rate}: {sum(delays)} cs"


def check_fps_max(tool, d):
    """A cap drops frames evenly and keeps the length, by the frame
    encoder filter's rule: at 10 a second, 25 fps frames 0, 3, 5, 8 (the
    first to start at or after each tenth of a second) last 120, 80, 120
    and 80 ms; a cap at or above the rate keeps all. Without a cap, above
    50 fps no frame lasts under two hundredths: 100 fps keeps every other
    frame, 60 fps 40 a second."""
    frames = moving_blocks(16, 16, 10, 40, 5)
    check(tool, d, "fps-max-10", frames, (16, 16), extra=("--fps-max", "10"),
          expected=[frames[i] for i in (0, 3, 5, 8)], delays=[12, 8, 12, 8])
    check(tool, d, "fps-max-12.5", frames, (16, 16), extra=("--fps-max", "12.5"),
          expected=frames[::2], delays=[8] * 5)
    check(tool, d, "fps-max-30", frames, (16, 16), extra=("--fps-max", "30"))
    check(tool, d, "fps-100", frames, (16, 16), rate="100", expected=frames[::2], delays=[2] * 5)
    check(tool, d, "fps-60", frames, (16, 16), rate="60", expected=[frames[i] for i in (0, 1, 3, 4, 6, 7, 9)],
          delays=[2, 3, 2, 3, 2, 3, 2])


def check_scaling(tool, d):
    """--width and --height shrink by area averaging, as ffmpeg's area
    scaler does, and enlarge each source pixel to the area it covers (its
    neighbours blended at the edges), about as ffmpeg's nearest-neighbour
    scaler; one side alone keeps the aspect (rounded)."""
    source = video(d, "scale-src", "testsrc2", (128, 96), 6)
    raw = os.path.join(d, "scale-src.bgra")  # as video() writes it: RGB
    # Nearest neighbours differ from blended edges: a lower bound there.
    for options, size, flags, least in [(("--width", "64"), (64, 48), "area", 34),
                                        (("--height", "37"), (49, 37), "area", 34),
                                        (("--width", "50", "--height", "70"), (50, 70), "area", 34),
                                        (("--width", "300"), (300, 225), "neighbor", 27)]:
        reference = os.path.join(d, "scale-ref.rgb")
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb24", "-s", "128x96",
                        "-i", raw, "-vf", "scale=%d:%d:flags=%s" % (*size, flags), "-f", "rawvideo", "-pix_fmt", "rgb24",
                        reference], check=True)
        data, n = open(reference, "rb").read(), size[0] * size[1]
        expected = [[tuple(data[(f * n + p) * 3:(f * n + p) * 3 + 3]) for p in range(n)] for f in range(6)]
        check(tool, d, "scaled-" + "x".join(map(str, size)), source, (128, 96), extra=options,
              expected=expected, min_psnr=least)
    # A steep aspect takes the other side past what a GIF allows (past what
    # an int holds, too): refused, naming the size.
    tall = os.path.join(d, "tall.bgra")
    open(tall, "wb").write(bytes(65535 * 4))
    code, err = gifenc(tool, tall, os.path.join(d, "tall.gif"), (1, 65535), extra=["--width", "65535"])
    assert code == 1 and "65535x2147483647 is larger than GIF allows" in err, err


def check_refinement(tool, d):
    """A still picture of far more colours than a palette holds: at quality
    100 every later frame shows it as the first did; at 90 later frames take
    its pixels shown worst, no frame further from its source than the one
    before, and it ends closer than the first frame showed it."""
    still = video(d, "still-src", "mandelbrot", (96, 64), 1) * 25
    source = rgb_bytes(still[0])
    gains = {}
    for quality in ("100", "90"):
        out = check(tool, d, "still-q" + quality, still, (96, 64), min_psnr=30, extra=("-q", quality))
        values = [psnr(frame, source) for frame in decoded_rgb(gif_decoders.pillow(out))]
        assert values == sorted(values), f"quality {quality}: a later frame is further from its source: {values}"
        gains[quality] = values[-1] - values[0]
    assert gains["100"] == 0 and gains["90"] >= 2, f"PSNR gained over the frames, by quality: {gains}"


def video(d, name, source, size, count):
    raw = os.path.join(d, name + ".bgra")
    graph = source if "=" in source else "%s=s=%dx%d:r=25" % (source, *size)
    subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", graph,
                    "-frames:v", str(count), "-f", "rawvideo", "-pix_fmt", "rgb24", raw], check=True)
    data = open(raw, "rb").read()
    n = size[0] * size[1]
    return [[tuple(data[(f * n + p) * 3:(f * n + p) * 3 + 3]) for p in range(n)] for f in range(count)]


def main():
    tool, gifjoin = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    if not shutil.which("ffmpeg"):
        print("skipped: ffmpeg is not installed")
        return SKIP
    d = tempfile.mkdtemp(prefix="gifenc-check-")
    try:
        # Exact: code widths 2 to 8 (2 colours to 255), odd sizes, one pixel.
        for colours, size in [(2, (37, 23)), (5, (16, 16)), (16, (61, 40)), (100, (80, 45)), (255, (64, 64))]:
            check(tool, d, "blocks-%d" % colours, moving_blocks(*size, 12, colours, colours), size)
        check(tool, d, "one-pixel", [[(9, 8, 7)], [(9, 8, 7)], [(200, 0, 1)]], (1, 1))
        # Exact, and the LZW table full and cleared many times a frame; the
        # first frame holds 256 colours (no transparent index needed).
        check(tool, d, "noise-256", noise(320, 200, 1, 256, 7), (320, 200), loop=True)
        check(tool, d, "noise-255", noise(160, 120, 4, 255, 8), (160, 120))
        # Frames large enough to be mapped in bands and coded in parts side
        # by side, still exact.
        check(tool, d, "noise-parts", noise(640, 480, 2, 200, 9), (640, 480))
        check(tool, d, "stripes", stripes(4001, 3, 3), (4001, 3), rate="10", delay_ms=100)
        # Video of many colours: every frame close to its source.
        check(tool, d, "testsrc2", video(d, "testsrc2-src", "testsrc2", (128, 96), 15), (128, 96),
              loop=True, min_psnr=38)
        check(tool, d, "mandelbrot", video(d, "mandelbrot-src", "mandelbrot", (96, 64), 10), (96, 64),
              min_psnr=30)
        # Below quality 100, noise close to what is shown is left alone: a
        # much smaller file, still close to its source.
        noisy = video(d, "noisy-src", "testsrc2=s=128x96:r=25,noise=alls=10:allf=t,null", (128, 96), 12)
        full = check(tool, d, "noisy-q100", noisy, (128, 96), min_psnr=33)
        half = check(tool, d, "noisy-q50", noisy, (128, 96), min_psnr=24, extra=("-q", "50"))
        assert os.path.getsize(half) < 0.75 * os.path.getsize(full), \
            f"quality 50: {os.path.getsize(half)} bytes against {os.path.getsize(full)} at 100"

        check_refinement(tool, d)
        check_clock_of_gifjoin(tool, gifjoin, d)
        check_fps_max(tool, d)
        check_scaling(tool, d)

        # An input cut inside a frame keeps its whole frames (and says so);
        # failures: no frames at all, bad options.
        raw = os.path.join(d, "cut.bgra")
        open(raw, "wb").write(b"\0" * (4 * 4 * 4 * 2 + 10))
        code, err = gifenc(tool, raw, os.path.join(d, "cut.gif"), (4, 4))
        assert code == 0 and "ends inside frame 3" in err and "2 frames" in err, err
        empty = os.path.join(d, "empty.bgra")
        open(empty, "wb").close()
        code, err = gifenc(tool, empty, os.path.join(d, "empty.gif"), (4, 4))
        assert code == 1 and "no frame" in err and not os.path.exists(os.path.join(d, "empty.gif")), err
        for args in [["-s", "0x4", "-r", "25", "-o", "x.gif"], ["-s", "4x4", "-r", "25", "-q", "101", "-o", "x.gif"],
                     ["-s", "4x4", "-o", "x.gif"], ["-s", "4x4", "-r", "25"], ["-s", "4x4", "-r", "1001", "-o", "x.gif"],
                     ["-s", "4x4", "-r", "1/1000", "-o", "x.gif"], ["-s", "4x4", "-r", "29,97", "-o", "x.gif"],
                     ["-s", "4x4", "-r", "25", "--width", "0", "-o", "x.gif"],
                     ["-s", "4x4", "-r", "25", "--height", "65536", "-o", "x.gif"],
                     ["-s", "4x4", "-r", "25", "-o", "x.gif", "--width"],
                     ["-s", "4x4", "-r", "25", "--fps-max", "0", "-o", "x.gif"]]:
            res = subprocess.run([tool, *args, empty], capture_output=True)
            assert res.returncode == 2 and b"usage" in res.stderr, (args, res.stderr)
    finally:
        shutil.rmtree(d)
    print("gifenc output decodes to its source (%s)" % ", ".join(gif_decoders.decoder_names()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
