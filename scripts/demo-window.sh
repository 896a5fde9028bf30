#!/usr/bin/env bash
# Inside an X server: runs the demo host in a window until its last frame,
# takes a screenshot of the X screen, then tells the host to quit and exits
# with its status. The host is ended by its pid on every way out.
#   demo-window.sh SHOT.png HOST [host options...]
set -euo pipefail
SHOT=$1
shift
READY=$(mktemp -u "${TMPDIR:-/tmp}/varmo-demo-ready.XXXXXX")
"$@" --ready-file "$READY" &
HOST=$!
cleanup() {
  local status=$?
  trap - EXIT INT TERM
  if kill -0 "$HOST" 2>/dev/null; then
    kill -TERM "$HOST"
    wait "$HOST" || true
  fi
  rm -f "$READY"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

while [[ ! -e "$READY" ]]; do
  if ! kill -0 "$HOST" 2>/dev/null; then
    wait "$HOST"  # ended before its last frame: its status
    exit 1
  fi
  sleep 0.1
done
xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng >"$SHOT"
echo "demo-window.sh: wrote $SHOT"
kill -TERM "$HOST"
wait "$HOST"
