#!/usr/bin/env bash
# Starts the real program under a virtual display with a few MP3 files (real
# lame output carrying GBK ID3v1 tags) and a folder on its command line, takes
# a screenshot of the screen and checks that it is a PNG of the screen's size.
#
# usage: screenshot_test.sh PROGRAM OUT.png [WINDOW.png]
#   WINDOW.png, when given, receives the screenshot cut down to the window.
# Exits 77 (skipped) when xvfb-run or ImageMagick is missing.
set -euo pipefail

program=$1
out=$2
window_out=${3:-}

command -v xvfb-run >/dev/null || { echo "xvfb-run is missing"; exit 77; }
import=$(command -v import-im6.q16 || command -v import || true)
convert=$(command -v convert-im6.q16 || command -v convert || true)
identify=$(command -v identify-im6.q16 || command -v identify || true)
[[ -n $import && -n $convert && -n $identify ]] || { echo "ImageMagick is missing"; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/lorvane-shot-XXXXXX")
trap 'rm -rf "$work"' EXIT

# field TEXT BYTES: TEXT in GBK, padded with zero bytes to BYTES.
field() {
  local bytes
  bytes=$(printf '%s' "$1" | iconv -f UTF-8 -t GBK)
  printf '%s' "$bytes"
  head -c $(($2 - $(printf '%s' "$bytes" | wc -c))) /dev/zero
}

# clip FILE SECONDS: a tone encoded by lame, without tags.
clip() {
  sox -n -r 16000 -c 1 -b 16 "$work/clip.wav" synth "$2" sine 440 vol 0.3
  lame --quiet -b 32 "$work/clip.wav" "$1"
}

# song FILE SECONDS TITLE ARTIST ALBUM YEAR COMMENT GENRE: a clip with an ID3v1 tag.
song() {
  clip "$1" "$2"
  {
    printf 'TAG'
    field "$3" 30
    field "$4" 30
    field "$5" 30
    field "$6" 4
    field "$7" 30
    printf "\\x$(printf %02x "$8")"
  } >>"$1"
}

mkdir -p "$work/音乐/专辑 一"
song "$work/音乐/01 晴天.mp3" 269 "晴天" "林小雨" "十一月的夜" "2003" "" 13
song "$work/音乐/02 夜曲.mp3" 226 "夜曲" "林小雨" "十一月的夜" "2005" "主打歌" 13
song "$work/音乐/03 Morning Light.mp3" 198 "Morning Light" "The Quiet Fields" "Open Roads" "2019" "" 17
song "$work/音乐/专辑 一/稻香.mp3" 223 "稻香" "周小川" "魔术先生" "2008" "" 13
song "$work/音乐/专辑 一/青花.mp3" 240 "青花" "周小川" "魔术先生" "2008" "中国风" 13
clip "$work/音乐/no tags.mp3" 61

export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME/VelmoraSoft/Tools" && chmod 700 "$XDG_RUNTIME_DIR"
# Column widths as a user would have set them (the first start gives 64 each).
cat >"$XDG_CONFIG_HOME/VelmoraSoft/Tools/Quellon.conf" <<'CONF'
[Mp3List]
colSelected=24
colTitle=110
colArtist=110
colTime=64
colPath=250
colAlbum=100
colYear=44
colGenre=56
colComment=80
CONF

xvfb-run -a -s "-screen 0 1280x800x24" bash -s -- "$program" "$import" "$convert" "$work" "$out" <<'EOF'
set -euo pipefail
program=$1 import=$2 convert=$3 work=$4 out=$5
"$program" "$work/音乐/01 晴天.mp3" "$work/音乐/02 夜曲.mp3" "$work/音乐/03 Morning Light.mp3" \
  "$work/音乐/专辑 一" "$work/音乐/no tags.mp3" &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
# Wait until something other than the empty screen shows, then a moment more
# for the rows to be painted.
for _ in $(seq 1 60); do
  kill -0 $pid 2>/dev/null || { echo "the program ended early"; exit 1; }
  "$import" -window root "$work/probe.png" 2>/dev/null || true
  if [[ -s $work/probe.png ]] &&
     [[ $("$convert" "$work/probe.png" -format '%[fx:standard_deviation>0]' info:) == 1 ]]; then
    break
  fi
  sleep 0.5
done
sleep 1.5
"$import" -window root "$out"
EOF

# A PNG of the whole screen that is not one flat colour.
[[ $(head -c 8 "$out" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] || {
  echo "$out is not a PNG"
  exit 1
}
[[ $("$identify" -format '%wx%h' "$out") == 1280x800 ]] || { echo "wrong size"; exit 1; }
[[ $("$convert" "$out" -format '%[fx:standard_deviation>0]' info:) == 1 ]] || {
  echo "the screenshot is empty"
  exit 1
}
if [[ -n $window_out ]]; then
  "$convert" "$out" -trim +repage "$window_out"
fi
echo "screenshot: $out"
