#!/usr/bin/env bash
# CPU time of one frame of the 3,000-instance room (bench/layers
# room_frame_bench.cpp: step, two views, application surface, present on the
# offscreen device), split between the engine and the graphics driver by
# sampling with perf: samples in the driver's libraries, its compiled
# shaders ([JIT]) and its worker threads count as the driver's; the rest is
# split into the engine's own code and the C library with the kernel (which
# the driver calls too, so engine + C library + kernel is an upper bound of
# the engine's part). Start-up samples left in dilute with the run's length.
#
#   bench/layers/frame_cpu.sh [build-dir]     (default: build)
set -euo pipefail

cd "$(dirname "$0")/../.."
build_dir="${1:-build}"
command -v perf >/dev/null || { echo "perf is not installed (package linux-perf)" >&2; exit 1; }
if [ ! -f "$build_dir/build.ninja" ]; then
  cmake --preset default >/dev/null
fi
cmake --build "$build_dir" --target layers_bench >/dev/null

data=$(mktemp)
trap 'rm -f "$data" "$data.old"' EXIT
# The first seconds (start-up, shader compilation) are left out of the samples.
per_frame=$(perf record -q -o "$data" -D 5000 "$build_dir/bench/layers_bench" --benchmark_min_time=15 \
              --benchmark_format=csv 2>/dev/null |
            awk -F, '$1 == "name" { for (i = 1; i <= NF; ++i) { h[i] = $i; gsub(/"/, "", h[i]) } }
                     $1 ~ /BM_RoomFrame/ { for (i = 1; i <= NF; ++i) if (h[i] == "cpu_time") print $i }')
[ -n "$per_frame" ] || { echo "the benchmark gave no frame time" >&2; exit 1; }
perf report -q -i "$data" --no-children --sort comm,dso -F overhead,comm,dso --stdio 2>/dev/null |
  awk -v frame="$per_frame" '
    { share = $1; sub(/%/, "", share); comm = $2; dso = $3
      if (comm ~ /^llvmpipe/ || dso ~ /swrast_dri|gallium|JIT|libLLVM|libGL|libEGL|glapi|libX11|libxcb|libdrm|libgbm/)
        driver += share
      else if (dso ~ /^libc[.-]|kernel|^ld-linux/) libs += share
      else engine += share }
    END { total = driver + libs + engine
          printf "frame CPU (all threads): %.2f ms\n", frame
          printf "driver: %.1f%% (%.2f ms)\n", 100 * driver / total, frame * driver / total
          printf "C library and kernel: %.1f%% (%.2f ms)\n", 100 * libs / total, frame * libs / total
          printf "engine code: %.1f%% (%.2f ms)\n", 100 * engine / total, frame * engine / total }'
