"""giflib's view of a GIF file: gifbuild -d dumps the logical screen, every
graphic control and every image's position, colour map and colour indices;
read here into Python."""
import shutil
import subprocess

DIGITS = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"


def available():
    return shutil.which("gifbuild") is not None


def read(path):
    """A dict: width, height, loop (None without a looping block, else its
    count) and images, each a dict with left, top, width, height, colors
    (its map, or the screen's: RGB byte triples), indexes (row after row)
    and its graphic control's delay (hundredths), disposal and transparent
    index (-1 for none)."""
    lines = subprocess.run(["gifbuild", "-d", path], check=True, capture_output=True).stdout.decode().splitlines()
    dump = {"width": 0, "height": 0, "loop": None, "images": []}
    no_control = {"delay": 0, "disposal": 0, "transparent": -1}
    screen_map, current_map, target = [], None, None
    control = dict(no_control)
    left = top = 0
    i = 0
    while i < len(lines):
        line = lines[i].strip()
        words = line.split()
        if line.startswith("screen width "):
            dump["width"] = int(words[2])
        elif line.startswith("screen height "):
            dump["height"] = int(words[2])
        elif line == "screen map":
            target = screen_map
        elif line == "image map":
            current_map = target = []
        elif line.startswith("rgb ") and target is not None:
            target.append(bytes(int(v) for v in words[1:4]))
        elif line == "end":
            target = None
        elif line.startswith("netscape loop"):
            dump["loop"] = int(words[2])
        elif line == "graphics control":
            control = dict(no_control)
        elif line.startswith("disposal mode "):
            control["disposal"] = int(words[2])
        elif line.startswith("delay "):
            control["delay"] = int(words[1])
        elif line.startswith("transparent index "):
            control["transparent"] = int(words[2])
        elif line.startswith("image # "):
            current_map, left, top = None, 0, 0
        elif line.startswith("image left "):
            left = int(words[2])
        elif line.startswith("image top "):
            top = int(words[2])
        elif line.startswith("image bits "):
            w, h = int(words[2]), int(words[4])
            rows = [r.strip() for r in lines[i + 1:i + 1 + h]]
            if line.endswith(" hex"):  # two hex digits a pixel
                indexes = [int(r[k:k + 2], 16) for r in rows for k in range(0, 2 * w, 2)]
            else:  # small maps: one character a pixel
                indexes = [DIGITS.index(ch) for r in rows for ch in r[:w]]
            dump["images"].append({"left": left, "top": top, "width": w, "height": h,
                                   "colors": current_map if current_map is not None else screen_map,
                                   "indexes": indexes, **control})
            control = dict(no_control)
            i += h
        i += 1
    return dump
