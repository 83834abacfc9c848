#!/usr/bin/env bash
# Merges link-time units into one relocatable object without generating code,
# failing on any one-definition fault (see odr_check.cmake).
# Usage: odr_merge.sh COMPILER OUTPUT --archives A... --objects O...
# Every archive is taken whole. A source built into two test executables
# (a shared support file) is one unit of the program: its first object is
# kept.
set -euo pipefail
compiler=$1
output=$2
shift 2
archives=()
objects=()
declare -A seen
list=
for arg in "$@"; do
    case "$arg" in
    --archives) list=archives ;;
    --objects) list=objects ;;
    *)
        if [ "$list" = archives ]; then
            archives+=("$arg")
        else
            # CMakeFiles/<target>.dir/<source>.o: the source names the unit.
            unit=${arg#*.dir/}
            if [ -z "${seen[$unit]:-}" ]; then
                seen[$unit]=1
                objects+=("$arg")
            fi
        fi
        ;;
    esac
done
rm -f "$output"
"$compiler" -O0 -r -nostdlib -flto -flinker-output=rel -Wodr -Werror=odr -Werror=lto-type-mismatch \
    -Wl,--whole-archive "${archives[@]}" -Wl,--no-whole-archive "${objects[@]}" -o "$output"
# The merged form is only the proof; it is large and nothing reads it.
rm -f "$output"
