"""AVI clips for the tests of ./animux on video: pictures that move, with a
marker that shows a flipped picture, written by ffmpeg as 32-bit RGB (and
PCM sound) the way the AVI splitter delivers it."""
import os
import subprocess
import tempfile

from PIL import Image, ImageDraw


def clip_frame(width, height, k):
    """A picture that moves with k, with a marker in its top-left corner
    (a flipped picture moves it to the bottom): a dozen colours in all."""
    image = Image.new("RGB", (width, height), (20, 40, 90))
    draw = ImageDraw.Draw(image)
    x = (k * 3) % (width - 8)
    draw.rectangle([x, height // 3, x + 7, height // 3 + 6], fill=(240, 200, 10))
    draw.rectangle([0, 0, 3, 2], fill=(250, 250, 250))
    draw.line([(0, height - 1), (width - 1, height - 1)], fill=(200, 30 + 10 * (k % 5), 30))
    return image


def write_avi(path, frames, rate, audio):
    """The pictures as an AVI of raw BGRA video at `rate` frames a second,
    with a sine tone as long as the video when `audio`."""
    with tempfile.TemporaryDirectory(dir=os.path.dirname(path)) as pictures:
        for k, frame in enumerate(frames):
            frame.save(os.path.join(pictures, f"frame{k:03d}.png"))
        command = ["ffmpeg", "-v", "error", "-y", "-framerate", str(rate), "-i",
                   os.path.join(pictures, "frame%03d.png")]
        if audio:
            command += ["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100", "-shortest",
                        "-c:a", "pcm_s16le"]
        command += ["-c:v", "rawvideo", "-pix_fmt", "bgra", path]
        subprocess.run(command, check=True)
