#!/usr/bin/env bash
# The demo map: installs what it needs, builds the release preset, writes the
# sample coast, serves it from a loopback nginx over TLS (a CA made now),
# and runs the demo host on it.
#
#   scripts/demo.sh               with a display (DISPLAY or WAYLAND_DISPLAY
#                                 reachable): in a window there, interactive
#                                 until closed, or FRAMES frames when given;
#                                 without one: in a window of a throw-away X
#                                 server (Xvfb) for FRAMES (300) frames
#   scripts/demo.sh --offscreen   headless, no X server: until the map is
#                                 drawn and idle, or FRAMES frames when given
#
# Writes demo.png (the host's read-back of its last frame), demo-x11.png (a
# screenshot of the throw-away X screen) and demo-frames.txt (frame times and
# their percentiles) into $DEMO_OUT (default: the repository root). Nothing
# is left running: nginx, the X server and the host are stopped by their pids
# on every way out.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

OFFSCREEN=0
for arg in "$@"; do
  case "$arg" in
    --offscreen) OFFSCREEN=1 ;;
    *) echo "usage: scripts/demo.sh [--offscreen]" >&2; exit 2 ;;
  esac
done

FRAMES=${FRAMES:-}
SIZE=${SIZE:-1280x720}
OUT=${DEMO_OUT:-$ROOT}
JOBS=${JOBS:-$(nproc)}
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
export LP_NUM_THREADS=${LP_NUM_THREADS:-2}

bash scripts/install-deps.sh

cmake --preset release
cmake --build --preset release -j "$JOBS" --target varmo-demo varmo-sample-coast varmo_assets
BUILD=$ROOT/build/release
DEMO=$BUILD/examples/linux_demo/varmo-demo
COAST=$BUILD/tools/sampledata/varmo-sample-coast
ICONS=$BUILD/share/varmo/assets/svc/images/symbols/poi_icons.png
[[ -x "$DEMO" && -x "$COAST" && -f "$ICONS" ]] ||
  { echo "demo.sh: the build made no varmo-demo, varmo-sample-coast or POI icon atlas" >&2; exit 1; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/varmo-demo.XXXXXX")
HOST=""
XSERVER=""
# A display the user has, that accepts connections: a local X server's
# socket, a remote X display (taken as it is), or a Wayland socket.
display_reachable() {
  if [[ -n "${WAYLAND_DISPLAY:-}" ]]; then
    local socket=$WAYLAND_DISPLAY
    [[ $socket == /* ]] || socket="${XDG_RUNTIME_DIR:-/run/user/$(id -u)}/$socket"
    [[ -S "$socket" ]] && return 0
  fi
  if [[ -n "${DISPLAY:-}" ]]; then
    if [[ $DISPLAY =~ ^(unix)?:([0-9]+)(\.[0-9]+)?$ ]]; then
      [[ -S "/tmp/.X11-unix/X${BASH_REMATCH[2]}" ]] && return 0
    else
      return 0
    fi
  fi
  return 1
}
source "$ROOT/scripts/lib/stop-pid.sh"
cleanup() {
  local status=$?
  trap - EXIT INT TERM
  stop_pid "$HOST"
  stop_pid "$XSERVER"
  bash "$ROOT/scripts/nginx-serve.sh" stop "$WORK/nginx" || true
  rm -rf "$WORK"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

mkdir -p "$OUT"
# The host's caches and documents of this run's server only: a disk cache of
# an earlier run would hand out documents that name another server's port.
export XDG_CACHE_HOME="$WORK/cache" XDG_DATA_HOME="$WORK/data"
SERVER=$(bash scripts/nginx-serve.sh start "$WORK/nginx")
TLS_PORT=$(sed -n 's/^TLS_PORT=//p' <<<"$SERVER")
SITE="https://127.0.0.1:$TLS_PORT/"
echo "nginx: pid $(sed -n 's/^PID=//p' <<<"$SERVER"), $SITE"
# The documents name their tiles and styles by full address: written for
# this server's port.
# The sample coast: tiles cut from the packaged coastline and grid square,
# with its view-information and style documents naming this server.
"$COAST" --out "$WORK/nginx/www" --base "$SITE" --icons "$ICONS" >/dev/null
# The dataset's start camera, unless CENTER or LEVEL say otherwise.
CAMERA=$(tr -d '\n' <"$WORK/nginx/www/dataset.json" | grep -o '"camera": {[^}]*}')
START_LON=$(sed -n 's/.*"lon": \([-0-9.]*\).*/\1/p' <<<"$CAMERA")
START_LAT=$(sed -n 's/.*"lat": \([-0-9.]*\).*/\1/p' <<<"$CAMERA")
START_LEVEL=$(sed -n 's/.*"level": \([0-9]*\).*/\1/p' <<<"$CAMERA")
[[ -n "$START_LON" && -n "$START_LAT" && -n "$START_LEVEL" ]] ||
  { echo "demo.sh: dataset.json names no start camera" >&2; exit 1; }

# RASTER=1 shows the sample coast's raster tiles (the raster view document)
# in place of the vector map.
VIEW_SERVICE="${SITE}v1/view/Z4Rv2/"
[[ "${RASTER:-0}" == 1 ]] && VIEW_SERVICE="${SITE}v1/view/Z4Rv2/raster/"
HOST_ARGS=(--size "$SIZE" --png "$OUT/demo.png" --frame-log "$OUT/demo-frames.txt"
  --service "$VIEW_SERVICE" --ca-file "$WORK/nginx/certs/ca.pem" --resources "$BUILD/share/varmo")
# By default the host looks at the sample site's centre at a level that shows
# all of it in 1280x720.
HOST_ARGS+=(--center "${CENTER:-$START_LON,$START_LAT}" --level "${LEVEL:-$START_LEVEL}")
[[ -n "${SCALE:-}" ]] && HOST_ARGS+=(--scale "$SCALE")
[[ -n "${HEADING:-}" ]] && HOST_ARGS+=(--heading "$HEADING")
[[ -n "${TILT:-}" ]] && HOST_ARGS+=(--tilt "$TILT")

# Everything runs in the background, so that a signal reaches the traps at
# once and each process can be stopped by its pid.
if ((OFFSCREEN)); then
  [[ -n "$FRAMES" ]] && HOST_ARGS+=(--frames "$FRAMES")
  "$DEMO" --offscreen "${HOST_ARGS[@]}" &
elif display_reachable; then
  echo "demo.sh: drawing on the display ${WAYLAND_DISPLAY:-$DISPLAY}"
  if [[ -n "$FRAMES" ]]; then
    HOST_ARGS+=(--frames "$FRAMES")
  else
    echo "demo.sh: drag, wheel or arrows pan, Ctrl+wheel zooms, Shift+wheel rotates, Page Up/Down tilts," \
      "+/- zoom a level, N turns north up, Home goes back to the start, S writes a snapshot, Esc quits"
  fi
  "$DEMO" "${HOST_ARGS[@]}" &
else
  # A throw-away X server on the first free display; it names the display
  # once it accepts connections.
  Xvfb -displayfd 3 -screen 0 "${SIZE}x24" -nolisten tcp 3>"$WORK/display" 2>"$WORK/xvfb.log" &
  XSERVER=$!
  for ((i = 0; i < 100; i++)); do
    [[ -s "$WORK/display" ]] && break
    kill -0 "$XSERVER" 2>/dev/null || { echo "demo.sh: Xvfb failed: $(cat "$WORK/xvfb.log")" >&2; exit 1; }
    sleep 0.1
  done
  [[ -s "$WORK/display" ]] || { echo "demo.sh: Xvfb named no display" >&2; exit 1; }
  HOST_ARGS+=(--frames "${FRAMES:-300}")
  DISPLAY=":$(head -n 1 "$WORK/display")" bash scripts/demo-window.sh "$OUT/demo-x11.png" "$DEMO" "${HOST_ARGS[@]}" &
fi
HOST=$!
wait "$HOST"
HOST=""
echo "demo.sh: wrote $OUT/demo.png"
