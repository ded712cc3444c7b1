#!/usr/bin/env bash
# Remakes the seed corpus of the fuzz targets in tests/fuzz/seeds: the files
# the fixture builder makes, and a few tiny encoder outputs (lame, twolame).
# Usage: scripts/fuzz-seeds.sh [BUILD-FOLDER]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seeds=tests/fuzz/seeds

cmake --build "$build" --target lorvane_fuzz_seeds
rm -rf "$seeds"
"$build/tests/fuzz/lorvane_fuzz_seeds" "$seeds"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sox -n -r 8000 -c 1 -b 16 "$work/tone.wav" synth 0.1 sine 440 vol 0.5
lame --quiet -b 8 "$work/tone.wav" "$work/lame-cbr.mp3"
lame --quiet -V 9 --tt "标题" --ta "Artist" --add-id3v2 "$work/tone.wav" "$work/lame-vbr-tags.mp3"
lame --quiet -b 8 --id3v1-only --tt "Title" "$work/tone.wav" "$work/lame-id3v1.mp3"
sox -n -r 16000 -c 1 -b 16 "$work/tone16.wav" synth 0.1 sine 440 vol 0.5
twolame --quiet -b 32 "$work/tone16.wav" "$work/twolame.mp2"
for f in lame-cbr.mp3 lame-vbr-tags.mp3 lame-id3v1.mp3 twolame.mp2; do
  cp "$work/$f" "$seeds/mp3_read/$f"
  cp "$work/$f" "$seeds/mp3_write/$f"
done
du -sh "$seeds"/*
