#!/bin/bash
# Instructions per run of every benchmark of bench_scan_cost, counted by callgrind, with the ratio
# of each operation to its floor. Instruction counts do not depend on the machine's load, so they
# complement the CPU times of a busy machine.
#
#   bench/callgrind_ratios.sh BUILD_DIR [NAME_REGEX] [ITERATIONS]
#
# Each benchmark runs alone under callgrind with a fixed iteration count; only run_operation (the
# operation, which its preparation runs once more) or parse_floor (the floor) is counted.
set -euo pipefail

build=${1:?usage: $0 BUILD_DIR [NAME_REGEX] [ITERATIONS]}
filter=${2:-.}
iterations=${3:-5}
program="$build/bench/bench_scan_cost"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

instructions() { # benchmark name, function to count
    valgrind --tool=callgrind --callgrind-out-file="$out/cg" --toggle-collect="*$2*" \
        "$program" --iterations="$iterations" --benchmark_filter="^$1/iterations:" >/dev/null 2>"$out/log"
    sed -n "s/.*I *refs: *\([0-9,]*\).*/\1/p" "$out/log" | tr -d ,
}

declare -A per_run
names=$("$program" --iterations="$iterations" --benchmark_list_tests | sed 's|/iterations:.*||' | grep -E -- "$filter")
for name in $names; do
    if [[ $name == floor/* ]]; then
        total=$(instructions "$name" parse_floor)
        per_run[$name]=$((total / iterations))
    else
        total=$(instructions "$name" run_operation)
        per_run[$name]=$((total / (iterations + 1)))
    fi
done

printf '%-52s %14s %14s %7s\n' "operation/tree" "instructions" "floor" "ratio"
for name in $names; do
    [[ $name == cost/* ]] || continue
    floor_name="floor/${name#cost/}"
    [[ -n ${per_run[$floor_name]:-} ]] || continue
    awk -v n="${name#cost/}" -v c="${per_run[$name]}" -v f="${per_run[$floor_name]}" \
        'BEGIN { printf "%-52s %14d %14d %7.2f\n", n, c, f, c / f }'
done
for name in $names; do
    [[ $name == growth/* ]] || continue
    printf '%-52s %14d\n' "$name" "${per_run[$name]}"
done
