#!/usr/bin/python3
"""Polyline simplification side by side with GEOS and simplify-js.

Runs the simplification benchmarks of varmo_route_lod_bench (the engine's
radial pass + Douglas-Peucker, its Douglas-Peucker alone, and GEOS's
GEOSSimplify in the same binary when it was built with libgeos-dev) and
simplify-js under Node.js on the same generated file of long lines (random
walks of 10^3 to 10^6 points, a GPS-like track, the decaying sawtooth and a
straight line), then prints the time per line and the points kept by each.

Every program simplifies a set with the tolerance the benchmark binary
reports for it. The engine's SimplifyDouglasPeucker uses it for both passes,
as simplify-js does with highQuality off (radial pass, then Douglas-Peucker);
GEOSSimplify is Douglas-Peucker alone, like the engine's Approximate.

Peers, measured only when present:
  - GEOS: Debian's libgeos-dev, linked into the benchmark binary (C API, in
    process; the input line string is built outside the timing).
  - "node": npm simplify-js under Node.js (points as {x, y} objects, built
    outside the timing).
Install them once (benchmarks are not run by CI, so scripts/install-deps.sh
does not list them), then reconfigure so that the binary finds GEOS:
  apt-get install libgeos-dev
  npm install --prefix build/bench-peers --no-audit --no-fund simplify-js@1.2.4
npm checks the package against the registry's integrity hash; the version is
pinned so that the figures stay comparable.

Times are CPU time, medians of repetitions (the benchmark's own, and the
Node.js process's cpuUsage around each repetition), so that other load on
the machine weighs less.

Usage: bench/simplify_peers.py [--build build/release] [--min-time 1] [--repetitions 5]
Build varmo_route_lod_bench of the release preset first.
"""

import json
import os
import subprocess
import sys
import tempfile

from peer_report import peer_parser, print_load, print_table

SIMPLIFY_JS_NPM = "simplify-js@1.2.4"

# The Node.js peer: reads the same file, rounds the coordinates to float as
# the engine sees them, and prints one JSON object. Arguments: file path,
# module path, min time, repetitions, then set=tolerance pairs.
NODE_PEER = r"""
const { readFileSync } = require('node:fs');
const args = process.argv.slice(1);
const [filePath, modulePath, minTimeText, repetitionsText, ...pairs] = args;
const simplify = require(modulePath);
const minUs = Number(minTimeText) * 1e6;
const repetitions = Number(repetitionsText);
const cpuUs = () => { const u = process.cpuUsage(); return u.user + u.system; };
const tolerance = Object.fromEntries(pairs.map((p) => { const [k, v] = p.split('='); return [k, Number(v)]; }));
const sets = {};
for (const line of readFileSync(filePath, 'utf8').split('\n')) {
  if (!line.startsWith('L ')) continue;
  const t = line.trim().split(/\s+/);
  if (!(t[1] in tolerance)) continue;
  const n = Number(t[2]);
  const points = new Array(n);
  for (let i = 0; i < n; ++i) {
    points[i] = { x: Math.fround(Number(t[3 + 2 * i])), y: Math.fround(Number(t[4 + 2 * i])) };
  }
  sets[t[1]] = points;
}
function median(values) { values.sort((a, b) => a - b); return values[Math.floor(values.length / 2)]; }
const result = {};
for (const [name, points] of Object.entries(sets)) {
  const t = tolerance[name];
  let kept = simplify(points, t, false).length;  // warm-up
  const times = [];
  for (let r = 0; r < repetitions; ++r) {
    let calls = 0;
    const begin = cpuUs();
    let elapsed = 0;
    do {
      kept = simplify(points, t, false).length;
      ++calls;
      elapsed = cpuUs() - begin;
    } while (elapsed < minUs / repetitions);
    times.push(elapsed / calls);
  }
  result[name] = { us: median(times), points_in: points.length, points_out: kept };
}
console.log(JSON.stringify(result));
"""


def run_engine(bench, min_time, repetitions):
    """{function: {set: {us, points_in, points_out, tolerance}}}, medians."""
    # The binary's console reporter adds ratios; the figures come from its
    # JSON file.
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        command = [bench, "--benchmark_filter=^BM_(SimplifyDouglasPeucker|Approximate|GeosSimplify)/",
                   f"--benchmark_min_time={min_time / repetitions}", f"--benchmark_repetitions={repetitions}",
                   "--benchmark_report_aggregates_only=true", f"--benchmark_out={out.name}",
                   "--benchmark_out_format=json"]
        subprocess.run(command, check=True, capture_output=True, text=True)
        report = json.load(out)
    figures = {}
    for entry in report["benchmarks"]:
        if entry.get("aggregate_name") != "median":
            continue
        function = entry["run_name"].split("/")[0]
        figures.setdefault(function, {})[entry["label"]] = {
            "us": entry["cpu_time"], "points_in": int(entry["points_in"]),
            "points_out": int(entry["points_out"]), "tolerance": entry["tolerance"]}
    return figures


def run_node_peer(path, peers_dir, tolerances, min_time, repetitions):
    module = os.path.join(peers_dir, "node_modules", "simplify-js", "simplify.js")
    if not os.path.isfile(module):
        return None, (f"node peer missing ({module}): "
                      f"npm install --prefix {peers_dir} --no-audit --no-fund {SIMPLIFY_JS_NPM}")
    command = ["node", "-e", NODE_PEER, "--", path, module, str(min_time), str(repetitions),
               *[f"{name}={t!r}" for name, t in tolerances.items()]]
    try:
        out = subprocess.run(command, check=True, capture_output=True, text=True).stdout
    except OSError as error:
        return None, f"node peer failed: {error}"
    except subprocess.CalledProcessError as error:
        return None, f"node peer failed ({error.returncode}): {error.stderr.strip()[-400:]}"
    return json.loads(out), None


def main():
    _, parser = peer_parser(__doc__, "simplify-js", 1.0)
    parser.add_argument("--repetitions", type=int, default=5)
    args = parser.parse_args()

    bench = os.path.join(args.build, "bench", "geometry", "varmo_route_lod_bench")
    path = os.path.join(args.build, "corpus", "simplify.txt")
    for needed in (bench, path):
        if not os.path.exists(needed):
            sys.exit(f"{needed} is missing: build varmo_route_lod_bench of the release preset first")

    engine = run_engine(bench, args.min_time, args.repetitions)
    ours = engine.get("BM_SimplifyDouglasPeucker")
    if not ours:
        sys.exit("the benchmark reported no BM_SimplifyDouglasPeucker figures")
    dp_only = engine.get("BM_Approximate", {})
    geos = engine.get("BM_GeosSimplify")
    tolerances = {name: figure["tolerance"] for name, figure in ours.items()}
    node, node_note = run_node_peer(path, args.peers, tolerances, args.min_time, args.repetitions)

    def cells(figures, name):
        if figures is None or name not in figures:
            return ["-", "-"]
        f = figures[name]
        return [f"{f['us']:.1f}", str(f["points_out"])]

    def ratio(a, b, name):
        if a is None or b is None or name not in a or name not in b or b[name]["us"] <= 0:
            return "-"
        return f"{a[name]['us'] / b[name]['us']:.2f}"

    header = ["set", "points", "tol", "engine us", "kept", "engine DP us", "kept", "GEOS us", "kept",
              "simplify-js us", "kept", "engine/js", "engine DP/GEOS"]
    rows = []
    for name, figure in ours.items():
        rows.append([name, str(figure["points_in"]), f"{figure['tolerance']:g}", *cells(ours, name),
                     *cells(dp_only, name), *cells(geos, name), *cells(node, name), ratio(ours, node, name),
                     ratio(dp_only, geos, name)])
    print_table(header, rows)
    print()
    if geos is None:
        print("GEOS: not in the binary (apt-get install libgeos-dev, then reconfigure and rebuild)")
    if node is None:
        print(f"node: {node_note}")
    print(f"CPU time per line, medians of {args.repetitions} repetitions. engine: radial pass + Douglas-Peucker "
          "(SimplifyDouglasPeucker); engine DP: Douglas-Peucker alone (Approximate).")
    print_load()


if __name__ == "__main__":
    main()
