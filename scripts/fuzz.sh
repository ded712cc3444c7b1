#!/usr/bin/env bash
# Runs each fuzz target for a given time under AddressSanitizer and
# UndefinedBehaviorSanitizer, and prints the executions of each.
# Usage: scripts/fuzz.sh SECONDS [TARGET...]
#   targets: mp3_read mp3_write playlist filenamemask textcodec legacytext repair (default: all)
#   LORVANE_FUZZ_BUILD: the clang build folder (default: build-asan; made when missing)
# Inputs that find something new are kept in BUILD/fuzz-corpus/TARGET, so a
# second run goes on from there. A crash leaves its input in
# BUILD/fuzz-artifacts; once mended, copy it to tests/fuzz/corpus/TARGET, where
# the ordinary tests replay it. Exits non-zero when any target failed.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?usage: scripts/fuzz.sh SECONDS [TARGET...]}
shift
targets=("$@")
((${#targets[@]})) || targets=(mp3_read mp3_write playlist filenamemask textcodec legacytext repair)
build=${LORVANE_FUZZ_BUILD:-build-asan}

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLORVANE_BUILD_UI=OFF \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DLORVANE_SANITIZE=ON -DLORVANE_BUILD_FUZZERS=ON >/dev/null
fi
cmake --build "$build" -j2 --target "${targets[@]/#/fuzz_}"

dict_of() {
  case $1 in
    mp3_* | repair) echo tests/fuzz/dict/mp3.dict ;;
    *) echo "tests/fuzz/dict/$1.dict" ;;
  esac
}

# The targets write their scratch files to TMPDIR; in memory, the flushes of
# the write paths cost nothing.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
failed=()
summary=""
for t in "${targets[@]}"; do
  work="$build/fuzz-corpus/$t"
  artifacts="$build/fuzz-artifacts"
  mkdir -p "$work" "$artifacts" tests/fuzz/corpus/"$t"
  log="$build/fuzz-$t.log"
  status=0
  "$build/tests/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
    -max_len=65536 -dict="$(dict_of "$t")" -print_final_stats=1 \
    -artifact_prefix="$artifacts/$t-" "$work" tests/fuzz/seeds/"$t" tests/fuzz/corpus/"$t" \
    >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  summary+=$(printf '%-14s %12s executions  %s' "$t" "${runs:-?}" \
    "$( ((status == 0)) && echo ok || echo "FAILED (see $log)")")$'\n'
  if ((status != 0)); then
    failed+=("$t")
    grep -E "ERROR|SUMMARY|check failed|Test unit written" "$log" | head -20 >&2 || true
  fi
done
printf '%s' "$summary"
if ((${#failed[@]})); then
  echo "fuzzing found faults in: ${failed[*]}" >&2
  exit 1
fi
