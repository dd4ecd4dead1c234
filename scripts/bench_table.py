#!/usr/bin/env python3
"""Merges the JSON of several benchmark runs into one file and prints the benchmark table: per
family, the time per element at both sizes, the growth (time at the larger size over the time at
the smaller), and the peak heap and allocations per element at the larger size, taken in an
untimed call of their own. Of repeated runs the fastest counts: the others differ from it by what
else the machine did, and the load average over the runs is printed with the table.

Usage: bench_table.py MERGED.json RUN.json..."""
import json
import sys
from collections import defaultdict

SCALE = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}


def merge(paths):
    """The runs of every file, each with the one-minute load average of its machine."""
    context, runs = None, []
    for path in paths:
        with open(path) as f:
            data = json.load(f)
        context = context or data["context"]
        load = (data["context"].get("load_avg") or [None])[0]
        for b in data["benchmarks"]:
            if b.get("error_occurred"):
                print(f"{b['name']}: {b.get('error_message', 'failed')}", file=sys.stderr)
            if b.get("run_type") == "aggregate" or b.get("error_occurred"):
                continue
            # A file merged before keeps the load of each of its runs.
            runs.append(dict(b, load_avg_1min=b.get("load_avg_1min", load)))
    return {"context": context, "benchmarks": runs}


def table(runs):
    families = defaultdict(dict)
    for b in runs:
        family, _, size = b["name"].partition("/")
        size = int(size.split("/")[0])
        us = b["real_time"] * SCALE[b.get("time_unit", "ns")]
        if size not in families[family] or us < families[family][size]["us"]:
            families[family][size] = dict(b, us=us)
    print(f"{'family':<14}{'size':>9}{'us/elem':>10}{'size':>9}{'us/elem':>10}{'growth':>8}"
          f"{'peak B/elem':>13}{'allocs/elem':>13}")
    for family, sizes in families.items():
        if len(sizes) < 2:
            continue
        small, large = sorted(sizes)[0], sorted(sizes)[-1]
        s, l = sizes[small], sizes[large]
        print(f"{family:<14}{small:>9}{s['us'] / small:>10.2f}{large:>9}{l['us'] / large:>10.2f}"
              f"{l['us'] / s['us']:>8.1f}{l.get('bytes_per_element', 0):>13.0f}"
              f"{l.get('allocations_per_element', 0):>13.1f}")
    loads = [b["load_avg_1min"] for b in runs if b.get("load_avg_1min") is not None]
    if loads:
        print(f"load average (1 min) over the runs: {min(loads):.1f} to {max(loads):.1f}")


def main(out, paths):
    merged = merge(paths)
    with open(out, "w") as f:
        json.dump(merged, f, indent=1)
    table(merged["benchmarks"])


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2:])
