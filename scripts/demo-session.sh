#!/usr/bin/env bash
# The demo host in a throw-away X server under a long session of random
# input sent as X events with xdotool (drags and flicks, wheel notches with
# and without Ctrl and Shift, arrow and +/- keys, Page Up/Page Down tilts,
# Home), its resident memory read after every action. Prints "seconds
# resident_mb lowest_mb highest_mb" lines: the first after the map is drawn,
# then one a minute, with the lowest and highest reading of the minute
# before it (a reading taken mid-move and one taken at rest differ by tens
# of megabytes, so one reading a minute does not show a trend).
#
#   scripts/demo-session.sh [BUILD_DIR] [SECONDS] [SEED]
#       BUILD_DIR  default build/release, with varmo-demo, varmo-sample-coast
#                  and varmo_assets built
#       SECONDS    default 1800
#       SEED       default 1: the same seed sends the same actions
#   SIZE=WxH       the window, by default the one the demo opens (1280x720)
#
# Exit 77 (skipped) without Xvfb, xdotool or nginx, except under CI. nginx,
# the X server and the host are stopped by their pids on every way out.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=$(cd "${1:-$ROOT/build/release}" && pwd)
DURATION=${2:-1800}
RANDOM=${3:-1}
export LP_NUM_THREADS=${LP_NUM_THREADS:-2}

NAME=demo-session.sh
source "$ROOT/scripts/lib/window-demo.sh"
window_demo_tools Xvfb xdotool nginx

window_demo_work varmo-session

window_demo_serve

SIZE=${SIZE:-1280x720}
WIDTH=${SIZE%x*} HEIGHT=${SIZE#*x}
window_demo_xvfb "$SIZE"

"$DEMO" --size "$SIZE" --service "${SITE}v1/view/Z4Rv2/" --ca-file "$WORK/nginx/certs/ca.pem" \
  --resources "$BUILD/share/varmo" --center "$START_LON,$START_LAT" --level "$START_LEVEL" \
  >"$WORK/host.out" 2>&1 &
HOST=$!
for ((i = 0; i < 600; i++)); do
  grep -q "addViewSucceeded" "$WORK/host.out" 2>/dev/null && break
  kill -0 "$HOST" 2>/dev/null || { echo "demo-session.sh: the host ended" >&2; exit 1; }
  sleep 0.1
done
WINDOW=$(xdotool search --sync --name "varmo demo" | head -n 1)
xdotool windowfocus --sync "$WINDOW" || true
sleep 5

resident() { awk '/^VmRSS:/ { printf "%.1f", $2 / 1024 }' "/proc/$HOST/status"; }
report() {
  local now
  now=$(resident)
  echo "$((SECONDS - START)) $now $(min_of "$LOWEST" "$now") $(max_of "$HIGHEST" "$now")"
  LOWEST="" HIGHEST=""
}
min_of() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b + 0 < a + 0) ? b : a }'; }
max_of() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b + 0 > a + 0) ? b : a }'; }
START=$SECONDS
NEXT=0
LOWEST="" HIGHEST=""
while ((SECONDS - START < DURATION)); do
  if ((SECONDS - START >= NEXT)); then
    report
    NEXT=$((NEXT + 60))
  fi
  kill -0 "$HOST" 2>/dev/null || { echo "demo-session.sh: the host ended" >&2; exit 1; }
  # Anywhere but a 100-pixel rim, where a drag would leave the window.
  x=$((100 + RANDOM % (WIDTH - 200))) y=$((100 + RANDOM % (HEIGHT - 200)))
  case $((RANDOM % 10)) in
    0) xdotool mousemove --window "$WINDOW" "$x" "$y" mousedown 1 \
         mousemove --window "$WINDOW" $((x + RANDOM % 200 - 100)) $((y + RANDOM % 200 - 100)) mouseup 1 ;;
    1) xdotool mousemove --window "$WINDOW" "$x" "$y" click $((4 + RANDOM % 2)) ;;
    2) xdotool mousemove --window "$WINDOW" "$x" "$y" keydown ctrl click $((4 + RANDOM % 2)) keyup ctrl ;;
    3) xdotool mousemove --window "$WINDOW" "$x" "$y" keydown shift click $((4 + RANDOM % 2)) keyup shift ;;
    4) xdotool key --window "$WINDOW" "$(echo Left Right Up Down | tr ' ' '\n' | sed -n "$((1 + RANDOM % 4))p")" ;;
    5) xdotool key --window "$WINDOW" "$( ((RANDOM % 2)) && echo plus || echo minus)" ;;
    6) # A tilt of one to four steps, up or down.
       xdotool key --window "$WINDOW" --repeat $((1 + RANDOM % 4)) --delay 60 \
         "$( ((RANDOM % 2)) && echo Prior || echo Next)" ;;
    7) # A flick: a quick drag let go while it moves, so the map glides on.
       dx=$((RANDOM % 200 - 100)) dy=$((RANDOM % 200 - 100))
       xdotool mousemove --window "$WINDOW" "$x" "$y" mousedown 1 \
         mousemove --window "$WINDOW" $((x + dx / 3)) $((y + dy / 3)) \
         mousemove --window "$WINDOW" $((x + 2 * dx / 3)) $((y + 2 * dy / 3)) \
         mousemove --window "$WINDOW" $((x + dx)) $((y + dy)) mouseup 1 ;;
    8) # Home, now and then: back to the start camera from wherever the map is.
       ((RANDOM % 3 == 0)) && xdotool key --window "$WINDOW" Home ;;
    9) xdotool mousemove --window "$WINDOW" "$x" "$y" keydown ctrl \
         click --repeat $((2 + RANDOM % 4)) --delay 80 $((4 + RANDOM % 2)) keyup ctrl ;;
  esac
  sleep 0.$((2 + RANDOM % 7))
  reading=$(resident)
  LOWEST=$(min_of "$LOWEST" "$reading") HIGHEST=$(max_of "$HIGHEST" "$reading")
done
report
