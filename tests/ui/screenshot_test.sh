#!/usr/bin/env bash
# Starts the real program under a virtual display with a few MP3 files (real
# lame output carrying GBK ID3v1 tags, one with an ID3v2 tag only) and a
# folder on its command line, at its first start (no stored settings), takes a
# screenshot of the screen and checks that it is a PNG of the screen's size.
#
# usage: screenshot_test.sh PROGRAM OUT.png [WINDOW.png]
#   WINDOW.png, when given, receives the screenshot cut down to the window.
# LORVANE_SHOT_MUSIC, when set, is the folder the files are made in (it must
# not exist yet; it is removed afterwards), e.g. /home/user/音乐 for a picture
# of a plain music folder; otherwise a temporary folder's 音乐.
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

# bytes HEX...: the bytes that the hexadecimal digits stand for.
bytes() { printf '%s' "$*" | tr -d ' \n' | sed 's/../\\x&/g' | xargs -0 printf; }

# frame ID TEXT: the hexadecimal digits of an ID3v2.3 text frame, UTF-16 with
# byte-order mark.
frame() {
  local body
  body=01fffe$(printf '%s' "$2" | iconv -f UTF-8 -t UTF-16LE | od -An -v -tx1 | tr -d ' \n')
  printf '%s%08x0000%s' "$(printf '%s' "$1" | od -An -tx1 | tr -d ' \n')" $((${#body} / 2)) "$body"
}

# tagged2 FILE SECONDS TITLE ARTIST ALBUM: a clip with an ID3v2 tag only.
tagged2() {
  local frames size
  frames=$(frame TIT2 "$3")$(frame TPE1 "$4")$(frame TALB "$5")
  size=$((${#frames} / 2))
  clip "$work/clip2.mp3" "$2"
  {
    bytes 494433030000 "$(printf '%02x%02x%02x%02x' $((size >> 21 & 127)) $((size >> 14 & 127)) \
      $((size >> 7 & 127)) $((size & 127)))" "$frames"
    cat "$work/clip2.mp3"
  } >"$1"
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

music=${LORVANE_SHOT_MUSIC:-$work/音乐}
if [[ -n ${LORVANE_SHOT_MUSIC:-} ]]; then
  [[ ! -e $music ]] || { echo "$music exists already"; exit 1; }
  trap 'rm -rf "$work" "$music"' EXIT
fi
mkdir -p "$music/专辑 一"
song "$music/01 晴天.mp3" 269 "晴天" "林小雨" "十一月的夜" "2003" "" 13
song "$music/02 夜曲.mp3" 226 "夜曲" "林小雨" "十一月的夜" "2005" "主打歌" 13
song "$music/03 Morning Light.mp3" 198 "Morning Light" "The Quiet Fields" "Open Roads" "2019" "" 17
tagged2 "$music/04 小城故事.mp3" 212 "小城故事" "邓小芸" "岛国之情歌"
song "$music/专辑 一/稻香.mp3" 223 "稻香" "周小川" "魔术先生" "2008" "" 13
song "$music/专辑 一/青花.mp3" 240 "青花" "周小川" "魔术先生" "2008" "中国风" 13
clip "$music/no tags.mp3" 61

export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# No settings: the columns have their first-start widths.

xvfb-run -a -s "-screen 0 1280x800x24" bash -s -- "$program" "$import" "$convert" "$work" "$out" "$music" <<'EOF'
set -euo pipefail
program=$1 import=$2 convert=$3 work=$4 out=$5 music=$6
"$program" "$music/01 晴天.mp3" "$music/02 夜曲.mp3" "$music/03 Morning Light.mp3" \
  "$music/04 小城故事.mp3" "$music/专辑 一" "$music/no tags.mp3" &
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
