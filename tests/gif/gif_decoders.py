#!/usr/bin/env python3
"""Decodes animated GIFs with three independent decoders and checks that they
agree: Pillow, giflib (gifbuild_dump.py, composited here by the GIF89a rules) and
headless Chromium (WebCodecs ImageDecoder, in a page that posts its results
back to a local server).  Each gives an Animation: the frame count, every
frame's delay in hundredths of a second, the loop count and every composited
frame's RGBA pixels (fully transparent pixels as 0, 0, 0, 0).

As a library: decode_all(paths) and check_agreement(path, animations).
As a tool:    gif_decoders.py FILE.gif...  (exit 1 when the decoders differ)
"""

import http.server
import json
import os
import shutil
import socketserver
import subprocess
import sys
import tempfile
import threading
import urllib.parse

from PIL import Image

import gifbuild_dump
CHROMIUM_TIMEOUT = 240  # seconds for one batch of files


class Animation:
    def __init__(self, size, frames, delays, loop):
        self.size = size      # (width, height)
        self.frames = frames  # composited RGBA bytes, one entry a frame
        self.delays = delays  # hundredths of a second
        self.loop = loop      # None: no looping block; 0: for ever; n: n more times

    def __repr__(self):
        return f"Animation({self.size}, {len(self.frames)} frames, delays {self.delays}, loop {self.loop})"


def clear_transparent(rgba):
    """Fully transparent pixels as 0, 0, 0, 0: their colour is not shown."""
    data = bytearray(rgba)
    for i in range(3, len(data), 4):
        if data[i] == 0:
            data[i - 3:i] = b"\0\0\0"
    return bytes(data)


# --- Pillow -----------------------------------------------------------------

def pillow(path):
    with Image.open(path) as im:
        frames, delays = [], []
        for i in range(im.n_frames):
            im.seek(i)
            frames.append(clear_transparent(im.convert("RGBA").tobytes()))
            delays.append(round(im.info.get("duration", 0) / 10))
        return Animation(im.size, frames, delays, im.info.get("loop"))


# --- giflib -----------------------------------------------------------------

def giflib_available():
    return gifbuild_dump.available()


def giflib(path):
    """giflib's images (gifbuild -d), composited here on a transparent canvas."""
    dump = gifbuild_dump.read(path)
    return composite(dump["width"], dump["height"], dump["images"], dump["loop"])


def composite(width, height, images, loop):
    """The frames a viewer shows: each image drawn over what the previous
    one's disposal left (1 and 0: kept; 2: cleared to transparent, as
    browsers do; 3: the canvas from before that image)."""
    canvas = bytearray(4 * width * height)
    frames, delays = [], []
    for image in images:
        left, top, w, h = image["left"], image["top"], image["width"], image["height"]
        cmap, indices, transparent = image["colors"], image["indexes"], image["transparent"]
        before = bytes(canvas)
        for y in range(h):
            if not 0 <= top + y < height:
                continue
            for x in range(w):
                index = indices[y * w + x]
                if index == transparent or not 0 <= left + x < width:
                    continue
                p = 4 * ((top + y) * width + left + x)
                canvas[p:p + 4] = (cmap[index] if index < len(cmap) else b"\0\0\0") + b"\xff"
        frames.append(clear_transparent(canvas))
        delays.append(image["delay"])
        if image["disposal"] == 2:
            for y in range(max(top, 0), min(top + h, height)):
                for x in range(max(left, 0), min(left + w, width)):
                    p = 4 * (y * width + x)
                    canvas[p:p + 4] = b"\0\0\0\0"
        elif image["disposal"] == 3:
            canvas[:] = before
    return Animation((width, height), frames, delays, loop)


# --- Chromium ---------------------------------------------------------------

PAGE = """<!doctype html><meta charset="utf-8"><script>
async function post(path, body) { await fetch(path, {method: "POST", body}); }
async function decodeOne(name) {
  const data = await (await fetch("/gif/" + encodeURIComponent(name))).arrayBuffer();
  const decoder = new ImageDecoder({data, type: "image/gif"});
  await decoder.tracks.ready;
  await decoder.completed;
  const track = decoder.tracks.selectedTrack;
  const count = track.frameCount, durations = [];
  let canvas = null, context = null, width = 0, height = 0, pixels = null;
  for (let i = 0; i < count; ++i) {
    const {image} = await decoder.decode({frameIndex: i, completeFramesOnly: true});
    if (!canvas) {
      width = image.displayWidth; height = image.displayHeight;
      canvas = new OffscreenCanvas(width, height);
      context = canvas.getContext("2d", {willReadFrequently: true});
      pixels = new Uint8Array(4 * width * height * count);
    }
    durations.push(image.duration);
    context.clearRect(0, 0, width, height);
    context.drawImage(image, 0, 0);
    pixels.set(context.getImageData(0, 0, width, height).data, 4 * width * height * i);
    image.close();
  }
  decoder.close();
  const header = JSON.stringify({name, width, height, count, durations,
                                 repetitionCount: String(track.repetitionCount)});
  await post("/result", new Blob([header, "\\n", pixels]));
}
(async () => {
  try {
    for (const name of await (await fetch("/list")).json()) await decodeOne(name);
    await post("/done", "");
  } catch (e) {
    await post("/error", String(e && e.stack || e));
  }
})();
</script>"""


def chromium_binary():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        found = shutil.which(name)
        if found:
            return found
    return None


def chromium_available():
    return chromium_binary() is not None


def _loop_from_repetitions(text):
    # ImageDecoder: 0 without a looping block, Infinity for loop count 0,
    # else the loop count.
    if text == "Infinity":
        return 0
    count = int(float(text))
    return None if count == 0 else count


def chromium(paths):
    """Decodes every file in one browser run; {path: Animation}."""
    names = {f"{i}.gif": path for i, path in enumerate(paths)}
    results, failure, done = {}, [], threading.Event()

    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def reply(self, body, kind="text/plain"):
            self.send_response(200)
            self.send_header("Content-Type", kind)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def do_GET(self):
            path = urllib.parse.unquote(self.path)
            if path == "/":
                self.reply(PAGE.encode(), "text/html")
            elif path == "/list":
                self.reply(json.dumps(list(names)).encode(), "application/json")
            elif path.startswith("/gif/") and path[5:] in names:
                with open(names[path[5:]], "rb") as f:
                    self.reply(f.read(), "image/gif")
            else:
                self.send_error(404)

        def do_POST(self):
            body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
            self.reply(b"")
            if self.path == "/result":
                header, pixels = body.split(b"\n", 1)
                info = json.loads(header)
                frame_bytes = 4 * info["width"] * info["height"]
                frames = [clear_transparent(pixels[k * frame_bytes:(k + 1) * frame_bytes])
                          for k in range(info["count"])]
                delays = [round(d / 10000) for d in info["durations"]]  # microseconds
                results[names[info["name"]]] = Animation((info["width"], info["height"]), frames, delays,
                                                         _loop_from_repetitions(info["repetitionCount"]))
            elif self.path == "/error":
                failure.append(body.decode(errors="replace"))
                done.set()
            elif self.path == "/done":
                done.set()

    class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
        daemon_threads = True

    server = Server(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    profile = tempfile.mkdtemp(prefix="gif-decoders-chromium-")
    args = [chromium_binary(), "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            f"--user-data-dir={profile}"]
    if os.geteuid() == 0:
        args.append("--no-sandbox")
    log_path = os.path.join(profile, "stderr.log")
    with open(log_path, "wb") as log:
        browser = subprocess.Popen(args + [f"http://127.0.0.1:{server.server_address[1]}/"],
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=log)
    try:
        waited = 0
        while not done.wait(1):
            waited += 1
            if browser.poll() is not None or waited >= CHROMIUM_TIMEOUT:
                with open(log_path, "rb") as log:
                    tail = log.read()[-2000:].decode(errors="replace")
                why = "ended" if browser.poll() is not None else f"did not finish within {CHROMIUM_TIMEOUT} s"
                raise RuntimeError(f"Chromium {why} before decoding every file:\n{tail}")
    finally:
        browser.terminate()
        try:
            browser.wait(10)
        except subprocess.TimeoutExpired:
            browser.kill()
            browser.wait()
        server.shutdown()
        server.server_close()
        shutil.rmtree(profile, ignore_errors=True)
    if failure:
        raise RuntimeError("Chromium could not decode: " + failure[0])
    missing = [p for p in paths if p not in results]
    if missing:
        raise RuntimeError(f"Chromium gave no result for {missing}")
    return results


# --- all three --------------------------------------------------------------

def decode_all(paths):
    """{path: {decoder name: Animation}} for Pillow and, where installed,
    giflib and Chromium (one browser run for all the files)."""
    decoded = {path: {"Pillow": pillow(path)} for path in paths}
    if giflib_available():
        for path in paths:
            decoded[path]["giflib"] = giflib(path)
    if chromium_available() and paths:
        for path, animation in chromium(list(paths)).items():
            decoded[path]["Chromium"] = animation
    return decoded


def first_difference(a, b, width):
    for k in range(0, min(len(a), len(b)), 4):
        if a[k:k + 4] != b[k:k + 4]:
            return f"pixel ({k // 4 % width}, {k // 4 // width}): {tuple(a[k:k + 4])} against {tuple(b[k:k + 4])}"
    return f"{len(a)} bytes against {len(b)}"


def check_agreement(path, animations):
    """Raises AssertionError naming the first disagreement; returns the
    Pillow animation, which then stands for all of them."""
    reference = animations["Pillow"]
    for name, other in animations.items():
        where = f"{os.path.basename(path)}: {name} against Pillow"
        assert other.size == reference.size, f"{where}: size {other.size} against {reference.size}"
        assert len(other.frames) == len(reference.frames), \
            f"{where}: {len(other.frames)} frames against {len(reference.frames)}"
        assert other.delays == reference.delays, f"{where}: delays {other.delays} against {reference.delays}"
        # A still image does not animate: the browser reports it as looping
        # for ever whether it has a looping block or not.
        if name != "Chromium" or len(reference.frames) > 1:
            assert other.loop == reference.loop, f"{where}: loop {other.loop} against {reference.loop}"
        for i, (mine, theirs) in enumerate(zip(other.frames, reference.frames)):
            assert mine == theirs, f"{where}: frame {i}, {first_difference(mine, theirs, reference.size[0])}"
    return reference


def decoder_names():
    return ["Pillow"] + (["giflib"] if giflib_available() else []) + (["Chromium"] if chromium_available() else [])


def main(paths):
    failed = False
    for path, animations in decode_all(paths).items():
        try:
            animation = check_agreement(path, animations)
            print(f"{path}: {', '.join(animations)} agree: {animation}")
        except AssertionError as e:
            print(e)
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
