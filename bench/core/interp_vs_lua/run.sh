#!/usr/bin/env bash
# The interpreter against Lua 5.4 and against LuaJIT's interpreter (luajit
# -joff: the trace compiler off) on the same four programs (programs.h and
# programs.lua): recursive fib(32), a 1e8-iteration counting loop, 20000
# concatenations of a 4-byte piece, and 1e6 map stores under distinct
# non-sequential integer keys. Each side times itself inside its process
# (CPU time); each figure is the median of 5 runs. The map figure of the
# interpreter is given for a map created with 2097152 buckets
# (ds_map_create(2097152)) and for one created with the default buckets.
# A ratio below 1 means the interpreter is faster.
#
# All three sides run pinned to one CPU: ZR_INTERP_CPU=N names it, otherwise
# the quietest CPU of a one-second look at /proc/stat is taken (the most idle
# time). ZR_INTERP_CPU=none runs unpinned. The load average is printed before
# and after.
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
for tool in lua5.4 luajit; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/setup" >&2; exit 1; }
done

# The CPU with the most idle time over one second.
quietest_cpu() {
  local before after
  before=$(grep '^cpu[0-9]' /proc/stat)
  sleep 1
  after=$(grep '^cpu[0-9]' /proc/stat)
  paste <(echo "$before") <(echo "$after") |
    awk '{ n = (NF - 2) / 2; idle = $(n + 1 + 5) - $5 + $(n + 1 + 6) - $6;
           if (best == "" || idle > most) { best = substr($1, 4); most = idle } }
         END { print best }'
}

cpu="${ZR_INTERP_CPU:-$(quietest_cpu)}"
pin=()
if [ "$cpu" = none ]; then
  echo "unpinned"
else
  pin=(taskset -c "$cpu")
  echo "every side pinned to CPU $cpu"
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

# Median milliseconds of five runs of one program under a Lua command.
median() {
  local program=$1
  shift
  for run in 1 2 3 4 5; do
    "${pin[@]}" "$@" "$here/programs.lua" "$program" | awk '{ printf "%.1f\n", $2 * 1000 }'
  done | sort -n | sed -n 3p
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

printf "%-28s %9s %10s %6s %10s %6s\n" "program" "ours ms" "lua5.4 ms" "ratio" "luajit ms" "ratio"
row() {
  local label=$1 mine=$2 lua=$3 jit=$4
  printf "%-28s %9s %10s %6s %10s %6s\n" "$label" "$mine" "$lua" "$(ratio "$mine" "$lua")" "$jit" \
    "$(ratio "$mine" "$jit")"
}
for program in fib32 loop1e8 concat20000; do
  row "$program" "${ours[$program]}" "$(median "$program" lua5.4)" "$(median "$program" luajit -joff)"
done
lua_map=$(median mapset1e6 lua5.4)
jit_map=$(median mapset1e6 luajit -joff)
row "mapset1e6 (2097152 buckets)" "${ours[mapset1e6_sized]}" "$lua_map" "$jit_map"
row "mapset1e6 (default buckets)" "${ours[mapset1e6_default]}" "$lua_map" "$jit_map"
echo "(luajit: its interpreter alone, luajit -joff)"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
