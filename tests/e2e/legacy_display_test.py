#!/usr/bin/env python3
"""Legacy tag text as lorvane-tag shows it, over real names.

Every GBK, Latin-1 (Windows-1252) and UTF-8 name of tests/data/legacy-names.txt is
written as bytes into an ID3v2.3 TIT2 frame marked ISO-8859-1 and into the ID3v1
title of a file made here, and `lorvane-tag info --json` must show each one right:
the ID3v2 value whole, the ID3v1 value cut at its 30 bytes (a half character at the
end dropped).

Run: python3 legacy_display_test.py --tool path/to/lorvane-tag [--names FILE]
"""

import argparse
import collections
import json
import os
import struct
import subprocess
import sys
import tempfile

CODECS = {"gbk": "gbk", "cp1252": "cp1252", "utf8": "utf-8"}


def read_names(path):
    """The distinct names that are not plain ASCII, by encoding."""
    names = collections.OrderedDict((label, []) for label in CODECS)
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            label, artist, album, titles = [p.strip() for p in line.split("|")]
            if label not in names:
                continue
            for name in [artist, album] + [t.strip() for t in titles.split(";")]:
                if not name.isascii() and name not in names[label]:
                    names[label].append(name)
    return names


def synchsafe(n):
    return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])


def mp3_with_title(raw):
    """ID3v2.3 with TIT2 (encoding 0) holding raw, five MPEG frames, ID3v1 with the title."""
    body = b"\x00" + raw
    frame = b"TIT2" + struct.pack(">I", len(body)) + b"\x00\x00" + body
    tag = b"ID3\x03\x00\x00" + synchsafe(len(frame)) + frame
    audio = (b"\xFF\xFB\x90\x00" + bytes(413)) * 5  # MPEG-1 Layer III, 128 kbit/s, 44.1 kHz
    v1 = b"TAG" + raw[:30].ljust(30, b"\x00") + bytes(30) + bytes(30) + bytes(4) + bytes(30)
    return tag + audio + v1 + b"\xFF"


def cut_text(raw, codec):
    """What the first 30 bytes say, without a half character at their end."""
    cut = raw[:30]
    for keep in (len(cut), len(cut) - 1, len(cut) - 2, len(cut) - 3):
        try:
            return cut[:keep].decode(codec).strip()
        except UnicodeDecodeError:
            continue
    raise ValueError("no decoding of %r" % cut)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--names", default=os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "data", "legacy-names.txt"))
    args = parser.parse_args()

    names = read_names(args.names)
    cases = []  # (label, name, raw, path)
    with tempfile.TemporaryDirectory(prefix="lorvane-display-") as work:
        for label, list_ in names.items():
            for i, name in enumerate(list_):
                raw = name.encode(CODECS[label])
                path = os.path.join(work, "%s-%03d.mp3" % (label, i))
                with open(path, "wb") as f:
                    f.write(mp3_with_title(raw))
                cases.append((label, name, raw, path))
        out = subprocess.run([args.tool, "info", "--json"] + [c[3] for c in cases],
                             check=True, capture_output=True)
        records = {}
        for line in out.stdout.decode("utf-8").splitlines():
            record = json.loads(line)
            records[record["FileName"]] = record

    right = collections.Counter()
    wrong = []
    for label, name, raw, path in cases:
        record = records[path]
        expected_v1 = cut_text(raw, CODECS[label])
        for tag, shown, expected in (("ID3v2", record["Title2"], name),
                                     ("ID3v1", record["Title"], expected_v1)):
            if shown == expected:
                right[label, tag] += 1
            else:
                wrong.append("%s %s %r shown as %r" % (label, tag, expected, shown))

    total = len(cases)
    print("legacy display: %d names (%s)" % (
        total, ", ".join("%s %d" % (label, len(n)) for label, n in names.items())))
    for label in names:
        print("  %-7s ID3v2 %d/%d right, ID3v1 %d/%d right" % (
            label, right[label, "ID3v2"], len(names[label]), right[label, "ID3v1"],
            len(names[label])))
    for w in wrong:
        print("  WRONG: " + w)
    if total < 214:
        print("FAILED: the name list holds only %d names" % total)
        return 1
    if wrong:
        print("FAILED: %d values shown wrong" % len(wrong))
        return 1
    print("%d passed, 0 failed" % (2 * total))
    return 0


if __name__ == "__main__":
    sys.exit(main())
