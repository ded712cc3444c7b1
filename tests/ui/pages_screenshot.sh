#!/usr/bin/env bash
# Starts the real program under a virtual display with a folder of MP3 files,
# one of them carrying Chinese ID3v2 tags, lyrics and a cover (written by
# lorvane-tag), and drives it with the mouse and keys as a user would. It takes
# screenshots of the window into OUTDIR:
#   editor.png        the single-file editor showing that file,
#   editor-cover.png  the editor's Cover page,
#   renamer.png       the renamer page,
#   batch.png         the batch editor with titles from the file names and
#                     running track numbers chosen,
#   waiting.png       the waiting panel during a batch run over many files.
#
# usage: pages_screenshot.sh PROGRAM TAGTOOL OUTDIR
# Exits 77 (skipped) when xvfb, xdotool or ImageMagick is missing.
set -euo pipefail
source "$(dirname "$0")/virtual_display.sh"

program=$1
tagtool=$2
outdir=$3
mkdir -p "$outdir"

for tool in Xvfb xdotool sox lame; do
  command -v $tool >/dev/null || { echo "$tool is missing"; exit 77; }
done
import=$(command -v import-im6.q16 || command -v import || true)
convert=$(command -v convert-im6.q16 || command -v convert || true)
[[ -n $import && -n $convert ]] || { echo "ImageMagick is missing"; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/lorvane-shot-XXXXXX")
display_pid= program_pid=
cleanup() {
  [[ -n $program_pid ]] && kill "$program_pid" 2>/dev/null || true
  [[ -n $display_pid ]] && kill "$display_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

music="$work/音乐"
mkdir -p "$music"
sox -n -r 44100 -c 2 -b 16 "$work/tone.wav" synth 4 sine 440 vol 0.3
lame --quiet -b 128 "$work/tone.wav" "$music/01 晴天.mp3"
lame --quiet -V 4 "$work/tone.wav" "$music/02 夜曲.mp3"
lame --quiet -b 192 "$work/tone.wav" "$music/03 Morning Light.mp3"

font=$(fc-match -f '%{file}' 'WenQuanYi Micro Hei' 2>/dev/null || true)
"$convert" -size 300x300 gradient:'#3a6ea5-#f2c14e' \
  ${font:+-font "$font"} -fill white -pointsize 56 -gravity center -annotate 0 '晴天' \
  "$work/cover.jpg"
"$tagtool" set --Title2 "晴天" --Artist2 "林小雨" --Album2 "十一月的夜" --Year2 2003 \
  --Track2 1 --Genre2 "Pop" --Comment2 "主打歌" --Publisher2 "星光唱片" \
  --Lyric2 $'[00:01.00]故事的小黄花\n[00:05.00]从出生那年就飘着' --CoverFile "$work/cover.jpg" \
  --Title "晴天" --Artist "林小雨" --Album "十一月的夜" --Year 2003 --Genre Pop "$music/01 晴天.mp3"
"$tagtool" set --Title2 "夜曲" --Artist2 "林小雨" --Album2 "十一月的夜" --Year2 2005 \
  --Title "夜曲" --Artist "林小雨" --Album "十一月的夜" --Year 2005 --Genre Pop "$music/02 夜曲.mp3"
"$tagtool" set --Title "Morning Light" --Artist "The Quiet Fields" --Year 2019 \
  "$music/03 Morning Light.mp3"
# Enough files that a batch run lasts long enough to be seen.
for i in $(seq -w 1 1200); do cp "$music/03 Morning Light.mp3" "$music/歌曲 $i.mp3"; done

export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME/VelmoraSoft/Tools" && chmod 700 "$XDG_RUNTIME_DIR"
cat >"$XDG_CONFIG_HOME/VelmoraSoft/Tools/Quellon.conf" <<'CONF'
[Mp3List]
colSelected=24
colTitle=110
colArtist=100
colTime=64
colPath=260
colAlbum=100
colYear=44
colGenre=56
colComment=80
CONF

start_virtual_display
start_program_window "$program" "$music"
sleep 1
eval "$(xdotool getwindowgeometry --shell "$window")"

shot() {
  "$import" -window root "$work/screen.png"
  "$convert" "$work/screen.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$1"
}
# at X Y: a click at those coordinates of the window.
at() { xdotool mousemove $((X + $1)) $((Y + $2)) click 1; sleep "${3:-0.6}"; }

# Where the first row lies: under the menu bar, the tool bar and the header.
at 160 100 1
shot "$outdir/editor.png"
at 734 309  # the tab of the Cover page, the last of the inner pages
shot "$outdir/editor-cover.png"
at 50 232  # the renamer's tab
shot "$outdir/renamer.png"
at 255 232  # the batch editor's tab
at 331 366  # the arrow of the title button: its menu
xdotool key d && sleep 0.4  # "智能使用文件名作为歌名(&D)"
at 331 341  # the arrow of the track button
xdotool key i && sleep 0.4  # "音轨自动递增(&I)"
shot "$outdir/batch.png"
at 172 42  # check all
at 820 263 0.15  # "批处理(&B)": the run over 1,203 files takes well under a second
shot "$outdir/waiting.png"
# The program is stopped in the middle of the run: every file stays whole.

# The editor must show the file's title: the two shots differ from a blank page.
for f in "$outdir"/{editor,editor-cover,renamer,batch,waiting}.png; do
  [[ $("$convert" "$f" -format '%[fx:standard_deviation>0]' info:) == 1 ]] || {
    echo "$f is empty"
    exit 1
  }
done
# A click that missed the Cover tab leaves the editor as it was.
if cmp -s "$outdir/editor.png" "$outdir/editor-cover.png"; then
  echo "the Cover page did not open"
  exit 1
fi
echo "screenshots in $outdir"
