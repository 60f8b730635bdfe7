#!/usr/bin/env bash
# Builds the module and the concurrency tests with ThreadSanitizer (a build of its own, since it
# cannot be combined with AddressSanitizer) and runs only those tests; any report fails.
# Usage: scripts/tsan.sh [build-dir]   (default build/tsan)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build/tsan}
jobs=$(nproc)

# Tests reach nothing but loopback, as in scripts/test.sh.
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY ALL_PROXY all_proxy no_proxy NO_PROXY
isolate=()
if unshare -n true 2>/dev/null; then
  isolate=(unshare -n sh -c 'ip link set lo up && exec "$@"' isolate)
fi
# ThreadSanitizer's shadow memory needs a fixed layout; newer kernels randomise mappings too widely.
norandom=()
if setarch "$(uname -m)" -R true 2>/dev/null; then
  norandom=(setarch "$(uname -m)" -R)
fi

export TSAN_OPTIONS="halt_on_error=1:abort_on_error=1:second_deadlock_stack=1:suppressions=$root/reliability/tsan.supp"

targets=(redfish_module reliability_concurrency_test)
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMODULE_TSAN=ON -DMODULE_WERROR=ON >/dev/null
cmake --build "$dir" -j "$jobs" --target "${targets[@]}"
"${isolate[@]}" "${norandom[@]}" ctest --test-dir "$dir" -j "$jobs" --output-on-failure --no-tests=error \
  -R '^reliability_concurrency_test\.'
