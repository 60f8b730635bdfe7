#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang in build/fuzz and runs each, all at once, for
# a bounded time from its seed corpus. Fails on any crash, leak, hang, sanitizer report or
# broken invariant, naming the saved input.
#   scripts/fuzz.sh                    every target
#   scripts/fuzz.sh csv base64         only these
#   FUZZ_SECONDS=600 scripts/fuzz.sh   longer runs (default: 20 s, 10 s for the small codecs)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/fuzz"
all_targets=(url_parser json_document dotted_query jsonpath csv settings_block string_format base64)
targets=("${@:-${all_targets[@]}}")

# -O1 without NDEBUG: the library assertions stay on.
cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
  -DMODULE_FUZZ=ON -DMODULE_BUILD_TESTS=OFF -DMODULE_WERROR=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/%/_fuzz}"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
logs="$build/logs"
findings="$build/findings"
mkdir -p "$logs" "$findings"

seconds_for() {
  case $1 in
    base64|string_format) echo "${FUZZ_SECONDS:-10}" ;;
    *) echo "${FUZZ_SECONDS:-20}" ;;
  esac
}

declare -A pids
for target in "${targets[@]}"; do
  seeds="$root/fuzz/corpus/$target"
  [ -d "$seeds" ] || { echo "fuzz: no seed corpus $seeds" >&2; exit 1; }
  # New inputs go to the working corpus in the build tree; the committed seeds are only read.
  work="$build/corpus/$target"
  mkdir -p "$work"
  "$build/fuzz/${target}_fuzz" -max_total_time="$(seconds_for "$target")" -detect_leaks=1 -timeout=30 \
    -rss_limit_mb=2048 -artifact_prefix="$findings/$target-" "$work" "$seeds" >"$logs/$target.log" 2>&1 &
  pids[$target]=$!
done

failed=()
for target in "${targets[@]}"; do
  if wait "${pids[$target]}"; then
    echo "fuzz: $target: $(grep -o 'Done [0-9]* runs in [0-9]* second(s)' "$logs/$target.log" || echo done)"
  else
    failed+=("$target")
    echo "fuzz: $target FAILED; log $logs/$target.log" >&2
    grep -E 'ERROR|SUMMARY|invariant broken|runtime error|Test unit written' "$logs/$target.log" | head -20 >&2 || true
  fi
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz: findings in ${failed[*]}; reproduce with build/fuzz/fuzz/<target>_fuzz <saved input>" >&2
  exit 1
fi
echo "fuzz: no findings"
