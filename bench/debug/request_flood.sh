#!/usr/bin/env bash
# A debugger client that floods or stalls the game
# (bench/debug/request_flood_bench.cpp) as a player's run meets it: the game
# in a window under Xvfb, pinned to two cores, on the tool-built game and on
# the game's own data file. The request floods run without and with the
# bound on what one pass of the debug server handles, in one go, and the
# longest frame of the two is set side by side (without / with); each case
# of a client holding the game prints the longest frame until it was
# answered. Prints the load average before and after.
#
#   bench/debug/request_flood.sh [build-dir]     (default: build)
#
# ZR_FLOOD_CPUS: the two cores of the run (a taskset list, default 10,11);
# ZR_FLOOD_XVFB_CPUS: the X server's core (default 12); ZR_FLOOD_FILTER: the
# benchmarks to run (a --benchmark_filter pattern, default all).
set -euo pipefail
cd "$(dirname "$0")/../.."
build_dir="${1:-build}"
cpus="${ZR_FLOOD_CPUS:-10,11}"
xvfb_cpus="${ZR_FLOOD_XVFB_CPUS:-12}"
filter="${ZR_FLOOD_FILTER:-.}"
command -v Xvfb >/dev/null || { echo "Xvfb is needed (package xvfb)" >&2; exit 1; }
[ -f "$build_dir/build.ninja" ] || cmake --preset default >/dev/null
cmake --build "$build_dir" --target debug_bench game_data >/dev/null
bench="$(realpath "$build_dir/bench/debug_bench")"
data="$(realpath "$build_dir/bin/data.win")"

work=$(mktemp -d)
xvfb=
trap '[ -n "$xvfb" ] && kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
# The server picks a free display and writes its number once it accepts
# connections.
mkfifo "$work/displayfd"
taskset -c "$xvfb_cpus" Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/displayfd" \
  >"$work/xvfb.log" 2>&1 &
xvfb=$!
read -r -t 20 number <"$work/displayfd" || { echo "Xvfb did not start:" >&2; cat "$work/xvfb.log" >&2; exit 1; }

load() { cut -d' ' -f1-3 /proc/loadavg; }
echo "load average before: $(load)"
run() { # label, then ZR_BENCH_GAME's value (empty: the tool-built game)
  mkdir -p "$work/save"
  # From the tests' folder, as the harness runs there.
  (cd "$build_dir/tests" && DISPLAY=:$number ZR_TEST=1 XDG_DATA_HOME="$work/save" ZR_BENCH_GAME="$2" \
    taskset -c "$cpus" "$bench" --benchmark_filter="$filter" --benchmark_out="$work/$1.json" \
    --benchmark_out_format=json \
    >"$work/$1.log" 2>&1) ||
    { echo "$1: the benchmark failed:" >&2; tail -n 20 "$work/$1.log" >&2; exit 1; }
  python3 - "$1" "$work/$1.json" <<'PY'
import json, sys
label, path = sys.argv[1], sys.argv[2]
rows, holds = {}, []
for b in json.load(open(path))["benchmarks"]:
    if b.get("error_occurred"):
        sys.exit(f"{label}: {b['name']}: {b.get('error_message')}")
    if b["name"].startswith("BM_DebuggerHold"):
        holds.append(b)
        continue
    command = b["name"].split("command:")[1].split("/")[0]
    bounded = b["name"].split("bounded:")[1].split("/")[0] == "1"
    rows.setdefault(command, {})[bounded] = b
names = {"2": "game structure", "11": "state"}
for command, pair in sorted(rows.items(), key=lambda kv: int(kv[0])):
    before, after = pair[False], pair[True]
    print(f"{label}, 4000 {names.get(command, command)} requests: longest frame "
          f"{before['real_time']:.1f} ms without the bound, {after['real_time']:.2f} ms with it "
          f"(ratio {before['real_time'] / after['real_time']:.0f}); frames to answer them "
          f"{before['frames']:.0f} / {after['frames']:.0f}; mean frame {before['mean_frame_ms']:.2f} / "
          f"{after['mean_frame_ms']:.2f} ms (without requests {after['idle_frame_ms']:.2f} ms); "
          f"replies {after['reply_MB']:.0f} MB")
cases = ["20 endless watches in one request", "16 one-watch requests (endless) in one send",
         "a watch whose loop calls string_repeat 600,000 times",
         "a second client's status request behind 100,000 small requests of a first", "a 10 MB reply"]
for b in holds:
    case = int(b["name"].split("case:")[1].split("/")[0])
    print(f"{label}, {cases[case]}: longest frame {b['real_time']:.1f} ms; answered after "
          f"{b['frames']:.0f} frames, {b['answer_ms']:.1f} ms")
PY
}
run "tool-built game" ""
run "the game (data.win)" "$data"
echo "load average after: $(load)"
