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

# The archive URI of the system's own release: the first source, one-line or
# deb822, whose suite is this release's code name (so neither the security nor
# the updates suite, nor a third-party source). Nothing is assumed when the
# sources say nothing: the caller fails with a message.
archive_uri() {
  local codename="" files=()
  if [[ -r /etc/os-release ]]; then
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  fi
  [[ -n "$codename" ]] || return 0
  shopt -s nullglob
  files=(/etc/apt/sources.list.d/*.sources)
  if ((${#files[@]} > 0)); then
    awk -v want="$codename" '
      function flush() {
        if (uri != "" && hit && deb && !off) { print uri; found = 1; exit }
        uri = ""; hit = 0; deb = 0; off = 0
      }
      /^[[:space:]]*$/ { flush(); next }
      /^Types:/ { for (i = 2; i <= NF; i++) if ($i == "deb") deb = 1 }
      /^URIs:/ { uri = $2 }
      /^Enabled:/ { off = ($2 == "no") }
      /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == want) hit = 1 }
      END { if (!found) flush() }
    ' "${files[@]}" | head -n 1
  fi
  files=()
  [[ -r /etc/apt/sources.list ]] && files+=(/etc/apt/sources.list)
  files+=(/etc/apt/sources.list.d/*.list)
  shopt -u nullglob
  if ((${#files[@]} > 0)); then
    # deb [options] URI suite components...
    awk -v want="$codename" '
      $1 != "deb" { next }
      {
        i = 2
        if ($i ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
        if ($(i + 1) == want) { print $i; exit }
      }
    ' "${files[@]}"
  fi
}

command -v apt-get >/dev/null || fail "apt-get not found"
command -v dpkg >/dev/null || fail "dpkg not found"
[[ -r "$KEYRING" ]] || fail "$KEYRING not found (package debian-archive-keyring)"

URI=$(archive_uri | head -n 1)
[[ -n "$URI" ]] || fail "no apt source of this release found in /etc/apt/sources.list or /etc/apt/sources.list.d (the package comes from the same archive)"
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
