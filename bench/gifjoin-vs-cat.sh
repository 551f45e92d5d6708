#!/usr/bin/env bash
# Times gifjoin on N frames of 640x480 (about 25 KB of LZW each, made by
# ffmpeg) against cat of the same files into one file (goal: at most 2x) and
# against gifsicle, which re-encodes.
#   bench/gifjoin-vs-cat.sh [GIFJOIN [N]]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
gifjoin=$(realpath "${1:-$here/build/native/bin/gifjoin}")
frames=${2:-300}
[ -x "$gifjoin" ] || { echo "gifjoin-vs-cat: no gifjoin at $gifjoin (build the native preset)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir frames
ffmpeg -loglevel error -f lavfi -i testsrc2=size=640x480:rate=25 -frames:v "$frames" \
  -c:v gif -gifimage 1 -f image2 frames/%04d.gif
bytes=$(cat frames/*.gif | wc -c)
echo "$frames frames, $((bytes / frames)) bytes a frame on average"

join="'$gifjoin' --loop --delay 40 -o joined.gif frames/*.gif"
concat="cat frames/*.gif > concatenated.bin"
recode="gifsicle --delay 4 --loopcount=forever frames/*.gif -o gifsicle.gif"

if command -v hyperfine >/dev/null; then
  hyperfine --warmup 3 --min-runs 20 --export-json times.json \
    -n gifjoin "$join" -n cat "$concat" -n gifsicle "$recode"
  /usr/bin/python3 - <<'PY'
import json
t = {r["command"]: r["median"] for r in json.load(open("times.json"))["results"]}
print("median gifjoin %.1f ms, cat %.1f ms, gifsicle %.1f ms" % (t["gifjoin"] * 1e3, t["cat"] * 1e3, t["gifsicle"] * 1e3))
print("gifjoin / cat = %.2f (goal <= 2)" % (t["gifjoin"] / t["cat"]))
print("gifjoin / gifsicle = %.2f" % (t["gifjoin"] / t["gifsicle"]))
PY
else
  best() {  # the fastest of 20 runs, in seconds
    local fastest=
    for _ in $(seq 20); do
      local start end
      start=$(date +%s.%N); bash -c "$1"; end=$(date +%s.%N)
      fastest=$(echo "$start $end ${fastest:-}" | awk '{d = $2 - $1; if ($3 == "" || d < $3) print d; else print $3}')
    done
    echo "$fastest"
  }
  tj=$(best "$join"); tc=$(best "$concat"); tg=$(best "$recode")
  echo "fastest gifjoin $tj s, cat $tc s, gifsicle $tg s"
  awk -v j="$tj" -v c="$tc" -v g="$tg" \
    'BEGIN { printf "gifjoin / cat = %.2f (goal <= 2)\ngifjoin / gifsicle = %.2f\n", j / c, j / g }'
fi
echo "output: $(wc -c < joined.gif) bytes from gifjoin, $(wc -c < gifsicle.gif) from gifsicle"
