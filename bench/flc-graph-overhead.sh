#!/usr/bin/env bash
# The graph's overhead: ./animux flc (file source, AVI splitter and the FLC
# export filter under Wine) against flcenc (the same engine, fed from a
# file: natively, and the Windows build's flcenc.exe under Wine) on the same
# 300 frames of 640x480 from ffmpeg's testsrc2, with 44.1 kHz stereo PCM
# beside them in every run. Each runs three times; the medians of the wall
# clock are compared. A run of the launcher on a one-frame AVI gives the
# graph's fixed start-up under Wine (registration included), and a run of
# flcenc.exe that only prints its usage the start-up of a plain Windows
# program; the last lines take them out.
# usage: bench/flc-graph-overhead.sh [NATIVE_BUILD [WINDOWS_BUILD]]
#        (defaults build/native and build/win32)
set -euo pipefail
cd "$(dirname "$0")/.."
native=${1:-build/native} windows=${2:-build/win32}
case $windows in *64) arch=win64 ;; *) arch=win32 ;; esac
size=640x480 frames=300 rate=25
work=$(mktemp -d)
scripts/wine-session start "$windows/wine" "$arch"
trap 'scripts/wine-session stop "$windows/wine" "$arch"; rm -rf "$work"' EXIT

ffmpeg -v error -f lavfi -i "testsrc2=s=$size:r=$rate" -frames $frames -f rawvideo -pix_fmt bgra "$work/in.bgra"
ffmpeg -v error -f lavfi -i "sine=frequency=440:sample_rate=44100" -t $((frames / rate)) -c:a pcm_s16le "$work/in.wav"
ffmpeg -v error -f rawvideo -pix_fmt bgra -s $size -r $rate -i "$work/in.bgra" -i "$work/in.wav" \
       -c:v rawvideo -pix_fmt bgra -c:a pcm_s16le "$work/in.avi"
ffmpeg -v error -f lavfi -i "testsrc2=s=$size:r=$rate" -frames 1 -c:v rawvideo -pix_fmt bgra "$work/one.avi"

# Seconds of one run of the command.
seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}
median() { printf '%s\n' "$@" | sort -g | sed -n 2p; }

wine=(scripts/wine-run "$windows/wine" "$arch")
flcenc=() graph=() startup=() exe=() exestartup=()
for run in 1 2 3; do
  flcenc+=("$(seconds "$native/bin/flcenc" -s $size -r $rate --audio "$work/in.wav" -o "$work/flcenc.flc" "$work/in.bgra")")
  exe+=("$(seconds "${wine[@]}" "$windows/bin/flcenc.exe" -s $size -r $rate --audio "$work/in.wav" -o "$work/exe.flc" "$work/in.bgra")")
  exestartup+=("$(seconds "${wine[@]}" "$windows/bin/flcenc.exe")")
  graph+=("$(seconds env ANIMUX_BUILD="$windows" ./animux flc -o "$work/graph.flc" "$work/in.avi")")
  startup+=("$(seconds env ANIMUX_BUILD="$windows" ./animux flc -o "$work/one.flc" "$work/one.avi")")
done
a=$(median "${flcenc[@]}") b=$(median "${graph[@]}") c=$(median "${startup[@]}")
d=$(median "${exe[@]}") e=$(median "${exestartup[@]}")
for file in flcenc exe graph; do
  probe=$(ffprobe -v error -count_frames -show_entries stream=nb_read_frames,width,height -of csv=p=0 "$work/$file.flc")
  echo "$file.flc: width,height,frames with the ring frame: $probe"
done
awk -v a="$a" -v b="$b" -v c="$c" -v d="$d" -v e="$e" -v n=$frames -v arch="$arch" 'BEGIN {
  printf "flcenc (native)           %6.2f s  %6.1f fps\n", a, n / a
  printf "flcenc.exe (%s)        %6.2f s  %6.1f fps\n", arch, d, n / d
  printf "  Wine start-up (usage)   %6.2f s\n", e
  printf "  without start-up        %6.2f s  %6.1f fps  ratio to native %.2f\n", d - e, n / (d - e), (d - e) / a
  printf "./animux flc (%s)      %6.2f s  %6.1f fps\n", arch, b, n / b
  printf "  graph start-up, 1 frame %6.2f s\n", c
  printf "  without start-up        %6.2f s  ratio to flcenc.exe %.2f, to native %.2f\n", b - c, (b - c) / (d - e), (b - c) / a
}'
