#!/usr/bin/env python3
"""Joins frames made by ffmpeg, ImageMagick and Pillow (and reshaped by hand)
with gifjoin, then decodes the animation with Pillow, and with giflib's
gifbuild when present, checking every frame's pixels, its delay and the loop
flag.  Usage: check_gifjoin.py GIFJOIN"""

import os
import random
import shutil
import subprocess
import sys
import tempfile

from PIL import Image

SKIP = 77
W, H = 96, 72
DIGITS = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"


def run(*cmd, **kw):
    return subprocess.run(cmd, check=True, capture_output=True, **kw)


def rgb(path_or_image, frame=0):
    im = Image.open(path_or_image) if isinstance(path_or_image, str) else path_or_image
    im.seek(frame)
    return im.convert("RGB").tobytes()


# --- frame makers ----------------------------------------------------------

def ffmpeg_frames(d, count):
    run("ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", f"testsrc2=size={W}x{H}:rate=25",
        "-frames:v", str(count), "-c:v", "gif", "-gifimage", "1", "-f", "image2",
        os.path.join(d, "ff%03d.gif"))
    return [os.path.join(d, "ff%03d.gif" % (i + 1)) for i in range(count)]


def magick_frames(d):
    made = []
    for name, args in [("im-plasma.gif", ["plasma:fractal"]),
                       ("im-gradient.gif", ["gradient:red-blue", "-interlace", "GIF"]),
                       ("im-dither.gif", ["gradient:yellow-navy", "-colors", "7"])]:
        path = os.path.join(d, name)
        run("convert", "-seed", "7", "-size", f"{W}x{H}", *args, path)
        made.append(path)
    return made


def pillow_frame(d, name, colors, seed):
    rnd = random.Random(seed)
    im = Image.new("P", (W, H))
    im.putpalette([rnd.randrange(256) for _ in range(3 * colors)] + [0] * (3 * (256 - colors)))
    im.putdata([rnd.randrange(colors) for _ in range(W * H)])
    path = os.path.join(d, name)
    im.save(path, comment=b"made by the test")
    return path


def blocks_after_header(data):
    """Offset of the first block, past the header and any global table."""
    packed = data[10]
    return 13 + (3 << ((packed & 7) + 1) if packed & 0x80 else 0)


def find_image(data):
    p = blocks_after_header(data)
    while data[p] == 0x21:
        p += 2
        while data[p]:
            p += data[p] + 1
        p += 1
    assert data[p] == 0x2C
    return p


def with_local_table(src, dst):
    """The same picture, its global table moved into the image as a local one."""
    data = bytearray(open(src, "rb").read())
    packed = data[10]
    assert packed & 0x80
    table = data[13:blocks_after_header(data)]
    data[10] = packed & 0x70
    del data[13:13 + len(table)]
    p = find_image(data)
    data[p + 9] |= 0x80 | (packed & 7)
    data[p + 10:p + 10] = table
    open(dst, "wb").write(data)
    return dst


def with_ragged_sub_blocks(src, dst):
    """The same picture, its image data cut into sub-blocks of 1 to 200 bytes."""
    data = open(src, "rb").read()
    p = find_image(data)
    table = 3 << ((data[p + 9] & 7) + 1) if data[p + 9] & 0x80 else 0
    q = p + 10 + table + 1
    payload = bytearray()
    while data[q]:
        payload += data[q + 1:q + 1 + data[q]]
        q += data[q] + 1
    rnd, chain, i = random.Random(3), bytearray(), 0
    while i < len(payload):
        n = min(rnd.randrange(1, 201), len(payload) - i)
        chain += bytes([n]) + payload[i:i + n]
        i += n
    open(dst, "wb").write(data[:p + 10 + table + 1] + chain + b"\0" + data[q + 1:])
    return dst


# --- checks ----------------------------------------------------------------

def check_with_pillow(out, expected, delay_ms, loop):
    im = Image.open(out)
    assert im.n_frames == len(expected), f"{out}: {im.n_frames} frames, expected {len(expected)}"
    assert im.size == (W, H)
    assert ("loop" in im.info) == loop, f"{out}: loop flag {im.info.get('loop')}"
    if loop:
        assert im.info["loop"] == 0
    for i, (name, pixels) in enumerate(expected):
        assert rgb(im, i) == pixels, f"{out}: frame {i} ({name}) pixels differ"
        assert im.info.get("duration") == delay_ms, \
            f"{out}: frame {i} ({name}) lasts {im.info.get('duration')} ms, expected {delay_ms}"


def check_with_giflib(out, expected, delay_ms, loop):
    """gifbuild -d dumps every image's colour indices and maps; rebuild RGB."""
    if not shutil.which("gifbuild"):
        return
    lines = run("gifbuild", "-d", out).stdout.decode().splitlines()
    screen_map, images, delays, loops = [], [], [], 0
    i = 0
    current_map, target = None, None
    while i < len(lines):
        line = lines[i].strip()
        if line == "screen map":
            target = screen_map
        elif line == "image map":
            current_map = target = []
        elif line.startswith("rgb ") and target is not None:
            target.append(bytes(int(v) for v in line.split()[1:4]))
        elif line == "end":
            target = None
        elif line.startswith("netscape loop"):
            loops += 1
        elif line.startswith("delay "):
            delays.append(int(line.split()[1]) * 10)
        elif line.startswith("image # "):
            current_map = None
        elif line.startswith("image bits "):
            w, h = int(line.split()[2]), int(line.split()[4])
            cmap = current_map if current_map is not None else screen_map
            rows = [r.strip() for r in lines[i + 1:i + 1 + h]]
            if line.endswith(" hex"):  # two hex digits a pixel
                indexes = [int(r[k:k + 2], 16) for r in rows for k in range(0, 2 * w, 2)]
            else:  # small maps: one character a pixel
                indexes = [DIGITS.index(ch) for r in rows for ch in r[:w]]
            images.append(b"".join(cmap[k] for k in indexes))
            i += h
        i += 1
    assert len(images) == len(expected), f"giflib: {len(images)} images"
    assert delays == [delay_ms] * len(expected), f"giflib: delays {delays}"
    assert (loops > 0) == loop, f"giflib: {loops} looping blocks"
    for k, (name, pixels) in enumerate(expected):
        assert images[k] == pixels, f"giflib: image {k} ({name}) pixels differ"


def gifjoin(tool, args, out):
    res = subprocess.run([tool, *args, "-o", out], capture_output=True)
    return res.returncode, res.stderr.decode()


def main():
    tool = os.path.abspath(sys.argv[1])
    for needed in ("ffmpeg", "convert"):
        if not shutil.which(needed):
            print(f"skipped: {needed} is not installed")
            return SKIP
    d = tempfile.mkdtemp(prefix="gifjoin-check-")
    try:
        ff = ffmpeg_frames(d, 6)
        im = magick_frames(d)
        pil = [pillow_frame(d, "pil-2.gif", 2, 1), pillow_frame(d, "pil-16.gif", 16, 2),
               pillow_frame(d, "pil-256.gif", 256, 3)]
        local = with_local_table(pil[1], os.path.join(d, "local.gif"))
        ragged = with_ragged_sub_blocks(ff[2], os.path.join(d, "ragged.gif"))
        junk = os.path.join(d, "junk.gif")
        open(junk, "wb").write(b"not a picture at all")
        cut = os.path.join(d, "cut.gif")
        open(cut, "wb").write(open(ff[3], "rb").read()[:-200])

        good = [ff[0], im[0], pil[0], ff[1], im[1], local, pil[2], ragged, im[2], ff[4], pil[1], ff[5]]
        expected = [(os.path.basename(p), rgb(p)) for p in good]

        # ffmpeg's frame first (it carries its own looping block), --loop on,
        # unusable frames in between: they are skipped and named on stderr.
        out = os.path.join(d, "loop.gif")
        inputs = good[:3] + [junk] + good[3:7] + [cut] + good[7:]
        code, err = gifjoin(tool, ["--loop", "--delay", "40", *inputs], out)
        assert code == 0, err
        skipped = [l for l in err.splitlines() if "skipped frame" in l]
        assert len(skipped) == 2 and "junk.gif" in skipped[0] and "cut.gif" in skipped[1], err
        assert err.endswith(f"wrote {out} (12 frames; 2 frames skipped)\n"), err
        check_with_pillow(out, expected, 40, True)
        check_with_giflib(out, expected, 40, True)

        # A Pillow frame first (no looping block of its own, no graphic control
        # extension) and no --loop: no loop flag, and 33 ms frames last 30 ms.
        out = os.path.join(d, "once.gif")
        order = [pil[2], ff[0], local, im[1], ragged]
        code, err = gifjoin(tool, ["--quiet", "--delay", "33", *order], out)
        assert code == 0 and err == ("gifjoin: a GIF frame lasts whole hundredths of a second, at most 655.35 s: "
                                     f"--delay 33 ms makes frames of 30 ms\ngifjoin: wrote {out} (5 frames)\n"), err
        once = [(os.path.basename(p), rgb(p)) for p in order]
        check_with_pillow(out, once, 30, False)
        check_with_giflib(out, once, 30, False)

        # Errors: unreadable input, unwritable output, nothing usable.
        for args, message in [([ff[0], os.path.join(d, "missing.gif")], "cannot read"),
                              ([junk], "no usable frame")]:
            code, err = gifjoin(tool, args, os.path.join(d, "never.gif"))
            assert code != 0 and message in err, err
            assert not os.path.exists(os.path.join(d, "never.gif"))
        code, err = gifjoin(tool, [ff[0]], os.path.join(d, "no-such-dir", "x.gif"))
        assert code != 0 and "cannot write" in err, err
    finally:
        shutil.rmtree(d)
    print("gifjoin output decodes to the input frames (Pillow%s)" %
          (", giflib" if shutil.which("gifbuild") else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
