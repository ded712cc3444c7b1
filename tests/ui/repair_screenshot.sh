#!/usr/bin/env bash
# Starts the real program under a virtual display with three folders of MP3
# files whose ID3v2 tags hold legacy text stored as Latin-1 (Chinese in GBK,
# Japanese in Shift-JIS, Western names in UTF-8 and in Latin-1), checks every
# row, opens the encoding repair from the edit menu with the keyboard and takes
# a screenshot of its review dialog into OUTDIR/repair.png. The files are
# tagged by mutagen, as another tagger would leave them.
#
# usage: repair_screenshot.sh PROGRAM OUTDIR
# Exits 77 (skipped) when xvfb, xdotool, sox, lame, mutagen or ImageMagick is missing.
set -euo pipefail
source "$(dirname "$0")/virtual_display.sh"

program=$1
outdir=$2
mkdir -p "$outdir"

for tool in Xvfb xdotool sox lame; do
  command -v $tool >/dev/null || { echo "$tool is missing"; exit 77; }
done
/usr/bin/python3 -c 'import mutagen' 2>/dev/null || { echo "mutagen is missing"; exit 77; }
import=$(command -v import-im6.q16 || command -v import || true)
convert=$(command -v convert-im6.q16 || command -v convert || true)
[[ -n $import && -n $convert ]] || { echo "ImageMagick is missing"; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/lorvane-repair-shot-XXXXXX")
display_pid= program_pid=
cleanup() {
  [[ -n $program_pid ]] && kill "$program_pid" 2>/dev/null || true
  [[ -n $display_pid ]] && kill "$display_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

music="$work/music"
sox -n -r 44100 -c 2 -b 16 "$work/tone.wav" synth 2 sine 440 vol 0.3
lame --quiet -b 128 "$work/tone.wav" "$work/tone.mp3"

# folder/file, title, artist, album, the code page their bytes are in.
/usr/bin/python3 - "$music" "$work/tone.mp3" <<'PY'
import os, shutil, sys
from mutagen.id3 import ID3, TIT2, TPE1, TALB

music, tone = sys.argv[1], sys.argv[2]
rows = [
    ("华语 周杰伦/01.mp3", "七里香", "周杰伦", "七里香", "gbk"),
    ("华语 周杰伦/02.mp3", "晴天", "周杰伦", "叶惠美", "gbk"),
    ("华语 周杰伦/03.mp3", "东风破", "周杰伦", "叶惠美", "gbk"),
    ("日本語 宇多田/01.mp3", "ファースト・ラブ", "宇多田ヒカル", "First Love", "shift_jis"),
    ("日本語 宇多田/02.mp3", "桜の季節", "宇多田ヒカル", "花束を君に", "shift_jis"),
    ("Western/01.mp3", "Déjà Vu", "Beyoncé", "B'Day", "utf-8"),
    ("Western/02.mp3", "Hoppípolla", "Sigur Rós", "Takk...", "utf-8"),
    ("Western/03.mp3", "Café del Mar", "Björk Guðmundsdóttir", "Début", "latin-1"),
]
for name, title, artist, album, codepage in rows:
    path = os.path.join(music, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    shutil.copy(tone, path)
    tag = ID3()
    # The bytes of the code page, declared Latin-1: what old taggers wrote.
    raw = lambda text: text.encode(codepage).decode("latin-1")
    tag.add(TIT2(encoding=0, text=raw(title)))
    tag.add(TPE1(encoding=0, text=raw(artist)))
    tag.add(TALB(encoding=0, text=raw(album)))
    tag.save(path, v2_version=3)
PY

export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" XDG_STATE_HOME="$work/state"
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME/VelmoraSoft/Tools" && chmod 700 "$XDG_RUNTIME_DIR"
cat >"$XDG_CONFIG_HOME/VelmoraSoft/Tools/Quellon.conf" <<'CONF'
[RepairReview]
FormWidth=1180
FormHeight=640
colRepairFile=170
colRepairField=110
colRepairShown=180
colRepairProposal=170
colRepairEncoding=104
colRepairConfidence=56
CONF

start_virtual_display
start_program_window "$program" "$music"/*/*.mp3
sleep 1.5
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
# Check every row (编辑 > 全选), then 编辑 > 修复编码.
xdotool key alt+e && sleep 0.4 && xdotool key a && sleep 0.6
xdotool key alt+e && sleep 0.4 && xdotool key e
dialog=
for _ in $(seq 1 300); do
  dialog=$(xdotool search --onlyvisible --name '^修复编码' 2>/dev/null | head -1 || true)
  [[ -n $dialog ]] && break
  sleep 0.1
done
[[ -n $dialog ]] || { "$import" -window root "$outdir/failed.png"; echo "the review dialog did not show"; exit 1; }
sleep 1.5
eval "$(xdotool getwindowgeometry --shell "$dialog")"
"$import" -window root "$work/screen.png"
"$convert" "$work/screen.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$outdir/repair.png"
[[ $("$convert" "$outdir/repair.png" -format '%[fx:standard_deviation>0]' info:) == 1 ]] || {
  echo "repair.png is empty"
  exit 1
}
echo "screenshot in $outdir/repair.png"
