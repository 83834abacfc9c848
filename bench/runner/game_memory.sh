#!/usr/bin/env bash
# Runs the game (build/bin/rodoro on build/bin/data.win) under Xvfb at window
# scale 2, once left on its title screen and once played (Enter on the title,
# then the heroine running right through the first world, fed as a "-playback"
# input file), and prints for each after 20 s:
#   - resident memory (VmRSS) with its anonymous and file-backed parts, and
#     the peak so far (VmHWM);
#   - the software renderer's own file-backed share (the Mesa driver, LLVM and
#     the libraries only they load), stated apart;
#   - the main thread's processor time per frame over the next 5 s (taken as
#     300 frames: the game's 60 frames a second).
# Prints the load average first: the figures are only comparable on a quiet
# machine. A game that stops before it is measured is an error, with the end
# of its output.
#
#   bench/runner/game_memory.sh [build-dir]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/../.."
build_dir="${1:-build}"
game="$build_dir/bin/rodoro"
data="$build_dir/bin/data.win"
[ -x "$game" ] && [ -f "$data" ] || { echo "build the game first: scripts/build" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "Xvfb is needed" >&2; exit 1; }

work=$(mktemp -d)
game_pid=
trap 'kill $game_pid $xvfb 2>/dev/null; rm -rf "$work"' EXIT
# 640 x 400: the largest whole window scale of 320 x 180 that fits is 2. The
# server picks a free display itself and writes its number once it accepts
# connections: a fixed or guessed number can belong to another server or to a
# lock file left behind, and the game then stops at once.
mkfifo "$work/displayfd"
Xvfb -displayfd 3 -screen 0 640x400x24 -nolisten tcp 3>"$work/displayfd" >"$work/xvfb.log" 2>&1 &
xvfb=$!
read -r -t 20 number <"$work/displayfd" || { echo "Xvfb did not start:" >&2; cat "$work/xvfb.log" >&2; exit 1; }
display=:$number

# One input frame per step (the layout of the "-playback" file): nothing for
# 60 frames, Enter for one, then Right held, with a jump every 90 frames.
python3 - "$work/play.rec" <<'PY'
import struct, sys
KEYS, STRING, DEVICES, BUTTONS = 256, 1025, 10, 3
def frame(held, pressed, released, key):
    b = struct.pack('<i', 0) + bytes(4 * STRING) + struct.pack('<ii', key, key)
    for keys in (held, released, pressed):
        b += bytes(1 if k in keys else 0 for k in range(KEYS))
    b += bytes(4 * DEVICES * 2 + DEVICES * BUTTONS * 3 + DEVICES * 2 + 16)
    return b
ENTER, RIGHT, SPACE = 13, 39, 32
out = []
for f in range(60): out.append(frame(set(), set(), set(), 0))
out.append(frame({ENTER}, {ENTER}, set(), ENTER))
out.append(frame(set(), set(), {ENTER}, 0))
previous = set()
for f in range(60 * 40):
    held = {RIGHT} | ({SPACE} if f % 90 < 20 else set())
    out.append(frame(held, held - previous, previous - held, RIGHT))
    previous = held
open(sys.argv[1], 'wb').write(b''.join(out))
PY

tick=$(getconf CLK_TCK)
# The software renderer's libraries: the Mesa driver and LLVM, and what only
# they load (the game itself links none of these).
renderer_libraries='/(libLLVM|swrast_dri|libgallium|libGLX_mesa|libglapi|libz3|libxml2|libicu[a-z]*|libedit|libtinfo|libxcb-glx|libxcb-dri[23]|libxcb-present|libxshmfence|libX11-xcb|libdrm|libsensors|libelf|libffi)[^/]*$'
measure() {
  local what=$1; shift
  export XDG_DATA_HOME="$work/save-$what"
  mkdir -p "$XDG_DATA_HOME"
  DISPLAY=$display "$game" -game "$data" "$@" >"$work/$what.log" 2>&1 &
  local pid=$!
  game_pid=$pid
  alive() {
    kill -0 $pid 2>/dev/null && return
    echo "$what: the game stopped after $1 s, before it was measured; the end of its output:" >&2
    tail -n 20 "$work/$what.log" >&2
    exit 1
  }
  sleep 20
  alive 20
  local status rss anon file peak renderer t1 t2
  status=$(cat /proc/$pid/status)
  rss=$(awk '/^VmRSS/ {print $2}' <<<"$status")
  anon=$(awk '/^RssAnon/ {print $2}' <<<"$status")
  file=$(awk '/^RssFile/ {print $2}' <<<"$status")
  peak=$(awk '/^VmHWM/ {print $2}' <<<"$status")
  renderer=$(awk -v libs="$renderer_libraries" '/^[0-9a-f]+-[0-9a-f]+ / { name = $6 } /^Rss:/ && name ~ libs { s += $2 } END { print s + 0 }' /proc/$pid/smaps)
  t1=$(awk '{print $14 + $15}' /proc/$pid/task/$pid/stat)
  sleep 5
  alive 25
  t2=$(awk '{print $14 + $15}' /proc/$pid/task/$pid/stat)
  kill $pid; wait $pid 2>/dev/null || true
  game_pid=
  awk -v w="$what" -v r="$rss" -v a="$anon" -v f="$file" -v p="$peak" -v l="$renderer" -v t=$((t2 - t1)) -v hz="$tick" 'BEGIN {
    printf "%-6s resident %6.1f MB (anonymous %5.1f, files %5.1f; peak %6.1f); renderer libraries %5.1f MB; without them %6.1f MB\n",
           w, r / 1024, a / 1024, f / 1024, p / 1024, l / 1024, (r - l) / 1024
    printf "%-6s main thread %5.2f ms a frame (%d ticks in 5 s at 60 frames a second)\n", w, t / hz * 1000 / 300, t
  }'
}

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
measure title
# The game reads its "-playback" file through the file sandbox: from its save
# area ($XDG_DATA_HOME/rodoro/).
mkdir -p "$work/save-play/rodoro"
cp "$work/play.rec" "$work/save-play/rodoro/play.rec"
measure play -playback play.rec
