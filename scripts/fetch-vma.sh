#!/usr/bin/env bash
# Fetches the header-only VulkanMemoryAllocator into the build tree. Debian 12
# does not package it; Debian 13 (trixie) does, so the package is downloaded
# from the same archive the system already uses, through a private apt
# configuration: the system's sources, lists and caches stay untouched, and apt
# still checks the download against the archive's signed index.
#
#   scripts/fetch-vma.sh [DEST]     DEST defaults to build/third_party/vma
#
# Idempotent: does nothing when DEST already holds the header.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
DEST=${1:-${VMA_DIR:-$ROOT/build/third_party/vma}}
HEADER=usr/include/vk_mem_alloc.h
PACKAGE=libvulkan-memory-allocator-dev
SUITE=trixie
KEYRING=/usr/share/keyrings/debian-archive-keyring.gpg

if [[ -f "$DEST/$HEADER" ]]; then
  exit 0
fi

fail() {
  echo "fetch-vma: $*" >&2
  echo "fetch-vma: VulkanMemoryAllocator is needed to build the Vulkan back end." >&2
  exit 1
}

# The archive URI of the system's main (non-security) source; deb.debian.org
# when none can be read.
archive_uri() {
  local uri=""
  if [[ -r /etc/apt/sources.list.d/debian.sources ]]; then
    uri=$(awk '/^URIs:/ { for (i = 2; i <= NF; i++) if ($i !~ /security/) { print $i; exit } }' \
      /etc/apt/sources.list.d/debian.sources)
  fi
  if [[ -z "$uri" && -r /etc/apt/sources.list ]]; then
    uri=$(awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i ~ /^https?:/ && $i !~ /security/) { print $i; exit } }' \
      /etc/apt/sources.list)
  fi
  echo "${uri:-http://deb.debian.org/debian}"
}

command -v apt-get >/dev/null || fail "apt-get not found"
command -v dpkg >/dev/null || fail "dpkg not found"
[[ -r "$KEYRING" ]] || fail "$KEYRING not found (package debian-archive-keyring)"

URI=$(archive_uri)
WORK=$(mktemp -d "${TMPDIR:-/tmp}/fetch-vma.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/lists/partial" "$WORK/cache/archives/partial" "$WORK/download" "$WORK/root"
echo "deb [signed-by=$KEYRING] $URI $SUITE main" >"$WORK/sources.list"

APT_OPTS=(
  -o "Dir::Etc::sourcelist=$WORK/sources.list"
  -o "Dir::Etc::sourceparts=-"
  -o "Dir::State::Lists=$WORK/lists"
  -o "Dir::Cache=$WORK/cache"
  -o "Dir::Cache::pkgcache="
  -o "Dir::Cache::srcpkgcache="
  -o "APT::Get::List-Cleanup=0"
  # The private folders belong to the caller; apt's sandbox user cannot write them.
  -o "APT::Sandbox::User=$(id -un)"
  -o "Acquire::Retries=2"
  -o "Acquire::http::Timeout=30"
)

echo "fetch-vma: fetching $PACKAGE ($SUITE) from $URI"
if ! apt-get -qq "${APT_OPTS[@]}" update >"$WORK/update.log" 2>&1; then
  cat "$WORK/update.log" >&2
  fail "cannot read the package index of $URI $SUITE (is the archive reachable?)"
fi
if grep -qE '^(W|E): ' "$WORK/update.log"; then
  cat "$WORK/update.log" >&2
  fail "the package index of $URI $SUITE could not be fetched or verified"
fi
if ! (cd "$WORK/download" && apt-get -qq "${APT_OPTS[@]}" download "$PACKAGE") >"$WORK/download.log" 2>&1; then
  cat "$WORK/download.log" >&2
  fail "cannot download $PACKAGE from $URI $SUITE"
fi

shopt -s nullglob
debs=("$WORK/download"/*.deb)
((${#debs[@]} == 1)) || fail "expected one downloaded package, found ${#debs[@]}"
dpkg -x "${debs[0]}" "$WORK/root"
[[ -f "$WORK/root/$HEADER" ]] || fail "$HEADER missing from ${debs[0]##*/}"

# Move into place in one step so an interrupted run never leaves half a tree.
mkdir -p "$(dirname "$DEST")"
rm -rf "$DEST"
mv "$WORK/root" "$DEST"
echo "fetch-vma: $(dpkg-deb -f "${debs[0]}" Package Version | tr '\n' ' ')-> $DEST"
