#!/usr/bin/env bash
# The demo host in a throw-away X server, handled as a person would with
# xdotool: a slow drag, wheel notches, Ctrl and Shift notches, each turned
# back. What each did is read from the host's camera (the line it prints when
# the camera comes to rest), not from pixels; the figures are printed as a
# table and checked:
#   a notch pans 40 points (within 5 %), n notches n times that;
#   every Ctrl notch zooms by one factor, n notches by its n-th power (2 %);
#   every Shift notch turns 15 degrees (within 0.5 degree a notch);
#   turning back returns (1 point, 0.5 degree, 1 % of the height).
# Points come from the drag: the map follows the pointer, so the drag's
# 200 points against the ground it moved give the ground per point.
#
#   scripts/demo-hand.sh [BUILD_DIR]     (default build/release, built)
#
# Exit 77 (skipped) without Xvfb, xdotool or nginx, except under CI. nginx,
# the X server and the host are stopped by their pids on every way out.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=$(cd "${1:-$ROOT/build/release}" && pwd)
export LP_NUM_THREADS=${LP_NUM_THREADS:-2}

NAME=demo-hand.sh
source "$ROOT/scripts/lib/window-demo.sh"
window_demo_tools Xvfb xdotool nginx

window_demo_work varmo-hand

window_demo_serve

window_demo_xvfb 800x600

# Line by line: the lines are read while the host runs.
stdbuf -oL "$DEMO" --size 800x600 --service "${SITE}v1/view/Z4Rv2/" --ca-file "$WORK/nginx/certs/ca.pem" \
  --resources "$BUILD/share/varmo" --center "$START_LON,$START_LAT" --level "$START_LEVEL" \
  >"$WORK/host.out" 2>&1 &
HOST=$!

# Waits (up to 60 s) until the host has printed more than `count` lines
# matching the pattern.
wait_lines() {
  local pattern=$1 count=$2
  for ((i = 0; i < 600; i++)); do
    (($(grep -c "$pattern" "$WORK/host.out" || true) > count)) && return 0
    kill -0 "$HOST" 2>/dev/null || { echo "demo-hand.sh: the host ended" >&2; exit 1; }
    sleep 0.1
  done
  echo "demo-hand.sh: no \"$pattern\" line came" >&2
  exit 1
}
wait_lines "addViewSucceeded" 0
WINDOW=$(xdotool search --sync --name "varmo demo" | head -n 1)
xdotool windowfocus --sync "$WINDOW" || true
xdotool mousemove --window "$WINDOW" 400 300
# The first frames of the built view load and draw its tiles.
sleep 5

RESTS=0
LAST=""
# The camera after an action: lon lat height rotation tilt, once it rested.
# An action that moved nothing ends no move: after 4 s without a new line
# the camera is where it was. Sets NOW (no subshell: it counts the lines).
camera() {
  for ((i = 0; i < 40; i++)); do
    (($(grep -c "camera at rest" "$WORK/host.out" || true) > RESTS)) && break
    kill -0 "$HOST" 2>/dev/null || { echo "demo-hand.sh: the host ended" >&2; exit 1; }
    sleep 0.1
  done
  local lines
  lines=$(grep -c "camera at rest" "$WORK/host.out" || true)
  if ((lines > RESTS)); then
    RESTS=$lines
    LAST=$(grep "camera at rest" "$WORK/host.out" | sed -n "${RESTS}p" |
      sed 's/.*lon \([^ ]*\) lat \([^ ]*\) height \([^ ]*\) rotation \([^ ]*\) tilt \([^ ]*\).*/\1 \2 \3 \4 \5/')
  fi
  NOW=$LAST
}
# Notches of one button (4 up, 5 down), 40 ms apart, with a modifier held.
notches() {
  local count=$1 button=$2 modifier=${3:-}
  [[ -n "$modifier" ]] && xdotool keydown "$modifier"
  xdotool click --repeat "$count" --delay 40 "$button"
  [[ -n "$modifier" ]] && xdotool keyup "$modifier"
  true
}

# A slow drag of 200 points to the right, resting before the lift.
xdotool mousemove --window "$WINDOW" 300 300
sleep 0.2
xdotool mousedown 1
for ((i = 1; i <= 40; i++)); do
  xdotool mousemove --window "$WINDOW" $((300 + 5 * i)) 300
  sleep 0.02
done
sleep 0.3
xdotool mouseup 1
BEFORE_DRAG="$START_LON $START_LAT 0 0 0"
camera
AFTER_DRAG=$NOW
xdotool mousemove --window "$WINDOW" 400 300

ROWS=$WORK/rows
: >"$ROWS"
PREVIOUS=$AFTER_DRAG
# One row: what, notches, the camera before and after.
measure() {
  local what=$1 count=$2 button=$3 modifier=${4:-}
  notches "$count" "$button" "$modifier"
  camera
  echo "$what $count $PREVIOUS $NOW" >>"$ROWS"
  PREVIOUS=$NOW
}
for n in 1 3 5; do
  measure pan "$n" 4
  measure pan-back "$n" 5
done
for n in 1 3 5; do
  measure zoom "$n" 4 ctrl
  measure zoom-back "$n" 5 ctrl
done
for n in 1 3 5; do
  measure rotate "$n" 4 shift
  measure rotate-back "$n" 5 shift
done

awk -v drag="$BEFORE_DRAG $AFTER_DRAG" '
  function ground(lon1, lat1, lon2, lat2,   dx, dy, k) {
    k = 3.14159265358979 / 180
    dx = (lon2 - lon1) * cos(lat1 * k) * 111320
    dy = (lat2 - lat1) * 110540
    return sqrt(dx * dx + dy * dy)
  }
  function turn(a,   t) { t = a; while (t > 180) t -= 360; while (t <= -180) t += 360; return t }
  BEGIN {
    split(drag, d, " ")
    perPoint = ground(d[1], d[2], d[6], d[7]) / 200
    if (!(perPoint > 0)) { print "demo-hand.sh: the drag did not move the camera"; bad = 1; exit }
    printf "ground per point (from a 200-point drag): %.4f\n", perPoint
    printf "%-12s %7s %12s %12s %12s\n", "action", "notches", "points", "zoom", "degrees"
  }
  {
    what = $1; n = $2
    zoom = $5 / $10
    degrees = turn(($11 - $6) * 180 / 3.14159265358979)
    printf "%-12s %7d %12.2f %12.4f %12.3f\n", what, n, ground($3, $4, $8, $9) / perPoint, zoom, degrees
    if (what == "pan" && (ground($3, $4, $8, $9) / perPoint < n * 38 || ground($3, $4, $8, $9) / perPoint > n * 42)) {
      print "  pan: not " n " x 40 points"; bad = 1
    }
    if (what == "zoom" && n == 1) one = zoom
    if (what == "zoom" && n > 1 && (zoom < one ^ n * 0.98 || zoom > one ^ n * 1.02)) {
      print "  zoom: not the " n "-th power of one notch (" one ")"; bad = 1
    }
    if (what == "rotate" && (degrees < 0 ? -degrees : degrees) - 15 * n > 0.5 * n) { print "  rotate: not " n " x 15 degrees"; bad = 1 }
    if (what == "rotate" && 15 * n - (degrees < 0 ? -degrees : degrees) > 0.5 * n) { print "  rotate: not " n " x 15 degrees"; bad = 1 }
    if (what ~ /-back$/) {
      # Back to the row before the one just undone.
      if (what == "pan-back" && ground($8, $9, start[1], start[2]) / perPoint > 1) { print "  pan: not back"; bad = 1 }
      if (what == "zoom-back" && (zoom * lastZoom < 0.99 || zoom * lastZoom > 1.01)) { print "  zoom: not back"; bad = 1 }
      back = turn(($11 - start[3]) * 180 / 3.14159265358979)
      if (what == "rotate-back" && (back > 0.5 || back < -0.5)) { print "  rotate: not back"; bad = 1 }
    } else {
      start[1] = $3; start[2] = $4; start[3] = $6; lastZoom = zoom
    }
  }
  END { exit bad }
' "$ROWS"
echo "demo-hand.sh: every notch did what it should"
