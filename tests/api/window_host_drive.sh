#!/bin/sh
# Drives the window host under an X server of its own (run it through
# scripts/xvfb-test.sh): starts it, waits for its first complete frame, drags across its
# window with xdotool, waits until the map has settled again and asks it to
# quit with its q key. Every wait is bounded.
#
#   window_host_drive.sh <output file> <window_host> <its arguments...>
#
# Exit status: the window host's, or 90 when it never drew the map, 91 when
# it never settled after the drag, 92 when its window was not found.
set -u
out="$1"
shift
# The output is there before the host starts: the background job opens it
# only once it runs, and a wait that found no file would read as done.
: >"$out"
"$@" >>"$out" 2>"$out.err" &
host=$!

# how many lines of the output hold $1; none while it cannot be read
lines_with() {
  n=$(grep -c -- "$1" "$out" 2>/dev/null)
  echo "${n:-0}"
}

# waits up to $3 tenths of a second until $2 lines of the output hold $1
wait_for() {
  tenths=0
  while [ "$(lines_with "$1")" -lt "$2" ]; do
    kill -0 "$host" 2>/dev/null || return 1
    tenths=$((tenths + 1))
    [ "$tenths" -gt "$3" ] && return 1
    sleep 0.1
  done
  return 0
}

stop() {
  kill "$host" 2>/dev/null
  wait "$host" 2>/dev/null
  exit "$1"
}

wait_for "drawn and idle 1 " 1 1800 || stop 90
window=$(xdotool search --sync --limit 1 --name "^varmo window host$" 2>/dev/null)
[ -n "$window" ] || stop 92
# A drag of 120 points to the left in small steps, as a hand would.
xdotool mousemove --window "$window" 220 140 mousedown 1
for x in 200 180 160 140 120 100; do
  xdotool mousemove --window "$window" "$x" 140
done
xdotool mouseup 1
wait_for "drawn and idle 2 " 1 1200 || stop 91
xdotool key --window "$window" q
wait "$host"
exit $?
