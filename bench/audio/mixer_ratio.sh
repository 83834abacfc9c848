#!/usr/bin/env bash
# Renders the mixing scene (256 looping 44.1 kHz mono voices with varied pitch
# and position into 48 kHz stereo, offline) through our mixer and through the
# peer mixer of shared/bench/peer-mixer, three times each, and prints the
# median share of one core each needs for real time and their ratio. A ratio
# of 1 or less means our mixer needs no more than the peer.
#
#   bench/audio/mixer_ratio.sh [build-dir]     (default: build)
set -euo pipefail

cd "$(dirname "$0")/../.."
build_dir="${1:-build}"
peer="${ZR_PEER_MIXER:-$(cd .. && pwd)/shared/bench/peer-mixer}"
[ -d "$peer" ] || peer=/work/shared/bench/peer-mixer
if [ ! -f "$build_dir/build.ninja" ]; then
  cmake --preset default >/dev/null
fi
cmake --build "$build_dir" --target audio_bench >/dev/null

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

ours=$(for i in 1 2 3; do
  "$build_dir/bench/audio_bench" --benchmark_filter='^BM_MixScene/256' --benchmark_min_time=2 \
    --benchmark_format=csv 2>/dev/null |
  awk -F, 'NR > 1 && $1 ~ /BM_MixScene/ { for (i = 1; i <= NF; ++i) if (h[i] == "core_share_pct") print $i }
           NR == 1 { for (i = 1; i <= NF; ++i) { h[i] = $i; gsub(/"/, "", h[i]) } }'
done | median)

theirs=$(for i in 1 2 3; do
  bash "$peer/run.sh" 256 10 | sed -n 's/.*core_share=\([0-9.]*\)%.*/\1/p'
done | median)

awk -v o="$ours" -v t="$theirs" 'BEGIN {
  printf "our mixer:  %.2f %% of one core\n", o
  printf "peer mixer: %.2f %% of one core\n", t
  printf "ratio (ours / peer): %.2f\n", o / t
}'
