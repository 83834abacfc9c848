#!/usr/bin/env bash
# Merges the link-time form of objects into one relocatable object without
# generating code, failing on any one-definition fault (see odr_check.cmake).
# Usage: odr_merge.sh COMPILER OUTPUT --archives A... --objects O... --libraries L...
# Every archive after --archives is taken whole; from the libraries after
# --libraries only the members the objects need, as a program's link takes
# them. A source built into two test executables (a shared support file) is
# one unit of the program: its first object is kept.
set -euo pipefail
compiler=$1
output=$2
shift 2
archives=()
objects=()
libraries=()
declare -A seen
list=
for arg in "$@"; do
    case "$arg" in
    --archives | --objects | --libraries) list=${arg#--} ;;
    *)
        case "$list" in
        archives) archives+=("$arg") ;;
        libraries) libraries+=("$arg") ;;
        objects)
            # CMakeFiles/<target>.dir/<source>.o: the source names the unit.
            # A target's objects include its precompiled header, no unit.
            [ "${arg%.gch}" = "$arg" ] || continue
            unit=${arg#*.dir/}
            if [ -z "${seen[$unit]:-}" ]; then
                seen[$unit]=1
                objects+=("$arg")
            fi
            ;;
        esac
        ;;
    esac
done
inputs=()
[ ${#archives[@]} -eq 0 ] || inputs+=(-Wl,--whole-archive "${archives[@]}" -Wl,--no-whole-archive)
inputs+=("${objects[@]}")
[ ${#libraries[@]} -eq 0 ] || inputs+=(-Wl,--start-group "${libraries[@]}" -Wl,--end-group)
mkdir -p "$(dirname "$output")"
rm -f "$output"
"$compiler" -O0 -r -nostdlib -flto -flinker-output=rel -Wodr -Werror=odr -Werror=lto-type-mismatch \
    "${inputs[@]}" -o "$output"
# The merged form is only the proof; it is large and nothing reads it.
rm -f "$output"
