#!/usr/bin/python3
"""Writes the fuzzers' seed corpora (seeds/gif, seeds/export) from frames
that ffmpeg and ImageMagick make, whole, truncated and mutated.

Run it again after changing how a fuzzer reads its input; the seeds are
committed so that the corpora do not depend on the tools' versions."""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SEPARATOR = b"#FRAME#"
TICKS = 10000000  # 100 ns units per second


def run(*command):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def ffmpeg_gifs(directory, source, count, size="16x12"):
    pattern = os.path.join(directory, source.split("=")[0] + "-%02d.gif")
    run("ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", f"{source}=size={size}:rate=10",
        "-frames:v", str(count), "-c:v", "gif", "-gifimage", "1", "-f", "image2", pattern)
    frames = [open(pattern % (i + 1), "rb").read() for i in range(count)]
    assert all(frame.startswith(b"GIF8") for frame in frames)
    return frames


def imagemagick_gifs(directory):
    frames = []
    for i, args in enumerate([
            ["-size", "16x12", "gradient:red-blue"],
            ["-size", "16x12", "plasma:fractal", "-seed", "3"],
            ["-size", "16x12", "xc:green", "-colors", "2"],
            ["-size", "20x10", "gradient:white-black", "-interlace", "GIF"],
            ["-size", "16x12", "xc:none", "-fill", "red", "-draw", "point 3,3"],  # transparency
            ["-size", "300x2", "gradient:", "-colors", "256"],  # long sub-block chain
    ]):
        path = os.path.join(directory, f"im-{i}.gif")
        run("convert", *args, path)
        frames.append(open(path, "rb").read())
    assert all(frame.startswith(b"GIF8") for frame in frames)
    # GIF87a, and a comment block between the frame's blocks.
    path = os.path.join(directory, "im-87a.gif")
    run("convert", "-size", "8x8", "xc:yellow", "GIF87:" + path)
    frames.append(open(path, "rb").read())
    path = os.path.join(directory, "im-comment.gif")
    run("convert", "-size", "8x8", "xc:blue", "-set", "comment", "a comment", path)
    frames.append(open(path, "rb").read())
    return frames


def with_extensions(frame):
    """The frame with extension blocks of each kind in front of its image
    (graphic controls with disposal and transparency: the image's is the
    second) and a plain text and a graphic control after it."""
    image = frame.find(b"\x2c", 13 + 3 * (2 << (frame[10] & 7)) if frame[10] & 0x80 else 13)
    graphic = frame.find(b"\x21\xf9")
    if 0 < graphic < image:  # the frame's own graphic control goes
        frame = frame[:graphic] + frame[graphic + 8:]
        image -= 8
    plain = b"\x21\x01\x0c" + struct.pack("<HHHHBBBB", 1, 0, 3, 2, 1, 2, 1, 0) + b"\x02Hi\x00"
    comment = b"\x21\xfe\x05hello\x03 :)\x00"
    application = b"\x21\xff\x0bANIMUXTS1.0\x03\x01\x02\x03\x00"
    control = b"\x21\xf9\x04\x09\x0a\x00\x01\x00"  # disposal 2, transparent index 1, 0.1 s
    early = b"\x21\xf9\x04\x06\x32\x00\x03\x00"  # disposal 1, user input, index 3 unused, 0.5 s
    late = b"\x21\xf9\x04\x0d\x64\x00\x00\x00"  # disposal 3, transparent index 0, 1 s
    trailer = frame.rindex(b"\x3b")
    return (frame[:image] + early + plain + comment + application + control + frame[image:trailer] + plain +
            late + frame[trailer:])


def gif_record(frame, seconds=0.04, command=0):
    return bytes([command]) + struct.pack("<q", int(round(seconds * TICKS))) + frame


def gif_input(records, loop=True):
    return bytes([1 if loop else 0]) + SEPARATOR.join(records)


def mutations(frame):
    """A frame cut short at telling places, and with telling bytes changed."""
    cuts = [6, 13, 13 + 6, len(frame) // 2, len(frame) - 2, len(frame) - 1]
    out = [frame[:n] for n in cuts if 0 < n < len(frame)]
    for offset, value in [(10, 0xF7), (10, 0x00), (12, 0x00), (12, 0xFF)]:
        changed = bytearray(frame)
        changed[offset] = value
        out.append(bytes(changed))
    image = frame.find(b"\x2c")
    if image > 0 and image + 11 < len(frame):
        for offset, value in [(9, 0x87), (9, 0x40), (10, 0x0C)]:  # local table, interlace, code size
            changed = bytearray(frame)
            changed[image + offset] = value
            out.append(bytes(changed))
        changed = bytearray(frame)
        changed[image + 11] = 0xFF  # a sub-block longer than what follows
        out.append(bytes(changed))
    out.append(frame.replace(b"\x21\xf9", b"\x21\x02", 1))  # an extension no reader knows
    out.append(b"NOTAGIF" + frame[6:])
    return out


def write_gif_seeds(directory, ff, im):
    seeds = {
        "ffmpeg-frames-loop": gif_input([gif_record(f) for f in ff]),
        "ffmpeg-frames-once": gif_input([gif_record(f, 1.0 / 30) for f in ff], loop=False),
        "imagemagick-frames": gif_input([gif_record(f, 0.1) for f in im]),
        "mixed-durations": gif_input([gif_record(f, s) for f, s in zip(ff + im, [
            0, 0.005, 0.0049999, 1.0, 655.34, 655.35, 1e5, -0.04, 0.0333333, 0.0666666, 40, 3])]),
        # The writer's looping switched (command bit 7) and the stream ended
        # and begun again (command bit 6) in the middle.
        "finish-and-restart": gif_input([gif_record(ff[0]), gif_record(im[1], 0.04, 0x80 | 0x01),
                                         gif_record(ff[1], 0.04, 0x40), gif_record(im[2], 0.04, 0x80),
                                         gif_record(im[0], 0.04, 0x40)]),
    }
    extended = with_extensions(im[2])
    seeds["extension-blocks"] = gif_input([gif_record(extended), gif_record(extended, 0.5, 0x80)])
    for name, frame in [("ffmpeg", ff[0]), ("imagemagick", im[1])]:
        for i, bad in enumerate(mutations(frame)):
            seeds[f"{name}-mutated-{i:02d}"] = gif_input([gif_record(ff[2]), gif_record(bad), gif_record(ff[3])])
            seeds[f"{name}-mutated-first-{i:02d}"] = gif_input([gif_record(bad), gif_record(im[0])])
    write_all(directory, seeds)


class ExportScript:
    """Encodes what ExportPathFuzzer.cpp reads, in its order."""

    def __init__(self, ntsc=False, timeout=39, prefill=False):
        self.b = bytearray([0 if ntsc else 1])
        self.b += bytes([timeout, 1, 2, 8, 2, 1 if prefill else 0])

    def video_format(self, width, height, top_down=True, rate=0, code=0, large=False):
        # up to 32 x 32, or 64 x 64 when large; rate: index into {25, 29.97, 0, 1, 1000, 0.001};
        # code: index into {107, 107, 107, 106, 0, 103}
        self.b += bytes([0 if large else 1, width - 1, height - 1, 1 if top_down else 0, rate, code])

    def audio_format(self, rate=2, channels=2, size=1):
        # rate: index into {8000, 22050, 44100, 48000, 96000, 1, 0}; size: into {8, 16, 24, 32, 0, 12}
        self.b += bytes([1, rate, channels, size])

    def open(self, video=True, audio=False):
        self.b += bytes([(1 if video else 0) | (2 if audio else 0)])

    def command(self, n):
        self.b += bytes([n])

    BACK, JUMP, SAME = 10, 12, 13

    def times(self, step=0, duration=3):
        # step: 0 a period on, BACK, JUMP, SAME (the same start); duration 3: a period
        self.b += bytes([step])
        if step == self.BACK:
            self.b += struct.pack("<I", 2 * TICKS)
        elif step == self.JUMP:
            self.b += struct.pack("<I", 100 * TICKS) + bytes([3])
        self.b += bytes([duration])

    def frame(self, picture=None, seed=7, step=0, duration=3):
        assert picture is None or len(picture) <= 4 * 256  # the fuzzer takes 256 pixels at most
        self.command(1)
        self.b += bytes([3])  # the whole picture
        if picture is not None:
            self.b += bytes([0]) + picture
        else:
            self.b += bytes([seed])
        self.times(step, duration)

    def audio(self, chunks=441, seed=9, step=0):
        self.command(6)
        self.b += bytes([1, chunks & 0xFF])  # 4 x chunks bytes
        self.b += bytes([seed])
        self.times(step)


def ffmpeg_pictures(width, height, count, source="testsrc2"):
    raw = subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", f"{source}=size={width}x{height}:rate=25",
                          "-frames:v", str(count), "-pix_fmt", "bgra", "-f", "rawvideo", "-"],
                         check=True, stdout=subprocess.PIPE).stdout
    size = width * height * 4
    return [raw[i * size:(i + 1) * size] for i in range(count)]


def write_export_seeds(directory):
    seeds = {}

    s = ExportScript()
    s.video_format(16, 12)
    s.audio_format()
    s.open(video=True)
    for picture in ffmpeg_pictures(16, 12, 6):
        s.frame(picture)
    seeds["ffmpeg-video"] = s

    s = ExportScript(prefill=True)
    s.video_format(16, 16, top_down=False, rate=1)
    s.audio_format()
    s.open(video=True, audio=True)
    for i, picture in enumerate(ffmpeg_pictures(16, 16, 5, "mandelbrot")):
        s.frame(picture)
        s.audio()
    s.command(9)  # end of stream on Audio In only
    s.frame(seed=3)
    seeds["both-pins-audio-ends-first"] = s

    s = ExportScript()
    s.video_format(8, 8)
    s.audio_format()
    s.open()
    s.frame(seed=1)
    s.frame(seed=2, step=s.BACK)  # back in time
    s.frame(seed=3, step=s.JUMP)  # a jump ahead
    s.frame(seed=4, step=s.SAME, duration=0)
    seeds["times-back-and-jumping"] = s

    s = ExportScript()
    s.video_format(16, 16)
    s.audio_format()
    s.open()
    s.frame(seed=5)
    s.command(0)
    s.video_format(32, 8, top_down=False)  # a format change in the middle
    s.frame(seed=6)
    s.command(0)
    s.video_format(4, 4)
    s.frame(seed=8)
    seeds["format-changes"] = s

    s = ExportScript(timeout=5)
    s.video_format(8, 8)
    s.audio_format(rate=0, channels=1, size=0)
    s.open(video=True, audio=True)
    s.audio(seed=2, step=s.JUMP)  # sound far ahead of the pictures
    s.frame(seed=4)
    s.command(8)  # end of stream on Video In
    s.command(10)  # Close, then a new export
    s.open(video=False, audio=True)
    s.audio()
    seeds["close-and-reopen"] = s

    write_all(directory, {name: bytes(script.b) for name, script in seeds.items()})


def write_all(directory, seeds):
    shutil.rmtree(directory, ignore_errors=True)
    os.makedirs(directory)
    for name, data in seeds.items():
        with open(os.path.join(directory, name), "wb") as f:
            f.write(data)


def main():
    with tempfile.TemporaryDirectory() as work:
        ff = ffmpeg_gifs(work, "testsrc", 4) + ffmpeg_gifs(work, "mandelbrot", 2)
        im = imagemagick_gifs(work)
        write_gif_seeds(os.path.join(HERE, "seeds", "gif"), ff, im)
    write_export_seeds(os.path.join(HERE, "seeds", "export"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
