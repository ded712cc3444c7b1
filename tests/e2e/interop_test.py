#!/usr/bin/python3
"""lorvane-tag against real encoder output and other readers.

MP3s are made at test time by lame and twolame from short sox tones, tagged
by mutagen (and by hand where mutagen cannot write the bytes wanted), read
back with lorvane-tag and compared with mutagen and ffprobe; then written with
lorvane-tag and read back with mutagen and ffprobe.

Run: python3 interop_test.py --tool path/to/lorvane-tag [unittest options]
Exits with 77 (skipped) when an encoder or peer is not installed.
"""

import argparse
import json
import os
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import unittest

TOOL = None
WORK = None  # a folder for the whole run
CLIPS = {}  # name -> path of an untagged clip

INFO_KEYS = [
    "FileName", "FileSize", "Title2", "Artist2", "Album2", "Track2", "Genre2", "Year2",
    "Publisher2", "Copyright2", "OriginalArtist2", "OriginalLyricist2", "Lyricist2",
    "Composer2", "Conductor2", "Band2", "Encoder2", "RadioStationName2", "FileOwner2",
    "ArtistWebpage2", "FileWebpage2", "SourceWebpage2", "RadioStationWebpage2",
    "CommercialInfo2", "CopyrightInfo2", "Lyric2", "Comment2", "CoverFile", "IsVbr",
    "Title", "Artist", "Album", "Year", "Comment", "Genre", "Duration", "HasID3v1",
    "HasID3v2", "MpegVersion", "Layer", "Bitrate", "FrameCount", "SampleRate",
    "ChannelMode", "HasCrc", "IsCopyrighted", "IsOriginal", "Emphasis",
]

# ID3v2 text and URL fields and their frames.
TEXT_FRAMES = {
    "Title2": "TIT2", "Artist2": "TPE1", "Album2": "TALB", "Track2": "TRCK",
    "Genre2": "TCON", "Publisher2": "TPUB", "Copyright2": "TCOP",
    "OriginalArtist2": "TOPE", "OriginalLyricist2": "TOLY", "Lyricist2": "TEXT",
    "Composer2": "TCOM", "Conductor2": "TPE3", "Band2": "TPE2", "Encoder2": "TENC",
    "RadioStationName2": "TRSN", "FileOwner2": "TOWN",
}
URL_FRAMES = {
    "ArtistWebpage2": "WOAR", "FileWebpage2": "WOAF", "SourceWebpage2": "WOAS",
    "RadioStationWebpage2": "WORS", "CommercialInfo2": "WCOM", "CopyrightInfo2": "WCOP",
}

# name: (sample rate, channels, encoder command after the input and output)
CLIP_SPECS = {
    "cbr": (44100, 2, ["lame", "--nohist", "--silent", "-b", "128"]),
    "vbr": (44100, 2, ["lame", "--nohist", "--silent", "-V", "4"]),
    "mono": (44100, 1, ["lame", "--nohist", "--silent", "-m", "m", "-b", "64"]),
    "mpeg2": (22050, 2, ["lame", "--nohist", "--silent", "--resample", "22.05", "-b", "64"]),
    "mpeg25": (8000, 1, ["lame", "--nohist", "--silent", "--resample", "8", "-b", "16"]),
    "layer2": (44100, 2, ["twolame", "--quiet", "-b", "192"]),
}
VBR_CLIPS = {"vbr"}

GBK_TITLE = "中文标题"
GBK_ARTIST = "歌手"


def missing_tools():
    missing = [t for t in ("lame", "twolame", "sox", "ffprobe") if shutil.which(t) is None]
    try:
        import mutagen  # noqa: F401
    except ImportError:
        missing.append("python3-mutagen (for " + sys.executable + ")")
    return missing


# --- Making and inspecting files ---------------------------------------------

def run(cmd, **kw):
    return subprocess.run(cmd, check=True, capture_output=True, **kw)


def make_clips():
    for name, (rate, channels, encoder) in CLIP_SPECS.items():
        wav = os.path.join(WORK, name + ".wav")
        mp3 = os.path.join(WORK, name + ".mp3")
        # A sweep rather than one tone, so that VBR really varies.
        run(["sox", "-n", "-r", str(rate), "-c", str(channels), "-b", "16", wav,
             "synth", "2", "sine", "200-4000", "vol", "0.5"])
        run(encoder + [wav, mp3])
        os.remove(wav)
        CLIPS[name] = mp3


def copy_clip(name, target):
    path = os.path.join(WORK, target)
    shutil.copyfile(CLIPS[name], path)
    return path


def read(path):
    with open(path, "rb") as f:
        return f.read()


def synchsafe(b):
    return (b[0] << 21) | (b[1] << 14) | (b[2] << 7) | b[3]


def id3v2_end(data):
    """Where the ID3v2 tag at the start ends, by the size field as published."""
    if data[:3] != b"ID3":
        return 0
    footer = 10 if data[5] & 0x10 else 0
    return 10 + synchsafe(data[6:10]) + footer


def id3v1_bytes(data):
    return data[-128:] if len(data) >= 128 and data[-128:-125] == b"TAG" else b""


def audio_of(data):
    """The bytes between the ID3v2 tag and the ID3v1 tag."""
    return data[id3v2_end(data):len(data) - len(id3v1_bytes(data))]


def id3v1_tag(title, artist, album, year, comment, genre, track=None):
    def field(text, size):
        raw = text.encode("gbk")
        assert len(raw) <= size
        return raw + b"\0" * (size - len(raw))
    body = field(title, 30) + field(artist, 30) + field(album, 30) + field(year, 4)
    if track is None:
        body += field(comment, 30)
    else:
        body += field(comment, 28) + b"\0" + bytes([track])
    return b"TAG" + body + bytes([genre])


def parse_id3v1(tag):
    """The fields of an ID3v1(.1) tag; texts end at a zero byte and lose
    surrounding spaces."""
    def text(raw):
        return raw.split(b"\0")[0].strip(b" ").decode("gbk")
    v11 = tag[125] == 0 and tag[126] != 0
    return {"title": text(tag[3:33]), "artist": text(tag[33:63]), "album": text(tag[63:93]),
            "year": text(tag[93:97]), "comment": text(tag[97:125] if v11 else tag[97:127]),
            "track": tag[126] if v11 else None, "genre": tag[127]}


def append(path, data):
    with open(path, "ab") as f:
        f.write(data)


def ffprobe(path, count_frames=False):
    cmd = ["ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
           "stream=codec_name,sample_rate,channels,bit_rate,duration,nb_read_frames",
           "-of", "json", path]
    if count_frames:
        cmd.insert(1, "-count_frames")
    return json.loads(run(cmd).stdout)["streams"][0]


def tool(*args, check=True):
    r = subprocess.run([TOOL, *args], capture_output=True)
    if check and r.returncode != 0:
        raise AssertionError("lorvane-tag %s failed (%d): %s"
                             % (args[0], r.returncode, r.stderr.decode(errors="replace")))
    return r


def info(*paths):
    """The records of the files; checks that every line is valid JSON with the keys in order."""
    r = tool("info", "--json", *paths, check=False)
    lines = r.stdout.decode("utf-8").splitlines()  # strict: the output must be UTF-8
    records = [json.loads(line) for line in lines]
    for rec in records:
        keys = list(rec)
        if "FileNameHex" in rec:  # a name that is not UTF-8: its bytes follow it
            assert keys.index("FileNameHex") == 1, keys
            keys.remove("FileNameHex")
        if "error" not in rec:
            assert keys == INFO_KEYS, keys
    return r.returncode, records


def info1(path):
    status, records = info(path)
    assert status == 0 and len(records) == 1, records
    return records[0]


def frame_snapshot(tags):
    """Every frame of a tag as mutagen sees it, by its key."""
    return {key: repr(frame) for key, frame in tags.items()}


def load_id3(path):
    from mutagen.id3 import ID3
    return ID3(path, translate=False, load_v1=False)


# Bytes that look like MPEG frame headers, inside a picture: a reader that
# searched the tag for audio would take them for frames.
def picture(magic, size, seed):
    sync = b"\xff\xfb\x90\x64" + bytes(range(seed, seed + 60))
    body = (sync * (size // len(sync) + 1))[:size]
    return magic + body


FRONT_JPEG = picture(b"\xff\xd8\xff\xe0\x00\x10JFIF\x00", 30000, 1)
BACK_PNG = picture(b"\x89PNG\r\n\x1a\n", 5000, 7)


def rich_tag(version, gbk_legacy=False):
    """A tag as a tagger would leave it: texts, comments of several kinds,
    lyrics, two pictures, and frames the editor does not manage."""
    from mutagen.id3 import (APIC, COMM, ID3, PRIV, TALB, TCON, TDRC, TPE1, TIT2, TRCK,
                             TXXX, TYER, USLT, WOAR)
    enc = 1 if version == 3 else 3
    tags = ID3()
    if gbk_legacy:
        # Encoding 0 with GBK bytes, as many Chinese taggers write.
        tags.add(TIT2(encoding=0, text=[GBK_TITLE.encode("gbk").decode("latin-1")]))
        tags.add(TPE1(encoding=0, text=[GBK_ARTIST.encode("gbk").decode("latin-1")]))
    else:
        tags.add(TIT2(encoding=enc, text=[GBK_TITLE]))
        tags.add(TPE1(encoding=enc, text=[GBK_ARTIST]))
    tags.add(TALB(encoding=enc, text=["专辑 Album"]))
    tags.add(TRCK(encoding=0, text=["3/12"]))
    tags.add(TCON(encoding=0, text=["Pop"]))
    if version == 3:
        tags.add(TYER(encoding=0, text=["2001"]))
    else:
        tags.add(TDRC(encoding=0, text=["2004-05-06"]))
    tags.add(WOAR(url="http://artist.example/"))
    tags.add(COMM(encoding=0, lang="eng", desc="iTunNORM", text=[" 00000280 000002A4"]))
    tags.add(COMM(encoding=enc, lang="eng", desc="", text=["主评论"]))
    tags.add(COMM(encoding=enc, lang="deu", desc="Notiz", text=["zweiter Kommentar"]))
    tags.add(USLT(encoding=enc, lang="chi", desc="", text="第一行\n第二行"))
    tags.add(TXXX(encoding=enc, desc="replaygain_track_gain", text=["-6.50 dB"]))
    tags.add(PRIV(owner="WM/MediaClassPrimaryID", data=b"\x01\x02\x00\xff\xfb\x90"))
    tags.add(APIC(encoding=0, mime="image/jpeg", type=3, desc="front", data=FRONT_JPEG))
    tags.add(APIC(encoding=0, mime="image/png", type=4, desc="back", data=BACK_PNG))
    return tags


def tagged_clip(name, target, version=3, gbk_legacy=False, padding=2048, v1=True):
    path = copy_clip(name, target)
    rich_tag(version, gbk_legacy).save(path, v1=0, v2_version=version,
                                       padding=lambda info: padding)
    if v1:
        append(path, id3v1_tag("中文 v1", "歌手 v1", "专辑", "2005", "注释", 17, track=7))
    return path


def expected_text_fields(tags, gbk_legacy):
    """The record's ID3v2 texts as mutagen reads the frames."""
    def text(frame):
        value = "/".join(str(t) for t in frame.text)
        if gbk_legacy and frame.encoding == 0:
            value = value.encode("latin-1").decode("gbk")
        return value

    fields = {}
    for field, fid in TEXT_FRAMES.items():
        frames = tags.getall(fid)
        fields[field] = text(frames[0]) if frames else ""
    for field, fid in URL_FRAMES.items():
        frames = tags.getall(fid)
        fields[field] = frames[0].url if frames else ""
    if tags.getall("TYER"):
        fields["Year2"] = text(tags.getall("TYER")[0])
    elif tags.getall("TDRC"):
        fields["Year2"] = str(tags.getall("TDRC")[0].text[0])[:4]
    else:
        fields["Year2"] = ""
    comments = [c for c in tags.getall("COMM") if c.desc == ""] or \
               [c for c in tags.getall("COMM") if not c.desc.startswith("iTun")]
    fields["Comment2"] = text(comments[0]) if comments else ""
    lyrics = [u for u in tags.getall("USLT") if u.desc == ""] or tags.getall("USLT")
    fields["Lyric2"] = lyrics[0].text if lyrics else ""
    return fields


# --- Tests ---------------------------------------------------------------------

class AudioProperties(unittest.TestCase):
    """The audio figures agree with ffprobe, bare and behind a big tag."""

    def check(self, name, path):
        rec = info1(path)
        probe = ffprobe(path, count_frames=True)
        rate = int(probe["sample_rate"])
        self.assertEqual(rec["SampleRate"], rate)
        self.assertEqual(rec["Layer"], {"mp3": "Layer III", "mp2": "Layer II"}[probe["codec_name"]])
        version = "MPEG 1.0" if rate >= 32000 else "MPEG 2.0" if rate >= 16000 else "MPEG 2.5"
        self.assertEqual(rec["MpegVersion"], version)
        if probe["channels"] == 1:
            self.assertEqual(rec["ChannelMode"], "单通道")
        else:
            self.assertIn(rec["ChannelMode"], ("立体声", "联合立体声", "双通道"))
        duration = float(probe["duration"])
        self.assertLess(abs(rec["Duration"] - duration), 1.0, (rec["Duration"], duration))
        self.assertEqual(rec["IsVbr"], name in VBR_CLIPS)
        if name not in VBR_CLIPS:
            self.assertEqual(rec["Bitrate"], int(probe["bit_rate"]) // 1000)
        # Encoders disagree by one on whether a last partial frame or the
        # VBR header's frame counts.
        self.assertLessEqual(abs(rec["FrameCount"] - int(probe["nb_read_frames"])), 1,
                             (rec["FrameCount"], probe["nb_read_frames"]))
        return rec

    def test_clips_as_encoded(self):
        for name in CLIP_SPECS:
            with self.subTest(clip=name):
                rec = self.check(name, CLIPS[name])
                self.assertFalse(rec["HasID3v2"])
                self.assertFalse(rec["HasID3v1"])

    def test_clips_behind_a_tag_with_pictures(self):
        for name in CLIP_SPECS:
            with self.subTest(clip=name):
                bare = info1(CLIPS[name])
                path = tagged_clip(name, name + "-tagged.mp3")
                rec = self.check(name, path)
                # The pictures hold frame-like bytes; they are not audio.
                for key in ("Duration", "Bitrate", "FrameCount", "SampleRate", "ChannelMode"):
                    self.assertEqual(rec[key], bare[key], key)


class ReadingTags(unittest.TestCase):
    """lorvane-tag reads what mutagen wrote."""

    def check(self, path, gbk_legacy=False):
        rec = info1(path)
        tags = load_id3(path)
        self.assertTrue(rec["HasID3v2"])
        for field, value in expected_text_fields(tags, gbk_legacy).items():
            self.assertEqual(rec[field], value, field)
        # The front cover, not the back one, byte for byte.
        out = path + ".cover"
        tool("cover", path, out)
        self.assertEqual(read(out), FRONT_JPEG)
        self.assertTrue(rec["CoverFile"].endswith(".jpg"), rec["CoverFile"])
        self.assertFalse(os.path.exists(rec["CoverFile"]))
        return rec

    def test_v23_utf16(self):
        path = tagged_clip("cbr", "v23.mp3", version=3)
        self.assertEqual(load_id3(path).version, (2, 3, 0))
        rec = self.check(path)
        self.assertEqual(rec["Title2"], GBK_TITLE)
        self.assertEqual(rec["Year2"], "2001")
        self.assertEqual(rec["Comment2"], "主评论")
        self.assertEqual(rec["Lyric2"], "第一行\n第二行")

    def test_v24_utf8(self):
        path = tagged_clip("vbr", "v24.mp3", version=4)
        self.assertEqual(load_id3(path).version, (2, 4, 0))
        rec = self.check(path)
        self.assertEqual(rec["Title2"], GBK_TITLE)
        self.assertEqual(rec["Year2"], "2004")

    def test_gbk_under_encoding_zero(self):
        path = tagged_clip("mono", "gbk.mp3", version=3, gbk_legacy=True)
        rec = self.check(path, gbk_legacy=True)
        self.assertEqual(rec["Title2"], GBK_TITLE)
        self.assertEqual(rec["Artist2"], GBK_ARTIST)

    def test_id3v1_in_gbk(self):
        path = tagged_clip("mpeg2", "v1.mp3")
        rec = info1(path)
        self.assertTrue(rec["HasID3v1"])
        self.assertEqual(
            {k: rec[k] for k in ("Title", "Artist", "Album", "Year", "Comment", "Genre")},
            {"Title": "中文 v1", "Artist": "歌手 v1", "Album": "专辑", "Year": "2005",
             "Comment": "注释", "Genre": "Rock"})

    def test_comment_when_only_described_ones_exist(self):
        from mutagen.id3 import COMM, ID3
        path = copy_clip("cbr", "comments.mp3")
        tags = ID3()
        tags.add(COMM(encoding=0, lang="eng", desc="iTunSMPB", text=["x"]))
        tags.add(COMM(encoding=1, lang="eng", desc="Note", text=["说明"]))
        tags.save(path, v2_version=3)
        self.assertEqual(info1(path)["Comment2"], "说明")

    def test_info_over_many_files_is_valid_json(self):
        paths = [CLIPS[n] for n in CLIP_SPECS]
        odd = os.path.join(os.fsencode(WORK), b"odd \xff\xd6\xd0 \"name\"\n.mp3")
        shutil.copyfile(CLIPS["cbr"], odd)
        missing = os.path.join(WORK, "missing.mp3")
        status, records = info(*paths, odd, missing)
        self.assertEqual(status, 1)
        self.assertEqual(len(records), len(paths) + 2)
        self.assertEqual(records[-2]["FileName"], odd.decode("utf-8", errors="replace"))
        self.assertEqual(bytes.fromhex(records[-2]["FileNameHex"]), odd)
        self.assertTrue(os.path.exists(bytes.fromhex(records[-2]["FileNameHex"])))
        self.assertNotIn("FileNameHex", records[0])
        self.assertEqual(list(records[-1]), ["FileName", "error"])
        self.assertIn(missing, records[-1]["error"])


class OtherFormats(unittest.TestCase):
    """Files of other formats named .mp3: listed without audio facts, never written."""

    def test_other_formats_are_left_as_they_were(self):
        wav = os.path.join(WORK, "other.wav")
        run(["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav,
             "synth", "0.5", "sine", "440", "vol", "0.5"])
        formats = {"wav": None, "aiff": "aiff", "flac": "flac", "wv": "wv", "m4a": "ipod",
                   "ogg": "ogg"}
        for name, muxer in formats.items():
            with self.subTest(format=name):
                path = os.path.join(WORK, "other_%s.mp3" % name)
                if muxer is None:
                    shutil.copyfile(wav, path)
                elif shutil.which("ffmpeg") is None:
                    self.skipTest("no ffmpeg to write %s" % name)
                elif subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", wav, "-f", muxer, path],
                                    capture_output=True).returncode != 0:
                    self.skipTest("ffmpeg cannot write %s here" % name)
                data = read(path)
                r = tool("set", "--Title2", "x", "--Title", "y", path, check=False)
                self.assertEqual(r.returncode, 1)
                self.assertIn(b"not MP3", r.stderr)
                self.assertEqual(read(path), data)
                ffprobe(path)  # still opens
                rec = info1(path)
                self.assertEqual((rec["MpegVersion"], rec["Bitrate"]), ("", 0))


class WritingTags(unittest.TestCase):
    """What lorvane-tag writes, mutagen and ffprobe read; nothing else changes."""

    def snapshot(self, path):
        data = read(path)
        return {
            "frames": frame_snapshot(load_id3(path)),
            "version": load_id3(path).version,
            "audio": audio_of(data),
            "v1": id3v1_bytes(data),
            "frames_counted": ffprobe(path, count_frames=True)["nb_read_frames"],
            "mode": stat.S_IMODE(os.stat(path).st_mode),
        }

    def check_rewrite(self, path, args, changed, check_frames):
        before = self.snapshot(path)
        tool("set", *args, path)
        after = self.snapshot(path)
        self.assertEqual(after["version"], before["version"])
        self.assertEqual(after["audio"], before["audio"], "audio bytes changed")
        self.assertEqual(after["frames_counted"], before["frames_counted"])
        self.assertEqual(after["mode"], before["mode"])
        for key, frame in before["frames"].items():
            if key not in changed:
                self.assertEqual(after["frames"].get(key), frame, key)
        tags = load_id3(path)
        check_frames(tags)
        # Text that is not ASCII goes out in a Unicode encoding.
        self.assertEqual(tags["TIT2"].encoding, 1 if before["version"] == (2, 3, 0) else 3)
        return before, after

    def test_set_fields_on_rich_tags(self):
        for version in (3, 4):
            for gbk in (False, True):
                with self.subTest(version=version, gbk_legacy=gbk):
                    path = tagged_clip("cbr", "set-%d-%d.mp3" % (version, gbk), version, gbk)
                    os.chmod(path, 0o640)

                    def check(tags):
                        self.assertEqual(tags["TIT2"].text, ["新的标题 ✓"])
                        self.assertEqual(tags["COMM::eng"].text, ["新评论"])

                    before, after = self.check_rewrite(
                        path, ["--Title2", "新的标题 ✓", "--Comment2", "新评论",
                               "--Artist", "New v1 artist", "--Title", "Title v1"],
                        {"TIT2", "COMM::eng"}, check)
                    old, new = parse_id3v1(before["v1"]), parse_id3v1(after["v1"])
                    self.assertEqual(new["title"], "Title v1")
                    self.assertEqual(new["artist"], "New v1 artist")
                    for key in ("album", "year", "comment", "track", "genre"):
                        self.assertEqual(new[key], old[key], key)
                    rec = info1(path)
                    self.assertEqual(rec["Title2"], "新的标题 ✓")
                    self.assertEqual(rec["Title"], "Title v1")
                    # ffprobe reads the new title too.
                    probe = json.loads(run(["ffprobe", "-v", "error", "-show_entries",
                                            "format_tags=title", "-of", "json", path]).stdout)
                    self.assertEqual(probe["format"]["tags"]["title"], "新的标题 ✓")

    def test_rewrite_that_outgrows_the_padding(self):
        path = tagged_clip("layer2", "grow.mp3", version=4, padding=16)
        os.chmod(path, 0o600)
        lyric = "很长的歌词\n" * 3000

        def check(tags):
            self.assertEqual(tags["USLT::chi"].text, lyric)
            self.assertEqual(tags["TIT2"].text, ["增长"])

        before, after = self.check_rewrite(path, ["--Lyric2", lyric, "--Title2", "增长"],
                                           {"TIT2", "USLT::chi"}, check)
        self.assertEqual(after["v1"], before["v1"])
        self.assertGreater(os.path.getsize(path), len(lyric.encode("utf-8")))

    def test_cover_replaced_other_picture_kept(self):
        path = tagged_clip("vbr", "cover.mp3", version=3)
        new_cover = os.path.join(WORK, "new-cover.png")
        with open(new_cover, "wb") as f:
            f.write(picture(b"\x89PNG\r\n\x1a\n", 12000, 3))
        before = self.snapshot(path)
        tool("set", "--CoverFile", new_cover, path)
        after = self.snapshot(path)
        self.assertEqual(after["audio"], before["audio"])
        pictures = {p.type: p for p in load_id3(path).getall("APIC")}
        self.assertEqual(pictures[3].data, read(new_cover))
        self.assertEqual(pictures[3].mime, "image/png")
        self.assertEqual(pictures[4].data, BACK_PNG)
        out = path + ".out"
        tool("cover", path, out)
        self.assertEqual(read(out), read(new_cover))

    def test_remove_tags(self):
        cases = [(["--id3v1"], True, False), (["--id3v2"], False, True), ([], False, False)]
        for i, (flags, v2_left, v1_left) in enumerate(cases):
            with self.subTest(flags=flags):
                path = tagged_clip("mpeg2", "remove%d.mp3" % i)
                data = read(path)
                frames = ffprobe(path, count_frames=True)["nb_read_frames"]
                tool("remove", *flags, path)
                now = read(path)
                expected = (data[:id3v2_end(data)] if v2_left else b"") + audio_of(data) + \
                    (id3v1_bytes(data) if v1_left else b"")
                self.assertEqual(now, expected)
                self.assertEqual(ffprobe(path, count_frames=True)["nb_read_frames"], frames)
                rec = info1(path)
                self.assertEqual((rec["HasID3v2"], rec["HasID3v1"]), (v2_left, v1_left))

    def test_setting_one_id3v1_field_keeps_a_genre_outside_the_list(self):
        # Genre 100 lies beyond the 80 names of the list (other taggers use
        # such numbers); the record shows no genre, but editing the artist
        # must not change the byte.
        path = copy_clip("cbr", "genre100.mp3")
        append(path, id3v1_tag("Title", "Artist", "", "1999", "", 100))
        tool("set", "--Artist", "Other", path)
        tag = parse_id3v1(id3v1_bytes(read(path)))
        self.assertEqual(tag["artist"], "Other")
        self.assertEqual(tag["genre"], 100)

    def test_tag_whose_size_counts_its_header(self):
        # Older taggers wrote the size including the 10-byte header: the frames
        # end exactly at `size` and the audio starts there.
        def frame(fid, text):
            body = b"\0" + text.encode("latin-1")
            return fid.encode() + struct.pack(">I", len(body)) + b"\0\0" + body
        frames = frame("TIT2", "Old style") + frame("TPE1", "Old artist")
        size = 10 + len(frames)
        ss = bytes([(size >> 21) & 0x7F, (size >> 14) & 0x7F, (size >> 7) & 0x7F, size & 0x7F])
        audio = read(CLIPS["cbr"])
        path = os.path.join(WORK, "oldsize.mp3")
        with open(path, "wb") as f:
            f.write(b"ID3\x03\x00\x00" + ss + frames + audio)
        bare = info1(CLIPS["cbr"])

        rec = info1(path)
        self.assertEqual((rec["Title2"], rec["Artist2"]), ("Old style", "Old artist"))
        self.assertEqual(rec["FrameCount"], bare["FrameCount"])

        tool("set", "--Title2", "Rewritten", path)
        data = read(path)
        self.assertEqual(audio_of(data), audio, "audio bytes lost or changed")
        tags = load_id3(path)
        self.assertEqual(tags["TIT2"].text, ["Rewritten"])
        self.assertEqual(tags["TPE1"].text, ["Old artist"])
        self.assertEqual(ffprobe(path, count_frames=True)["nb_read_frames"],
                         ffprobe(CLIPS["cbr"], count_frames=True)["nb_read_frames"])

        with open(path, "wb") as f:
            f.write(b"ID3\x03\x00\x00" + ss + frames + audio)
        tool("remove", "--id3v2", path)
        self.assertEqual(read(path), audio)


def main():
    global TOOL, WORK
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True, help="path of lorvane-tag")
    args, rest = parser.parse_known_args()
    TOOL = os.path.abspath(args.tool)
    missing = missing_tools()
    if missing:
        print("SKIPPED: interoperability tests need " + ", ".join(missing), file=sys.stderr)
        sys.exit(77)
    with tempfile.TemporaryDirectory(prefix="lorvane-e2e-") as work:
        WORK = work
        make_clips()
        program = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2)
    sys.exit(0 if program.result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
