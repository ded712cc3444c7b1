#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Lorvane need.
# Only what is missing is installed; a machine that has everything is left alone.
set -euo pipefail

packages=(
  # build
  g++ cmake ninja-build pkg-config libgtest-dev clang-format
  # Qt 6.4 and what the window needs at run time
  qt6-base-dev qt6-multimedia-dev qt6-tools-dev qt6-l10n-tools qt6-svg-dev
  qt6-translations-l10n gstreamer1.0-plugins-good fonts-wqy-microhei
  # tests: real encoders, peers and a virtual display
  lame twolame sox ffmpeg python3-mutagen xvfb xauth imagemagick xdotool
  # the benchmark's peer reader, and strace to count its flushes
  libtag1-dev strace
  # the sanitizer build and the fuzz targets (clang, its sanitizer and libFuzzer
  # runtimes, llvm-symbolizer for readable reports)
  clang libclang-rt-14-dev llvm
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
