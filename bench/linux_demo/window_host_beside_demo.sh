#!/usr/bin/env bash
# The window host (examples/window_host, built against a fresh install of the
# SDK) beside the demo host (examples/linux_demo), in one run: each in a
# window of the same size on one throw-away X server, over the same sample
# coast served from a loopback nginx over TLS, pinned to the same cores, and
# started in turn, ROUNDS times each, every start with empty caches.
#
# One start: the host draws until the map is drawn and idle (its first
# complete frame, which both report by the SDK's drawn-and-idle event, in
# milliseconds after the host started), a drag of the same steps pans it
# for DRAG_SECONDS, then it is told to quit. Frames per second are the
# frames drawn from the first drawn frame to the quit, over that time: the
# window host counts them itself, the demo's frame log gives them.
#
#   bench/linux_demo/window_host_beside_demo.sh [build tree]   (build/release)
#
# Settings: CORES (0,1), ROUNDS (3), SIZE (800x600), DRAG_SECONDS (4).
# Needs the build tree's varmo-demo, varmo-sample-coast and assets, and
# Xvfb, xdotool, nginx, SDL2's development files. Everything it starts is
# stopped by its pid, and its scratch folder removed, on every way out.
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
BUILD=$(realpath "${1:-build/release}")
CORES=${CORES:-0,1}
ROUNDS=${ROUNDS:-3}
SIZE=${SIZE:-800x600}
DRAG_SECONDS=${DRAG_SECONDS:-4}
export LP_NUM_THREADS=${LP_NUM_THREADS:-2}

DEMO=$BUILD/examples/linux_demo/varmo-demo
COAST=$BUILD/tools/sampledata/varmo-sample-coast
ICONS=$BUILD/share/varmo/assets/svc/images/symbols/poi_icons.png
for need in "$DEMO" "$COAST" "$ICONS"; do
  [[ -e "$need" ]] || { echo "window_host_beside_demo.sh: $need is not built" >&2; exit 1; }
done
for tool in Xvfb xdotool taskset; do
  command -v "$tool" >/dev/null || { echo "window_host_beside_demo.sh: $tool is not installed" >&2; exit 1; }
done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/varmo-beside.XXXXXX")
XSERVER=""
HOST=""
source "$ROOT/scripts/lib/stop-pid.sh"
cleanup() {
  local status=$?
  trap - EXIT INT TERM
  stop_pid "$HOST"
  stop_pid "$XSERVER"
  bash "$ROOT/scripts/nginx-serve.sh" stop "$WORK/nginx" >/dev/null 2>&1 || true
  rm -rf "$WORK"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The window host as a host developer builds it: on the installed package.
cmake --install "$BUILD" --prefix "$WORK/prefix" >/dev/null
cmake -S "$ROOT/examples/window_host" -B "$WORK/window-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$WORK/prefix" >/dev/null
cmake --build "$WORK/window-build" >/dev/null
WINDOW_HOST=$WORK/window-build/window_host

SERVER=$(bash scripts/nginx-serve.sh start "$WORK/nginx")
SITE="https://127.0.0.1:$(sed -n 's/^TLS_PORT=//p' <<<"$SERVER")/"
"$COAST" --out "$WORK/nginx/www" --base "$SITE" --icons "$ICONS" >/dev/null
CAMERA=$(tr -d '\n' <"$WORK/nginx/www/dataset.json" | grep -o '"camera": {[^}]*}')
LON=$(sed -n 's/.*"lon": \([-0-9.]*\).*/\1/p' <<<"$CAMERA")
LAT=$(sed -n 's/.*"lat": \([-0-9.]*\).*/\1/p' <<<"$CAMERA")
LEVEL=$(sed -n 's/.*"level": \([0-9]*\).*/\1/p' <<<"$CAMERA")
SERVICE="${SITE}v1/view/Z4Rv2/"
CA=$WORK/nginx/certs/ca.pem

Xvfb -displayfd 3 -screen 0 "${SIZE}x24" -nolisten tcp 3>"$WORK/display" 2>"$WORK/xvfb.log" &
XSERVER=$!
for ((i = 0; i < 100; i++)); do
  [[ -s "$WORK/display" ]] && break
  sleep 0.1
done
[[ -s "$WORK/display" ]] || { echo "window_host_beside_demo.sh: Xvfb named no display" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$WORK/display")"
WIDTH=${SIZE%x*}
HEIGHT=${SIZE#*x}

# waits up to $3 tenths of a second until the file $2 holds $1
wait_for() {
  local tenths=0
  until grep -q "$1" "$2" 2>/dev/null; do
    kill -0 "$HOST" 2>/dev/null || return 1
    tenths=$((tenths + 1))
    ((tenths > $3)) && return 1
    sleep 0.1
  done
}

# The same drag in either window: pressed at the middle, swept 150 points
# left and right in 10-point steps until DRAG_SECONDS have passed.
drag() {
  local window
  window=$(xdotool search --sync --limit 1 --name "^$1\$")
  local x=$((WIDTH / 2)) y=$((HEIGHT / 2)) step=-10 end=$((SECONDS + DRAG_SECONDS))
  xdotool mousemove --window "$window" "$x" "$y" mousedown 1
  while ((SECONDS < end)); do
    x=$((x + step))
    ((x < WIDTH / 2 - 150 || x > WIDTH / 2 + 150)) && step=$((-step))
    xdotool mousemove --window "$window" "$x" "$y"
  done
  xdotool mouseup 1
  echo "$window"
}

# Prints "<first complete ms> <frames per second>" of one start.
run_window_host() {
  local out=$WORK/window.out
  mkdir -p "$WORK/home" && rm -rf "$WORK/home/"*
  XDG_CACHE_HOME=$WORK/home/cache XDG_DATA_HOME=$WORK/home/data taskset -c "$CORES" "$WINDOW_HOST" \
    --service "$SERVICE" --ca-file "$CA" --center "$LON,$LAT" --level "$LEVEL" --size "$SIZE" >"$out" 2>&1 &
  HOST=$!
  wait_for "drawn and idle 1 " "$out" 1200 || { cat "$out" >&2; return 1; }
  local window
  window=$(drag "varmo window host")
  xdotool key --window "$window" q
  wait "$HOST"
  HOST=""
  sed -n 's/.*: \([0-9.]*\) frames per second drawn, first complete frame \([0-9.]*\) ms.*/\2 \1/p' "$out"
}

run_demo() {
  local out=$WORK/demo.out log=$WORK/demo-frames.txt
  mkdir -p "$WORK/home" && rm -rf "$WORK/home/"*
  XDG_CACHE_HOME=$WORK/home/cache XDG_DATA_HOME=$WORK/home/data taskset -c "$CORES" "$DEMO" \
    --service "$SERVICE" --ca-file "$CA" --center "$LON,$LAT" --level "$LEVEL" --size "$SIZE" \
    --resources "$BUILD/share/varmo" --frame-log "$log" --timeout 600 >"$out" 2>&1 &
  HOST=$!
  wait_for "drawn-and-idle event 1," "$out" 1200 || { cat "$out" >&2; return 1; }
  drag "varmo demo" >/dev/null
  kill -TERM "$HOST"
  wait "$HOST" || true
  HOST=""
  local complete
  complete=$(sed -n 's/.*drawn-and-idle event 1, \([0-9.]*\) ms after start.*/\1/p' "$out")
  # Frames drawn from the first drawn one to the last frame, over that time.
  awk -v complete="$complete" '
    /^[0-9]/ { if ($5 == 1 && !seen) { seen = 1; next } if (seen) { ms += $2; drawn += $5 } }
    END { printf "%s %.1f\n", complete, (ms > 0 ? drawn * 1000 / ms : 0) }' "$log"
}

echo "window host beside the demo: $SIZE, cores $CORES, LP_NUM_THREADS=$LP_NUM_THREADS, drag ${DRAG_SECONDS} s," \
  "$ROUNDS rounds; load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-6s %-12s %22s %18s\n' round host "first complete (ms)" "frames per second"
: >"$WORK/figures"
for ((round = 1; round <= ROUNDS; round++)); do
  for host in window_host demo; do
    "run_$host" >"$WORK/one" || echo "- -" >"$WORK/one"
    read -r complete fps <"$WORK/one"
    printf '%-6s %-12s %22s %18s\n' "$round" "$host" "$complete" "$fps"
    echo "$host $complete $fps" >>"$WORK/figures"
  done
done
# the median of column $2 of host $1's figures
median() { awk -v host="$1" -v column="$2" '$1 == host { print $column }' "$WORK/figures" | sort -n |
  awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
for host in window_host demo; do
  printf '%-6s %-12s %22s %18s\n' median "$host" "$(median "$host" 2)" "$(median "$host" 3)"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
