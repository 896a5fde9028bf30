#!/bin/sh
# The Qt Location map plugin as a timed peer of varmo_camera_path_bench: installs
# what it needs from apt's configured sources when run (never part of the
# default setup), then times the plugin on the sample coast along the same
# camera path. Pin it to the cores the benchmark runs on, e.g.
#   LP_NUM_THREADS=2 taskset -c 5,6,7 bench/peer/qt_location_peer.sh
set -eu
here=$(dirname "$0")
packages="qmlscene qml-module-qtquick2 qml-module-qtquick-window2 qml-module-qtlocation \
qml-module-qtpositioning libqt5location5-plugin-mapboxgl libqt5sql5-sqlite python3-pyproj xvfb libplplot-data"
missing=""
for p in $packages; do
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing="$missing $p"
done
if [ -n "$missing" ]; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "qt_location_peer: as root, install:$missing" >&2
        exit 1
    fi
    apt-get update -qq
    # shellcheck disable=SC2086  # one word a package
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
fi
# apt's own interpreter, which the apt-installed PROJ binding belongs to.
exec /usr/bin/python3 "$here/qt_location_peer.py" "$@"
