#!/usr/bin/env bash
# The committed route must not pass by chance: in a scratch copy of the
# content with the speed shoes' present two cells to the right, the rebuilt
# data file makes the route's replay fail, naming the route line and the
# room and screen where it went astray. With --find the route finder is then
# run on that data file (with the finder options given after it, as
# scripts/route takes them) and must find a new route whose replay passes.
#
#   moved_present.sh SOURCE_DIR BIN_DIR [--find [ROUTEFIND OPTIONS]]
set -euo pipefail
src=$1 bin=$2 find=${3:-}
shift $(($# < 3 ? $# : 3))
scratch=$(mktemp -d "${TMPDIR:-/tmp}/moved_present.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "moved_present: $*" >&2; exit 1; }

cp -r "$src/content" "$scratch/content"
room=$scratch/content/rooms/rmSnow.room
grep -q '^  oPresent 840 88 .*as=rmSnow_12$' "$room" || fail "the speed shoes are not at (840, 88) in rmSnow.room"
sed -i 's/^  oPresent 840 88 \(.*as=rmSnow_12\)$/  oPresent 872 88 \1/' "$room"
"$bin/datapack" "$scratch/content/manifest.txt" -o "$scratch/data.win" --link "$scratch/game_manifest.h" --lint \
  >"$scratch/datapack.log" 2>&1 || { cat "$scratch/datapack.log" >&2; fail "the moved content does not build"; }
cmp -s "$scratch/game_manifest.h" "$bin/../generated/game_manifest.h" ||
  fail "the moved content changes the game's link record"

if out=$("$bin/routefind" --game "$scratch/data.win" --replay "$src/tests/playthrough/route.txt" 2>/dev/null); then
  fail "the route still passes with the present moved: $out"
fi
echo "$out"
echo "$out" | grep -Eq '^replay failed: route line [0-9]+ \(rm[A-Za-z]+( [0-9]+,[0-9]+)?, frame [0-9]+\): ' ||
  fail "the failure does not name the route line and room"

if [ "$find" = --find ]; then
  "$bin/routefind" --game "$scratch/data.win" --out "$scratch/route.txt" "$@" 2>/dev/null | grep -E '^(leg|route)' ||
    fail "no new route found"
  "$bin/routefind" --game "$scratch/data.win" --replay "$scratch/route.txt" 2>/dev/null || fail "the new route fails"
fi
