#!/usr/bin/env bash
# flcenc on 300 frames of 640x480 from ffmpeg's testsrc2 and mandelbrot
# sources: frames per second (wall clock of the whole run, Close's waits
# included; the frames are made beforehand) and PSNR against the source
# (ffmpeg's psnr filter, RGB).
# usage: bench/flcenc-measure.sh [FLCENC]   (default build/native/bin/flcenc)
set -euo pipefail
flcenc=${1:-build/native/bin/flcenc}
size=640x480 frames=300 rate=25
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for source in testsrc2 mandelbrot; do
  ffmpeg -v error -f lavfi -i "$source=s=$size:r=$rate" -frames $frames -f rawvideo -pix_fmt bgra "$work/$source.bgra"
  start=$(date +%s.%N)
  "$flcenc" -s $size -r $rate -o "$work/$source.flc" "$work/$source.bgra" 2>/dev/null
  end=$(date +%s.%N)
  psnr=$(ffmpeg -v info -f rawvideo -pix_fmt bgra -s $size -r $rate -i "$work/$source.bgra" -i "$work/$source.flc" \
           -lavfi "[0:v]format=rgb24[a];[1:v]format=rgb24[b];[a][b]psnr" -frames:v $frames -f null - 2>&1 |
         sed -n 's/.*PSNR.* average:\([0-9.inf]*\).*/\1/p')
  awk -v s="$source" -v a="$start" -v b="$end" -v n=$frames -v p="$psnr" -v bytes="$(stat -c %s "$work/$source.flc")" \
    'BEGIN { printf "%-10s %4d frames in %6.2f s: %7.1f fps, PSNR %s dB, %d bytes\n", s, n, b - a, n / (b - a), p, bytes }'
done
