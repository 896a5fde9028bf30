# Sourced by the scripts that run the demo host in a throw-away X server over
# the sample coast served by nginx (demo-hand.sh, demo-session.sh,
# window-capture.sh). The caller sets ROOT, BUILD and NAME (its own name, for
# messages) and calls, in order:
#   window_demo_tools TOOL...   exit 77 (skipped) when a tool is missing,
#                               except under CI, where that fails; then
#                               exit 1 unless BUILD holds the demo host
#                               (DEMO), the sample-coast tool (COAST), the
#                               assets (ICONS) and each EXTRA_BUILT file
#   window_demo_work PREFIX     a work folder in WORK, and the trap that stops
#                               the host, the X server and nginx on every way
#                               out (a function window_demo_before_stop, when
#                               the caller defines one, runs first)
#   window_demo_serve           nginx over TLS with the sample coast written
#                               for it: SITE and the dataset's start camera in
#                               START_LON, START_LAT and START_LEVEL
#   window_demo_xvfb WxH        an X server of that screen in DISPLAY
# and keeps the host's pid in HOST, its output in $WORK/host.out.
source "$ROOT/scripts/lib/stop-pid.sh"
DEMO=$BUILD/examples/linux_demo/varmo-demo
COAST=$BUILD/tools/sampledata/varmo-sample-coast
ICONS=$BUILD/share/varmo/assets/svc/images/symbols/poi_icons.png
HOST=""
XSERVER=""

window_demo_tools() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      if [[ "${CI:-}" == "true" ]]; then
        echo "$NAME: $tool is missing on this CI machine" >&2
        exit 1
      fi
      echo "$NAME: $tool not found: skipped" >&2
      exit 77
    fi
  done
  local built
  for built in "$DEMO" "$COAST" "$ICONS" ${EXTRA_BUILT[@]+"${EXTRA_BUILT[@]}"}; do
    if [[ ! -e "$built" ]]; then
      echo "$NAME: $built is missing: build varmo-demo, varmo-sample-coast, varmo_assets and the tools first" >&2
      exit 1
    fi
  done
}

window_demo_cleanup() {
  local status=$?
  trap - EXIT INT TERM
  if declare -F window_demo_before_stop >/dev/null; then
    window_demo_before_stop
  fi
  stop_pid "$HOST"
  stop_pid "$XSERVER"
  bash "$ROOT/scripts/nginx-serve.sh" stop "$WORK/nginx" >/dev/null 2>&1 || true
  if ((status != 0)) && [[ -f "$WORK/host.out" ]]; then
    echo "--- the host's output:" >&2
    tail -n 30 "$WORK/host.out" >&2
  fi
  rm -rf "$WORK"
  exit "$status"
}

window_demo_work() {
  WORK=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
  trap window_demo_cleanup EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  export XDG_CACHE_HOME="$WORK/cache" XDG_DATA_HOME="$WORK/data"
}

window_demo_serve() {
  local server camera
  server=$(bash "$ROOT/scripts/nginx-serve.sh" start "$WORK/nginx")
  SITE="https://127.0.0.1:$(sed -n 's/^TLS_PORT=//p' <<<"$server")/"
  "$BUILD/tools/sampledata/varmo-sample-coast" --out "$WORK/nginx/www" --base "$SITE" \
    --icons "$BUILD/share/varmo/assets/svc/images/symbols/poi_icons.png" >/dev/null 2>"$WORK/coast.log"
  camera=$(tr -d '\n' <"$WORK/nginx/www/dataset.json" | grep -o '"camera": {[^}]*}')
  START_LON=$(sed -n 's/.*"lon": \([-0-9.]*\).*/\1/p' <<<"$camera")
  START_LAT=$(sed -n 's/.*"lat": \([-0-9.]*\).*/\1/p' <<<"$camera")
  START_LEVEL=$(sed -n 's/.*"level": \([0-9]*\).*/\1/p' <<<"$camera")
}

window_demo_xvfb() {
  local i
  Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3>"$WORK/display" 2>"$WORK/xvfb.log" &
  XSERVER=$!
  for ((i = 0; i < 100; i++)); do
    [[ -s "$WORK/display" ]] && break
    kill -0 "$XSERVER" 2>/dev/null || { echo "$NAME: Xvfb failed: $(cat "$WORK/xvfb.log")" >&2; exit 1; }
    sleep 0.1
  done
  export DISPLAY=":$(head -n 1 "$WORK/display")"
}
