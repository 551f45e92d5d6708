#!/usr/bin/python3
"""Checks an FLC file against a video data rate: the frame chunks of every
second of the file (window: 1000 / speed frames, rounded, however many
frames the header's speed makes a second) must take at most the rate's
bytes for that time, within 5%. The first frame (the whole picture and the
palette) is left out, and so is the ring frame (a looping player shows it in
the first frame's place).

usage: flc_rate_check.py FILE.flc BITS_PER_SECOND   (prints the fullest window; exit 1 when over)
"""
import struct
import sys


def frame_sizes(path):
    """(speed in ms, the sizes of the frame chunks without the ring frame)."""
    with open(path, "rb") as f:
        data = f.read()
    frames, speed = struct.unpack_from("<H", data, 6)[0], struct.unpack_from("<I", data, 16)[0]
    sizes, position = [], 128
    while position < len(data):
        size, kind = struct.unpack_from("<IH", data, position)
        if kind != 0xF1FA or size < 16:
            raise ValueError("not a frame chunk at %d" % position)
        sizes.append(size)
        position += size
    if len(sizes) != frames + 1:
        raise ValueError("%d frame chunks for %d frames and the ring frame" % (len(sizes), frames))
    return speed, sizes[:frames]


def window_shares(path, bits_per_second):
    """(window frames, for each window from frame 1 on its bytes / the rate's bytes for a window)."""
    speed, sizes = frame_sizes(path)
    window = max(1, round(1000 / speed))
    budget = bits_per_second / 8 * window * speed / 1000
    later = sizes[1:]
    return window, [sum(later[start:start + window]) / budget for start in range(max(1, len(later) - window + 1))]


def fullest_window(path, bits_per_second):
    """(the fullest window's bytes / the rate's bytes for a window, window frames, its first frame)."""
    window, shares = window_shares(path, bits_per_second)
    worst = max(shares)
    return worst, window, shares.index(worst) + 1


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    worst, window, at = fullest_window(sys.argv[1], int(sys.argv[2]))
    print("fullest window of %d frames (from frame %d): %.1f%% of the rate" % (window, at, 100 * worst))
    sys.exit(0 if worst <= 1.05 else 1)


if __name__ == "__main__":
    main()
