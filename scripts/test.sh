#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine and runs every test.
#   scripts/test.sh            release build, all tests (benchmarks run once as a smoke test)
#   PRESET=asan-ubsan scripts/test.sh
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

PRESET=${PRESET:-release}
JOBS=${JOBS:-$(nproc)}
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
export LP_NUM_THREADS=${LP_NUM_THREADS:-2}

cmake --preset "$PRESET"
cmake --build --preset "$PRESET" -j "$JOBS"
ctest --preset "$PRESET" -j "$JOBS"
