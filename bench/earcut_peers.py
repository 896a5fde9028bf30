#!/usr/bin/python3
"""Ear clipping per polygon side by side with the earcut library.

Runs the BM_EarCut Google Benchmarks of varmo_geometry_line_bench and two
builds of the earcut library on the same generated corpus file (the water,
building, star and holes sets), then prints the time per polygon and the
worst relative area deviation, |triangles' area - polygon area| / polygon
area, of each.

Peers, measured only when present:
  - "python": Debian's python3-mapbox-earcut, the library's C++ code behind a
    Python binding, run with the distribution's /usr/bin/python3.
  - "node": npm earcut under Node.js.
Install them once (benchmarks are not run by CI, so scripts/install-deps.sh
does not list them):
  apt-get install python3-mapbox-earcut
  npm install --prefix build/bench-peers --no-audit --no-fund earcut@3.2.4
npm checks the package against the registry's integrity hash; the version is
pinned so that the figures stay comparable.

Times are CPU time (the benchmark's own counter, the Python thread's, the
Node.js process's), so that other load on the machine weighs less.

A peer's call carries a fixed cost that is not triangulation (argument
conversion, result allocation, the interpreter's call): it is measured with a
one-triangle polygon and subtracted from each polygon's time ("net"); the raw
time is printed beside it.

A second table times single polygons of the triangulation corpus
(tests/assets/earcut/fixtures) the figures of other triangulators of this
family are usually quoted for: BM_EarCutFixture of the same binary beside the
Python peer (medians of repetitions). The Python peer's net time is the
reference C++ implementation's own, measured in the same run on the same
machine: no figure measured elsewhere is quoted.

A third table (--only crossing) times the self-crossing rings of
BM_EarCutCrossing (strewn points, stars, and circles of the same sizes)
beside the Python peer on the same rings, made here as the benchmark makes
them.

Usage: bench/earcut_peers.py [--build build/release] [--min-time 2] [--only sets|fixtures|crossing]
Build the release preset first (the bench binary and the corpus file).
"""

import json
import os
import subprocess
import sys
import time

from peer_report import peer_parser, print_load, print_table

SETS = ("water", "building", "star", "holes")
# The corpus fixtures timed one by one.
FIXTURES = ("building", "dude", "water", "water2", "water3", "water3b", "water4", "water-huge", "water-huge2")
REPETITIONS = 5
EARCUT_NPM = "earcut@3.2.4"

# The Node.js peer: reads the same corpus file, rounds the coordinates to
# float as the engine and the Python peer see them, and prints one JSON
# object. Arguments: corpus path, earcut module path, min time, sets.
NODE_PEER = r"""
import { readFileSync } from 'node:fs';
import { pathToFileURL } from 'node:url';
const [corpusPath, modulePath, minTimeText, setsText] = process.argv.slice(-4);
const earcut = (await import(pathToFileURL(modulePath).href)).default;
const minUs = Number(minTimeText) * 1e6;
const cpuUs = () => { const u = process.cpuUsage(); return u.user + u.system; };
const wanted = new Set(setsText.split(','));
const sets = {};
for (const line of readFileSync(corpusPath, 'utf8').split('\n')) {
  if (!line.startsWith('P ')) continue;
  const t = line.trim().split(/\s+/);
  if (!wanted.has(t[1])) continue;
  const rings = Number(t[2]);
  const sizes = t.slice(3, 3 + rings).map(Number);
  const coords = t.slice(3 + rings).map((v) => Math.fround(Number(v)));
  const holes = [];
  let start = 0;
  for (let r = 0; r < rings; ++r) {
    if (r > 0) holes.push(start);
    start += sizes[r];
  }
  (sets[t[1]] ??= []).push({ data: Float64Array.from(coords), holes, sizes });
}
function ringArea(d, from, to) {
  let twice = 0;
  for (let i = from, j = to - 1; i < to; j = i++) twice += (d[2 * j] - d[2 * i]) * (d[2 * j + 1] + d[2 * i + 1]);
  return Math.abs(twice) / 2;
}
function deviation(p, tri) {
  let area = 0, start = 0;
  p.sizes.forEach((n, r) => { area += (r === 0 ? 1 : -1) * ringArea(p.data, start, start + n); start += n; });
  const d = p.data;
  let covered = 0;
  for (let k = 0; k + 2 < tri.length; k += 3) {
    const a = tri[k], b = tri[k + 1], c = tri[k + 2];
    covered += Math.abs((d[2 * b] - d[2 * a]) * (d[2 * c + 1] - d[2 * a + 1]) -
                        (d[2 * c] - d[2 * a]) * (d[2 * b + 1] - d[2 * a + 1])) / 2;
  }
  return Math.abs(covered - area) / area;
}
function timePerCall(polygons) {
  let sink = 0;
  for (const p of polygons) sink += earcut(p.data, p.holes).length;  // warm-up
  let calls = 0;
  const begin = cpuUs();
  let elapsed = 0;
  do {
    for (const p of polygons) sink += earcut(p.data, p.holes).length;
    calls += polygons.length;
    elapsed = cpuUs() - begin;
  } while (elapsed < minUs);
  if (sink < 0) console.error(sink);
  return elapsed / calls;
}
const result = { sets: {} };
for (const [name, polygons] of Object.entries(sets)) {
  const raw = timePerCall(polygons);
  let worst = 0;
  for (const p of polygons) worst = Math.max(worst, deviation(p, earcut(p.data, p.holes)));
  result.sets[name] = { polygons: polygons.length, raw_us: raw, area_dev: worst };
}
// Measured last, once the compiler threads are done with the library.
const triangle = { data: Float64Array.from([0, 0, 1, 0, 0, 1]), holes: [], sizes: [3] };
result.overhead_us = timePerCall(Array(1000).fill(triangle));
for (const s of Object.values(result.sets)) s.net_us = s.raw_us - result.overhead_us;
console.log(JSON.stringify(result));
"""


def read_corpus(path):
    """Polygons of SETS as {set: [(coords, ring sizes)]}, coordinates as text."""
    sets = {name: [] for name in SETS}
    with open(path, encoding="ascii") as corpus:
        for line in corpus:
            if not line.startswith("P "):
                continue
            tokens = line.split()
            if tokens[1] not in sets:
                continue
            rings = int(tokens[2])
            sizes = [int(v) for v in tokens[3:3 + rings]]
            coords = tokens[3 + rings:]
            if len(coords) != 2 * sum(sizes):
                raise ValueError(f"{path}: a {tokens[1]} polygon has {len(coords)} coordinates "
                                 f"for {sum(sizes)} points")
            sets[tokens[1]].append((coords, sizes))
    return sets


def run_engine(bench, min_time):
    """BM_EarCut figures per set: polygons, us/polygon, area_dev."""
    command = [bench, "--benchmark_filter=^BM_EarCut/", f"--benchmark_min_time={min_time}",
               "--benchmark_format=json"]
    out = subprocess.run(command, check=True, capture_output=True, text=True).stdout
    figures = {}
    for entry in json.loads(out)["benchmarks"]:
        name = entry["name"].split("/")[-1]
        figures[name] = {"polygons": int(entry["polygons"]), "us": entry["us/polygon"],
                         "area_dev": entry["area_dev"]}
    return figures


def deviation(verts, sizes, tri):
    """|triangles' area - polygon area| / polygon area, in double."""
    import numpy as np
    d = verts.astype(np.float64)
    area, start = 0.0, 0
    for r, n in enumerate(sizes):
        x, y = d[start:start + n, 0], d[start:start + n, 1]
        ring = abs(np.dot(np.roll(x, 1) - x, np.roll(y, 1) + y)) / 2
        area += ring if r == 0 else -ring
        start += n
    a, b, c = d[tri[0::3]], d[tri[1::3]], d[tri[2::3]]
    covered = np.abs((b[:, 0] - a[:, 0]) * (c[:, 1] - a[:, 1]) -
                     (c[:, 0] - a[:, 0]) * (b[:, 1] - a[:, 1])).sum() / 2
    return abs(covered - area) / area


def run_python_peer(corpus, min_time):
    try:
        import numpy as np
        import mapbox_earcut
    except ImportError as error:
        return None, f"python peer missing ({error}): apt-get install python3-mapbox-earcut"

    def per_call(polygons):
        for verts, ends in polygons:  # warm-up
            mapbox_earcut.triangulate_float32(verts, ends)
        calls = 0
        begin = time.thread_time()
        while True:
            for verts, ends in polygons:
                mapbox_earcut.triangulate_float32(verts, ends)
            calls += len(polygons)
            elapsed = time.thread_time() - begin
            if elapsed >= min_time:
                return elapsed / calls * 1e6

    triangle = (np.array([[0, 0], [1, 0], [0, 1]], dtype=np.float32), np.array([3], dtype=np.uint32))
    overhead = per_call([triangle] * 1000)
    result = {"overhead_us": overhead, "sets": {}}
    for name, polygons in corpus.items():
        inputs = [(np.array(coords, dtype=np.float32).reshape(-1, 2),
                   np.cumsum(sizes).astype(np.uint32)) for coords, sizes in polygons]
        raw = per_call(inputs)
        worst = max(deviation(verts, sizes, mapbox_earcut.triangulate_float32(verts, ends))
                    for (verts, ends), (_, sizes) in zip(inputs, polygons))
        result["sets"][name] = {"polygons": len(inputs), "raw_us": raw, "net_us": raw - overhead,
                                "area_dev": worst}
    return result, None


def run_node_peer(corpus_path, peers_dir, min_time):
    module = os.path.join(peers_dir, "node_modules", "earcut", "src", "earcut.js")
    if not os.path.isfile(module):
        return None, (f"node peer missing ({module}): "
                      f"npm install --prefix {peers_dir} --no-audit --no-fund {EARCUT_NPM}")
    command = ["node", "--input-type=module", "-e", NODE_PEER, "--", corpus_path, module,
               str(min_time), ",".join(SETS)]
    try:
        out = subprocess.run(command, check=True, capture_output=True, text=True).stdout
    except (OSError, subprocess.CalledProcessError) as error:
        return None, f"node peer failed: {error}"
    return json.loads(out), None


def read_fixture(path):
    """A corpus fixture as (float32 points, ring sizes)."""
    import numpy as np
    with open(path, encoding="utf-8") as f:
        rings = json.load(f)
    points = np.array([p for ring in rings for p in ring], dtype=np.float32).reshape(-1, 2)
    return points, [len(ring) for ring in rings]


def engine_medians(bench, name, min_time):
    """The median rows of the benchmark's rows matching `name`."""
    command = [bench, f"--benchmark_filter={name}", f"--benchmark_min_time={min_time / REPETITIONS}",
               f"--benchmark_repetitions={REPETITIONS}", "--benchmark_report_aggregates_only=true",
               "--benchmark_format=json"]
    out = subprocess.run(command, check=True, capture_output=True, text=True).stdout
    return [entry for entry in json.loads(out)["benchmarks"] if entry.get("aggregate_name") == "median"]


def run_engine_fixtures(bench, min_time):
    """BM_EarCutFixture medians per fixture: us, triangles, area_dev."""
    figures = {}
    for entry in engine_medians(bench, "BM_EarCutFixture", min_time):
        name = entry["run_name"].split("/")[-1].replace("_", "-")
        figures[name] = {"us": entry["cpu_time"], "triangles": int(entry["triangles"]),
                         "area_dev": entry["area_dev"]}
    return figures


def run_python_fixtures(fixtures_dir, min_time):
    try:
        import numpy as np
        import mapbox_earcut
    except ImportError as error:
        return None, f"python peer missing ({error}): apt-get install python3-mapbox-earcut"

    def per_call(verts, ends, seconds):
        mapbox_earcut.triangulate_float32(verts, ends)  # warm-up
        calls = 0
        begin = time.thread_time()
        while True:
            for _ in range(16):
                mapbox_earcut.triangulate_float32(verts, ends)
            calls += 16
            elapsed = time.thread_time() - begin
            if elapsed >= seconds:
                return elapsed / calls * 1e6

    def median(values):
        values = sorted(values)
        return values[len(values) // 2]

    triangle = (np.array([[0, 0], [1, 0], [0, 1]], dtype=np.float32), np.array([3], dtype=np.uint32))
    overhead = median([per_call(*triangle, min_time / REPETITIONS) for _ in range(REPETITIONS)])
    result = {"overhead_us": overhead, "fixtures": {}}
    for name in FIXTURES:
        verts, sizes = read_fixture(os.path.join(fixtures_dir, name + ".json"))
        ends = np.cumsum(sizes).astype(np.uint32)
        raw = median([per_call(verts, ends, min_time / REPETITIONS) for _ in range(REPETITIONS)])
        tri = mapbox_earcut.triangulate_float32(verts, ends)
        result["fixtures"][name] = {"raw_us": raw, "net_us": raw - overhead, "triangles": len(tri) // 3,
                                    "area_dev": deviation(verts, sizes, tri), "points": len(verts),
                                    "rings": len(sizes)}
    return result, None


def fixtures_table(bench, fixtures_dir, min_time):
    engine = run_engine_fixtures(bench, min_time)
    python, note = run_python_fixtures(fixtures_dir, min_time)
    header = ["fixture", "points", "rings", "EarCut us", "tris", "dev", "python net (raw) us", "tris", "dev",
              "EarCut/python"]
    rows = []
    for name in FIXTURES:
        e = engine.get(name)
        if e is None:
            sys.exit(f"the benchmark has no {name} fixture")
        p = python["fixtures"][name] if python is not None else None
        rows.append([name, str(p["points"]) if p else "-", str(p["rings"]) if p else "-", f"{e['us']:.2f}",
                     str(e["triangles"]), f"{e['area_dev']:.2g}",
                     f"{p['net_us']:.2f} ({p['raw_us']:.2f})" if p else "-", str(p["triangles"]) if p else "-",
                     f"{p['area_dev']:.2g}" if p else "-",
                     f"{e['us'] / p['net_us']:.2f}" if p and p["net_us"] > 0 else "-"])
    print_table(header, rows)
    print()
    if python is None:
        print(f"python: {note}")
    else:
        print(f"python: one-triangle call {python['overhead_us']:.3f} us, subtracted per polygon")
    print(f"medians of {REPETITIONS} repetitions, CPU time per call; the python peer's net time is the "
          "reference C++ implementation's, measured in this run.")
    print_load()


# The rings of BM_EarCutCrossing (tools/fixtures/CrossingRings.h), made the
# same way here: kind -> sizes.
CROSSING = {"strewn": (200, 800, 1300, 3200), "star": (100, 200, 800, 1300, 3200), "circle": (200, 800, 1300, 3200)}


def crossing_ring(kind, n):
    """The ring BM_EarCutCrossing times, as float32 [x, y] rows."""
    import math
    import numpy as np
    mask = (1 << 64) - 1
    state = 7

    def unit():
        nonlocal state
        state = (state + 0x9E3779B97F4A7C15) & mask
        z = state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & mask
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & mask
        return ((z ^ (z >> 31)) >> 11) * 2.0 ** -53

    points = []
    if kind == "strewn":
        for _ in range(n):
            x = 1000.0 * unit()
            points.append((x, 1000.0 * unit()))
    else:
        m = n // 2 - 1
        while kind == "star" and m > 1 and math.gcd(m, n) != 1:
            m -= 1
        for i in range(n):
            a = 2.0 * math.pi * ((i * m) % n if kind == "star" else i) / n
            points.append((400.0 * math.cos(a), 400.0 * math.sin(a)))
    return np.array(points, dtype=np.float32)


def run_engine_crossing(bench, min_time):
    """BM_EarCutCrossing medians per ring: us, added, triangles."""
    figures = {}
    for entry in engine_medians(bench, "BM_EarCutCrossing", min_time):
        kind, size = entry["run_name"].split("/")[1:3]
        figures[(kind, int(size))] = {"us": entry["cpu_time"] * 1e3, "added": int(entry["added"]),
                                      "triangles": int(entry["triangles"])}
    return figures


def crossing_table(bench, min_time):
    """Self-crossing rings: the engine cuts them (or refuses them past its
    bound), the reference implementation clips them as they are."""
    engine = run_engine_crossing(bench, min_time)
    try:
        import numpy as np
        import mapbox_earcut
    except ImportError as error:
        mapbox_earcut = None
        note = f"python peer missing ({error}): apt-get install python3-mapbox-earcut"
    header = ["ring", "points", "EarCut ms", "added", "tris", "python ms", "tris", "EarCut/python"]
    rows = []
    for kind, sizes in CROSSING.items():
        for n in sizes:
            e = engine.get((kind, n))
            if e is None:
                sys.exit(f"the benchmark has no {kind}/{n} ring")
            cells = ["-", "-", "-"]
            if mapbox_earcut is not None:
                verts = crossing_ring(kind, n)
                ends = np.array([n], dtype=np.uint32)
                tri = mapbox_earcut.triangulate_float32(verts, ends)
                runs = []
                for _ in range(REPETITIONS):
                    calls, begin = 0, time.thread_time()
                    while time.thread_time() - begin < min_time / REPETITIONS / 5:
                        mapbox_earcut.triangulate_float32(verts, ends)
                        calls += 1
                    runs.append((time.thread_time() - begin) / calls * 1e3)
                python_ms = sorted(runs)[len(runs) // 2]
                cells = [f"{python_ms:.3f}", str(len(tri) // 3), f"{e['us'] / 1e3 / python_ms:.2f}"]
            rows.append([kind, str(n), f"{e['us'] / 1e3:.3f}", str(e["added"]), str(e["triangles"]), *cells])
    print_table(header, rows)
    print()
    if mapbox_earcut is None:
        print(f"python: {note}")
    print(f"medians of {REPETITIONS} repetitions, CPU time per call (the python peer's includes its call, "
          "some microseconds); the engine cuts up to 6,144 crossings and refuses rings crossing more often, "
          "the peer clips every ring as it is.")
    print_load()


def main():
    root, parser = peer_parser(__doc__, "the earcut package", 2.0)
    parser.add_argument("--only", choices=("sets", "fixtures", "crossing"), help="print only one of the tables")
    args = parser.parse_args()

    bench = os.path.join(args.build, "bench", "geometry", "varmo_geometry_line_bench")
    corpus_path = os.path.join(args.build, "corpus", "geometry.txt")
    for needed in (bench, corpus_path):
        if not os.path.exists(needed):
            sys.exit(f"{needed} is missing: build the release preset first")

    if args.only == "crossing":
        crossing_table(bench, args.min_time)
        return
    if args.only != "sets":
        fixtures_table(bench, os.path.join(root, "tests", "assets", "earcut", "fixtures"), args.min_time)
        if args.only == "fixtures":
            return
        print()

    corpus = read_corpus(corpus_path)
    engine = run_engine(bench, args.min_time)
    python, python_note = run_python_peer(corpus, args.min_time)
    node, node_note = run_node_peer(corpus_path, args.peers, args.min_time)

    def peer_cells(peer, name):
        if peer is None:
            return ["-", "-"]
        s = peer["sets"][name]
        return [f"{s['net_us']:.2f} ({s['raw_us']:.2f})", f"{s['area_dev']:.2g}"]

    header = ["set", "polygons", "points/poly", "EarCut us", "dev",
              "python net (raw) us", "dev", "node net (raw) us", "dev", "EarCut/python"]
    rows = []
    for name in SETS:
        polygons = corpus[name]
        points = sum(sum(sizes) for _, sizes in polygons) / max(len(polygons), 1)
        e = engine.get(name)
        if e is None or e["polygons"] != len(polygons):
            sys.exit(f"the benchmark's {name} set does not match the corpus file")
        ratio = "-"
        if python is not None and python["sets"][name]["net_us"] > 0:
            ratio = f"{e['us'] / python['sets'][name]['net_us']:.2f}"
        rows.append([name, str(len(polygons)), f"{points:.0f}", f"{e['us']:.2f}", f"{e['area_dev']:.2g}",
                     *peer_cells(python, name), *peer_cells(node, name), ratio])
    print_table(header, rows)
    print()
    for label, peer, note in (("python", python, python_note), ("node", node, node_note)):
        if peer is None:
            print(f"{label}: {note}")
        else:
            print(f"{label}: one-triangle call {peer['overhead_us']:.3f} us, subtracted per polygon")
    print("dev: worst relative area deviation over the set; times are per polygon, each peer's measured in "
          "this run.")
    print_load()


if __name__ == "__main__":
    main()
