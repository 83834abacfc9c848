#!/usr/bin/env bash
# The collector's cost on the game: replays the committed route with the game
# data file as built (the collector flag on) and with a copy built from the
# same content without the flag, runs alternated, and prints each run's wall
# time, the medians and their ratio (on / off).
#
#   bench/collector_replay_ratio.sh [build-dir] [runs]   (defaults: build, 3)
#   ROUTEFIND=path/to/routefind overrides the replaying binary.
set -euo pipefail

cd "$(dirname "$0")/.."
build_dir="${1:-build}"
runs="${2:-3}"
cmake --build "$build_dir" --target routefind datapack game_data >/dev/null
routefind="${ROUTEFIND:-$build_dir/bin/routefind}"

scratch="$(mktemp -d "${TMPDIR:-/tmp}/collector_ratio.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
cp -r content "$scratch/content"
sed -i -E 's/^(\s*flags .*) collector(\b.*)$/\1\2/' "$scratch/content/manifest.txt"
if grep -qE '^\s*flags .*\bcollector\b' "$scratch/content/manifest.txt"; then
  echo "could not take the collector flag out of the manifest" >&2
  exit 1
fi
"$build_dir/bin/datapack" "$scratch/content/manifest.txt" -o "$scratch/off.win" >/dev/null

replay() {
  local start end
  start=$(date +%s.%N)
  "$routefind" --game "$1" --replay tests/playthrough/route.txt >/dev/null 2>&1
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}

on=() off=()
for ((i = 0; i < runs; ++i)); do
  on+=("$(replay "$build_dir/bin/data.win")")
  off+=("$(replay "$scratch/off.win")")
  printf 'run %d: collector on %6.2f s, off %6.2f s\n' "$((i + 1))" "${on[-1]}" "${off[-1]}"
done
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
m_on=$(median "${on[@]}")
m_off=$(median "${off[@]}")
printf 'median: on %.2f s, off %.2f s, ratio on/off %.2f\n' "$m_on" "$m_off" "$(echo "$m_on / $m_off" | bc -l)"
