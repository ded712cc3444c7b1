#!/usr/bin/env bash
# Installs what is missing, builds, and starts Lorvane with the given files or folders.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
exec build/src/app/lorvane "$@"
