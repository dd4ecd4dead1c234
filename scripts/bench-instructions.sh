#!/usr/bin/env bash
# Counts, under callgrind, the instructions of one timed call of each benchmark of a release
# build at both sizes (all benchmarks, or those whose names match the given regex), and prints
# per family the instructions per element and their growth: figures that the machine's load
# does not move, to set beside the times of `make bench`.
set -euo pipefail
build=$1 filter=${2:-.}
bin=$build/bench/kr_bench
export KRBENCH_ITERATIONS=1
mapfile -t tests < <("$bin" --benchmark_list_tests --benchmark_filter="$filter")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
for i in "${!tests[@]}"; do
  valgrind --tool=callgrind --toggle-collect='krbench::timedCall*' --callgrind-out-file="$dir/$i.out" \
    "$bin" --benchmark_filter="^${tests[i]}\$" >/dev/null 2>"$dir/log" || { cat "$dir/log" >&2; exit 1; }
  echo "${tests[i]} $(sed -n 's/^totals: //p' "$dir/$i.out")"
done | awk '
  { split($1, name, "/"); family = name[1]; size = name[2]
    if (!(family in small)) { small[family] = size; first[family] = $2; next }
    printf "%-14s%9d%14.0f%9d%14.0f%8.2f\n", family, small[family], first[family] / small[family],
           size, $2 / size, $2 / first[family] }
  BEGIN { printf "%-14s%9s%14s%9s%14s%8s\n", "family", "size", "instr/elem", "size", "instr/elem", "growth" }'
