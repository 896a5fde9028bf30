#!/usr/bin/env bash
# Runs a test program in a throw-away X server. Without xvfb-run the test is
# skipped (exit 77), except on CI, where the X server must be there.
# -noreset: the server must not reset, refusing connections for a moment,
# each time a test closes its last window.
set -u
if ! command -v xvfb-run >/dev/null 2>&1; then
  if [ "${CI:-}" = "true" ]; then
    echo "xvfb-run is missing on this CI machine" >&2
    exit 1
  fi
  echo "xvfb-run not found: skipped" >&2
  exit 77
fi
exec xvfb-run -a -s '-screen 0 640x480x24 -noreset' "$@"
