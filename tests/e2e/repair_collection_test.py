#!/usr/bin/python3
"""lorvane-tag repair over a collection made of real names, checked with mutagen.

Every album of tests/data/legacy-names.txt becomes a folder; each of its titles a
file whose artist, album and title are written as bytes of the album's encoding
(GBK, Big5, Shift-JIS, EUC-KR, CP1251, Latin-1, or UTF-8 put into ISO-8859-1
frames). The files take turns among the kinds of tag found in collections: ID3v2.3
and ID3v2.4 frames marked ISO-8859-1, an ID3v1 tag alone, legacy bytes widened into
UTF-16 frames, tags with and without room to grow; most have an ID3v1 tag, a cover,
a track number, a comment and a private frame. The audio is a real lame clip.

Then `repair --apply --journal J` runs over the whole collection, and mutagen
checks:
  - no false repair: every value rewritten reads as its true text;
  - at least 95% of the GBK, Big5, Shift-JIS and UTF-8 values repaired;
  - Latin-1 names right or untouched (EUC-KR and CP1251, which the default
    candidates leave out, untouched);
  - the audio, the ID3v1 tag and every other frame unchanged;
and a second run changes nothing, and `repair --undo J` gives every file back
byte for byte.

Run: python3 repair_collection_test.py --tool path/to/lorvane-tag [--names FILE]
Exits with 77 (skipped) when lame, sox or mutagen is missing.
"""

import argparse
import collections
import hashlib
import os
import shutil
import struct
import subprocess
import sys
import tempfile

CODECS = {"gbk": "gbk", "big5": "cp950", "sjis": "cp932", "euc-kr": "cp949",
          "cp1251": "cp1251", "cp1252": "cp1252", "utf8": "utf-8"}
MUST_REPAIR = ("gbk", "big5", "sjis", "utf8")  # at least 95% of these repaired
NOT_NAMED = ("euc-kr", "cp1251")  # not default candidates: left untouched
FIELDS = (("TPE1", "artist"), ("TALB", "album"), ("TIT2", "title"))
KINDS = ("v23", "v24", "v1only", "widened", "v23-full")

try:
    from mutagen.id3 import ID3, ID3NoHeaderError
except ImportError:  # the peer is missing: skipped
    ID3 = None


def read_albums(path):
    albums = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            label, artist, album, titles = [p.strip() for p in line.split("|")]
            albums.append((label, artist, album, [t.strip() for t in titles.split(";")]))
    return albums


def synchsafe(n):
    return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])


def frame(version, fid, body, flags=0):
    size = synchsafe(len(body)) if version == 4 else struct.pack(">I", len(body))
    return fid.encode() + size + struct.pack(">H", flags) + body


def tag(version, frames, padding):
    body = b"".join(frames) + bytes(padding)
    return b"ID3" + bytes([version, 0, 0]) + synchsafe(len(body)) + body


def id3v1(title, artist, album, track):
    def field(raw):
        return raw[:30].ljust(30, b"\x00")
    return (b"TAG" + field(title) + field(artist) + field(album) + b"2004" +
            b"comment".ljust(28, b"\x00") + b"\x00" + bytes([track]) + bytes([13]))


def walk_frames(data):
    """The frames of the ID3v2 tag at the start: (id, flags, body) in order."""
    if data[:3] != b"ID3":
        return []
    version = data[3]
    size = ((data[6] & 0x7F) << 21) | ((data[7] & 0x7F) << 14) | ((data[8] & 0x7F) << 7) | (
        data[9] & 0x7F)
    pos, end, frames = 10, 10 + size, []
    while pos + 10 <= end and data[pos] != 0:
        fid = data[pos:pos + 4].decode("latin-1")
        raw = data[pos + 4:pos + 8]
        n = ((raw[0] << 21) | (raw[1] << 14) | (raw[2] << 7) | raw[3]) if version == 4 \
            else struct.unpack(">I", raw)[0]
        frames.append((fid, data[pos + 8:pos + 10], data[pos + 10:pos + 10 + n]))
        pos += 10 + n
    return frames


def make_file(path, kind, raws, index, clip, picture):
    """One file of the collection. raws: field -> legacy bytes."""
    title, artist, album = raws["TIT2"], raws["TPE1"], raws["TALB"]
    track = index + 1
    v1 = id3v1(title, artist, album, track)
    if kind == "v1only":
        data = clip + v1
    else:
        version = 4 if kind == "v24" else 3
        frames = []
        for fid, _ in FIELDS:
            if kind == "widened":  # each byte as one UTF-16 character
                text = raws[fid].decode("latin-1").encode("utf-16-le")
                frames.append(frame(version, fid, b"\x01\xff\xfe" + text))
            else:
                frames.append(frame(version, fid, b"\x00" + raws[fid]))
        frames.append(frame(version, "TRCK", b"\x00%d/12" % track))
        frames.append(frame(version, "TDRC" if version == 4 else "TYER", b"\x002004"))
        frames.append(frame(version, "COMM", b"\x00eng\x00ripped here"))
        frames.append(frame(version, "PRIV", b"WM/Provider\x00\x01\x02\x03"))
        frames.append(frame(version, "TXXX", b"\x00CATALOG\x00ABC-123"))
        if index % 2 == 0:
            frames.append(frame(version, "APIC", b"\x00image/jpeg\x00\x03\x00" + picture))
        padding = 0 if kind == "v23-full" else 256
        data = tag(version, frames, padding) + clip + (v1 if index % 3 != 2 else b"")
    with open(path, "wb") as f:
        f.write(data)


def cut_text(raw, codec):
    """What an ID3v1 field of 30 bytes says: a half character at its end dropped."""
    cut = raw[:30]
    for keep in (len(cut), len(cut) - 1, len(cut) - 2, len(cut) - 3):
        try:
            return cut[:keep].decode(codec).strip()
        except UnicodeDecodeError:
            continue
    raise ValueError("no decoding of %r" % cut)


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def check_run(cases, before, clip, picture, problems):
    """Checks each file against its old bytes; returns the values repaired and
    the values that could be, by label."""
    repaired = collections.Counter()
    total = collections.Counter()
    for path, kind, label, texts, raws in cases:
        old, new = before[path], open(path, "rb").read()
        # The audio and the ID3v1 tag as they were.
        if clip not in new:
            problems.append("%s: the audio changed" % path)
        if old[-128:-125] == b"TAG" and new[-128:] != old[-128:]:
            problems.append("%s: the ID3v1 tag changed" % path)
        if old[-128:-125] != b"TAG" and new[-128:-125] == b"TAG":
            problems.append("%s: an ID3v1 tag appeared" % path)
        # Every frame other than the three values as it was.
        old_frames = [f for f in walk_frames(old) if f[0] not in dict(FIELDS)]
        new_frames = [f for f in walk_frames(new) if f[0] not in dict(FIELDS)]
        if kind != "v1only" and old_frames != new_frames:
            problems.append("%s: other frames changed" % path)
        try:
            tags = ID3(path)
        except ID3NoHeaderError:
            tags = None
        for fid, name in FIELDS:
            if not texts[fid].isascii():
                total[label] += 1
            if [f for f in walk_frames(old) if f[0] == fid] == \
                    [f for f in walk_frames(new) if f[0] == fid]:
                continue  # untouched
            # A file with an ID3v1 tag alone gets what its 30 bytes hold; a
            # value of it left for review goes into its new ID3v2 tag as the
            # legacy bytes it was (what players showed before).
            true = cut_text(raws[fid], CODECS[label]) if kind == "v1only" else texts[fid]
            if kind == "v1only" and [f[2] for f in walk_frames(new) if f[0] == fid] == \
                    [b"\x00" + raws[fid][:30].strip(b"\x00 ")]:
                continue
            shown = str(tags[fid]) if tags is not None and fid in tags else None
            encoding = tags[fid].encoding if shown is not None else None
            if shown != true or (encoding != 1 and not true.isascii()):
                problems.append("%s: %s %s false repair: %r (encoding %r), true %r" % (
                    path, label, name, shown, encoding, true))
            elif not texts[fid].isascii():
                repaired[label] += 1
        if tags is not None and kind != "v1only":
            apic = tags.getall("APIC")
            if apic and apic[0].data != picture:
                problems.append("%s: the cover changed" % path)
    return repaired, total


def report(title, repaired, total, must, problems):
    print(title)
    for label in CODECS:
        if total[label]:
            print("  %-7s %3d of %3d values repaired (%.1f%%)" % (
                label, repaired[label], total[label], 100.0 * repaired[label] / total[label]))
    for label in must:
        if total[label] and repaired[label] < 0.95 * total[label]:
            problems.append("%s: only %d of %d values repaired" % (
                label, repaired[label], total[label]))


def run(cmd):
    return subprocess.run(cmd, capture_output=True, text=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--names", default=os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "data", "legacy-names.txt"))
    args = parser.parse_args()
    if ID3 is None or not shutil.which("lame") or not shutil.which("sox"):
        print("skipped: lame, sox or mutagen is missing")
        return 77

    with tempfile.TemporaryDirectory(prefix="lorvane-repair-") as work:
        wav, mp3 = os.path.join(work, "t.wav"), os.path.join(work, "t.mp3")
        subprocess.run(["sox", "-n", "-r", "44100", "-c", "1", "-b", "16", wav, "synth", "0.3",
                        "sine", "440", "vol", "0.5"], check=True)
        subprocess.run(["lame", "--nohist", "--silent", "-b", "64", wav, mp3], check=True)
        with open(mp3, "rb") as f:
            clip = f.read()
        picture = b"\xff\xd8\xff\xe0\x00\x10JFIF\x00" + os.urandom(20000)

        music = os.path.join(work, "music")
        cases = []  # (path, kind, label, field -> true text, field -> raw)
        for n, (label, artist, album, titles) in enumerate(read_albums(args.names)):
            folder = os.path.join(music, "%02d-%s" % (n, label))
            os.makedirs(folder)
            for i, title in enumerate(titles):
                texts = {"TPE1": artist, "TALB": album, "TIT2": title}
                raws = {fid: text.encode(CODECS[label]) for fid, text in texts.items()}
                kind = KINDS[(n + i) % len(KINDS)]
                path = os.path.join(folder, "%02d.mp3" % (i + 1))
                make_file(path, kind, raws, i, clip, picture)
                cases.append((path, kind, label, texts, raws))
        before = {c[0]: open(c[0], "rb").read() for c in cases}

        journal = os.path.join(work, "journal.jsonl")
        applied = run([args.tool, "repair", "--apply", "--journal", journal, music])
        if applied.returncode not in (0, 3):
            print("FAILED: repair --apply ended with %d\n%s" % (applied.returncode,
                                                                 applied.stderr[-3000:]))
            return 1

        problems = []
        repaired, total = check_run(cases, before, clip, picture, problems)
        report("repair over %d files in %d folders (%s):" % (
            len(cases), len(os.listdir(music)), applied.stdout.splitlines()[-3]),
            repaired, total, MUST_REPAIR, problems)
        for label in NOT_NAMED + ("cp1252",):
            if repaired[label]:
                problems.append("%s: %d values rewritten (Latin-1 is right as it is; %s is"
                                " not a default candidate)" % (label, repaired[label], label))

        # A second run changes nothing.
        after = {c[0]: digest(c[0]) for c in cases}
        again = run([args.tool, "repair", "--apply", music])
        if "Files changed: 0," not in again.stdout:
            problems.append("the second run changed files: " + again.stdout[-300:])
        if {c[0]: digest(c[0]) for c in cases} != after:
            problems.append("the second run changed bytes")

        # The undo gives every file back byte for byte.
        undone = run([args.tool, "repair", "--undo", journal])
        if undone.returncode != 0:
            problems.append("the undo failed: " + undone.stderr[-1000:])
        changed_back = [c[0] for c in cases if open(c[0], "rb").read() != before[c[0]]]
        if changed_back:
            problems.append("%d files differ after the undo, e.g. %s" % (
                len(changed_back), changed_back[0]))

        # Named, EUC-KR and CP1251 are repaired too.
        named = [c for c in cases if c[2] in NOT_NAMED]
        folders = sorted({os.path.dirname(c[0]) for c in named})
        second = run([args.tool, "repair", "--apply", "--from", "euc-kr,cp1251", "--journal",
                      os.path.join(work, "named.jsonl")] + folders)
        if second.returncode != 0:
            problems.append("repair --from euc-kr,cp1251 ended with %d: %s" % (
                second.returncode, second.stderr[-1000:]))
        repaired, total = check_run(named, before, clip, picture, problems)
        report("repair --from euc-kr,cp1251 over their %d files:" % len(named), repaired, total,
               NOT_NAMED, problems)

        for p in problems[:40]:
            print("  PROBLEM: " + p)
        if problems:
            print("FAILED: %d problems" % len(problems))
            return 1
        print("passed")
        return 0


if __name__ == "__main__":
    sys.exit(main())
