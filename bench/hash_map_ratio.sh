#!/usr/bin/env bash
# Runs the CHashMap benchmarks once (three repetitions each, medians kept) and
# prints, per case, the time per operation of CHashMap and of
# std::unordered_map and their ratio. A ratio below 1 means CHashMap is faster.
#
#   bench/hash_map_ratio.sh [build-dir]     (default: build, the RelWithDebInfo preset)
set -euo pipefail

cd "$(dirname "$0")/.."
build_dir="${1:-build}"
if [ ! -f "$build_dir/build.ninja" ]; then
  cmake --preset default >/dev/null
fi
cmake --build "$build_dir" --target core_bench >/dev/null

"$build_dir/bench/core_bench" \
  --benchmark_filter='^hash_map/' \
  --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true \
  --benchmark_format=csv 2>/dev/null |
awk -F, '
  # name is "hash_map/<op>/<key>/<map>/<entries>_median"; items_per_second is column 7.
  $1 ~ /_median"$/ {
    gsub(/"/, "", $1)
    sub(/_median$/, "", $1)
    split($1, part, "/")
    id = part[2] "/" part[3] "/" part[5]
    ns[id, part[4]] = 1e9 / $7
    if (!(id in seen)) { seen[id] = 1; order[++n] = id }
  }
  END {
    printf "%-24s %14s %18s %8s\n", "case (op/key/entries)", "CHashMap ns/op", "unordered_map ns/op", "ratio"
    for (i = 1; i <= n; ++i) {
      id = order[i]
      c = ns[id, "CHashMap"]; s = ns[id, "unordered_map"]
      printf "%-24s %14.1f %18.1f %8.2f\n", id, c, s, c / s
    }
  }'
