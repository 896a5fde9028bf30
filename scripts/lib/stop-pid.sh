# Sourced by the scripts that start a host or an X server of their own.
# stop_pid PID: asks the process to end and waits for it; nothing when PID is
# empty or already gone.
stop_pid() {
  if [[ -n "$1" ]] && kill -0 "$1" 2>/dev/null; then
    kill -TERM "$1"
    wait "$1" || true
  fi
}
