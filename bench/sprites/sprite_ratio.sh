#!/usr/bin/env bash
# Renders the sprite scene of shared/bench/peer-sprites (N moving 16 x 16
# alpha sprites bouncing in 640 x 360, fixed seed, vertical sync off) with our
# engine and with the peer's run.sh, both in a 640 x 360 window under a
# virtual X server on the same llvmpipe, and prints the mean frame times and
# their ratio at N = 1,000, 5,000 and 20,000, then the largest N each keeps
# within 16.7 ms (found by bisection between the measured counts).
#
#   bench/sprites/sprite_ratio.sh [build-dir]     (default: build)
set -euo pipefail

cd "$(dirname "$0")/../.."
build_dir="${1:-build}"
peer="${ZR_PEER_SPRITES:-$(cd .. && pwd)/shared/bench/peer-sprites}"
[ -d "$peer" ] || peer=/work/shared/bench/peer-sprites
budget=16.7
if [ ! -f "$build_dir/build.ninja" ]; then
  cmake --preset default >/dev/null
fi
cmake --build "$build_dir" --target sprites_bench >/dev/null

ours() {
  ZR_SCENE_SPRITES="$1" xvfb-run -a -s "-screen 0 1280x720x24" "$build_dir/bench/sprites_bench" \
    --benchmark_format=csv 2>/dev/null |
    awk -F, '$1 == "name" { for (i = 1; i <= NF; ++i) { h[i] = $i; gsub(/"/, "", h[i]) } }
             $1 ~ /BM_SpriteScene/ { for (i = 1; i <= NF; ++i) if (h[i] == "real_time") print $i }'
}
theirs() {
  bash "$peer/run.sh" "$1" | sed -n 's/.*mean_ms=\([0-9.]*\).*/\1/p'
}
# A side that gives no time ends the comparison rather than counting as 0 ms.
under() {
  [ -n "$1" ] || { echo "a run gave no frame time" >&2; exit 1; }
  awk -v t="$1" -v b="$budget" 'BEGIN { exit !(t <= b) }'
}

# The largest N within the budget for one side ($1: ours or theirs), between
# a count that fits ($2) and one that does not ($3).
largest() {
  local side=$1 lo=$2 hi=$3 mid
  while [ $((hi - lo)) -gt $((lo / 20 + 50)) ]; do
    mid=$(((lo + hi) / 2))
    if under "$($side "$mid")"; then lo=$mid; else hi=$mid; fi
  done
  echo "$lo"
}

declare -A our_ms peer_ms
printf "%8s %12s %12s %8s\n" N "ours (ms)" "peer (ms)" ratio
for n in 1000 5000 20000; do
  our_ms[$n]=$(ours "$n")
  peer_ms[$n]=$(theirs "$n")
  under "${our_ms[$n]}" || true
  under "${peer_ms[$n]}" || true
  awk -v n="$n" -v o="${our_ms[$n]}" -v t="${peer_ms[$n]}" \
    'BEGIN { printf "%8d %12.3f %12.3f %8.2f\n", n, o, t, o / t }'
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
echo "largest N within ${budget} ms: ours ${our_max}, peer ${peer_max}"
awk -v o="$our_max" -v t="$peer_max" 'BEGIN { if (t > 0) printf "sprite-count ratio (ours / peer): %.2f\n", o / t }'
