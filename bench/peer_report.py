"""What the scripts that set the engine beside its peers share."""

import argparse
import os


def print_table(header, rows):
    """Right-aligned columns, the header first."""
    widths = [max(len(r[i]) for r in [header] + rows) for i in range(len(header))]
    for row in [header] + rows:
        print("  ".join(cell.rjust(w) for cell, w in zip(row, widths)))


def print_load():
    """The machine's load average, which every quoted figure states."""
    with open("/proc/loadavg", encoding="ascii") as f:
        print(f"load average: {f.read().strip()}")


def peer_parser(doc, package, min_time):
    """The options every peer script takes: --build, --peers, --min-time."""
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=doc.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(root, "build", "release"),
                        help="build tree of the release preset")
    parser.add_argument("--peers", default=os.path.join(root, "build", "bench-peers"),
                        help=f"npm prefix {package} is installed into")
    parser.add_argument("--min-time", type=float, default=min_time,
                        help="seconds of measurement per set and program")
    return root, parser
