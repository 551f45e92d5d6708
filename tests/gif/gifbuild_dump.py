"""giflib's view of a GIF file: gifbuild -d dumps every image's position,
colour map, transparent index and colour indices; read here into Python."""
import shutil
import subprocess

DIGITS = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"


def available():
    return shutil.which("gifbuild") is not None


def read(path):
    """(images, delays in ms, looping blocks): each image a dict with left,
    top, width, height, colors (its map, or the screen's: RGB byte
    triples), transparent (-1 for none) and indexes (row after row)."""
    lines = subprocess.run(["gifbuild", "-d", path], check=True, capture_output=True).stdout.decode().splitlines()
    screen_map, images, delays, loops = [], [], [], 0
    current_map, target = None, None
    left = top = 0
    transparent = -1
    i = 0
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
        elif line.startswith("transparent index "):
            transparent = int(line.split()[2])
        elif line.startswith("image # "):
            current_map = None
        elif line.startswith("image left "):
            left = int(line.split()[2])
        elif line.startswith("image top "):
            top = int(line.split()[2])
        elif line.startswith("image bits "):
            w, h = int(line.split()[2]), int(line.split()[4])
            rows = [r.strip() for r in lines[i + 1:i + 1 + h]]
            if line.endswith(" hex"):  # two hex digits a pixel
                indexes = [int(r[k:k + 2], 16) for r in rows for k in range(0, 2 * w, 2)]
            else:  # small maps: one character a pixel
                indexes = [DIGITS.index(ch) for r in rows for ch in r[:w]]
            images.append({"left": left, "top": top, "width": w, "height": h,
                           "colors": current_map if current_map is not None else screen_map,
                           "transparent": transparent, "indexes": indexes})
            transparent = -1
            i += h
        i += 1
    return images, delays, loops
