#!/usr/bin/env bash
# Checks that every C++ source and header is formatted as .clang-format says.
# Prints the files that differ, and fails when there are any.
# `bash scripts/format-check.sh --fix` formats them in place instead.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
drift=()
for f in "${files[@]}"; do
  clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || drift+=("$f")
done
if ((${#drift[@]})); then
  echo "These files differ from .clang-format (bash scripts/format-check.sh --fix mends them):"
  printf '  %s\n' "${drift[@]}"
  exit 1
fi
echo "Formatting: ${#files[@]} files as .clang-format says."
