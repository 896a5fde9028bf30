#!/usr/bin/env bash
# Installs the Debian 12 packages that the build, the tests, the benchmarks and
# the demo use. Idempotent: apt-get runs only when something is missing.
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ ccache pkg-config libgtest-dev libgmock-dev libbenchmark-dev
  libcurl4-openssl-dev libnghttp2-dev libasio-dev libsqlite3-dev sqlite3 zlib1g-dev libpng-dev
  libjpeg62-turbo-dev libturbojpeg0-dev libwebp-dev libjsoncpp-dev libfreetype-dev libharfbuzz-dev
  libvulkan-dev mesa-vulkan-drivers vulkan-validationlayers vulkan-tools glslang-dev glslang-tools
  spirv-cross libspirv-cross-c-shared-dev libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri
  xvfb xauth x11-apps xdotool netpbm libsdl2-dev libglfw3-dev nginx openssl fonts-dejavu-core fonts-noto-core
  fonts-noto-color-emoji
  gzip nghttp2-client curl
  python3-fonttools
  libboost-dev
  libplplot-data libshp-dev libproj-dev  # the sample coast tool's data, shapefile reader and projections
  clang  # checks the Metal shaders' bodies (the Metal layer's compile call, the build)
  doxygen  # the reference of the installed headers (ctest varmo_sdk.reference_docs)
  mold  # the fastest linker; the build falls back to lld or the default
)

missing=()
for p in "${PACKAGES[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

bash "$(dirname "$0")/fetch-vma.sh"  # header-only, not packaged in Debian 12

if ((${#missing[@]} == 0)); then
  exit 0
fi

SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO=sudo; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get -o DPkg::Lock::Timeout=300 update
$SUDO apt-get -o DPkg::Lock::Timeout=300 install -y --no-install-recommends "${missing[@]}"
