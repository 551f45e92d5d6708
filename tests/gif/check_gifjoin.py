#!/usr/bin/env python3
"""Joins frames made by ffmpeg, ImageMagick and Pillow (and reshaped by hand)
with gifjoin, then decodes the animation with Pillow, giflib and headless
Chromium (those installed; see gif_decoders.py), checking that they agree
and that every frame shows its source with its delay, and the loop count.
Fails when giflib's gifbuild is missing (scripts/install-deps installs
giflib-tools): Pillow alone would pass what giflib refuses.
Usage: check_gifjoin.py GIFJOIN"""

import os
import random
import shutil
import subprocess
import sys
import tempfile

from PIL import Image

import gif_decoders

SKIP = 77
W, H = 96, 72


def run(*cmd, **kw):
    return subprocess.run(cmd, check=True, capture_output=True, **kw)


# --- frame makers ----------------------------------------------------------

def ffmpeg_frames(d, count, size=f"{W}x{H}", rate="25", prefix="ff"):
    run("ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", f"testsrc2=size={size}:rate={rate}",
        "-frames:v", str(count), "-c:v", "gif", "-gifimage", "1", "-f", "image2",
        os.path.join(d, prefix + "%03d.gif"))
    return [os.path.join(d, prefix + "%03d.gif" % (i + 1)) for i in range(count)]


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

def source_pixels(path):
    with Image.open(path) as im:
        return gif_decoders.clear_transparent(im.convert("RGBA").tobytes())


def check_animation(out, sources, delays, loop):
    """Pillow, giflib and Chromium agree on the output, and it shows the
    source frames with these delays (hundredths) and this loop count."""
    animation = gif_decoders.check_agreement(out, gif_decoders.decode_all([out])[out])
    assert animation.size == (W, H), f"{out}: size {animation.size}"
    assert len(animation.frames) == len(sources), f"{out}: {len(animation.frames)} frames, expected {len(sources)}"
    assert animation.delays == delays, f"{out}: delays {animation.delays}, expected {delays}"
    assert animation.loop == loop, f"{out}: loop {animation.loop}"
    for i, (frame, source) in enumerate(zip(animation.frames, sources)):
        assert frame == source_pixels(source), f"{out}: frame {i} ({os.path.basename(source)}) pixels differ"
    return animation


def looping_blocks(path):
    with open(path, "rb") as f:
        return f.read().count(b"\x21\xff\x0bNETSCAPE2.0")


def check_clip_rate(tool, d):
    """300 frames of a 29.97 fps clip joined at its rate: the delays add up
    to its 10.01 s within a hundredth, in every decoder."""
    frames = ffmpeg_frames(d, 300, size="16x12", rate="30000/1001", prefix="ntsc")
    for args in (["--fps", "30000/1001"], ["--delay", "33.3667"]):
        out = os.path.join(d, "ntsc.gif")
        code, err = gifjoin(tool, [*args, *frames], out)
        assert code == 0, err
        for name, animation in gif_decoders.decode_all([out])[out].items():
            assert len(animation.frames) == 300, f"{args} {name}: {len(animation.frames)} frames"
            assert abs(sum(animation.delays) - 1001) <= 1, f"{args} {name}: {sum(animation.delays)} hundredths"
            assert set(animation.delays) == {3, 4}, f"{args} {name}: delays {set(animation.delays)}"


def gifjoin(tool, args, out):
    res = subprocess.run([tool, *args, "-o", out], capture_output=True)
    return res.returncode, res.stderr.decode()


def main():
    tool = os.path.abspath(sys.argv[1])
    for needed in ("ffmpeg", "convert"):
        if not shutil.which(needed):
            print(f"skipped: {needed} is not installed")
            return SKIP
    if not gif_decoders.giflib_available():
        print("failed: gifbuild (giflib-tools) is not installed; scripts/install-deps installs it")
        return 1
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

        # ffmpeg's frame first (it carries its own looping block), --loop on,
        # unusable frames in between: they are skipped and named on stderr.
        out = os.path.join(d, "loop.gif")
        inputs = good[:3] + [junk] + good[3:7] + [cut] + good[7:]
        code, err = gifjoin(tool, ["--loop", "--delay", "40", *inputs], out)
        assert code == 0, err
        skipped = [l for l in err.splitlines() if "skipped frame" in l]
        assert len(skipped) == 2 and "junk.gif" in skipped[0] and "cut.gif" in skipped[1], err
        assert err.endswith(f"wrote {out} (12 frames; 2 frames skipped)\n"), err
        check_animation(out, good, [4] * len(good), 0)
        assert looping_blocks(out) == 1, f"{out}: {looping_blocks(out)} looping blocks"

        # ffmpeg's frames alone (each with its own looping block) and no
        # --loop: the animation plays once, whatever its frames carry.
        out = os.path.join(d, "ffmpeg-once.gif")
        code, err = gifjoin(tool, ["--quiet", "--delay", "40", *ff], out)
        assert code == 0, err
        check_animation(out, ff, [4] * len(ff), None)
        assert looping_blocks(out) == 0, f"{out}: {looping_blocks(out)} looping blocks"

        # A Pillow frame first (no looping block of its own, no graphic control
        # extension) and no --loop: no loop flag, and 33 ms frames keep their
        # clock (0, 33, 66, 99, 132, 165 ms), not 3 hundredths each.
        out = os.path.join(d, "once.gif")
        order = [pil[2], ff[0], local, im[1], ragged]
        code, err = gifjoin(tool, ["--quiet", "--delay", "33", *order], out)
        assert code == 0 and err == f"gifjoin: wrote {out} (5 frames)\n", err
        check_animation(out, order, [3, 4, 3, 3, 4], None)

        check_clip_rate(tool, d)

        # Errors: unreadable input, unwritable output, nothing usable, a
        # delay or rate that is not one.
        for args, message in [([ff[0], os.path.join(d, "missing.gif")], "cannot read"),
                              ([junk], "no usable frame"),
                              (["--delay", "33.33333", ff[0]], "--delay takes"),
                              (["--fps", "29,97", ff[0]], "--fps takes"),
                              (["--fps", "30000/0", ff[0]], "--fps takes")]:
            code, err = gifjoin(tool, args, os.path.join(d, "never.gif"))
            assert code != 0 and message in err, err
            assert not os.path.exists(os.path.join(d, "never.gif"))
        code, err = gifjoin(tool, [ff[0]], os.path.join(d, "no-such-dir", "x.gif"))
        assert code != 0 and "cannot write" in err, err
    finally:
        shutil.rmtree(d)
    print("gifjoin output decodes to the input frames (%s)" % ", ".join(gif_decoders.decoder_names()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
