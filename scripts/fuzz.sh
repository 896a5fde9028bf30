#!/usr/bin/env bash
# Builds the libFuzzer harnesses (the "fuzz" preset: clang, ASan + UBSan) and
# runs each for SECONDS (default 300), one after the other.
#   scripts/fuzz.sh [SECONDS] [HARNESS...]     e.g. scripts/fuzz.sh 60 w8q uri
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
status=0
for name in "${HARNESSES[@]}"; do
  corpus=$ROOT/build/fuzz/corpus/$name
  regressions=$ROOT/tests/fuzz/regressions/$name
  mkdir -p "$corpus" "$regressions"
  case $name in
    w8q) dictionary=(-dict="$ROOT/tests/fuzz/dictionaries/w8q.dict") ;;
    *_document|technique|layer_description) dictionary=(-dict="$ROOT/tests/fuzz/dictionaries/json.dict") ;;
    *) dictionary=() ;;
  esac
  echo "== $name: ${SECONDS_EACH}s"
  # The first folder receives new inputs; the seeds and regressions are read.
  if ! "$BIN/varmo_${name}_fuzz" "$corpus" "$BIN/seeds/$name" "$regressions" \
      -max_total_time="$SECONDS_EACH" -rss_limit_mb=2048 -malloc_limit_mb=1024 -timeout=10 \
      -artifact_prefix="$regressions/" -print_final_stats=1 "${dictionary[@]}"; then
    echo "== $name: finding written to $regressions/" >&2
    status=1
  fi
done
exit $status
