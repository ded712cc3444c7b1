#!/usr/bin/python3
"""The benchmark's mutagen peer: the same jobs as lorvane-tag.

  mutagen_peer.py read FILE...        every file's tags and audio properties
  mutagen_peer.py set TITLE FILE...   sets the ID3v2 title of every file
"""

import sys

from mutagen.id3 import ID3, TIT2, ID3NoHeaderError
from mutagen.mp3 import MP3


def text(tags, key):
    frame = tags.get(key) if tags is not None else None
    return str(frame) if frame is not None else ""


def read(paths):
    out = []
    for path in paths:
        f = MP3(path)
        t = f.tags
        comments = t.getall("COMM") if t is not None else []
        out.append("\t".join([
            path, text(t, "TIT2"), text(t, "TPE1"), text(t, "TALB"), text(t, "TCON"),
            str(comments[0]) if comments else "", str(f.info.length), str(f.info.bitrate),
            str(f.info.sample_rate), str(f.info.channels)]))
    sys.stdout.write("\n".join(out) + "\n")


def set_title(title, paths):
    for path in paths:
        try:
            tags = ID3(path)
        except ID3NoHeaderError:
            tags = ID3()
        tags.add(TIT2(encoding=3, text=[title]))
        tags.save(path)


def main():
    if len(sys.argv) >= 2 and sys.argv[1] == "read":
        read(sys.argv[2:])
    elif len(sys.argv) >= 3 and sys.argv[1] == "set":
        set_title(sys.argv[2], sys.argv[3:])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
