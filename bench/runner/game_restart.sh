#!/usr/bin/env bash
# New games in one run of the game (build/bin/rodoro on build/bin/data.win,
# a real window under Xvfb at window scale 2, from a fresh save area): Enter
# on the title, then 35 times Ctrl+Shift+K and Enter, each new game played
# 150 frames in the village's first screen, fed as a "-playback" input file.
# Prints after the first game and after every new game the resident memory,
# and the main thread's processor time per frame and the frames a second
# since the line before, with the load average first: a new game should hold
# and cost what the first did.
#
#   bench/runner/game_restart.sh [build-dir]     (default: build)
#
# ZR_FPS_CPUS: the game's cores (a taskset list, default 13,14);
# ZR_FPS_XVFB_CPUS: the X server's and the sampler's (default 12);
# ZR_FPS_GAME, ZR_FPS_DATA: another build of the game and its data file.
set -euo pipefail
cd "$(dirname "$0")/../.."
build_dir="${1:-build}"
game="${ZR_FPS_GAME:-$build_dir/bin/rodoro}"
data="${ZR_FPS_DATA:-$build_dir/bin/data.win}"
game_cpus="${ZR_FPS_CPUS:-13,14}"
xvfb_cpus="${ZR_FPS_XVFB_CPUS:-12}"
[ -x "$game" ] && [ -f "$data" ] || { echo "build the game first: scripts/build" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "Xvfb is needed" >&2; exit 1; }

work=$(mktemp -d)
game_pid= xvfb=
trap '[ -n "$game_pid" ] && kill $game_pid 2>/dev/null; [ -n "$xvfb" ] && kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
mkfifo "$work/displayfd"
taskset -c "$xvfb_cpus" Xvfb -displayfd 3 -screen 0 640x400x24 -nolisten tcp 3>"$work/displayfd" \
  >"$work/xvfb.log" 2>&1 &
xvfb=$!
read -r -t 20 number <"$work/displayfd" || { echo "Xvfb did not start:" >&2; cat "$work/xvfb.log" >&2; exit 1; }

# One input frame per step (the layout of the "-playback" file).
python3 - "$work/play.rec" <<'PY'
import struct, sys
KEYS, STRING, DEVICES, BUTTONS = 256, 1025, 10, 3
def frame(held, pressed=(), released=(), key=0):
    b = struct.pack('<i', 0) + bytes(4 * STRING) + struct.pack('<ii', key, key)
    for keys in (held, released, pressed):
        b += bytes(1 if k in keys else 0 for k in range(KEYS))
    b += bytes(4 * DEVICES * 2 + DEVICES * BUTTONS * 3 + DEVICES * 2 + 16)
    return b
ENTER, SHIFT, CTRL, K = 13, 16, 17, 75
out = []
def idle(n):
    out.extend(frame(set()) for _ in range(n))
def enter():
    out.extend([frame({ENTER}, {ENTER}, (), ENTER), frame(set(), (), {ENTER})])
idle(120); enter(); idle(150)  # 272 frames: the first game
for _ in range(35):             # 246 frames each
    out.extend([frame({CTRL, SHIFT}, {CTRL, SHIFT}, (), SHIFT), frame({CTRL, SHIFT}),
                frame({CTRL, SHIFT, K}, {K}, (), K), frame(set(), (), {CTRL, SHIFT, K})])
    idle(90); enter(); idle(150)
idle(2)  # the last new game's line is printed once these are read
open(sys.argv[1], 'wb').write(b''.join(out))
PY

echo "the game on cores $game_cpus, the X server and the sampler on $xvfb_cpus; load average $(cut -d' ' -f1-3 /proc/loadavg)"
mkdir -p "$work/save"
XDG_DATA_HOME="$work/save" DISPLAY=":$number" taskset -c "$game_cpus" "$game" -game "$data" -playback "$work/play.rec" \
  >"$work/game.log" 2>&1 &
game_pid=$!
taskset -c "$xvfb_cpus" python3 - "$game_pid" "$work/play.rec" <<'PY' || { echo "the game's output:" >&2; tail -n 20 "$work/game.log" >&2; exit 1; }
import os, sys, time
pid, record = int(sys.argv[1]), sys.argv[2]
FRAME, FIRST, CYCLE = 5086, 272, 246
total = os.path.getsize(record) // FRAME
record_fd = None
def frame_now():  # the recorded frame the game reads: the position of its read
    global record_fd
    if record_fd is None:
        for fd in os.listdir(f"/proc/{pid}/fd"):
            try:
                if os.readlink(f"/proc/{pid}/fd/{fd}") == record:
                    record_fd = fd
            except OSError:
                pass
    try:
        with open(f"/proc/{pid}/fdinfo/{record_fd}") as f:
            return int(f.readline().split()[1]) // FRAME
    except (OSError, TypeError):
        return None
def field(path, name):
    with open(path) as f:
        for line in f:
            if line.startswith(name):
                return float(line.split(":")[1].split()[0])
deadline = time.monotonic() + 60
shown, last = -1, None
print(f"  {'new games':>9} {'MB':>7} {'main ms':>8} {'fps':>6}")
while True:
    if not os.path.exists(f"/proc/{pid}"):
        sys.exit("the game stopped")
    frame = frame_now()
    if frame is None:
        if time.monotonic() > deadline:
            sys.exit("the game did not open the playback file within 60 s")
        time.sleep(0.01)
        continue
    # New games played so far: 0 is the first start's game.
    game = (frame - FIRST) // CYCLE if frame >= FIRST else -1
    if game > shown:
        now = (time.monotonic(), frame, field(f"/proc/{pid}/task/{pid}/sched", "se.sum_exec_runtime"))
        resident = field(f"/proc/{pid}/status", "VmRSS") / 1024
        if last is not None and now[1] > last[1]:
            n = now[1] - last[1]
            print(f"  {game:>9} {resident:>7.1f} {(now[2] - last[2]) / n:>8.2f} {n / (now[0] - last[0]):>6.1f}", flush=True)
        else:
            print(f"  {game:>9} {resident:>7.1f}", flush=True)
        shown, last = game, now
    if frame >= total - 1:
        break
    time.sleep(0.01)
PY
