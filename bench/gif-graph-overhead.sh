#!/usr/bin/env bash
# The graph's overhead: ./animux gif (the host's push source, the GIF mux
# and a stream writer in Wine's filter graph) against gifjoin (the same
# writer, natively) on the same N frames of 640x480 made by ffmpeg. A run
# of the launcher on one frame gives Wine's fixed start-up (registration
# included), which the last line takes out. Both outputs must be equal.
#   bench/gif-graph-overhead.sh [NATIVE_BUILD [WINDOWS_BUILD [N]]]
#   (defaults build/native, build/win32, 300)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
native=$(realpath "${1:-$here/build/native}")
windows=$(realpath "${2:-$here/build/win32}")
frames=${3:-300}
case $windows in *64) arch=win64 ;; *) arch=win32 ;; esac
for file in "$native/bin/gifjoin" "$windows/bin/animux-host.exe" "$windows/bin/animux.ax"; do
  [ -f "$file" ] || { echo "gif-graph-overhead: $file is missing: build it first" >&2; exit 1; }
done
command -v hyperfine >/dev/null || { echo "gif-graph-overhead: needs hyperfine (scripts/install-deps)" >&2; exit 1; }

work=$(mktemp -d)
"$here/scripts/wine-session" start "$windows/wine" "$arch" </dev/null >/dev/null 2>&1
trap '"$here/scripts/wine-session" stop "$windows/wine" "$arch"; rm -rf "$work"' EXIT
cd "$work"
mkdir frames
ffmpeg -loglevel error -f lavfi -i testsrc2=size=640x480:rate=25 -frames:v "$frames" \
  -c:v gif -gifimage 1 -f image2 frames/%04d.gif

export ANIMUX_BUILD=$windows ANIMUX_WINEARCH=$arch
hyperfine --warmup 1 --runs 5 --export-json times.json \
  -n gifjoin "'$native/bin/gifjoin' --loop --delay 40 -o joined.gif frames/*.gif" \
  -n graph "'$here/animux' gif --loop --delay 40 -o graph.gif frames/*.gif" \
  -n start-up "'$here/animux' gif --loop --delay 40 -o one.gif frames/0001.gif" >/dev/null
cmp joined.gif graph.gif || { echo "gif-graph-overhead: the two outputs differ" >&2; exit 1; }
ARCH=$arch FRAMES=$frames /usr/bin/python3 - <<'PY'
import json, os
t = {r["command"]: r["median"] for r in json.load(open("times.json"))["results"]}
n, arch = int(os.environ["FRAMES"]), os.environ["ARCH"]
print("%d frames of 640x480, outputs identical (%d bytes)" % (n, os.path.getsize("graph.gif")))
print("gifjoin (native)         %7.3f s" % t["gifjoin"])
print("./animux gif (%s)     %7.3f s  ratio %.1f" % (arch, t["graph"], t["graph"] / t["gifjoin"]))
print("Wine start-up, 1 frame   %7.3f s" % t["start-up"])
graph = t["graph"] - t["start-up"]
print("graph without start-up   %7.3f s  ratio %.1f  (%.2f ms a frame)" % (graph, graph / t["gifjoin"], graph / n * 1e3))
PY
