#!/usr/bin/env bash
# What a user sees while the map zooms out, frame by frame: the demo host in
# a window of a throw-away X server over the sample coast (nginx over TLS on
# loopback), driven by key and wheel events sent with xdotool, the window
# read about 60 times a second through the X shared-memory extension
# (frames that did not change are dropped). Each action is measured from the
# frame before it to the frame it settles on: the picture is cut into 40x40
# blocks, and a block is bare in a frame when it is one flat colour there
# while it has content both before and settled. Prints, per action, the
# frames captured, the frames with bare blocks, the worst bare share and the
# empty frames (one flat colour all over).
#
#   scripts/window-capture.sh [BUILD_DIR] [OUT_DIR]
#
# BUILD_DIR (default build/release) must hold varmo-demo,
# varmo-sample-coast, varmo-frame-capture (or CAPTURE names it, to measure
# an older build) and the assets. Every captured frame stays in
# OUT_DIR/frames/<wall-clock ms>.png, and the frames with bare blocks,
# outlined in red, in OUT_DIR/bare/<action>/ (default OUT_DIR: a new folder
# under TMPDIR, printed). SIZE sets the window (1280x720), SETTLE the
# seconds each action is given (2.5). Not part of the test run. Exit 77
# (skipped) without Xvfb, xdotool or nginx, except under CI.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=$(cd "${1:-$ROOT/build/release}" && pwd)
OUT=${2:-$(mktemp -d "${TMPDIR:-/tmp}/varmo-capture.XXXXXX")}
SIZE=${SIZE:-1280x720}
SETTLE=${SETTLE:-2.5}
CAPTURE=${CAPTURE:-$BUILD/tools/framecapture/varmo-frame-capture}
EXTRA_BUILT=("$CAPTURE")
export LP_NUM_THREADS=${LP_NUM_THREADS:-2}

NAME=window-capture.sh
source "$ROOT/scripts/lib/window-demo.sh"
window_demo_tools Xvfb xdotool nginx

mkdir -p "$OUT/frames" "$OUT/bare"
CAPTURER=""
# The capture tool ends at the stop file; it is waited for before the X
# server it reads goes.
window_demo_before_stop() {
  touch "$WORK/stop"
  [[ -n "$CAPTURER" ]] && wait "$CAPTURER" 2>/dev/null || true
}
window_demo_work varmo-capture-work

window_demo_serve

window_demo_xvfb "$SIZE"

stdbuf -oL "$DEMO" --size "$SIZE" --service "${SITE}v1/view/Z4Rv2/" --ca-file "$WORK/nginx/certs/ca.pem" \
  --resources "$BUILD/share/varmo" --center "$START_LON,$START_LAT" --level "$START_LEVEL" \
  >"$WORK/host.out" 2>&1 &
HOST=$!
for ((i = 0; i < 600; i++)); do
  grep -qs addViewSucceeded "$WORK/host.out" && break
  kill -0 "$HOST" 2>/dev/null || { echo "window-capture.sh: the host ended" >&2; exit 1; }
  sleep 0.1
done
WINDOW=$(xdotool search --sync --name "varmo demo" | head -n 1)
xdotool windowfocus --sync "$WINDOW" || true
xdotool mousemove --window "$WINDOW" "$((${SIZE%x*} / 2))" "$((${SIZE#*x} / 2))"
# The start view's tiles download and draw.
sleep 6

"$CAPTURE" capture "$WINDOW" "$OUT/frames" "$WORK/stop" >"$WORK/capture.out" 2>&1 &
CAPTURER=$!
sleep 0.5

now_ms() { date +%s%3N; }
ACTIONS=$WORK/actions
: >"$ACTIONS"
# act NAME COMMAND...: runs the command (the input), then gives the map
# SETTLE seconds; the action's frames are those from the input on.
act() {
  local name=$1 start
  shift
  start=$(now_ms)
  "$@"
  sleep "$SETTLE"
  echo "$name $start $(now_ms)" >>"$ACTIONS"
}
# Unmeasured steps between the actions: they move the camera and warm the
# caches as a user's earlier looks would.
step() {
  "$@"
  sleep "$SETTLE"
}
key() { xdotool key --delay 100 "$@"; }
ctrl_wheel() {
  local count=$1 button=$2
  xdotool keydown ctrl
  xdotool click --repeat "$count" --delay 40 "$button"
  xdotool keyup ctrl
}

# Levels 15 and 16 drawn, then one level out.
step key plus
act key-16-15 key minus
# Levels 16 and 17 drawn, then one level out.
step key plus
step key plus
act key-17-16 key minus
# Level 14 drawn once, back at 15, then one level out again.
step key minus
step key minus
step key plus
act key-15-14 key minus
# Ctrl+wheel in by three notches, then out by three.
step key plus
step ctrl_wheel 3 4
act ctrl-wheel-out ctrl_wheel 3 5
# From level 16, five notches out: the pinch crosses into level 15 at its
# first notch and the view widens over the notches after it.
step key plus
act ctrl-wheel-out-16 ctrl_wheel 5 5
# The start camera, then three presses 100 ms apart.
step key Home
act rapid-out-3 key minus minus minus
# Level 14 drawn four moves ago, then 15 to 17 and Home (15): one level out.
step key Home
step key minus
step key plus
step key plus
step key plus
step key Home
act key-seen-before key minus
# From level 17, twenty notches out: about three levels in 0.8 s.
step key plus
step key plus
act ctrl-wheel-out-20 ctrl_wheel 20 5
# Levels 16 and 17 drawn, a pan of two screens away at 17, then Home.
step key Home
step key plus
step key plus
step key --delay 50 Left Left Left Left Left Left Left Left Left Left Left Left Left Left Left Left Up Up Up Up Up Up Up Up Up Up Up Up Up Up Up Up
act home-after-far key Home
# Level 17 tilted to its limit, then four presses of the up arrow: the far
# band shows ground not seen before.
step key plus
step key plus
step key --delay 50 Prior Prior Prior Prior Prior Prior Prior Prior Prior Prior Prior
act pan-tilted-17 key Up Up Up Up

touch "$WORK/stop"
wait "$CAPTURER" || true
CAPTURER=""
cat "$WORK/capture.out"
echo "frames: $OUT/frames"
printf "%-16s %8s %12s %12s %8s\n" action frames bare_frames worst_bare empty
while read -r name start end; do
  mkdir -p "$OUT/bare/$name"
  "$CAPTURE" count "$OUT/frames" "$start" "$end" "$OUT/bare/$name" >"$WORK/count.out"
  sed -n 's/^  /    /p' "$WORK/count.out" >"$WORK/count.lines"
  read -r _ frames _ bare _ worst _ empty _ < <(tail -n 1 "$WORK/count.out")
  printf "%-16s %8s %12s %11.1f%% %8s\n" "$name" "$frames" "$bare" "$(awk -v w="$worst" 'BEGIN { print w * 100 }')" "$empty"
  cat "$WORK/count.lines"
done <"$ACTIONS"
grep "camera at rest" "$WORK/host.out" | tail -n 12 || true
