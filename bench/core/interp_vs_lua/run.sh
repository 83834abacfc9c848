#!/usr/bin/env bash
# The interpreter against Lua 5.4 on the same four programs (programs.h and
# programs.lua): recursive fib(32), a 1e8-iteration counting loop, 20000
# concatenations of a 4-byte piece, and 1e6 map stores under distinct
# non-sequential integer keys. Each side times itself inside its process
# (CPU time); each figure is the median of 5 runs. The map figure of the
# interpreter is given for a map created with 2097152 buckets
# (ds_map_create(2097152)) and for one created with the default buckets.
# A ratio below 1 means the interpreter is faster. The load average is
# printed before and after; on a loaded machine ZR_INTERP_CPU=N runs both
# sides pinned to CPU N (taskset).
#
#   bench/core/interp_vs_lua/run.sh [build-dir]     (default: build)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
cd "$here/../../.."
build_dir="${1:-build}"
if [ ! -f "$build_dir/build.ninja" ]; then
  cmake --preset default >/dev/null
fi
cmake --build "$build_dir" --target core_bench >/dev/null
command -v lua5.4 >/dev/null || { echo "lua5.4 is missing: run scripts/setup" >&2; exit 1; }
pin=()
if [ -n "${ZR_INTERP_CPU:-}" ]; then
  pin=(taskset -c "$ZR_INTERP_CPU")
  echo "both sides pinned to CPU $ZR_INTERP_CPU"
fi
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"

# Median CPU milliseconds of each interpreter benchmark.
declare -A ours
while IFS=, read -r name ms; do
  ours[$name]=$ms
done < <("${pin[@]}" "$build_dir/bench/core_bench" --benchmark_filter='^interp/' --benchmark_repetitions=5 \
           --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
         awk -F, '$1 ~ /_median"$/ { gsub(/"/, "", $1); sub(/_median$/, "", $1); sub(/^interp\//, "", $1);
                                      sub(/\/iterations:[0-9]+$/, "", $1);
                                      unit = $5; gsub(/"/, "", unit); t = $4;
                                      if (unit == "ns") t /= 1e6; else if (unit == "us") t /= 1e3; else if (unit == "s") t *= 1e3;
                                      printf "%s,%.1f\n", $1, t }')

lua_median() {
  for run in 1 2 3 4 5; do
    "${pin[@]}" lua5.4 "$here/programs.lua" "$1" | awk '{ printf "%.1f\n", $2 * 1000 }'
  done | sort -n | sed -n 3p
}

printf "%-26s %12s %12s %8s\n" "program" "ours ms" "lua5.4 ms" "ratio"
row() {
  local label=$1 mine=$2 theirs=$3
  printf "%-26s %12s %12s %8s\n" "$label" "$mine" "$theirs" \
    "$(awk -v a="$mine" -v b="$theirs" 'BEGIN { printf "%.2f", a / b }')"
}
for program in fib32 loop1e8 concat20000; do
  row "$program" "${ours[$program]}" "$(lua_median "$program")"
done
lua_map=$(lua_median mapset1e6)
row "mapset1e6 (2097152 buckets)" "${ours[mapset1e6_sized]}" "$lua_map"
row "mapset1e6 (default buckets)" "${ours[mapset1e6_default]}" "$lua_map"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
