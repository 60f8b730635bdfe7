#!/usr/bin/env bash
# Installs what is missing, then configures, builds and runs every test twice: a normal build
# and one with AddressSanitizer and UndefinedBehaviorSanitizer, then a ThreadSanitizer build of the
# concurrency suite, the fuzz targets for a bounded time, and a Release build of the module and
# module_host without the test packages. Warnings are errors in every one of these builds, and a
# missing mockup tree stops the configuration instead of skipping tests. Fails on any failure or
# report.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/scripts/install-deps.sh"

# A sanitizer build of a test unit can take well over a gigabyte: keep the compile jobs within memory.
jobs=$(nproc)
mem_jobs=$(awk '/MemAvailable/ {print int($2 / 1572864)}' /proc/meminfo)
[ "$mem_jobs" -ge 1 ] 2>/dev/null && [ "$mem_jobs" -lt "$jobs" ] && jobs=$mem_jobs
# Tests reach nothing but loopback: no proxy from the environment, and where possible a network
# namespace of their own with only lo up.
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY ALL_PROXY all_proxy no_proxy NO_PROXY
isolate=()
if unshare -n true 2>/dev/null; then
  isolate=(unshare -n sh -c 'ip link set lo up && exec "$@"' isolate)
fi

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

run_build() {
  local dir=$1; shift
  cmake -S "$root" -B "$dir" -G Ninja -DMODULE_WERROR=ON -DMODULE_REQUIRE_MOCKUPS=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  "${isolate[@]}" ctest --test-dir "$dir" -j "$jobs" --output-on-failure --no-tests=error | tee "$dir/ctest.log"
}

# Sums what the CTest runs of the given build dirs executed.
passed_total() {
  local total=0 n
  for dir in "$@"; do
    n=$(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\).*/\1/p' "$dir/ctest.log" | tail -n 1)
    total=$((total + ${n:-0}))
  done
  echo "$total"
}

echo "== normal build"
run_build "$root/build/normal" -DCMAKE_BUILD_TYPE=RelWithDebInfo
echo "== sanitizer build (address, undefined)"
run_build "$root/build/asan" -DCMAKE_BUILD_TYPE=Debug -DMODULE_SANITIZE=ON \
  -DCMAKE_CXX_FLAGS_DEBUG="-g1 -gz"  # line tables, compressed, as in the normal build
echo "== thread sanitizer build (concurrency)"
mkdir -p "$root/build/tsan"
"$root/scripts/tsan.sh" "$root/build/tsan" | tee "$root/build/tsan/ctest.log"
echo "== fuzz targets (clang, libFuzzer)"
"$root/scripts/fuzz.sh"
echo "== release build (module and module_host; no test package may be used)"
release="$root/build/release"
cmake -S "$root" -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMODULE_WERROR=ON \
  -DMODULE_BUILD_TESTS=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON -DCMAKE_DISABLE_FIND_PACKAGE_OpenSSL=ON >/dev/null
if grep -q -i -E 'gtest|gmock|benchmark|httplib|openssl|libssl' "$release/build.ninja"; then
  echo "release build: a build without tests still uses a test package" >&2
  exit 1
fi
cmake --build "$release" -j "$jobs"
echo "== all tests passed"
echo "tests: $(passed_total "$root/build/normal" "$root/build/asan" "$root/build/tsan") passed, 0 failed"
