#!/bin/bash
# Records the two screen captures the GIF benchmark compares encoders on:
# a browser page (text, a gradient, a spinner, a scrolling log) in a real
# chromium window, and an xterm printing coloured lines, each on its own
# Xvfb screen, captured by ffmpeg's x11grab as raw top-down BGRA, 640x480,
# 25 fps, 300 frames (about 370 MB each: keep them out of git).
#
# usage: bench/gif/recording/record.sh [DIR]   (default /work/scratch/recordings)
#        writes DIR/browser.bgra and DIR/terminal.bgra
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-/work/scratch/recordings}
mkdir -p "$out"
size=640x480

# Starts Xvfb on display $1; its pid in xvfb_pid.
start_screen() {
  Xvfb ":$1" -screen 0 ${size}x24 -nolisten tcp &
  xvfb_pid=$!
  for _ in $(seq 100); do xdpyinfo -display ":$1" >/dev/null 2>&1 && return; sleep 0.1; done
  echo "record.sh: Xvfb :$1 did not start" >&2
  exit 1
}

# Waits until a window called $2 is mapped on display $1.
wait_window() {
  for _ in $(seq 300); do
    xwininfo -display ":$1" -root -tree 2>/dev/null | grep -q "$2" && return
    sleep 0.1
  done
  echo "record.sh: no window \"$2\" on :$1" >&2
  exit 1
}

capture() {
  ffmpeg -v error -y -f x11grab -video_size $size -framerate 25 -i ":$1" -frames:v 300 \
    -f rawvideo -pix_fmt bgra "$2"
}

display=97
start_screen $display
profile=$(mktemp -d)
chromium --no-sandbox --user-data-dir="$profile" --no-first-run --disable-gpu --window-position=0,0 \
  --window-size=640,480 --kiosk --app="file://$here/page.html" --display=":$display" >/dev/null 2>&1 &
browser_pid=$!
wait_window $display "Build status"
sleep 2  # the first paint and fonts settle
capture $display "$out/browser.bgra"
kill "$browser_pid" "$xvfb_pid"
wait "$browser_pid" "$xvfb_pid" 2>/dev/null || true
rm -rf "$profile"

display=98
start_screen $display
xterm -display ":$display" -geometry 91x34+0+0 -fa Monospace -fs 10 -bg black -fg grey -T printer \
  -e "$here/printer.sh" &
term_pid=$!
wait_window $display printer
sleep 0.5
capture $display "$out/terminal.bgra"
kill "$term_pid" "$xvfb_pid"
wait "$term_pid" "$xvfb_pid" 2>/dev/null || true
ls -l "$out"/*.bgra
