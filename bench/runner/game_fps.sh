#!/usr/bin/env bash
# Plays the committed route (tests/playthrough/route.txt) in the game itself
# (build/bin/rodoro on build/bin/data.win, a real window under Xvfb, from a
# fresh save area) at window scales 2 and 4, and prints for every room and
# screen of the route, its visits taken together: the frames, the frames a
# second, the main thread's and all threads' processor time per frame, the
# game's resident memory when it left (the most of its visits), with the load
# average; then the same for each room as a whole, and the resident memory at
# the route's start, its peak and at its end.
#
# The route becomes a "-playback" file once per route and data file: the
# route finder replays it in-process with the engine's "-record" switch and
# says at which recorded frame each room line of the route begins. The game
# reads one recorded frame per step, so the position of its read in that file
# says which frame it is in; a sampler reads it, with the threads' processor
# times, about every 10 ms.
#
#   bench/runner/game_fps.sh [build-dir]     (default: build)
#
# ZR_FPS_CPUS: the cores the game runs on (a taskset list, default 13,14);
# ZR_FPS_XVFB_CPUS: the cores of the X server and the sampler (default 12);
# ZR_FPS_SCALES: the window scales (default "2 4"); ZR_FPS_FRAMES: stop after
# this many frames of the route (default: all of it); ZR_FPS_GAME: another
# build of the game to measure on the same data (e.g. an older one, for
# before/after figures).
set -euo pipefail
cd "$(dirname "$0")/../.."
build_dir="${1:-build}"
game_cpus="${ZR_FPS_CPUS:-13,14}"
xvfb_cpus="${ZR_FPS_XVFB_CPUS:-12}"
scales="${ZR_FPS_SCALES:-2 4}"
command -v Xvfb >/dev/null || { echo "Xvfb is needed (package xvfb)" >&2; exit 1; }
[ -f "$build_dir/build.ninja" ] || cmake --preset default >/dev/null
cmake --build "$build_dir" --target rodoro game_data routefind >/dev/null
game="${ZR_FPS_GAME:-$build_dir/bin/rodoro}"
data="$build_dir/bin/data.win"
route=tests/playthrough/route.txt

# The playback file and the rooms' first frames, made again when the route or
# the data file changed.
cache="$(realpath -m "$build_dir/bench/game_fps")"
mkdir -p "$cache"
stamp=$(cat "$route" "$data" | sha1sum | cut -d' ' -f1)
if [ "$(cat "$cache/stamp" 2>/dev/null)" != "$stamp" ]; then
  echo "recording the route's input (a few minutes, once per route and data file)..." >&2
  rm -f "$cache/stamp"
  taskset -c "$game_cpus" "$build_dir/bin/routefind" --game "$data" --replay "$route" --record "$cache/route.rec" \
    >"$cache/replay.log" || { echo "the route's replay failed:" >&2; tail -n 5 "$cache/replay.log" >&2; exit 1; }
  grep '^room ' "$cache/replay.log" >"$cache/rooms.txt"
  echo "$stamp" >"$cache/stamp"
fi

work=$(mktemp -d)
game_pid= xvfb=
trap '[ -n "$game_pid" ] && kill $game_pid 2>/dev/null; [ -n "$xvfb" ] && kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT

load() { cut -d' ' -f1-3 /proc/loadavg; }

# One run at window scale $1: the largest whole scale of the 320 x 180 view
# that fits the virtual screen is the one asked for.
play() {
  local scale=$1 width=$((320 * $1)) height=$((180 * $1 + 40)) number
  rm -f "$work/displayfd"
  mkfifo "$work/displayfd"
  # The server picks a free display and writes its number once it accepts
  # connections.
  taskset -c "$xvfb_cpus" Xvfb -displayfd 3 -screen 0 "${width}x${height}x24" -nolisten tcp \
    3>"$work/displayfd" >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  read -r -t 20 number <"$work/displayfd" || { echo "Xvfb did not start:" >&2; cat "$work/xvfb.log" >&2; exit 1; }
  rm -rf "$work/save"
  # The game reads its "-playback" file through the file sandbox: from its
  # save area ($XDG_DATA_HOME/rodoro/), where the recording is put.
  mkdir -p "$work/save/rodoro"
  cp "$cache/route.rec" "$work/save/rodoro/route.rec"
  XDG_DATA_HOME="$work/save" DISPLAY=":$number" taskset -c "$game_cpus" \
    "$game" -game "$data" -playback route.rec >"$work/game.log" 2>&1 &
  game_pid=$!
  taskset -c "$xvfb_cpus" python3 - "$game_pid" "$(realpath "$work/save/rodoro/route.rec")" "$cache/rooms.txt" "$scale" \
    "${ZR_FPS_FRAMES:-0}" "$game_cpus" <<'PY' || { echo "the game's output:" >&2; tail -n 20 "$work/game.log" >&2; exit 1; }
import os, sys, time

pid, record, rooms_file, scale, limit = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5])

# The game's cores (a taskset list) and their time so far: on a virtual
# machine the host may take some of it ("steal"), which slows the frames
# without showing in any thread's processor time.
cores = set()
for part in sys.argv[6].split(","):
    a, _, b = part.partition("-")
    cores.update(range(int(a), int(b or a) + 1))
def core_times():  # (all ticks, stolen ticks) of the game's cores
    total = stolen = 0
    with open("/proc/stat") as f:
        for line in f:
            w = line.split()
            if w[0].startswith("cpu") and w[0][3:].isdigit() and int(w[0][3:]) in cores:
                ticks = [int(x) for x in w[1:9]]
                total += sum(ticks)
                stolen += ticks[7]
    return total, stolen
cores_at_start = core_times()
FRAME = 5086  # bytes of one recorded frame
total = os.path.getsize(record) // FRAME
end = min(total, limit) if limit > 0 else total

# The route's room lines: name (with the screen) and the first frame.
starts = []
for line in open(rooms_file):
    words = line.split()
    starts.append((" ".join(words[1:-3]), int(words[-1])))
segments = [(name, first, starts[i + 1][1] if i + 1 < len(starts) else total)
            for i, (name, first) in enumerate(starts)]

def run_time(task):  # seconds on a processor, from the scheduler's record
    try:
        with open(f"/proc/{pid}/task/{task}/sched") as f:
            for line in f:
                if line.startswith("se.sum_exec_runtime"):
                    return float(line.split(":")[1]) / 1000.0
    except OSError:
        pass
    return 0.0

record_fd = None
def frame_now():
    # The descriptor whose file is the record: its read position.
    global record_fd
    if record_fd is None:
        for fd in os.listdir(f"/proc/{pid}/fd"):
            try:
                if os.readlink(f"/proc/{pid}/fd/{fd}") == record:
                    record_fd = fd
            except OSError:
                pass
    if record_fd is None:
        return None
    try:
        with open(f"/proc/{pid}/fdinfo/{record_fd}") as f:
            return int(f.readline().split()[1]) // FRAME
    except OSError:
        return None

def load_now():
    with open("/proc/loadavg") as f:
        return float(f.read().split()[0])

def resident_now():  # megabytes
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) / 1024.0
    except OSError:
        pass
    return 0.0

def alive():
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().split(") ")[1][0] != "Z"
    except OSError:
        return False

# Samples: (time, frame, main thread, all threads, load average, resident
# megabytes). Threads that end take
# their time with them; the renderer's and the mixer's live as long as the
# game.
samples = []
deadline = time.monotonic() + 60
while True:
    if not alive():
        sys.exit(f"the game stopped at frame {samples[-1][1] if samples else 0} of {end}")
    frame = frame_now()
    if frame is None:
        if time.monotonic() > deadline:
            sys.exit("the game did not open the playback file within 60 s")
        time.sleep(0.01)
        continue
    t = time.monotonic()
    tasks = os.listdir(f"/proc/{pid}/task")
    samples.append((t, frame, run_time(pid), sum(run_time(k) for k in tasks), load_now(), resident_now()))
    if frame >= end:
        break
    time.sleep(0.01)

# Linear interpolation of the samples at a frame.
def at(frame):
    lo, hi = 0, len(samples) - 1
    if frame <= samples[0][1]:
        return samples[0]
    if frame >= samples[hi][1]:
        return samples[hi]
    while hi - lo > 1:
        mid = (lo + hi) // 2
        if samples[mid][1] <= frame:
            lo = mid
        else:
            hi = mid
    a, b = samples[lo], samples[hi]
    w = (frame - a[1]) / (b[1] - a[1]) if b[1] != a[1] else 0.0
    return tuple(x + (y - x) * w for x, y in zip(a, b))

totals = {}
order = []
for name, first, last in segments:
    last = min(last, end)
    if last <= first:
        continue
    a, b = at(first), at(last)
    for key in (name, name.split()[0] + " (whole room)"):
        if key not in totals:
            totals[key] = [0, 0.0, 0.0, 0.0, 0.0, 0.0]
            order.append(key)
        t = totals[key]
        t[0] += last - first
        t[1] += b[0] - a[0]
        t[2] += b[2] - a[2]
        t[3] += b[3] - a[3]
        t[4] += (last - first) * b[4]  # the load, weighed by frames
        t[5] = max(t[5], b[5])

cores_at_end = core_times()
ticks = cores_at_end[0] - cores_at_start[0]
steal = 100.0 * (cores_at_end[1] - cores_at_start[1]) / ticks if ticks > 0 else 0.0
print(f"window scale {scale}, route frames 0 to {end}; load: the 1-minute load average while it ran; "
      f"the host took {steal:.0f} % of the game's cores' time (steal)")
print(f"  {'room':<28} {'frames':>7} {'fps':>7} {'main ms':>8} {'all ms':>8} {'MB':>7} {'load':>6}")
rows = [k for k in order if "(whole room)" not in k] + [k for k in order if "(whole room)" in k]
for key in rows:
    n, wall, main, every, load, resident = totals[key]
    fps = f"{n / wall:7.1f}" if wall > 0 else "      -"  # frames before the first sample
    print(f"  {key:<28} {n:>7} {fps} {1000 * main / n:>8.2f} {1000 * every / n:>8.2f} {resident:>7.1f} {load / n:>6.2f}")
a, b = at(samples[0][1]), samples[-1]
n = b[1] - a[1]
if n > 0:
    print(f"  {'the whole route':<28} {n:>7} {n / (b[0] - a[0]):>7.1f} {1000 * (b[2] - a[2]) / n:>8.2f} "
          f"{1000 * (b[3] - a[3]) / n:>8.2f} {b[5]:>7.1f} {sum(x[4] for x in samples) / len(samples):>6.2f}")
print(f"resident memory: {samples[0][5]:.1f} MB at the first sample, {max(x[5] for x in samples):.1f} MB at most, "
      f"{b[5]:.1f} MB at the end")
PY
  kill $game_pid 2>/dev/null || true
  wait $game_pid 2>/dev/null || true
  game_pid=
  kill $xvfb 2>/dev/null || true
  wait $xvfb 2>/dev/null || true
  xvfb=
}

echo "the game on cores $game_cpus, the X server and the sampler on $xvfb_cpus; load average $(load)"
for scale in $scales; do
  play "$scale"
done
