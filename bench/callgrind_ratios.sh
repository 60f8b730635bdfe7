#!/bin/bash
# Instructions per run of every operation of bench_scan_cost and of its floor, counted by
# callgrind, with their ratio. Instruction counts do not depend on the machine's load, so they
# complement the CPU times of a shared machine.
#
#   bench/callgrind_ratios.sh BUILD_DIR [NAME_REGEX] [ITERATIONS]
#
# Each benchmark runs alone under callgrind with a fixed iteration count; the inclusive counts of
# run_operation (which the preparation runs once more) and parse_floor are divided by their calls.
set -euo pipefail

build=${1:?usage: $0 BUILD_DIR [NAME_REGEX] [ITERATIONS]}
filter=${2:-.}
iterations=${3:-5}
program="$build/bench/bench_scan_cost"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# The largest inclusive count of a function in the profile.
inclusive() {
    callgrind_annotate --inclusive=yes --threshold=100 "$out/cg" 2>/dev/null |
        awk -v f="$1" 'index($0, f) { gsub(",", "", $1); if ($1 + 0 > max) max = $1 + 0 } END { print max + 0 }'
}

printf '%-52s %14s %14s %7s\n' "operation/tree" "instructions" "floor" "ratio"
names=$("$program" --iterations="$iterations" --benchmark_list_tests | sed 's|/iterations:.*||' | grep -E -- "$filter")
for name in $names; do
    valgrind --tool=callgrind --callgrind-out-file="$out/cg" \
        "$program" --iterations="$iterations" --benchmark_filter="^$name/iterations:" >/dev/null 2>"$out/log"
    cost=$(( $(inclusive "operation::run_operation()") / (iterations + 1) ))
    if [[ $name == op/* ]]; then
        floor=$(( $(inclusive "parse_floor(") / iterations ))
        awk -v n="${name#op/}" -v c="$cost" -v f="$floor" 'BEGIN { printf "%-52s %14d %14d %7.2f\n", n, c, f, c / f }'
    else
        printf '%-52s %14d\n' "$name" "$cost"
    fi
done
