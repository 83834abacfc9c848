#!/usr/bin/env bash
# Renders the sprite scene of shared/bench/peer-sprites (N moving 16 x 16
# alpha sprites bouncing in 640 x 360, fixed seed, vertical sync off) with our
# engine and with the peer's run.sh, both in a 640 x 360 window under a
# virtual X server on the same llvmpipe, and prints the frame times and their
# ratio at N = 1,000, 5,000 and 20,000, then the largest N each keeps within
# 16.7 ms (found by bisection between the measured counts).
#
# Every figure is the median of ZR_RATIO_RUNS runs (default 3), the two sides
# taking turns run by run; the load average is printed with every count. With
# ZR_RATIO_CPUS (a taskset list, e.g. 2,3) both sides, their X servers
# included, run pinned to those cores. ZR_SPRITES_BENCH names another build
# of our benchmark to run (e.g. an older one, for before/after figures).
#
#   bench/sprites/sprite_ratio.sh [build-dir]     (default: build)
set -euo pipefail

cd "$(dirname "$0")/../.."
build_dir="${1:-build}"
peer="${ZR_PEER_SPRITES:-$(cd .. && pwd)/shared/bench/peer-sprites}"
[ -d "$peer" ] || peer=/work/shared/bench/peer-sprites
budget=16.7
runs="${ZR_RATIO_RUNS:-3}"
pin=()
[ -n "${ZR_RATIO_CPUS:-}" ] && pin=(taskset -c "$ZR_RATIO_CPUS")
bench="${ZR_SPRITES_BENCH:-}"
if [ -z "$bench" ]; then
  [ -f "$build_dir/build.ninja" ] || cmake --preset default >/dev/null
  cmake --build "$build_dir" --target sprites_bench >/dev/null
  bench="$build_dir/bench/sprites_bench"
fi

ours_once() {
  ZR_SCENE_SPRITES="$1" "${pin[@]}" xvfb-run -a -s "-screen 0 1280x720x24" "$bench" \
    --benchmark_format=csv 2>/dev/null |
    awk -F, '$1 == "name" { for (i = 1; i <= NF; ++i) { h[i] = $i; gsub(/"/, "", h[i]) } }
             $1 ~ /BM_SpriteScene/ { for (i = 1; i <= NF; ++i) if (h[i] == "real_time") print $i }'
}
theirs_once() {
  "${pin[@]}" bash "$peer/run.sh" "$1" | sed -n 's/.*mean_ms=\([0-9.]*\).*/\1/p'
}
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR) print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
load() { cut -d' ' -f1 /proc/loadavg; }

# One side ($1: ours_once or theirs_once) at one count: the median of the
# runs, each run also printed with the load average.
side() {
  local once=$1 n=$2 i t times=()
  for ((i = 0; i < runs; ++i)); do
    t=$($once "$n")
    # A run that gives no time ends the comparison rather than counting as 0 ms.
    [ -n "$t" ] || { echo "a run of $once at N=$n gave no frame time" >&2; exit 1; }
    times+=("$t")
  done
  printf "  %-11s N=%-6d %s  (load %s)\n" "$once" "$n" "${times[*]}" "$(load)" >&2
  printf '%s\n' "${times[@]}" | median
}
ours() { side ours_once "$1"; }
theirs() { side theirs_once "$1"; }
under() { awk -v t="$1" -v b="$budget" 'BEGIN { exit !(t <= b) }'; }

# The largest N within the budget for one side ($1: ours or theirs), between
# a count that fits ($2) and one that does not ($3).
largest() {
  local side=$1 lo=$2 hi=$3 mid t
  while [ $((hi - lo)) -gt $((lo / 20 + 50)) ]; do
    mid=$(((lo + hi) / 2))
    t=$($side "$mid") || exit 1
    if under "$t"; then lo=$mid; else hi=$mid; fi
  done
  echo "$lo"
}

echo "median of $runs runs per count${ZR_RATIO_CPUS:+, both sides pinned to cores $ZR_RATIO_CPUS}; load average $(load)"
declare -A our_ms peer_ms
for n in 1000 5000 20000; do
  # The two sides take turns run by run.
  ours_runs=() peer_runs=()
  for ((i = 0; i < runs; ++i)); do
    o=$(ours_once "$n"); t=$(theirs_once "$n")
    [ -n "$o" ] && [ -n "$t" ] || { echo "a run at N=$n gave no frame time" >&2; exit 1; }
    ours_runs+=("$o"); peer_runs+=("$t")
  done
  our_ms[$n]=$(printf '%s\n' "${ours_runs[@]}" | median)
  peer_ms[$n]=$(printf '%s\n' "${peer_runs[@]}" | median)
  printf "  N=%-6d ours %s  peer %s  (load %s)\n" "$n" "${ours_runs[*]}" "${peer_runs[*]}" "$(load)"
done
printf "%8s %12s %12s %8s\n" N "ours (ms)" "peer (ms)" ratio
for n in 1000 5000 20000; do
  awk -v n="$n" -v o="${our_ms[$n]}" -v t="${peer_ms[$n]}" 'BEGIN { printf "%8d %12.3f %12.3f %8.2f\n", n, o, t, o / t }'
done

bracket() { # the measured counts around the budget for one side's times
  local -n times=$1
  local lo=0 hi=0
  for n in 1000 5000 20000; do
    if under "${times[$n]}"; then lo=$n; elif [ "$hi" -eq 0 ]; then hi=$n; fi
  done
  [ "$hi" -eq 0 ] && hi=80000
  echo "$lo $hi"
}
read -r lo hi < <(bracket our_ms)
our_max=$(largest ours "$lo" "$hi")
read -r lo hi < <(bracket peer_ms)
peer_max=$(largest theirs "$lo" "$hi")
echo "largest N within ${budget} ms: ours ${our_max}, peer ${peer_max} (load average $(load))"
awk -v o="$our_max" -v t="$peer_max" 'BEGIN { if (t > 0) printf "sprite-count ratio (ours / peer): %.2f\n", o / t }'
