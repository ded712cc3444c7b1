#!/usr/bin/env bash
# The boxes that end runs over many files, photographed on a virtual display
# (see SummaryShots.cpp): a tree add with a damaged file, a batch run with a
# deleted file and missing lyric files, a stopped batch run and a rename run
# with refused names. The pictures go into OUTDIR.
#
# usage: summary_screenshot.sh PROGRAM OUTDIR
# Exits 77 (skipped) when Xvfb or xdotool is missing.
set -euo pipefail
source "$(dirname "$0")/virtual_display.sh"

program=$1
outdir=$2
command -v Xvfb >/dev/null || { echo "Xvfb is missing"; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/lorvane-summary-XXXXXX")
display_pid=
cleanup() {
  [[ -n $display_pid ]] && kill "$display_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

command -v xdotool >/dev/null || { echo "xdotool is missing"; exit 77; }
start_virtual_display
export QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

"$program" "$outdir"
echo "screenshots in $outdir"
