#!/usr/bin/env bash
# Builds lorvane-tag and the window program (Release) and the TagLib peer,
# then runs the benchmark.
# Usage: bench/run.sh [--files N] [--repeats N] [--seed N] [--cold | --only adds|batch | --repair]
# --repair: only the repair's dry run against info --json.
# --cold: only the cold-cache comparison (as root: the page cache is dropped
# before each run). --only adds: only the window's adds against lorvane-tag
# info; --only batch: only the window's batch run against lorvane-tag batch.
# LORVANE_BENCH_DIR (default /tmp/lorvane-bench) holds the corpus, which is
# made on the first run and reused after.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
work=${LORVANE_BENCH_DIR:-/tmp/lorvane-bench}
build=${LORVANE_BENCH_BUILD:-$root/build-bench}
python=/usr/bin/python3  # Debian's, which has python3-mutagen

for t in lame sox pkg-config g++ cmake ninja; do
  command -v "$t" >/dev/null || { echo "bench: $t is missing; run scripts/install-deps.sh" >&2; exit 1; }
done
pkg-config --exists taglib || { echo "bench: libtag1-dev is missing; run scripts/install-deps.sh" >&2; exit 1; }
"$python" -c "import mutagen" 2>/dev/null || { echo "bench: python3-mutagen is missing" >&2; exit 1; }

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DLORVANE_BUILD_UI=ON -DLORVANE_BUILD_TESTS=OFF -DLORVANE_BUILD_BENCH=ON >/dev/null
ninja -C "$build" lorvane-tag lorvane-window-bench >/dev/null

mkdir -p "$work"
# shellcheck disable=SC2046
g++ -O2 -std=c++17 "$here/taglib_peer.cpp" -o "$work/taglib_peer" $(pkg-config --cflags --libs taglib)

exec "$python" "$here/bench.py" --tool "$build/src/cli/lorvane-tag" --peer "$work/taglib_peer" \
  --window "$build/bench/lorvane-window-bench" --work "$work" "$@"
