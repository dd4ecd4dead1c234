#!/usr/bin/env python3
"""Prints the benchmark table: per family, the time per element at both sizes, the growth
(time at the larger size over the time at the smaller) and the peak memory per element.
Of repeated runs the fastest counts: the others differ from it by what else the machine did."""
import json
import sys
from collections import defaultdict


def main(path):
    with open(path) as f:
        data = json.load(f)
    families = defaultdict(dict)
    for b in data["benchmarks"]:
        if b.get("run_type") == "aggregate":
            continue
        family, _, size = b["name"].partition("/")
        size = int(size.split("/")[0])
        scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}[b.get("time_unit", "ns")]
        run = (b["real_time"] * scale, b.get("peak_bytes", 0.0))
        if size not in families[family] or run[0] < families[family][size][0]:
            families[family][size] = run
    print(f"{'family':<14}{'size':>9}{'us/elem':>10}{'size':>9}{'us/elem':>10}{'growth':>8}{'peak B/elem':>13}")
    for family, runs in families.items():
        sizes = sorted(runs)
        if len(sizes) < 2:
            continue
        small, large = sizes[0], sizes[-1]
        t_small, _ = runs[small]
        t_large, mem = runs[large]
        print(f"{family:<14}{small:>9}{t_small / small:>10.2f}{large:>9}{t_large / large:>10.2f}"
              f"{t_large / t_small:>8.1f}{mem / large:>13.0f}")


if __name__ == "__main__":
    main(sys.argv[1])
