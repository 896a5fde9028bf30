#!/usr/bin/env bash
# Builds the libFuzzer harnesses (the "fuzz" preset: clang, ASan + UBSan) and
# runs each for SECONDS (default 300), one after the other, or PARALLEL at a
# time, each into build/fuzz/logs/<harness>.log.
#   scripts/fuzz.sh [SECONDS] [HARNESS...]     e.g. scripts/fuzz.sh 60 w8q uri
#   PARALLEL=4 scripts/fuzz.sh 600
# Every crash, leak, time-out or over-allocation is written into
# tests/fuzz/regressions/<harness>/, where the replay test of every build picks
# it up: fix the reader, then commit the input with the fix. The grown corpus
# stays in build/fuzz/corpus/<harness>/ (not versioned).
#
# libFuzzer's runtime comes with clang's compiler-rt (Debian: libclang-rt-14-dev,
# which clang-14 pulls in; install it with apt-get if the link step misses
# libclang_rt.fuzzer).
set -euo pipefail
cd "$(dirname "$0")/.."

SECONDS_EACH=${1:-300}
shift || true
JOBS=${JOBS:-$(nproc)}
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}

# The document harnesses link the Vulkan back end through their readers;
# without its allocator header they are left out, the others still run.
bash scripts/fetch-vma.sh || echo "fuzz.sh: no Vulkan allocator header: the document harnesses are left out" >&2
cmake --preset fuzz
cmake --build --preset fuzz -j "$JOBS"

ROOT=$(pwd)
BIN=$ROOT/build/fuzz/tests/fuzz
if [[ $# -gt 0 ]]; then
  HARNESSES=("$@")
else
  HARNESSES=()
  for f in "$BIN"/varmo_*_fuzz; do
    name=${f##*/varmo_}
    HARNESSES+=("${name%_fuzz}")
  done
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
PARALLEL=${PARALLEL:-1}
LOGS=$ROOT/build/fuzz/logs
mkdir -p "$LOGS"

fuzz_one() {
  local name=$1
  local corpus=$ROOT/build/fuzz/corpus/$name
  local regressions=$ROOT/tests/fuzz/regressions/$name
  local dictionary=()
  local inputs=("$corpus")
  mkdir -p "$corpus" "$regressions"
  # libFuzzer stops at a folder that does not exist: a harness without
  # generated seeds starts from its regressions alone.
  if [[ -d $BIN/seeds/$name ]]; then
    inputs+=("$BIN/seeds/$name")
  else
    echo "== $name: no seeds in $BIN/seeds/$name" >&2
  fi
  inputs+=("$regressions")
  case $name in
    w8q) dictionary=(-dict="$ROOT/tests/fuzz/dictionaries/w8q.dict") ;;
    *_document|*technique|layer_description|json_*) dictionary=(-dict="$ROOT/tests/fuzz/dictionaries/json.dict") ;;
  esac
  # The first folder receives new inputs; the seeds and regressions are read.
  if ! "$BIN/varmo_${name}_fuzz" "${inputs[@]}" \
      -max_total_time="$SECONDS_EACH" -rss_limit_mb=2048 -malloc_limit_mb=1024 -timeout=10 \
      -artifact_prefix="$regressions/" -print_final_stats=1 "${dictionary[@]}"; then
    echo "== $name: finding written to $regressions/" >&2
    return 1
  fi
}

status=0
if [[ $PARALLEL -le 1 ]]; then
  for name in "${HARNESSES[@]}"; do
    echo "== $name: ${SECONDS_EACH}s"
    fuzz_one "$name" 2>&1 | tee "$LOGS/$name.log" || status=1
  done
  exit $status
fi

# Side by side: each run's output goes to its log; a line per start and end.
running=0
for name in "${HARNESSES[@]}"; do
  if [[ $running -ge $PARALLEL ]]; then
    wait -n || status=1
    running=$((running - 1))
  fi
  echo "== $name: ${SECONDS_EACH}s, log in $LOGS/$name.log"
  (
    if fuzz_one "$name" > "$LOGS/$name.log" 2>&1; then
      echo "== $name: done"
    else
      echo "== $name: finding written to tests/fuzz/regressions/$name/, see $LOGS/$name.log" >&2
      exit 1
    fi
  ) &
  running=$((running + 1))
done
while [[ $running -gt 0 ]]; do
  wait -n || status=1
  running=$((running - 1))
done
exit $status
