#!/usr/bin/env bash
# Runs the benchmarks of a release build and prints, per family, the time per element at the
# two sizes, their growth and the peak memory; Google Benchmark's JSON goes to the given file.
set -euo pipefail
build=$1 out=$2
bin=$build/bench/kr_bench
if [ ! -x "$bin" ]; then
  echo "bench: no benchmarks are built yet" >&2
  exit 0
fi
"$bin" --benchmark_repetitions=3 --benchmark_out="$out" --benchmark_out_format=json
python3 scripts/bench_table.py "$out"
