#!/usr/bin/env bash
# Runs a test program in a throw-away X server. Without Xvfb the test is
# skipped (exit 77), except on CI, where the X server must be there.
# The server picks a free display itself (-displayfd): tests started at once
# each get their own, where probing lock files (xvfb-run -a) can hand two of
# them one display and one test's input to the other's window.
# -noreset: the server must not reset, refusing connections for a moment,
# each time a test closes its last window.
# VARMO_XVFB_SCREEN sets the screen (640x480x24 unless given).
set -u
if ! command -v Xvfb >/dev/null 2>&1; then
  if [ "${CI:-}" = "true" ]; then
    echo "Xvfb is missing on this CI machine" >&2
    exit 1
  fi
  echo "Xvfb not found: skipped" >&2
  exit 77
fi
work=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 "${VARMO_XVFB_SCREEN:-640x480x24}" -noreset -nolisten tcp \
  3>"$work/display" 2>"$work/xvfb.log" &
server=$!
finish() {
  kill "$server" 2>/dev/null
  wait "$server" 2>/dev/null
  rm -rf "$work"
}
trap finish EXIT
for ((i = 0; i < 100; i++)); do
  [[ -s "$work/display" ]] && break
  if ! kill -0 "$server" 2>/dev/null; then
    echo "Xvfb failed to start: $(cat "$work/xvfb.log")" >&2
    exit 1
  fi
  sleep 0.1
done
if [[ ! -s "$work/display" ]]; then
  echo "Xvfb named no display within 10 s: $(cat "$work/xvfb.log")" >&2
  exit 1
fi
DISPLAY=":$(head -n 1 "$work/display")" "$@"
