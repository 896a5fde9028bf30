"""Printing shared by the scripts that set the engine beside its peers."""


def print_table(header, rows):
    """Right-aligned columns, the header first."""
    widths = [max(len(r[i]) for r in [header] + rows) for i in range(len(header))]
    for row in [header] + rows:
        print("  ".join(cell.rjust(w) for cell, w in zip(row, widths)))


def print_load():
    """The machine's load average, which every quoted figure states."""
    with open("/proc/loadavg", encoding="ascii") as f:
        print(f"load average: {f.read().strip()}")
