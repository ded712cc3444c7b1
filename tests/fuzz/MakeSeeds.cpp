// Writes the seed corpus of the fuzz targets: small files made by the test
// fixtures' builder, one folder per target. scripts/fuzz-seeds.sh runs it and
// adds a few tiny encoder outputs.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Mp3Builder.h"

namespace {

using TSeeds = std::vector<std::pair<std::string, std::string>>;

// Tiny frames: MPEG-2 Layer III at 8 kbit/s and 22050 Hz are 26 bytes long.
const TFrameSpec kSmall{2, 3, 1, 0, false, false, 3};

// Four kSmall frames make 104 bytes of audio, shared by most seeds. The seeds cover each ID3v2
// version, cover frames, footer and unsynchronisation flags, Xing, Info and VBRI headers, a tag
// with no audio, and an empty file.
TSeeds Mp3Seeds() {
  const std::string audio = MpegFrames(kSmall, 4);
  const std::string v1 = ID3v1Tag("Title", "Artist", "Album", "2024", "Comment", 17, 3);
  const std::string gbkV1 = ID3v1Tag(GbkZhongWen, GbkZhongWen, "", "", "", 80);
  // Text frames in the encodings the reader must tell apart: encoding 0 holding raw GBK bytes,
  // encoding 1 holding UTF-16 after a little-endian byte order mark, and a COMM frame with a
  // language and an empty description.
  const std::string texts23 = ID3v2Frame(3, "TIT2", TextBody(0, GbkZhongWen)) +
                              ID3v2Frame(3, "TPE1", TextBody(1, "\xFF\xFE" + Utf16Bytes(u"歌手"))) +
                              ID3v2Frame(3, "TRCK", TextBody(0, "3/12")) +
                              ID3v2Frame(3, "COMM", LangTextBody(0, "chi", "", "note"));
  const std::string texts24 = ID3v2Frame(4, "TIT2", TextBody(3, "标题")) +
                              ID3v2Frame(4, "TDRC", TextBody(3, "2024-05")) +
                              ID3v2Frame(4, "USLT", LangTextBody(3, "eng", "", "la\nla"));
  const std::string apic =
      ID3v2Frame(3, "APIC", ApicBody("image/jpeg", 3, "", "\xFF\xD8\xFF\xE0picture"));
  // Version 2.2 uses three-letter ids such as PIC and TT2, so these frames are built with version
  // 2 for a v2.2 tag.
  const std::string pic = ID3v2Frame(2, "PIC", PicBody("PNG", 3, "", "\x89PNG\r\n\x1A\n"));
  TFrameSpec mpeg1 = kSmall;
  mpeg1.Version = 3;
  mpeg1.BitrateIndex = 1;  // 32 kbit/s, 104 bytes at 44100 Hz
  // The fourth ID3v2Tag argument sets header flag bits: 0x10 marks a footer and 0x80
  // unsynchronisation, which is why that seed's frames go through Unsynchronise first.
  return {
      {"frames", audio},
      {"frames-v1", audio + v1},
      {"frames-gbk-v1", audio + gbkV1},
      {"v23-texts", ID3v2Tag(3, texts23, 64) + audio + v1},
      {"v23-cover", ID3v2Tag(3, texts23 + apic, 16) + audio},
      {"v24-texts", ID3v2Tag(4, texts24, 32) + audio},
      {"v24-footer", ID3v2Tag(4, texts24, 0, 0x10) + audio},
      {"v22-pic", ID3v2Tag(2, ID3v2Frame(2, "TT2", TextBody(0, "t")) + pic) + audio},
      {"v23-unsync", ID3v2Tag(3, Unsynchronise(texts23 + apic), 0, 0x80) + audio},
      {"size-with-header", ID3v2TagSizeWithHeader(texts23) + audio},
      {"xing", XingFrame(kSmall, "Xing", 4, 0x0F, 130) + audio},
      {"info", XingFrame(mpeg1, "Info", 3) + MpegFrames(mpeg1, 2)},
      {"vbri", VbriFrame(mpeg1, 3, 312) + MpegFrames(mpeg1, 2) + v1},
      {"tags-only", ID3v2Tag(3, texts23, 8) + v1},
      {"empty", ""},
  };
}

// The same kind of entries with CRLF, LF and lone CR line ends; one seed holds GBK bytes and one a
// relative path, which the playlist target resolves against its folder.
TSeeds PlaylistSeeds() {
  return {
      {"export",
       "#EXTM3U\r\n#EXTINF:61,Artist - Title\r\n/music/a.mp3\r\n"
       "#EXTINF:5,b.mp3\r\n/music/b.mp3\r\n"},
      {"lf-gbk", "#EXTM3U\n#EXTINF:1,\xD6\xD0\n/music/\xD6\xD0\xCE\xC4.mp3\n"},
      {"cr-entities", "#EXTM3U\r#EXTINF:2,x\r/a &amp; b/&lt;c&gt;.mp3\r#EXTINF:3,y\r/d.mp3\r"},
      {"relative", "#EXTM3U\n#EXTINF:1,x\nmusic/a.mp3\n"},
  };
}

TSeeds MaskSeeds() {
  using namespace std::string_literals;
  // The s suffix makes each literal a std::string of its full length; without it the first zero
  // byte would end the text and drop every later value.
  return {
      {"artist-title",
       "%1 - %2\0_\0Artist\0Title\0Album\0"
       "2024\0Comment\0Pop\0"
       "3/12\0name"s},
      {"all-tokens",
       "%7 %1 %2 %3 %4 %5 %6 %8 %F %T %% %\0\0歌手\0标题\0专辑\0\0\0\0"
       "7\0文件"s},
      {"invalid-chars", "%1/%2:%3*?<>\"|\0--\0a/b\0c\\d\0e:f\0\0\0\0\0x"s},
  };
}

// The broken text starts a three-byte UTF-8 sequence that 0xFF cuts off, then has a stray
// continuation byte and a lone byte at the end.
TSeeds TextSeeds() {
  return {
      {"ascii", "plain text"},
      {"gbk", std::string(GbkZhongWen)},
      {"utf8", "中文 ✓ \xF0\x9F\x8E\xB5"},
      {"utf16", "\xFF\xFE" + Utf16Bytes(u"中文")},
      {"latin1", "caf\xE9"},
      {"broken", "\xE4\xB8\xFF\x80\xD6"},
  };
}

// Legacy tag values: the first byte says which values may be cut (bits 0-5)
// and whether EUC-KR (bit 7) and CP1251 (bit 6) are named; zero bytes part the
// values of one file.
TSeeds LegacyTextSeeds() {
  using namespace std::string_literals;
  // "\x00"s stands apart from the letters after it because a hex escape takes every hex digit that
  // follows: "\x00Bj" would pull the B into the escape. A first byte of 0x01 lets the first value
  // be cut.
  return {
      {"bjork",
       "\x00"s
       "Bj\xF6rk"},
      {"jay-chou-gbk", "\x00\xD6\xDC\xBD\xDC\xC2\xD7\x00\xD2\xB6\xBB\xDD\xC3\xC0"s},
      {"unknown-gbk", "\x00\xCE\xB4\xD6\xAA"s},
      {"jay-chou-big5", "\x00\xA9P\xAAN\xAD\xDB"s},
      {"iu-euc-kr", "\x80\xBE\xC6\xC0\xCC\xC0\xAF"s},
      {"kino-cp1251", "\x40\xCA\xE8\xED\xEE"s},
      {"beyonce-utf8",
       "\x00"s
       "Beyonc\xC3\xA9"},
      {"katakana-gbk", "\x00\xA5\xC4\xA5\xAE\xA5\xCF\xA5\xAE"s},
      {"cut-gbk",
       "\x01\xD6\xDC\xBD\xDC\xC2\xD7 - \xD2\xB6\xBB\xDD\xC3\xC0 - \xD2\xD4\xB8\xB8\xD6"s},
      {"utada-sjis", "\x00\x89\x46\x91\xBD\x93\x63\x83\x71\x83\x4A\x83\x8B"s},
  };
}

void WriteSeeds(const std::filesystem::path& folder, const TSeeds& seeds) {
  std::filesystem::create_directories(folder);
  for (const auto& [name, bytes] : seeds) {
    // Binary mode writes the bytes as given, so the CR and LF bytes in playlist seeds are not
    // translated where text mode would change line ends.
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
}

}  // namespace

// Files with legacy text for the repair: the first byte chooses the options
// (bit 0: medium accepted; the rest modulo 3: ID3v1 kept, synced, removed).
TSeeds RepairSeeds() {
  // The first byte sets the options as FuzzRepair reads it: 0 gives High and Keep, 1 gives Medium
  // and Keep since (1>>1)%3 is 0, 2 gives High and Sync, and 4 gives High and Remove since
  // (4>>1)%3 is 2.
  const std::string audio = MpegFrames(kSmall, 4);
  const std::string zhou = "\xD6\xDC\xBD\xDC\xC2\xD7", qili = "\xC6\xDF\xC0\xEF\xCF\xE3";
  const std::string big5 = "\xA9\x50\xAA\x4E\xAD\xDB";
  // The TALB frame is UTF-16 whose two characters, U+00C6 and U+00DF, equal in value the first two
  // bytes of qili; the TXXX body puts a zero byte between its description and value.
  const std::string frames =
      ID3v2Frame(3, "TIT2", TextBody(0, zhou)) + ID3v2Frame(3, "TPE1", TextBody(0, qili)) +
      ID3v2Frame(3, "COMM", LangTextBody(0, "chi", zhou, qili)) +
      ID3v2Frame(3, "TXXX", TextBody(0, "CN" + std::string(1, '\0') + zhou)) +
      ID3v2Frame(3, "TALB", TextBody(1, "\xFF\xFE" + Utf16Bytes(u"\u00C6\u00DF")));
  // Title and artist hold the same bytes as the TIT2 and TPE1 frames but swapped, the album holds
  // the big5 bytes and the comment a Latin-1 byte; genre 13, track 2.
  const std::string v1 = ID3v1Tag(qili, zhou, big5, "2004", "Caf\xE9", 13, 2);
  return {
      {"v23-keep", std::string(1, '\0') + ID3v2Tag(3, frames, 64) + audio + v1},
      {"v23-grows-sync", std::string(1, '\2') + ID3v2Tag(3, frames) + audio + v1},
      {"v24-remove", std::string(1, '\4') +
                         ID3v2Tag(4,
                                  ID3v2Frame(4, "TIT2", TextBody(0, zhou)) +
                                      ID3v2Frame(4, "TPE1", TextBody(3, "Beyonc\xC3\x83\xC2\xA9")),
                                  16) +
                         audio + v1},
      {"v1-only-medium", std::string(1, '\1') + audio + v1},
  };
}

// Exactly one argument, the root folder, is taken; any other count prints usage and returns 2.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s SEEDS-FOLDER\n", argv[0]);
    return 2;
  }
  const std::filesystem::path root = argv[1];
  WriteSeeds(root / "mp3_read", Mp3Seeds());
  WriteSeeds(root / "mp3_write", Mp3Seeds());
  WriteSeeds(root / "playlist", PlaylistSeeds());
  WriteSeeds(root / "filenamemask", MaskSeeds());
  WriteSeeds(root / "textcodec", TextSeeds());
  WriteSeeds(root / "legacytext", LegacyTextSeeds());
  WriteSeeds(root / "repair", RepairSeeds());
  return 0;
}
