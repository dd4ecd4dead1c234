#!/usr/bin/env bash
# Runs the benchmarks of a release build several times (KRBENCH_RUNS, 5 by default) and prints,
# per family, the time per element at the two sizes from the fastest run, their growth and the
# heap per element; every run's Google Benchmark JSON goes, merged, to the given file. Each
# benchmark runs in a process of its own and the benchmarks take turns, so that both sizes of a
# family start from the same heap and meet the same spells of load on a shared machine.
set -euo pipefail
build=$1 out=$2
runs=${KRBENCH_RUNS:-5}
bin=$build/bench/kr_bench
if [ ! -x "$bin" ]; then
  echo "bench: no benchmarks are built yet" >&2
  exit 0
fi
mapfile -t tests < <("$bin" --benchmark_list_tests)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
for ((run = 1; run <= runs; ++run)); do
  echo "bench: run $run of $runs" >&2
  for i in "${!tests[@]}"; do
    # Each process repeats the machine's description on stderr: shown only when it fails.
    "$bin" --benchmark_filter="^${tests[i]}\$" --benchmark_out="$dir/$run-$i.json" \
      --benchmark_out_format=json >/dev/null 2>"$dir/log" || { cat "$dir/log" >&2; exit 1; }
  done
done
python3 scripts/bench_table.py "$out" "$dir"/*.json
