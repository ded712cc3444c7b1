#!/usr/bin/env bash
# The sanitizer check that CI runs beside the normal build: the Qt-free core,
# the command line and their tests built by clang with AddressSanitizer and
# UndefinedBehaviorSanitizer, every test run (the fuzz corpora are replayed
# among them), then each fuzz target fuzzed for a while.
# Usage: scripts/sanitize.sh [SECONDS-PER-FUZZ-TARGET]   (default: 60; 0 fuzzes nothing)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=build-asan

bash scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLORVANE_BUILD_UI=OFF \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DLORVANE_SANITIZE=ON -DLORVANE_BUILD_FUZZERS=ON
cmake --build "$build"
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$build" --output-on-failure --timeout 600
if ((seconds > 0)); then
  LORVANE_FUZZ_BUILD="$build" bash scripts/fuzz.sh "$seconds"
fi
