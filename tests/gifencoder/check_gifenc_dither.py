#!/usr/bin/env python3
"""gifenc --dither, decoded by Pillow, giflib and headless Chromium (which
must agree): a still gradient of far more colours than a palette holds,
with a square of fresh colours moving over it (a palette chosen afresh
every frame), mapped in several bands.
- Every form keeps each pixel whose source never changes exactly as the
  first frame showed it: no flicker in the still area (dithered, also just
  below full quality).
- Dithered, the gradient is a fine mix of entries, not bands: seen a
  little blurred it is much closer to its source than undithered.
- The moving square stays close to its source.
Usage: check_gifenc_dither.py GIFENC"""

import os
import random
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gif"))
import gif_decoders  # noqa: E402
from PIL import Image, ImageFilter  # noqa: E402
from check_gifenc import decoded_rgb, gifenc, psnr, rgb_bytes, write_raw  # noqa: E402

SKIP = 77
W, H, COUNT, SQUARE = 128, 96, 8, 12  # 96 rows: three bands


def clip():
    """The gradient, and the square over it at 9 pixels a frame, each frame
    in colours of its own."""
    rnd = random.Random(3)
    gradient = [(x * 2, y * 255 // (H - 1), 128) for y in range(H) for x in range(W)]
    frames = []
    for i in range(COUNT):
        frame = list(gradient)
        left = 4 + 9 * i
        for y in range(40, 40 + SQUARE):
            for x in range(left, left + SQUARE):
                frame[y * W + x] = (rnd.randrange(256), rnd.randrange(256), rnd.randrange(256))
        frames.append(frame)
    return frames


def blurred_psnr(shown, source):
    """PSNR of the gradient alone (above the square's rows), both blurred
    a little as an eye sees them: a fine mix of entries comes out as the
    colour between them, bands as bands."""
    def blurred(rgb):
        image = Image.frombytes("RGB", (W, H), rgb).crop((0, 0, W, 40))
        return image.filter(ImageFilter.GaussianBlur(1)).tobytes()
    return psnr(blurred(shown), blurred(source))


def main():
    tool = os.path.abspath(sys.argv[1])
    d = tempfile.mkdtemp(prefix="gifenc-dither-")
    try:
        frames = clip()
        raw = os.path.join(d, "clip.bgra")
        write_raw(raw, frames)
        outs = {}
        # Just below full quality too, where undithered frames also take
        # still pixels shown poorly: dithered, they keep them.
        for form, quality in (("none", "100"), ("ordered", "100"), ("diffusion", "100"), ("ordered", "90"),
                              ("diffusion", "90")):
            label = form if quality == "100" else f"{form} -q {quality}"
            outs[label] = os.path.join(d, f"{form}-{quality}.gif")
            code, err = gifenc(tool, raw, outs[label], (W, H), extra=("--dither", form, "-q", quality, "--quiet"))
            assert code == 0, f"--dither {label}: {err}"
        decoded = gif_decoders.decode_all(list(outs.values()))
        shown = {form: decoded_rgb(gif_decoders.check_agreement(out, decoded[out])) for form, out in outs.items()}

        sources = [rgb_bytes(f) for f in frames]
        still = [p for p in range(W * H) if all(f[p] == frames[0][p] for f in frames)]
        seen = {}
        for form, got in shown.items():
            for k, frame in enumerate(got):
                moved = next((p for p in still if frame[3 * p:3 * p + 3] != got[0][3 * p:3 * p + 3]), None)
                assert moved is None, \
                    f"--dither {form}: frame {k} changes still pixel ({moved % W}, {moved // W})"
                assert psnr(frame, sources[k]) >= 30, f"--dither {form}: frame {k} PSNR {psnr(frame, sources[k]):.2f}"
            seen[form] = blurred_psnr(got[0], sources[0])
        for form in ("ordered", "diffusion"):
            assert seen[form] >= seen["none"] + 2, \
                f"--dither {form}: blurred PSNR {seen[form]:.2f} dB, undithered {seen['none']:.2f}"

        res = subprocess.run([tool, "-s", "4x4", "-r", "25", "--dither", "random", "-o", os.path.join(d, "x.gif"),
                              raw], capture_output=True)
        assert res.returncode == 2 and b"bad --dither 'random'" in res.stderr, res.stderr
    finally:
        shutil.rmtree(d)
    print("still areas hold; the gradient's blurred PSNR: %s" %
          ", ".join("%s %.2f dB" % item for item in seen.items()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
