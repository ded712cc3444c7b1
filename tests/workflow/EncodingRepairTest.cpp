// The repair of legacy tag text: which values it looks at, what it decides
// for them, and what a planned repair writes. Verdicts are set by hand where
// the decision, not the detection, is under test.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Mp3Builder.h"
#include "TestSupport.h"
#include "model/ID3v2Frames.h"
#include "model/ID3v2Tag.h"
#include "util/ByteSource.h"
#include "util/TextCodec.h"
#include "workflow/EncodingRepair.h"

namespace {

// GBK, Big5 and EUC-KR bytes of a few names.
const std::string kZhou = "\xD6\xDC\xBD\xDC\xC2\xD7";         // 周杰伦
const std::string kQili = "\xC6\xDF\xC0\xEF\xCF\xE3";         // 七里香
const std::string kHaoting = "\xBA\xC3\xCC\xFD";              // 好听
const std::string kBeizhu = "\xB1\xB8\xD7\xA2";               // 备注
const std::string kZhouBig5 = "\xA9\x50\xAA\x4E\xAD\xDB";     // 周杰倫
const std::string kZhouTradGbk = "\xD6\xDC\xBD\xDC\x82\x90";  // 周杰倫 in GBK
const std::string kIuKr = "\xBE\xC6\xC0\xCC\xC0\xAF";         // 아이유

// Twenty MPEG frames with default settings. Tests search rewritten files for these bytes to show
// the audio survived.
const std::string kAudio = MpegFrames(TFrameSpec{}, 20);

// Two lowercase hex digits per byte, high nibble first: byte 0xC4 becomes "c4". Comparing hex
// keeps failure output readable for bytes that are not UTF-8.
std::string Hex(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// UTF-16LE with a byte-order mark, of characters given as code points.
std::string Utf16Le(std::u16string_view text) {
  return "\xFF\xFE" + Utf16Bytes(text);
}

// Parses the ID3v2 tag from the file's bytes with every frame body loaded, so bodies can be
// compared.
TID3v2Tag TagOf(const std::string& path) {
  TMemorySource source(ReadFileBytes(path));
  return ReadID3v2Tag(source, TID3v2Load::Everything);
}

// The last 128 bytes, where an ID3v1 tag sits. The file must be at least that long, or substr
// throws.
std::string Tail128(const std::string& path) {
  const std::string bytes = ReadFileBytes(path);
  return bytes.substr(bytes.size() - 128);
}

// A verdict with a single ranked decoding, the shape every hand-made verdict here takes.
TVerdict Verdict(TLegacyEncoding encoding, std::string text,
                 TConfidence confidence = TConfidence::High) {
  TVerdict v;
  v.Ranked.push_back(TDecoding{encoding, std::move(text)});
  v.Confidence = confidence;
  return v;
}

// --- What is looked at -----------------------------------------------------------

TEST(EncodingRepairScan, FindsTheValuesThatMayBeLegacyTextAndNothingElse) {
  TScopedTempDir dir;
  // Values left out: plain ASCII, the track number, the date, the URL, the picture's description,
  // the private frame, the compressed frame, genuine UTF-16 and the non-ASCII ID3v1 year.
  const std::string frames =
      ID3v2Frame(3, "TIT2", TextBody(0, kZhou)) +  // legacy
      ID3v2Frame(3, "TPE1", TextBody(0, "Jay")) +  // plain ASCII
      ID3v2Frame(3, "TRCK",
                 TextBody(0,
                          "\xB5\xDA"
                          "1")) +                            // a number: never
      ID3v2Frame(3, "TDRC", TextBody(0, "2001\xC4\xEA")) +   // a date: never
      ID3v2Frame(3, "WOAR", "http://example.com/caf\xE9") +  // a URL: never
      ID3v2Frame(3, "APIC", ApicBody("image/jpeg", 3, kBeizhu, "\xFF\xD8\xFF")) +
      ID3v2Frame(3, "PRIV", "owner\0\xD6\xDC" + kZhou) +
      ID3v2Frame(3, "COMM", LangTextBody(0, "chi", kBeizhu, kHaoting)) +
      ID3v2Frame(3, "TXXX", TextBody(0, "ARTIST_CN" + std::string(1, '\0') + kZhou)) +
      // GBK bytes widened to UTF-16 one by one; genuine Unicode beside it.
      ID3v2Frame(3, "TALB", TextBody(1, Utf16Le(u"\u00C6\u00DF\u00C0\u00EF\u00CF\u00E3"))) +
      ID3v2Frame(3, "TCOM", TextBody(1, Utf16Le(u"周杰伦"))) +
      // UTF-8 encoded twice ("é" as "Ã©"), and legacy bytes under encoding 3.
      ID3v2Frame(3, "TEXT", TextBody(3, "Beyonc\xC3\x83\xC2\xA9")) +
      ID3v2Frame(3, "TOPE", TextBody(3, kQili)) +
      // Stored compressed: its bytes are not the text.
      ID3v2Frame(3, "TPE2", TextBody(0, kZhou), 0x0080) +
      // The second of two strings.
      ID3v2Frame(3, "TPE3", TextBody(0, "Jay" + std::string(1, '\0') + kQili));
  // Because the value reaches the field's end, its last character may have been cut, which is why
  // this value is flagged may-be-cut below.
  const std::string title30 = "abcdefghijklmnopqrstuvwx" + kZhou;  // fills its 30 bytes
  const std::string path =
      dir.Write("song.mp3", ID3v2Tag(3, frames) + kAudio +
                                ID3v1Tag(title30, "Jay", "", "\xB6\xFE\xC1\xE3", kHaoting, 13, 4));

  const TFileRepair file = ScanRepairFile(path);
  EXPECT_EQ(file.ID3v2Version, 3);
  EXPECT_TRUE(file.HasID3v1);
  std::vector<std::string> found;
  // One line per value (label, hex bytes, flags), so a single comparison shows which values
  // differ.
  for (const TRepairValue& v : file.Values)
    found.push_back(v.Field + " " + Hex(v.Value.Bytes) + (v.Widened ? " widened" : "") +
                    (v.Value.MayBeCut ? " may-be-cut" : ""));
  // COMM yields two values: its description, and its text labelled by the description read as
  // Windows-1252. Widened values list the bytes recovered: UTF-16 code units below 0x100 narrowed
  // back to bytes, and UTF-8 applied twice undone once. A later string of a frame carries its
  // number, as in "TPE3 (2)".
  const std::vector<std::string> expected = {
      "TIT2 " + Hex(kZhou),
      "COMM description " + Hex(kBeizhu),
      "COMM:" + DecodeWindows1252(kBeizhu) + " " + Hex(kHaoting),
      "TXXX:ARTIST_CN " + Hex(kZhou),
      "TALB " + Hex(kQili) + " widened",
      "TEXT " + Hex("Beyonc\xC3\xA9") + " widened",
      "TOPE " + Hex(kQili),
      "TPE3 (2) " + Hex(kQili),
      "ID3v1 Title " + Hex(title30) + " may-be-cut",
      "ID3v1 Comment " + Hex(kHaoting),
  };
  EXPECT_EQ(found, expected);
  EXPECT_EQ(file.Values.front().Shown, "ÖÜ½ÜÂ×") << "what players show today";
}

// --- What is decided ---------------------------------------------------------------

// One value of a hand-made file: where it lies and its verdict.
struct TValueRow {
  bool InID3v1;
  size_t Index;  // ID3v1 field row, or ID3v2 frame
  // Which string within a multi-string frame, counted from 0.
  size_t String;
  TVerdict Verdict;
  // A default value; only the Sync rows give their own bytes, because there the decision depends
  // on them.
  std::string Bytes = "\xC4\xE3";
};

struct TDecisionRow {
  std::string_view Name;
  TRepairOptions Options;
  int ID3v2Version;
  bool HasID3v1;
  std::vector<TValueRow> Values;
  std::vector<TRepairAction> Expected;
  // Expected file-level decisions, false unless a row says otherwise.
  bool CreateID3v2 = false;
  bool DropID3v1 = false;
};

// Accept is the lowest confidence that is repaired: with Medium, a Medium verdict is repaired and
// an Unclear one waits for review.
TRepairOptions Options(TConfidence accept, TID3v1Mode v1 = TID3v1Mode::Keep) {
  TRepairOptions o;
  o.Accept = accept;
  o.ID3v1 = v1;
  return o;
}

using A = TRepairAction;
using C = TConfidence;
using E = TLegacyEncoding;
constexpr size_t kTitle = 0, kArtist = 1;  // ID3v1FieldTable rows

class EncodingRepairDecisions : public testing::TestWithParam<TDecisionRow> {};

TEST_P(EncodingRepairDecisions, DecideEachValueAndTheFile) {
  const TDecisionRow& row = GetParam();
  // The file is built by hand with no scan, so only places, bytes and verdicts drive the decision.
  TFileRepair file;
  file.FileName = "song.mp3";
  // Rows with version 0 expect a new ID3v2 tag, so 0 stands for a file without one.
  file.ID3v2Version = row.ID3v2Version;
  file.HasID3v1 = row.HasID3v1;
  for (const TValueRow& value : row.Values) {
    TRepairValue v;
    v.Place = TValuePlace{value.InID3v1, value.Index, value.String};
    v.Value.Bytes = value.Bytes;
    v.Verdict = value.Verdict;
    file.Values.push_back(v);
  }
  // DecideRepairActions works on a vector and fills in Action, CreateID3v2, DropID3v1 and
  // WantsWrite.
  std::vector<TFileRepair> files{file};
  DecideRepairActions(files, row.Options);
  std::vector<TRepairAction> actions;
  // Actions are collected in Values order, so they line up with Expected.
  for (const TRepairValue& v : files[0].Values) actions.push_back(v.Action);
  EXPECT_EQ(actions, row.Expected);
  EXPECT_EQ(files[0].CreateID3v2, row.CreateID3v2);
  EXPECT_EQ(files[0].DropID3v1, row.DropID3v1);
  // WantsWrite must be true exactly when a value is repaired or a tag is created or dropped.
  const bool repairs = std::find(actions.begin(), actions.end(), A::Repair) != actions.end();
  EXPECT_EQ(files[0].WantsWrite, repairs || row.CreateID3v2 || row.DropID3v1);
}

// Rules traced by the rows: an empty verdict waits for review, a Windows-1252 top decoding is
// kept, and a value in an ID3v2.2 tag waits. Beside an ID3v2 tag, Keep mode keeps ID3v1 values at
// any confidence. With ID3v1 alone, a new ID3v2 tag is created even when some values wait. Remove
// drops ID3v1 only when all its values are decided; otherwise all of them wait, while ID3v2
// repairs go ahead.
INSTANTIATE_TEST_SUITE_P(
    Rows, EncodingRepairDecisions,
    testing::Values(TDecisionRow{"ConfidenceBelowTheAcceptedWaitsForReview",
                                 Options(C::High),
                                 3,
                                 false,
                                 {{false, 0, 0, Verdict(E::Gbk, "周杰伦", C::High)},
                                  {false, 1, 0, Verdict(E::Gbk, "七里香", C::Medium)},
                                  {false, 2, 0, Verdict(E::Gbk, "晴天", C::Unclear)},
                                  {false, 3, 0, TVerdict{}}},
                                 {A::Repair, A::Review, A::Review, A::Review}},
                    TDecisionRow{"MediumAcceptedWhenAsked",
                                 Options(C::Medium),
                                 3,
                                 false,
                                 {{false, 1, 0, Verdict(E::Gbk, "七里香", C::Medium)},
                                  {false, 2, 0, Verdict(E::Gbk, "晴天", C::Unclear)}},
                                 {A::Repair, A::Review}},
                    TDecisionRow{"GenuineLatin1IsKept",
                                 Options(C::Medium),
                                 3,
                                 false,
                                 {{false, 0, 0, Verdict(E::Windows1252, "Björk", C::High)}},
                                 {A::Keep}},
                    // A frame is written whole, so its repair waits for every string in it.
                    TDecisionRow{"AFrameWaitsForItsValueLeftForReview",
                                 Options(C::High),
                                 3,
                                 false,
                                 {{false, 4, 0, Verdict(E::Gbk, "备注", C::High)},
                                  {false, 4, 1, Verdict(E::Gbk, "好听", C::High)},
                                  {false, 4, 2, Verdict(E::Gbk, "晴天", C::Medium)},
                                  {false, 5, 0, Verdict(E::Gbk, "周杰伦", C::High)}},
                                 {A::Review, A::Review, A::Review, A::Repair}},
                    TDecisionRow{"GenuineLatin1SharesAFrame",
                                 Options(C::High),
                                 3,
                                 false,
                                 {{false, 4, 0, Verdict(E::Windows1252, "Café", C::High)},
                                  {false, 4, 1, Verdict(E::Gbk, "好听", C::High)}},
                                 {A::Keep, A::Repair}},
                    TDecisionRow{"AnID3v22TagWaits",
                                 Options(C::High),
                                 2,
                                 false,
                                 {{false, 0, 0, Verdict(E::Gbk, "周杰伦", C::High)}},
                                 {A::Review}},
                    TDecisionRow{"ID3v1KeptBesideAnID3v2Tag",
                                 Options(C::High),
                                 3,
                                 true,
                                 {{true, kTitle, 0, Verdict(E::Gbk, "周杰伦", C::High)},
                                  {true, kArtist, 0, Verdict(E::Gbk, "七里香", C::Unclear)}},
                                 {A::Keep, A::Keep}},
                    TDecisionRow{"ID3v1AloneGivesANewID3v2Tag",
                                 Options(C::High),
                                 0,
                                 true,
                                 {{true, kTitle, 0, Verdict(E::Gbk, "周杰伦", C::High)},
                                  {true, kArtist, 0, Verdict(E::Windows1252, "Björk", C::High)}},
                                 {A::Repair, A::Keep},
                                 true},
                    TDecisionRow{"ANewID3v2TagHoldsTheValueLeftForReviewAsItIs",
                                 Options(C::High),
                                 0,
                                 true,
                                 {{true, kTitle, 0, Verdict(E::Gbk, "周杰伦", C::High)},
                                  {true, kArtist, 0, Verdict(E::Gbk, "七里香", C::Unclear)}},
                                 {A::Repair, A::Review},
                                 true},
                    // Sync: GBK already is nothing to do; GBK cannot hold Hangul.
                    TDecisionRow{"SyncWritesWhatGbkHolds",
                                 Options(C::High, TID3v1Mode::Sync),
                                 3,
                                 true,
                                 {{true, kTitle, 0, Verdict(E::Big5, "周杰倫", C::High), kZhouBig5},
                                  {true, kArtist, 0, Verdict(E::Gbk, "周杰伦", C::High), kZhou},
                                  {true, 2, 0, Verdict(E::EucKr, "아이유", C::High), kIuKr}},
                                 {A::Repair, A::Keep, A::Keep}},
                    // GBK holds Cyrillic, but its bytes for it read as Big5 hanzi: a later
                    // run would take them for legacy text. The field is kept.
                    TDecisionRow{
                        "SyncWritesOnlyWhatReadsBackAsGbk",
                        Options(C::High, TID3v1Mode::Sync),
                        3,
                        true,
                        {{true, kTitle, 0, Verdict(E::Utf8, "Звезда по имени Солнце", C::High),
                          "\xD0\x97\xD0\xB2\xD0\xB5\xD0\xB7\xD0\xB4\xD0\xB0"}},
                        {A::Keep}},
                    TDecisionRow{"RemoveDropsADecidedID3v1Tag",
                                 Options(C::High, TID3v1Mode::Remove),
                                 3,
                                 true,
                                 {{false, 0, 0, Verdict(E::Gbk, "周杰伦", C::High)},
                                  {true, kTitle, 0, Verdict(E::Gbk, "周杰伦", C::High)}},
                                 {A::Repair, A::Repair},
                                 false,
                                 true},
                    TDecisionRow{"RemoveWaitsForAnUndecidedID3v1Tag",
                                 Options(C::High, TID3v1Mode::Remove),
                                 3,
                                 true,
                                 {{false, 0, 0, Verdict(E::Gbk, "周杰伦", C::High)},
                                  {true, kTitle, 0, Verdict(E::Gbk, "周杰伦", C::High)},
                                  {true, kArtist, 0, Verdict(E::Gbk, "七里香", C::Medium)}},
                                 {A::Repair, A::Review, A::Review}}),
    RowName<TDecisionRow>);

// --- What is written ------------------------------------------------------------------

// Scans the file, gives every value the verdict `judge` makes for its bytes,
// decides, plans and writes.
void Repair(const std::string& path, const TRepairOptions& options,
            const std::function<TVerdict(const TRepairValue&)>& judge) {
  // The order is fixed: verdicts are set before deciding, and PlanRepair comes before the rewrite.
  // PlanRepair refuses a file that changed after the scan, as the last test shows.
  std::vector<TFileRepair> files{ScanRepairFile(path)};
  for (TRepairValue& v : files[0].Values) v.Verdict = judge(v);
  DecideRepairActions(files, options);
  ApplyTagRewrite(PlanRepair(files[0]));
}

// GBK for everything, as a clear verdict.
TVerdict AllGbk(const TRepairValue& v) {
  // Known byte strings get their GBK text. Anything else is decoded as Windows-1252 with high
  // confidence, so ASCII and Latin values are kept.
  const std::map<std::string, std::string> names = {
      {kZhou, "周杰伦"}, {kQili, "七里香"}, {kHaoting, "好听"}, {kBeizhu, "备注"}};
  auto it = names.find(v.Value.Bytes);
  return it == names.end() ? Verdict(E::Windows1252, DecodeWindows1252(v.Value.Bytes))
                           : Verdict(E::Gbk, it->second);
}

class EncodingRepairWrite : public testing::TestWithParam<int> {
 protected:
  TScopedTempDir Dir;
};

TEST_P(EncodingRepairWrite, OnlyTheRepairedFramesChangeEachIntoUtf16) {
  const int version = GetParam();
  // A picture of over 5000 bytes checks that a large body is carried through byte for byte.
  const std::string picture = "\xFF\xD8\xFF" + std::string(5000, 'p');
  const std::vector<std::string> frames = {
      ID3v2Frame(version, "TIT2", TextBody(0, kZhou)),
      ID3v2Frame(version, "TPE1", TextBody(0, "Jay")),
      ID3v2Frame(version, "COMM", LangTextBody(0, "chi", kBeizhu, kHaoting)),
      ID3v2Frame(version, "TALB", TextBody(1, Utf16Le(u"\u00C6\u00DF\u00C0\u00EF\u00CF\u00E3"))),
      // Genuine Latin-1 beside a repaired value: written as the text it is.
      ID3v2Frame(version, "TPE2", TextBody(0, "Caf\xE9" + std::string(1, '\0') + kQili)),
      ID3v2Frame(version, "TRCK", TextBody(0, "3/12")),
      ID3v2Frame(version, "APIC", ApicBody("image/jpeg", 3, "", picture)),
      ID3v2Frame(version, "PRIV", "owner\0\x01\x02" + kZhou),
      ID3v2Frame(version, "TCOP", TextBody(0, "\xA9 Caf\xE9")),  // genuine: left alone
  };
  std::string joined;
  for (const std::string& f : frames) joined += f;
  const std::string tag1 = ID3v1Tag(kZhou, "Jay", "", "2001", "", 13);
  const std::string path = Dir.Write("song.mp3", ID3v2Tag(version, joined, 64) + kAudio + tag1);
  const TID3v2Tag before = TagOf(path);

  // Accepting High, every AllGbk verdict qualifies, so every legacy value is repaired.
  Repair(path, Options(C::High), AllGbk);

  const TID3v2Tag after = TagOf(path);
  EXPECT_EQ(after.Version, version);
  ASSERT_EQ(after.Frames.size(), before.Frames.size());
  // Indexes into frames: TIT2, COMM, TALB and TPE2. texts lines up with them, with multi-string
  // values joined by " / ".
  const std::vector<size_t> repaired = {0, 2, 3, 4};
  const std::vector<std::string> texts = {"周杰伦", "备注 / 好听", "七里香", "Café / 七里香"};
  for (size_t i = 0; i < after.Frames.size(); ++i) {
    const TID3v2Frame& f = after.Frames[i];
    EXPECT_EQ(f.Id, before.Frames[i].Id);
    auto r = std::find(repaired.begin(), repaired.end(), i);
    if (r == repaired.end()) {
      // Frames not repaired keep their exact body, including TRCK, the picture, PRIV and TCOP.
      EXPECT_EQ(f.Body, before.Frames[i].Body) << f.Id << " kept byte for byte";
      continue;
    }
    ASSERT_FALSE(f.Body.empty());
    EXPECT_EQ(f.Body[0], '\1') << f.Id << ": UTF-16 with a byte-order mark";
    // The distance of r from the start of repaired selects the expected text.
    const std::string text = texts[static_cast<size_t>(r - repaired.begin())];
    // COMM is checked by layout: byte 0 is the encoding, bytes 1–3 the language, and bytes 4–5 the
    // byte-order mark of the description. Its text is read back through the fields below.
    if (f.Id == "COMM") {
      EXPECT_EQ(f.Body.substr(1, 3), "chi") << "the language stays";
      EXPECT_EQ(f.Body.substr(4, 2), "\xFF\xFE");
    } else {
      EXPECT_EQ(DecodeTextBody(f.Body), text);
    }
  }
  TID3v2Fields fields;
  ReadID3v2Fields(after, fields);
  // The COMM text reads back as its repaired value through the field reader.
  EXPECT_EQ(fields[size_t(TTag2Field::Comment2)], "好听");
  const std::string bytes = ReadFileBytes(path);
  EXPECT_NE(bytes.find(kAudio), std::string::npos);
  EXPECT_EQ(Tail128(path), tag1) << "the ID3v1 tag is kept byte for byte";

  // A second run finds nothing more to write.
  std::vector<TFileRepair> again{ScanRepairFile(path)};
  for (TRepairValue& v : again[0].Values) v.Verdict = AllGbk(v);
  DecideRepairActions(again, Options(C::High));
  EXPECT_FALSE(PlanRepair(again[0]).Changes());
}

// Runs the write test for ID3v2.3 and ID3v2.4, naming each case "ID3v2_3" or "ID3v2_4".
INSTANTIATE_TEST_SUITE_P(Versions, EncodingRepairWrite, testing::Values(3, 4),
                         [](const testing::TestParamInfo<int>& info) {
                           return "ID3v2_" + std::to_string(info.param);
                         });

class EncodingRepairID3v1 : public testing::Test {
 protected:
  TScopedTempDir Dir;
};

// The Big5 bytes of the name get a Big5 verdict; everything else falls to AllGbk.
TVerdict Big5OrGbk(const TRepairValue& v) {
  if (v.Value.Bytes == kZhouBig5) return Verdict(E::Big5, "周杰倫");
  return AllGbk(v);
}

TEST_F(EncodingRepairID3v1, LegacyTextOnlyInID3v1GetsANewID3v2TagWithAllItsValues) {
  // Arguments run title, artist, album, year, comment; the file has no ID3v2 tag at all.
  const std::string tag1 = ID3v1Tag(kZhouBig5, "Jay", kQili, "2001", "Caf\xE9", 13, 7);
  const std::string path = Dir.Write("song.mp3", kAudio + tag1);
  // The album is left for review: it goes in as the bytes it is.
  Repair(path, Options(C::High), [](const TRepairValue& v) {
    return v.Value.Bytes == kQili ? Verdict(E::Gbk, "七里香", C::Medium) : Big5OrGbk(v);
  });

  EXPECT_EQ(Tail128(path), tag1) << "kept";
  // The new tag is ID3v2.3 and carries every ID3v1 value: the repaired title, the album as raw
  // bytes under encoding 0, and the year, comment, genre and track as text.
  const TID3v2Tag tag = TagOf(path);
  EXPECT_EQ(tag.Version, 3);
  TID3v2Fields fields;
  ReadID3v2Fields(tag, fields);
  EXPECT_EQ(fields[size_t(TTag2Field::Title2)], "周杰倫");
  EXPECT_EQ(fields[size_t(TTag2Field::Artist2)], "Jay");
  for (const TID3v2Frame& f : tag.Frames) {
    if (f.Id == "TALB") {
      EXPECT_EQ(f.Body, std::string(1, '\0') + kQili) << "legacy bytes as they were";
    }
  }
  EXPECT_EQ(fields[size_t(TTag2Field::Year2)], "2001");
  EXPECT_EQ(fields[size_t(TTag2Field::Comment2)], "Café");
  EXPECT_EQ(fields[size_t(TTag2Field::Genre2)], "Pop");
  EXPECT_EQ(fields[size_t(TTag2Field::Track2)], "7");
  EXPECT_NE(ReadFileBytes(path).find(kAudio), std::string::npos);
}

TEST_F(EncodingRepairID3v1, SyncWritesTheRepairedTextInGbkAndRemoveDropsTheTag) {
  const std::string tag1 = ID3v1Tag(kZhouBig5, "Jay", "", "2001", "", 13);
  const std::string tag2 = ID3v2Tag(3, ID3v2Frame(3, "TIT2", TextBody(0, kZhouBig5)), 100);

  const std::string synced = Dir.Write("synced.mp3", tag2 + kAudio + tag1);
  Repair(synced, Options(C::High, TID3v1Mode::Sync), Big5OrGbk);
  std::string expected = tag1;
  // An ID3v1 tag opens with the 3 bytes "TAG", so offset 3 is the 30-byte title. The 6 GBK bytes
  // of the repaired text plus 24 zero bytes fill it, and nothing else in the tag changes.
  expected.replace(3, 30, kZhouTradGbk + std::string(24, '\0'));
  EXPECT_EQ(Tail128(synced), expected);

  // The ID3v2 tag lacks the year: it takes it before the ID3v1 tag goes.
  const std::string removed = Dir.Write("removed.mp3", tag2 + kAudio + tag1);
  Repair(removed, Options(C::High, TID3v1Mode::Remove), Big5OrGbk);
  const std::string bytes = ReadFileBytes(removed);
  EXPECT_EQ(bytes.substr(bytes.size() - kAudio.size()), kAudio) << "no ID3v1 tag after the audio";
  TID3v2Fields fields;
  ReadID3v2Fields(TagOf(removed), fields);
  EXPECT_EQ(fields[size_t(TTag2Field::Title2)], "周杰倫");
  EXPECT_EQ(fields[size_t(TTag2Field::Year2)], "2001");
  // The artist also comes over from ID3v1, while the title is the repaired Big5 text.
  EXPECT_EQ(fields[size_t(TTag2Field::Artist2)], "Jay");
}

TEST_F(EncodingRepairID3v1, AFileChangedSinceItWasReadIsRefused) {
  const std::string bytes = ID3v2Tag(3, ID3v2Frame(3, "TIT2", TextBody(0, kZhou)), 64) + kAudio;
  const std::string path = Dir.Write("song.mp3", bytes);
  // The scan and decisions see the original title bytes.
  std::vector<TFileRepair> files{ScanRepairFile(path)};
  for (TRepairValue& v : files[0].Values) v.Verdict = AllGbk(v);
  DecideRepairActions(files, Options(C::High));
  const std::string changed = ID3v2Tag(3, ID3v2Frame(3, "TIT2", TextBody(0, kQili)), 64) + kAudio;
  // Overwriting the same path after the scan is the change PlanRepair must detect.
  Dir.Write("song.mp3", changed);
  try {
    PlanRepair(files[0]);
    // ADD_FAILURE doesn't stop the test, so the final byte check runs either way.
    ADD_FAILURE() << "no error";
  } catch (const eFileError& e) {
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("changed"), std::string::npos) << e.what();
  }
  // The refused plan wrote nothing: the file holds exactly the changed bytes.
  EXPECT_EQ(ReadFileBytes(path), changed);
}

}  // namespace
