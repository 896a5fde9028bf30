#!/usr/bin/env bash
# Build-cost figures of a commit, measured on a fresh clone so that nothing of
# the working tree or of an earlier build leaks in.
#
#   scripts/build-stats.sh [--ref REF] [--jobs N] [--cores LIST] [--ci] [--keep]
#
#   compile   (always) a clean release build with the compiler cache off:
#             user + system CPU seconds of the whole build, its wall time, the
#             20 most expensive steps from .ninja_log, and the link steps alone
#             (every library archive and executable linked again, timed).
#   --ci      then a cold .ci/run on another fresh clone with an empty, private
#             compiler cache (CI=true), and a warm one the way CI meets it: a
#             third fresh clone in another folder, the cache the cold run
#             filled, one source file edited. Both wall times, where the cold
#             run spent them (each build and each ctest), and the compiler
#             cache's hits of the warm run (every object but the edited
#             file's batch should hit: a miss there means a path of the clone
#             leaked into what the cache hashes).
#   --no-compile  skip the compile measurement (with --ci: only the CI runs)
#   --ccache DIR  the CI runs' compiler cache (kept; default: a new, empty one
#                 in the work folder)
#   --no-cold     with --ci: only the warm run, over the cache --ccache DIR
#                 that an earlier cold run of the same commit filled
#   --no-warm     with --ci: only the cold run (to fill --ccache DIR, e.g. on
#                 other cores than the timed warm run)
#   --plain       the compile measurement without the build-speed machinery:
#                 no unity batches, no precompiled headers, the default
#                 linker (the "before" side of the same code)
#   --cmake-args "ARGS"  more -D settings for the compile measurement's
#                 configure (word-split)
#   --targets "T..."  build only these targets (and what they need) in the
#                 compile measurement, e.g. to compare --plain with the
#                 default over one part of the tree when a whole build of
#                 each does not fit in the time at hand
#
#   --ref REF     commit to measure (default HEAD)
#   --jobs N      parallel jobs of the compile measurement (default: nproc)
#   --cores LIST  CPU list every step is pinned to with taskset (default: all;
#                 the CI figure is meant for two cores: --cores 0,1)
#   --keep        keep the clones and their builds (printed at the end)
#
# CPU seconds hardly depend on other load on a machine without SMT; wall times
# do, so the load average is printed beside them. Nothing touches the shared
# compiler cache: the compile build runs with CCACHE_DISABLE=1 and the CI runs
# with CCACHE_DIR in a temporary folder.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
REF=HEAD
JOBS=$(nproc)
CORES=""
CI_RUN=0
KEEP=0
COMPILE=1
CMAKE_ARGS=()
TARGETS=()
CI_CACHE=""
COLD=1
WARM=1
while (($#)); do
  case "$1" in
    --ref) REF=$2; shift 2 ;;
    --jobs) JOBS=$2; shift 2 ;;
    --cores) CORES=$2; shift 2 ;;
    --ci) CI_RUN=1; shift ;;
    --keep) KEEP=1; shift ;;
    --no-compile) COMPILE=0; shift ;;
    --ccache) CI_CACHE=$(realpath -m "$2"); shift 2 ;;
    --no-cold) COLD=0; shift ;;
    --no-warm) WARM=0; shift ;;
    --plain) CMAKE_ARGS+=(-DVARMO_UNITY_BUILD=OFF -DVARMO_PRECOMPILED_HEADERS=OFF -DVARMO_LINKER=); shift ;;
    # shellcheck disable=SC2206  # the arguments are meant to be split
    --cmake-args) CMAKE_ARGS+=($2); shift 2 ;;
    # shellcheck disable=SC2206
    --targets) TARGETS+=($2); shift 2 ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d'; exit 0 ;;
    *) echo "build-stats: unknown argument $1" >&2; exit 2 ;;
  esac
done

for tool in git cmake ninja /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "build-stats: $tool not found" >&2; exit 1; }
done
SHA=$(git -C "$ROOT" rev-parse --verify "$REF^{commit}")
WORK=$(mktemp -d "${TMPDIR:-/tmp}/build-stats.XXXXXX")
if ((KEEP == 0)); then trap 'rm -rf "$WORK"' EXIT; fi

PIN=()
if [[ -n "$CORES" ]]; then PIN=(taskset -c "$CORES"); fi

clone() {  # clone DEST: a fresh clone of SHA, with the Vulkan allocator header
  git clone -q --no-hardlinks "$ROOT" "$1"
  git -C "$1" checkout -q --detach "$SHA"
  # The header is fetched from the network otherwise; reuse this tree's copy.
  if [[ -d "$ROOT/build/third_party/vma" ]]; then
    mkdir -p "$1/build/third_party"
    cp -a "$ROOT/build/third_party/vma" "$1/build/third_party/"
  fi
}

# timed LOG CMD...: runs CMD, appends "wall user sys" seconds to LOG.times
timed() {
  local log=$1; shift
  /usr/bin/time -f "%e %U %S" -o "$log.times" "$@" >"$log" 2>&1
}

load() { cut -d' ' -f1-3 /proc/loadavg; }

echo "== build-stats of ${SHA:0:12} ($(git -C "$ROOT" log -1 --format=%s "$SHA"))"
echo "   $(nproc) cores, jobs $JOBS${CORES:+, pinned to cores $CORES}, $(date -u '+%F %T') UTC"

# ---- clean release build, compiler cache off -------------------------------
if ((COMPILE)); then
SRC=$WORK/compile
clone "$SRC"
export CCACHE_DISABLE=1
(cd "$SRC" && cmake --preset release "${CMAKE_ARGS[@]}" >"$WORK/configure.log" 2>&1) || {
  cat "$WORK/configure.log" >&2; exit 1; }
BUILD=$SRC/build/release
# A compile definition that names the checkout makes the compiler cache miss
# every file of its target in a clone elsewhere (varmo_data_paths instead).
mapfile -t leaks < <(grep -oE -- "-D[A-Za-z0-9_]+=[^ ]*$SRC[^ \"]*" "$BUILD/compile_commands.json" |
  sed 's/[\\]*$//' | sort -u || true)
echo
echo "compile definitions naming the checkout's folder: ${#leaks[@]}"
if ((${#leaks[@]})); then printf '  %s\n' "${leaks[@]:0:10}"; fi
load_before=$(load)
if ! (cd "$SRC" && timed "$WORK/build.log" "${PIN[@]}" cmake --build --preset release -j "$JOBS" \
    ${TARGETS[@]:+--target "${TARGETS[@]}"}); then
  tail -n 40 "$WORK/build.log" >&2
  echo "build-stats: the build failed" >&2
  exit 1
fi
load_after=$(load)
read -r wall user sys < <(tail -n 1 "$WORK/build.log.times")
steps=$(wc -l <"$BUILD/.ninja_log")
echo
echo "compile${CMAKE_ARGS[*]:+ (${CMAKE_ARGS[*]})}${TARGETS[*]:+ of ${TARGETS[*]}}: $(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.0f", u + s }') CPU-s (user $user + sys $sys), wall ${wall} s," \
  "$((steps - 1)) steps; load ${load_before} -> ${load_after}"

echo
echo "20 most expensive steps (wall seconds of each, from .ninja_log):"
# .ninja_log v5: start end mtime output hash, times in ms.
# (awk, not head, takes the first lines: head would close the pipe early, and
# under pipefail sort's broken pipe would end the script.)
awk -F'\t' 'NR > 1 { printf "%8.1f  %s\n", ($2 - $1) / 1000, $4 }' "$BUILD/.ninja_log" |
  sort -rn | awk 'NR <= 20'

# ---- link steps, timed alone -----------------------------------------------
# Every archive and executable of the build, found by ninja's rule names.
mapfile -t links < <(cd "$BUILD" && ninja -t targets all |
  awk -F': ' '$2 ~ /(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY)_LINKER/ { print $1 }' |
  while read -r f; do [[ -e "$f" ]] && echo "$f"; done)  # only what this build made (--targets)
(cd "$BUILD" && rm -f "${links[@]}")
if ! (cd "$BUILD" && timed "$WORK/link.log" "${PIN[@]}" ninja -j "$JOBS" "${links[@]}"); then
  tail -n 20 "$WORK/link.log" >&2
  echo "build-stats: linking again failed" >&2
  exit 1
fi
read -r lwall luser lsys < <(tail -n 1 "$WORK/link.log.times")
echo
echo "link: ${#links[@]} archives and executables, $(awk -v u="$luser" -v s="$lsys" 'BEGIN { printf "%.0f", u + s }')" \
  "CPU-s (user $luser + sys $lsys), wall ${lwall} s; linker: $(grep -E '^VARMO_LINKER:' "$BUILD/CMakeCache.txt" | cut -d= -f2- || true)"
unset CCACHE_DISABLE
fi

# ---- cold and warm CI ---------------------------------------------------------
# stages DIR: wall seconds of each build (first start to last end in its
# .ninja_log) and its summed step seconds, then ctest's own totals from LOG.
stages() {
  local dir=$1 log=$2 preset
  for preset in release asan-ubsan tsan; do
    [[ -f "$dir/build/$preset/.ninja_log" ]] || continue
    awk -F'\t' -v p="$preset" 'NR > 1 { if (min == "" || $1 < min) min = $1; if ($2 > max) max = $2; sum += $2 - $1; n++ }
      END { printf "  %-10s build: %4d steps, wall %6.0f s, step seconds %6.0f\n", p, n, (max - min) / 1000, sum / 1000 }' \
      "$dir/build/$preset/.ninja_log"
  done
  grep -E "tests passed|tests failed|Total Test time" "$log" | sed 's/^/  ctest: /' || true
}

if ((CI_RUN)); then
  export CCACHE_DIR=${CI_CACHE:-$WORK/ccache} CI=true
  mkdir -p "$CCACHE_DIR"
fi
if ((CI_RUN && COLD)); then
  CI_SRC=$WORK/ci
  clone "$CI_SRC"
  load_before=$(load)
  if (cd "$CI_SRC" && timed "$WORK/ci-cold.log" "${PIN[@]}" bash .ci/run); then cold=green; else cold=RED; fi
  read -r cwall cuser csys < <(tail -n 1 "$WORK/ci-cold.log.times")
  echo
  echo "cold CI: $cold, wall ${cwall} s ($(awk -v w="$cwall" 'BEGIN { printf "%.1f", w / 60 }') min)," \
    "$(awk -v u="$cuser" -v s="$csys" 'BEGIN { printf "%.0f", u + s }') CPU-s; load ${load_before} -> $(load);" \
    "log $WORK/ci-cold.log"
  stages "$CI_SRC" "$WORK/ci-cold.log"
fi

if ((CI_RUN && WARM)); then
  # CI's warm case: a new clone in another folder over the filled cache, one
  # file every test executable of the base links edited.
  WARM_SRC=$WORK/warm/elsewhere
  clone "$WARM_SRC"
  echo "// edited by build-stats" >>"$WARM_SRC/src/varmo/base/container/ByteArray.cpp"
  ccache --zero-stats >/dev/null 2>&1 || true
  load_before=$(load)
  if (cd "$WARM_SRC" && timed "$WORK/ci-warm.log" "${PIN[@]}" bash .ci/run); then warm=green; else warm=RED; fi
  read -r wwall wuser wsys < <(tail -n 1 "$WORK/ci-warm.log.times")
  echo
  echo "warm CI (fresh clone elsewhere, ByteArray.cpp edited): $warm, wall ${wwall} s" \
    "($(awk -v w="$wwall" 'BEGIN { printf "%.1f", w / 60 }') min), $(awk -v u="$wuser" -v s="$wsys" 'BEGIN { printf "%.0f", u + s }') CPU-s;" \
    "load ${load_before} -> $(load); log $WORK/ci-warm.log"
  stages "$WARM_SRC" "$WORK/ci-warm.log"
  ccache --show-stats 2>/dev/null | grep -E "^ *(Hits|Misses|Direct|Preprocessed):" | sed 's/^ */  ccache: /' || true
fi

if ((KEEP)); then echo; echo "kept: $WORK"; fi
