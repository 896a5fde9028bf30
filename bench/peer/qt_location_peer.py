#!/usr/bin/env python3
"""Times the Qt Location map plugin on the sample coast along the camera path.

The sample coast's shapefiles become GeoJSON (coast_geojson.py), a style draws
them (areas filled, lines stroked, no labels: the peer draws none), and
qmlscene runs qt_location_peer.qml in a throw-away X server at 1280x720 on
llvmpipe. Per level: frames, frame p50 (the interval between swaps, the next
camera set as each frame is swapped), the render thread's CPU per frame and
llvmpipe's threads' CPU per frame, read from /proc around the timed passes.
Run it pinned, beside varmo_camera_path_bench with the same cores.
"""

import atexit
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
from peer_report import print_load, print_table  # noqa: E402

STYLE_NAME = "varmo-coast"

# Layer, kind, colour; drawn in this order.
LAYERS = [
    ("land_area", "fill", "#dfe8d0"),
    ("water_area", "fill", "#aad3df"),
    ("building", "fill", "#d9d0c9"),
    ("contour", "line", "#c8b89a"),
    ("land_line", "line", "#b0b0a0"),
    ("water_line", "line", "#6aa9d8"),
    ("road", "line", "#ffffff"),
]


def style(folder):
    sources = {}
    layers = [{"id": "background", "type": "background", "paint": {"background-color": "#f2efe9"}}]
    for name, kind, colour in LAYERS:
        sources[name] = {"type": "geojson", "data": "file://" + os.path.join(folder, name + ".geojson")}
        paint = {"fill-color": colour} if kind == "fill" else {"line-color": colour, "line-width": 1.5}
        layers.append({"id": name, "type": kind, "source": name, "paint": paint})
    return {"version": 8, "name": STYLE_NAME, "sources": sources, "layers": layers}


def thread_cpu_ns(pid):
    """CPU time of the process's threads by name: (render thread, llvmpipe's)."""
    render = 0
    llvmpipe = 0
    main = 0
    task_dir = f"/proc/{pid}/task"
    for tid in os.listdir(task_dir):
        try:
            with open(f"{task_dir}/{tid}/comm", encoding="ascii") as f:
                name = f.read().strip()
            with open(f"{task_dir}/{tid}/schedstat", encoding="ascii") as f:
                run_ns = int(f.read().split()[0])
        except OSError:
            continue
        if name.startswith("llvmpipe"):
            llvmpipe += run_ns
        elif name.startswith("QSGRenderThread"):
            render += run_ns
        if tid == str(pid):
            main = run_ns
    # The basic render loop draws on the main thread.
    return (render if render else main), llvmpipe, bool(render)


def free_display():
    for number in range(90, 200):
        if not os.path.exists(f"/tmp/.X11-unix/X{number}") and not os.path.exists(f"/tmp/.X{number}-lock"):
            return number
    sys.exit("qt_location_peer: no free X display number")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--work", help="folder for the GeoJSON, style and caches (a temporary one)")
    parser.add_argument("--passes", type=int, default=2, help="timed passes of the path per level")
    parser.add_argument("--pan-frames", type=int, default=60)
    parser.add_argument("--zoom-frames", type=int, default=30)
    parser.add_argument("--settle-ms", type=int, default=3000, help="wait before a level's loading pass")
    parser.add_argument("--zoom-offset", type=float, default=-0.585,
                        help="levels added to the 256-pixel-tile zoom of each engine level: the default is the "
                             "demo host's scale, varmo_camera_path_bench's zoom256 counter (level n draws at "
                             "zoom n - 0.585 at the view's centre, untilted); 0 compares the levels by number")
    parser.add_argument("--png", help="folder each level's start frame is written to")
    args = parser.parse_args()

    work = args.work
    if work is None:
        # Its own folder goes when the script ends, however it ends.
        work = tempfile.mkdtemp(prefix="varmo-qt-peer-")
        atexit.register(shutil.rmtree, work, True)
    geo = os.path.join(work, "geojson")
    subprocess.run([sys.executable, os.path.join(HERE, "coast_geojson.py"), geo], check=True,
                   stdout=subprocess.DEVNULL)
    with open(os.path.join(geo, "centre.json"), encoding="utf-8") as f:
        centre = json.load(f)
    with open(os.path.join(work, "style.json"), "w", encoding="utf-8") as f:
        json.dump(style(geo), f)
    shutil.copy(os.path.join(HERE, "qt_location_peer.qml"), work)
    config = {
        "style": "file://" + os.path.join(work, "style.json"),
        "cache": os.path.join(work, "cache"), "longitude": centre["longitude"], "latitude": centre["latitude"],
        "bearing": 30.0, "tilt": 40.0, "panFrames": args.pan_frames, "zoomFrames": args.zoom_frames,
        "passes": args.passes, "settleMs": args.settle_ms, "gapMs": 500,
        "zoomOffset": args.zoom_offset,
        "png": os.path.abspath(args.png) if args.png else "",
    }
    with open(os.path.join(work, "config.js"), "w", encoding="utf-8") as f:
        f.write(".pragma library\n")
        for key, value in config.items():
            f.write(f"var {key} = {json.dumps(value)};\n")

    display = free_display()
    xvfb = subprocess.Popen(["Xvfb", f":{display}", "-screen", "0", "1280x720x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    rows = []
    try:
        deadline = time.monotonic() + 20
        while not os.path.exists(f"/tmp/.X11-unix/X{display}"):
            if xvfb.poll() is not None or time.monotonic() > deadline:
                sys.exit("qt_location_peer: Xvfb did not start")
            time.sleep(0.05)
        env = dict(os.environ, DISPLAY=f":{display}", LIBGL_ALWAYS_SOFTWARE="1", GALLIUM_DRIVER="llvmpipe",
                   LP_NUM_THREADS=os.environ.get("LP_NUM_THREADS", "2"), vblank_mode="0",
                   QT_QPA_PLATFORM="xcb", QT_XCB_GL_INTEGRATION="xcb_glx")
        env.pop("WAYLAND_DISPLAY", None)
        peer = subprocess.Popen(["qmlscene", os.path.join(work, "qt_location_peer.qml")], env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        before = None
        threaded = True
        for line in peer.stderr:
            line = line.strip()
            words = line.split()
            if "qml:" in words:
                words = words[words.index("qml:") + 1:]
            else:
                print(f"qmlscene: {line}", file=sys.stderr)
                continue
            if words[:1] == ["begin"]:
                before = thread_cpu_ns(peer.pid)
            elif words[:1] == ["end"] and before is not None:
                after = thread_cpu_ns(peer.pid)
                threaded = threaded and after[2]
                level, frames, p50 = int(words[1]), int(words[3]), float(words[5])
                rows.append([str(level), str(frames), f"{p50:.1f}",
                             f"{(after[0] - before[0]) / 1e6 / frames:.1f}",
                             f"{(after[1] - before[1]) / 1e6 / frames:.1f}"])
                before = None
            elif words[:1] in (["level"], ["error:"]):
                print(" ".join(words), file=sys.stderr)
        status = peer.wait()
    finally:
        xvfb.terminate()
        xvfb.wait()
    print_load()
    print("qmlscene, Qt Location mapboxgl, 1280x720, llvmpipe with LP_NUM_THREADS="
          f"{os.environ.get('LP_NUM_THREADS', '2')}; render thread: "
          f"{'QSGRenderThread' if threaded else 'the main thread (basic render loop)'}")
    print(f"zoom: each level {args.zoom_offset:+g}")
    print_table(["level", "frames", "p50_ms", "render_cpu_ms", "llvmpipe_ms"], rows)
    if status != 0 or len(rows) != 3:
        sys.exit(f"qt_location_peer: qmlscene ended with status {status} after {len(rows)} of 3 levels")


if __name__ == "__main__":
    main()
