/*
 * Tests the ID3v2 tag reader, renderer and header check against byte-exact tags built by test
 * helpers. Damaged and foreign tags go through ReadID3v2Tag in every mix of a large leading frame
 * and both load modes. Each run checks the frames, TagEnd, and that no read goes past the frames
 * region. ExpectFrames compares each frame's kept body with the body that LoadFrameBody fetches
 * later from the same source. Further suites check where the audio starts under both size
 * conventions, which bodies listing leaves unread, that RenderID3v2Tag matches the fixture builder
 * and reads back, that a read tag renders clean, which tags rendering refuses, and which starts
 * count as a header.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "Mp3Builder.h"
#include "TestSupport.h"
#include "model/ID3v2Tag.h"
#include "util/FileIO.h"

namespace {

using namespace std::string_literals;

// Writes v as four bytes of seven bits each, most significant first, with the top bit of every
// byte clear. For example, 300 = 2*128 + 44 gives 00 00 02 2C, and 11 gives 00 00 00 0B. Bits
// above the 28th are dropped.
std::string Synchsafe(uint32_t v) {
  return {static_cast<char>((v >> 21) & 0x7F), static_cast<char>((v >> 14) & 0x7F),
          static_cast<char>((v >> 7) & 0x7F), static_cast<char>(v & 0x7F)};
}

// Writes v as four ordinary big-endian bytes, so 1000 gives 00 00 03 E8 and 300 gives 00 00 01 2C.
// Reading those last bytes as synchsafe yields 1*128 + 44 = 172, which several rows depend on.
std::string PlainSize(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

// Three MPEG frames from a default spec, so each fixture has real audio after the tag for TagEnd
// to be checked against.
std::string Audio() {
  return MpegFrames(TFrameSpec{}, 3);
}

// Bytes that change under unsynchronisation (FF before 00 and before E0..FF).
const std::string UnsyncBait = "\x01\xFF\xE0\xFF\x00\xFF\xFF\xFB\x90\xFF"s;

// A file: the tag (header, frames, padding, footer) and what follows it.
struct TFixture {
  // Everything up to TagEnd, including a footer or damaged bytes. The tests compare TagEnd with
  // its length.
  std::string Tag;
  std::string Audio;
  // The whole file as the reader sees it. Tag and Audio are kept apart only so the expected TagEnd
  // is known.
  std::string Bytes() const { return Tag + Audio; }
};

// One frame as the reader should report it. Flags defaults to 0, so rows whose reader removes
// every format bit need not name them.
struct TExpected {
  std::string Id;
  std::string Body;
  uint16_t Flags = 0;
};

// Where the tag's frames region ends in these bytes: 10 + size, within the file.
// The end of the tag's frames region, or of its footer when it has one.
int64_t FramesRegionEnd(std::string_view bytes) {
  uint32_t size = 0;
  for (size_t i = 6; i < 10; ++i) size = (size << 7) | (static_cast<uint8_t>(bytes[i]) & 0x7F);
  const bool footer = bytes[3] == 4 && (static_cast<uint8_t>(bytes[5]) & 0x10);
  return std::min<int64_t>(10 + size + (footer ? 10 : 0), static_cast<int64_t>(bytes.size()));
}

void ExpectFrames(TByteSource& source, const TID3v2Tag& tag,
                  const std::vector<TExpected>& expected) {
  // ASSERT rather than EXPECT, because the loop below indexes both vectors by the same i. A size
  // mismatch returns early from this void helper.
  ASSERT_EQ(tag.Frames.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const TID3v2Frame& frame = tag.Frames[i];
    SCOPED_TRACE("frame " + std::to_string(i) + " " + expected[i].Id);
    EXPECT_EQ(frame.Id, expected[i].Id);
    EXPECT_EQ(frame.Flags, expected[i].Flags);
    // BodySize is the full decoded length, even when only a prefix of the body was kept.
    EXPECT_EQ(frame.BodySize, expected[i].Body.size());
    // A picture keeps enough of its first bytes for its fields, other frames a preview.
    const bool picture = frame.Id == "APIC" || frame.Id == "PIC";
    const size_t preview = picture ? ID3v2PictureFieldsMax : ID3v2BodyPreview;
    // An incomplete frame must keep exactly the prefix length for its kind, not more or fewer
    // bytes.
    EXPECT_EQ(frame.Body,
              frame.IsComplete() ? expected[i].Body : expected[i].Body.substr(0, preview));
    // Every frame, complete or not, must give back its full decoded body through LoadFrameBody.
    // This also covers unsynchronised and data-length frames.
    EXPECT_EQ(LoadFrameBody(source, tag, frame), expected[i].Body);
  }
}

// ---------------------------------------------------------------------------
// Reading damaged and foreign tags. Every row is read as it is and with a
// large unknown frame in front, which takes the tag over the size that is
// read in one piece; and both whole and for listing.

// The large frame put in front of a row's frames ("" for none).
struct TLead {
  std::string Body;
  // Builds an unknown frame: PRV in a version 2 tag and PRIV otherwise. An empty Body gives no
  // frame at all, so the same Build lambda serves both the plain run and the large-tag run.
  std::string Frame(int frameVersion) const {
    return Body.empty() ? "" : ID3v2Frame(frameVersion, frameVersion == 2 ? "PRV" : "PRIV", Body);
  }
};

struct TReadCase {
  std::string Name;
  int Version;
  // Receives the lead and must put its frame first among the frames, so the test can expect it at
  // index 0.
  std::function<TFixture(const TLead&)> Build;
  std::vector<TExpected> Frames;
  bool KeepsLead = true;  // false where no frame is read at all
};

std::string Frame3(std::string_view id, std::string_view body, uint16_t flags = 0) {
  return ID3v2Frame(3, id, body, flags);
}
std::string Frame4(std::string_view id, std::string_view body, uint16_t flags = 0) {
  return ID3v2Frame(4, id, body, flags);
}

// The value holds bytes shaped like a TIT2 frame header, so the walk must step over TXXX by its
// size and never list that inner title.
const std::string Txxx = "\0desc\0TIT2\0\0\0\x05\0\0\0junk"s;  // a title frame inside a value
const std::string Letters300(300, 'x');
// With a v2.3 frame header, the size field's FF is followed by the zero flag bytes.
// Unsynchronisation therefore changes the size field itself, and sizes can only be read after the
// region is restored.
const std::string Bait511 = std::string(511, '\xFF');  // size field 00 00 01 FF
// The zero sits at body offset 172. A reader that takes the plain size 300 as synchsafe would look
// for the next frame header there.
const std::string ZeroAt172 = std::string(172, 'x') + '\0' + std::string(127, 'x');
// Eleven bytes: one leading byte and the ten bait bytes. Synchsafe(11) is its data length
// indicator below.
const std::string DataLengthBody = "\x03"s + UnsyncBait;

std::vector<TReadCase> ReadCases() {
  return {
      {"UnknownFramesSkippedWhole",
       3,
       [](const TLead& l) {
         // A padding of 16 zero bytes follows the three frames and must not be read as a frame.
         return TFixture{ID3v2Tag(3,
                                  l.Frame(3) + Frame3("TXXX", Txxx) +
                                      Frame3("PRIV", "owner\0\x01\x02"s) + Frame3("TIT2", "\0A"s),
                                  16),
                         Audio()};
       },
       {{"TXXX", Txxx}, {"PRIV", "owner\0\x01\x02"s}, {"TIT2", "\0A"s}}},
      {"ZeroSizeFrameKept",
       3,
       [](const TLead& l) {
         // A frame of size zero is still listed with an empty body, and the walk goes on to TPE1.
         return TFixture{ID3v2Tag(3, l.Frame(3) + Frame3("TIT2", "") + Frame3("TPE1", "\0B"s)),
                         Audio()};
       },
       {{"TIT2", ""}, {"TPE1", "\0B"s}}},
      {"PaddingEndsWalk",
       3,
       [](const TLead& l) {
         // Four zero bytes where an ID belongs are taken as the start of padding. TPE1 after them
         // must not be listed, even though it is well formed.
         std::string tail = "\0\0\0\0"s + Frame3("TPE1", "\0hidden"s) + std::string(100, '\0');
         return TFixture{ID3v2Tag(3, l.Frame(3) + Frame3("TIT2", "\0A"s) + tail), Audio()};
       },
       {{"TIT2", "\0A"s}}},
      {"InvalidIdEndsWalk",
       3,
       [](const TLead& l) {
         // The lower-case ID ends the walk. TALB after it is not reached, and the frames already
         // found are kept.
         return TFixture{ID3v2Tag(3, l.Frame(3) + Frame3("TIT2", "\0A"s) + Frame3("tpe1", "\0B"s) +
                                         Frame3("TALB", "\0C"s)),
                         Audio()};
       },
       {{"TIT2", "\0A"s}}},
      {"SizePastTagClamped",
       3,
       [](const TLead& l) {
         // Declares 1000 body bytes, but only seven follow before the tag ends. The body is cut to
         // those seven.
         std::string damaged = "TPE1"s + PlainSize(1000) + "\0\0"s + "\0Artist"s;
         return TFixture{ID3v2Tag(3, l.Frame(3) + Frame3("TIT2", "\0A"s) + damaged), Audio()};
       },
       {{"TIT2", "\0A"s}, {"TPE1", "\0Artist"s}}},
      {"FileEndsInsideFrame",
       3,
       [](const TLead& l) {
         // The last five bytes, " name", are cut off with no audio after them. TPE1 keeps the
         // seven bytes that exist, and TagEnd is the shortened length.
         std::string tag =
             ID3v2Tag(3, l.Frame(3) + Frame3("TIT2", "\0A"s) + Frame3("TPE1", "\0Artist name"s));
         return TFixture{tag.substr(0, tag.size() - 5), ""};
       },
       {{"TIT2", "\0A"s}, {"TPE1", "\0Artist"s}}},
      {"TagSizeBeyondFile",
       3,
       [](const TLead& l) {
         std::string frames = l.Frame(3) + Frame3("TIT2", "\0A"s);
         // Declares 100000 bytes of padding, but the file stops right after the frames. TagEnd is
         // clamped to the file's end.
         return TFixture{ID3v2Tag(3, frames, 100000).substr(0, 10 + frames.size()), ""};
       },
       {{"TIT2", "\0A"s}}},
      {"ExtendedHeaderV23",
       3,
       [](const TLead& l) {
         // A v2.3 extended header: size 6, two flag bytes that are zero, then a four-byte padding
         // size. Header flag 0x40 announces it, and the first frame starts after these ten bytes.
         std::string ext = "\0\0\0\x06"s + "\0\0"s + "\0\0\0\0"s;
         return TFixture{ID3v2Tag(3, ext + l.Frame(3) + Frame3("TIT2", "\0A"s), 0, 0x40), Audio()};
       },
       {{"TIT2", "\0A"s}}},
      {"ExtendedHeaderV23WithCrc",
       3,
       [](const TLead& l) {
         // The same header with flag 0x80 set. Its size of 10 counts the four extra bytes that
         // follow the padding size.
         std::string ext = "\0\0\0\x0A"s + "\x80\0"s + "\0\0\0\0"s + "\x12\x34\x56\x78"s;
         return TFixture{ID3v2Tag(3, ext + l.Frame(3) + Frame3("TIT2", "\0A"s), 0, 0x40), Audio()};
       },
       {{"TIT2", "\0A"s}}},
      {"ExtendedHeaderV24",
       4,
       [](const TLead& l) {
         // In v2.4 the synchsafe size 6 counts the whole header: four size bytes, one flag-byte
         // count of 1, and a zero flag byte.
         std::string ext = "\0\0\0\x06"s + "\x01\0"s;
         return TFixture{ID3v2Tag(4, ext + l.Frame(4) + Frame4("TIT2", "\0A"s), 0, 0x40), Audio()};
       },
       {{"TIT2", "\0A"s}}},
      {"ExtendedHeaderV24WithCrc",
       4,
       [](const TLead& l) {
         // Flag byte 0x20 is followed by its data, a length byte of 5 and five bytes, which makes
         // the whole header 12 bytes as its size says.
         std::string ext = "\0\0\0\x0C"s + "\x01\x20"s + "\x05\x01\x02\x03\x04\x05"s;
         return TFixture{ID3v2Tag(4, ext + l.Frame(4) + Frame4("TIT2", "\0A"s), 0, 0x40), Audio()};
       },
       {{"TIT2", "\0A"s}}},
      {"ExtendedHeaderV24WithV23Size",
       4,
       [](const TLead& l) {
         // A v2.3-shaped ten-byte header inside a v2.4 tag. Reading size 6 by the v2.4 rule leaves
         // four zero bytes before the first frame, which would read as padding. The row expects
         // TIT2 to be found anyway.
         std::string ext = "\0\0\0\x06"s + "\0\0"s + "\0\0\0\0"s;
         return TFixture{ID3v2Tag(4, ext + l.Frame(4) + Frame4("TIT2", "\0A"s), 0, 0x40), Audio()};
       },
       {{"TIT2", "\0A"s}}},
      {"UnsynchronisedV23TagWide",
       3,
       [](const TLead& l) {
         std::string frames = l.Frame(3) + Frame3("TXXX", UnsyncBait) + Frame3("PRIV", Bait511) +
                              Frame3("TIT2", "\0A\xFF"s);
         // The whole frames region is unsynchronised under header flag 0x80, with 8 bytes of
         // padding. Every expected body is the original, with flags 0.
         return TFixture{ID3v2Tag(3, Unsynchronise(frames), 8, 0x80), Audio()};
       },
       {{"TXXX", UnsyncBait}, {"PRIV", Bait511}, {"TIT2", "\0A\xFF"s}}},
      {"UnsynchronisedV22TagWide",
       2,
       [](const TLead& l) {
         // In a v2.2 tag, unsynchronisation is undone for the whole region, including a picture
         // whose data holds the bait bytes.
         std::string frames = l.Frame(2) + ID3v2Frame(2, "TT2", "\0A"s) +
                              ID3v2Frame(2, "PIC", PicBody("JPG", 3, "", UnsyncBait));
         return TFixture{ID3v2Tag(2, Unsynchronise(frames), 0, 0x80), Audio()};
       },
       {{"TT2", "\0A"s}, {"PIC", PicBody("JPG", 3, "", UnsyncBait)}}},
      {"UnsynchronisedV24FrameWithDataLength",
       4,
       [](const TLead& l) {
         // Frame flags 0x0003 mark an unsynchronised body behind a four-byte data length. The
         // reader removes both and reports the restored body with flags 0.
         std::string stored = Synchsafe(DataLengthBody.size()) + Unsynchronise(DataLengthBody);
         return TFixture{
             ID3v2Tag(4, l.Frame(4) + Frame4("TXXX", stored, 0x0003) + Frame4("TIT2", "\0A"s)),
             Audio()};
       },
       {{"TXXX", DataLengthBody}, {"TIT2", "\0A"s}}},
      {"UnsynchronisedV24ByHeaderFlag",
       4,
       [](const TLead& l) {
         // In v2.4 the header flag 0x80 applies to each frame. The fixture unsynchronises only
         // TXXX's body, and TIT2 has nothing to change.
         return TFixture{
             ID3v2Tag(
                 4, l.Frame(4) + Frame4("TXXX", Unsynchronise(UnsyncBait)) + Frame4("TIT2", "\0A"s),
                 0, 0x80),
             Audio()};
       },
       {{"TXXX", UnsyncBait}, {"TIT2", "\0A"s}}},
      {"V24DataLengthAfterGroupByte",
       4,
       [](const TLead& l) {
         // The group byte 0x07 comes before the data length indicator. The reader removes the four
         // length bytes but keeps the group byte, and clears bit 0x0001 so the flags become
         // 0x0040.
         std::string stored = "\x07"s + Synchsafe(5) + "\0text"s;
         return TFixture{ID3v2Tag(4, l.Frame(4) + Frame4("TXXX", stored, 0x0041)), Audio()};
       },
       {{"TXXX", "\x07\0text"s, 0x0040}}},
      {"V24SynchsafeSizesOver127",
       4,
       [](const TLead& l) {
         // Sizes of 300 and up need the second synchsafe byte (00 00 02 2C). A reader that took
         // them as plain sizes would go astray here.
         return TFixture{
             ID3v2Tag(4, l.Frame(4) + Frame4("TXXX", Letters300) + Frame4("TIT2", "\0A"s), 64),
             Audio()};
       },
       {{"TXXX", Letters300}, {"TIT2", "\0A"s}}},
      {"V24WrittenWithPlainSizes",
       4,
       [](const TLead& l) {
         // v2.3 frames with plain sizes in a v2.4 tag, with the lead also plain-sized. Taken as
         // synchsafe, 300 reads as 172, so the reader must notice that the v2.4 reading fails.
         return TFixture{
             ID3v2Tag(4, l.Frame(3) + Frame3("TXXX", Letters300) + Frame3("TIT2", "\0A"s), 64),
             Audio()};
       },
       {{"TXXX", Letters300}, {"TIT2", "\0A"s}}},
      // The synchsafe reading of the plain size 300 (172) meets a zero byte in the body.
      {"V24PlainSizeZeroInsideBody",
       4,
       [](const TLead& l) {
         return TFixture{
             ID3v2Tag(4, l.Frame(3) + Frame3("PRIV", ZeroAt172) + Frame3("TIT2", "\0A"s), 64),
             Audio()};
       },
       {{"PRIV", ZeroAt172}, {"TIT2", "\0A"s}}},
      {"V22ThreeLetterFrames",
       2,
       [](const TLead& l) {
         return TFixture{ID3v2Tag(2, l.Frame(2) + ID3v2Frame(2, "TT2", "\0Title"s) +
                                         ID3v2Frame(2, "TP1", "\0Artist"s) +
                                         ID3v2Frame(2, "PIC", PicBody("PNG", 3, "", "png!"))),
                         Audio()};
       },
       {{"TT2", "\0Title"s}, {"TP1", "\0Artist"s}, {"PIC", PicBody("PNG", 3, "", "png!")}}},
      {"V24Footer",
       4,
       [](const TLead& l) {
         std::string frames = l.Frame(4) + Frame4("TIT2", "\0A"s);
         // The footer repeats the header with the ID reversed, version 4, flag 0x10 and the same
         // frames size. It belongs to Tag, so TagEnd lies after it.
         std::string footer = "3DI\x04\0\x10"s + Synchsafe(frames.size());
         return TFixture{ID3v2Tag(4, frames, 0, 0x10) + footer, Audio()};
       },
       {{"TIT2", "\0A"s}}},
      {"CompressedV23KeptRaw",
       3,
       [](const TLead& l) {
         // Flag 0x0080 marks the body as compressed in v2.3. It is reported as stored, with its
         // size prefix and flags unchanged.
         std::string stored = PlainSize(40) + "deflated\xFF\x00"s;
         return TFixture{ID3v2Tag(3, l.Frame(3) + Frame3("TXXX", stored, 0x0080)), Audio()};
       },
       {{"TXXX", PlainSize(40) + "deflated\xFF\x00"s, 0x0080}}},
      {"CompressedV24KeptRaw",
       4,
       [](const TLead& l) {
         // With v2.4 flags 0x0009, the data length is kept in the body and the flags are
         // unchanged, since nothing is decompressed.
         std::string stored = Synchsafe(40) + "deflated\xFF\x00"s;
         return TFixture{ID3v2Tag(4, l.Frame(4) + Frame4("PRIV", stored, 0x0009)), Audio()};
       },
       {{"PRIV", Synchsafe(40) + "deflated\xFF\x00"s, 0x0009}}},
      {"CompressedV24InUnsynchronisedTag",
       4,
       [](const TLead& l) {
         std::string stored = Synchsafe(40) + "deflated\xFF\x00\x00"s;
         return TFixture{ID3v2Tag(4, l.Frame(4) + Frame4("PRIV", stored, 0x0009), 0, 0x80),
                         Audio()};
       },
       // The body stays unsynchronised, so the frame says so once the tag's flag is gone.
       {{"PRIV", Synchsafe(40) + "deflated\xFF\x00\x00"s, 0x000B}}},
      {"UnknownMajorVersion",
       5,
       [](const TLead& l) {
         // The header is still recognised and TagEnd measured, but version 5 frames are not
         // parsed, so even the lead is absent.
         return TFixture{ID3v2Tag(5, l.Frame(3) + Frame3("TIT2", "\0A"s)), Audio()};
       },
       {},
       false},
      {"CompressedV22Tag",
       2,
       [](const TLead& l) {
         // Header flag 0x40 in a v2.2 tag: no frames are read, while TagEnd still covers the whole
         // tag.
         return TFixture{ID3v2Tag(2, l.Frame(2) + ID3v2Frame(2, "TT2", "\0A"s), 0, 0x40), Audio()};
       },
       {},
       false},
  };
}

// gtest prints a parameter through this overload, so failures show the row name instead of its
// bytes. The overloads below serve the same purpose for the other suites.
void PrintTo(const TReadCase& row, std::ostream* os) {
  *os << row.Name;
}

using TReadParam = std::tuple<TReadCase, bool, TID3v2Load>;

class ID3v2ReadTest : public ::testing::TestWithParam<TReadParam> {};

TEST_P(ID3v2ReadTest, ReadsFramesByTheirSizes) {
  const auto& [row, withLead, load] = GetParam();
  // A 70000-byte body pushes each tag past the size read in one piece, so both the one-read and
  // the chunked paths run every row.
  TLead lead{withLead ? std::string(70000, 'p') : ""};
  TFixture fixture = row.Build(lead);
  // TWatchedSource records what the reader asks for, so the bound below covers every read, not
  // just the frames reported.
  TWatchedSource source(fixture.Bytes());
  ASSERT_TRUE(HasID3v2Header(source));

  TID3v2Tag tag = ReadID3v2Tag(source, load);

  EXPECT_EQ(tag.Version, row.Version);
  EXPECT_EQ(tag.TagEnd, static_cast<int64_t>(fixture.Tag.size()));
  // No byte past the frames region, or past the footer when there is one, may be read, even with
  // audio right after it.
  EXPECT_LE(source.HighestEnd(), FramesRegionEnd(fixture.Bytes())) << "read outside the tag";
  std::vector<TExpected> expected = row.Frames;
  if (withLead && row.KeepsLead)
    expected.insert(expected.begin(), {row.Version == 2 ? "PRV" : "PRIV", lead.Body});
  ExpectFrames(source, tag, expected);
  if (load == TID3v2Load::Everything) {
    // Under Everything, no frame may be left for LoadFrameBody, whatever its size or kind.
    for (const TID3v2Frame& frame : tag.Frames) EXPECT_TRUE(frame.IsComplete()) << frame.Id;
  }
}

std::string ReadCaseName(const ::testing::TestParamInfo<TReadParam>& info) {
  const auto& [row, withLead, load] = info.param;
  // For example, FileEndsInsideFrame_LargeTag_Listing. These names must be unique and valid
  // identifiers for gtest.
  return row.Name + (withLead ? "_LargeTag" : "") +
         (load == TID3v2Load::Everything ? "_Everything" : "_Listing");
}

// Combine gives every row four runs: with and without the lead, and for each load mode.
INSTANTIATE_TEST_SUITE_P(DamagedAndForeignTags, ID3v2ReadTest,
                         ::testing::Combine(::testing::ValuesIn(ReadCases()), ::testing::Bool(),
                                            ::testing::Values(TID3v2Load::Everything,
                                                              TID3v2Load::SkipLargeBodies)),
                         ReadCaseName);

// ---------------------------------------------------------------------------
// Where the tag ends: the audio starts exactly at TagEnd, whether the size
// field follows the published rule or counted the header too.

struct TTagEndCase {
  std::string Name;
  std::function<TFixture()> Build;
};

void PrintTo(const TTagEndCase& row, std::ostream* os) {
  *os << row.Name;
}

std::string SomeFrames() {
  return Frame3("TIT2", "\0Title"s) + Frame3("TPE1", "\0Artist"s);
}

std::vector<TTagEndCase> TagEndCases() {
  return {
      {"PublishedNoPadding",
       [] {
         // In the published convention, size counts only what follows the header, so TagEnd is 10
         // plus size.
         return TFixture{ID3v2Tag(3, SomeFrames()), Audio()};
       }},
      {"PublishedWithPadding",
       [] {
         return TFixture{ID3v2Tag(3, SomeFrames(), 1024), Audio()};
       }},
      // The frames end at `size` here too, but zeros follow them: the published rule holds.
      {"PublishedTenBytesOfPadding",
       [] {
         return TFixture{ID3v2Tag(3, SomeFrames(), 10), Audio()};
       }},
      {"PublishedEmptyTag",
       [] {
         return TFixture{ID3v2Tag(3, ""), Audio()};
       }},
      {"HeaderCounted",
       [] {
         // This builder writes a size that also counts the 10-byte header, so the reader must not
         // stop 10 bytes into the audio or start it 10 bytes early.
         return TFixture{ID3v2TagSizeWithHeader(SomeFrames()), Audio()};
       }},
      {"HeaderCountedEmptyTag",
       [] {
         return TFixture{ID3v2TagSizeWithHeader(""), Audio()};
       }},
      {"HeaderCountedLargeTag",
       [] {
         std::string frames = Frame3("PRIV", std::string(70000, 'p')) + SomeFrames();
         return TFixture{ID3v2TagSizeWithHeader(frames), Audio()};
       }},
      {"HeaderCountedJunkAfter",
       [] {
         // The junk lies between the tag and the audio and is not part of Tag. TagEnd must stop
         // where the size says, leaving the junk for whatever reads the audio.
         return TFixture{ID3v2TagSizeWithHeader(SomeFrames()), "junk bytes" + Audio()};
       }},
      {"HeaderCountedNothingAfter",
       [] {
         // With nothing after the tag, the header-counted size reaches exactly the end of the
         // file.
         return TFixture{ID3v2TagSizeWithHeader(SomeFrames()), ""};
       }},
      {"V24Footer",
       [] {
         std::string frames = Frame4("TIT2", "\0A"s);
         return TFixture{ID3v2Tag(4, frames, 0, 0x10) + "3DI\x04\0\x10"s + Synchsafe(frames.size()),
                         Audio()};
       }},
      {"SizeBeyondFile",
       [] {
         // Declares 5000 bytes of padding but the file stops at 2000, so TagEnd must equal the
         // file's length.
         return TFixture{ID3v2Tag(3, SomeFrames(), 5000).substr(0, 2000), ""};
       }},
  };
}

class ID3v2TagEndTest : public ::testing::TestWithParam<TTagEndCase> {};

TEST_P(ID3v2TagEndTest, AudioStartsAtTagEnd) {
  TFixture fixture = GetParam().Build();
  std::string bytes = fixture.Bytes();
  TMemorySource source(bytes);
  TID3v2Tag tag = ReadID3v2Tag(source, TID3v2Load::SkipLargeBodies);
  // ASSERT, because the substr below needs TagEnd within the bytes.
  ASSERT_EQ(tag.TagEnd, static_cast<int64_t>(fixture.Tag.size()));
  EXPECT_EQ(bytes.substr(static_cast<size_t>(tag.TagEnd)), fixture.Audio);
}

INSTANTIATE_TEST_SUITE_P(SizeConventions, ID3v2TagEndTest, ::testing::ValuesIn(TagEndCases()),
                         [](const auto& info) { return info.param.Name; });

// ---------------------------------------------------------------------------
// Listing leaves large bodies of pictures and unknown frames unread; the
// frames that hold the record's values are always read whole.

struct TSkipCase {
  std::string Name;
  std::function<std::string()> Build;  // the whole file
  std::vector<TExpected> Frames;
  // One flag per frame, in the same order as Frames.
  std::vector<bool> Complete;  // per frame, after SkipLargeBodies
};

void PrintTo(const TSkipCase& row, std::ostream* os) {
  *os << row.Name;
}

std::string Picture(size_t n) {
  std::string data(n, '\0');
  // Varied bytes, including zeros, so a picture body is not a long run of one value.
  for (size_t i = 0; i < n; ++i) data[i] = static_cast<char>(i * 7 + i / 251);
  return data;
}

// 100000 bytes of image data, well above the prefix a picture keeps, so listing must leave it
// unread.
const std::string BigApic = ApicBody("image/jpeg", 3, "front", Picture(100000));
const std::string SmallTagApic = ApicBody("image/png", 3, "", Picture(5000));
const std::string BigComm = LangTextBody(0, "eng", "", std::string(6000, 'c'));
// A large TXXX, which listing skips, unlike the large COMM in the same row.
const std::string BigTxxx = "\0big\0"s + std::string(6000, 't');

std::vector<TSkipCase> SkipCases() {
  return {
      {"V23PictureAndUnknownSkipped",
       [] {
         // Under SkipLargeBodies only APIC and TXXX stay unread. The text frames and the 6000-byte
         // comment are read whole.
         return ID3v2Tag(3,
                         Frame3("TIT2", "\0A"s) + Frame3("APIC", BigApic) +
                             Frame3("COMM", BigComm) + Frame3("TXXX", BigTxxx) +
                             Frame3("TPE1", "\0B"s),
                         512) +
                Audio();
       },
       {{"TIT2", "\0A"s},
        {"APIC", BigApic},
        {"COMM", BigComm},
        {"TXXX", BigTxxx},
        {"TPE1", "\0B"s}},
       {true, false, true, false, true}},
      {"PictureSizePastTagClamped",
       [] {
         // Declares 5000 more bytes than the tag holds. The skipped body is clamped to BigApic, so
         // BodyOffset and BodySize still find exactly its bytes.
         std::string damaged = "APIC"s + PlainSize(BigApic.size() + 5000) + "\0\0"s + BigApic;
         return ID3v2Tag(3, Frame3("TIT2", "\0A"s) + damaged) + Audio();
       },
       {{"TIT2", "\0A"s}, {"APIC", BigApic}},
       {true, false}},
      {"SmallTagPictureSkipped",
       [] { return ID3v2Tag(3, Frame3("APIC", SmallTagApic) + Frame3("TIT2", "\0A"s)) + Audio(); },
       {{"APIC", SmallTagApic}, {"TIT2", "\0A"s}},
       {false, true}},
      {"V22PictureSkippedCommentRead",
       [] {
         // v2.2 works by its three-letter IDs: PIC is skipped and COM is read whole, as in v2.3.
         return ID3v2Tag(2, ID3v2Frame(2, "PIC", BigApic) + ID3v2Frame(2, "COM", BigComm) +
                                ID3v2Frame(2, "TT2", "\0A"s)) +
                Audio();
       },
       {{"PIC", BigApic}, {"COM", BigComm}, {"TT2", "\0A"s}},
       {false, true, true}},
      {"V23TagWideUnsyncReadWhole",
       [] {
         // A tag-wide unsynchronised tag is read whole: its bodies cannot be fetched by file
         // offset later without undoing unsynchronisation over the region.
         return ID3v2Tag(3, Unsynchronise(Frame3("APIC", BigApic) + Frame3("TIT2", "\0A"s)), 0,
                         0x80) +
                Audio();
       },
       {{"APIC", BigApic}, {"TIT2", "\0A"s}},
       {true, true}},
      {"V24UnsyncFrameReadWhole",
       [] {
         // Only the unsynchronised APIC (flag 0x0002) must be read whole. The second one, which
         // has no flags, is skipped as usual.
         return ID3v2Tag(4, Frame4("APIC", Unsynchronise(BigApic), 0x0002) +
                                Frame4("APIC", SmallTagApic)) +
                Audio();
       },
       {{"APIC", BigApic}, {"APIC", SmallTagApic}},
       {true, false}},
      {"V24DataLengthSkipped",
       [] {
         // A data-length frame can still be skipped. Its BodyOffset lies past the four-byte
         // indicator, since the raw bytes there equal BigApic.
         return ID3v2Tag(4, Frame4("APIC", Synchsafe(BigApic.size()) + BigApic, 0x0001)) + Audio();
       },
       {{"APIC", BigApic}},
       {false}},
      {"V24CompressedReadWhole",
       [] { return ID3v2Tag(4, Frame4("APIC", Synchsafe(200000) + BigApic, 0x0009)) + Audio(); },
       {{"APIC", Synchsafe(200000) + BigApic, 0x0009}},
       {true}},
  };
}

class ID3v2SkipTest : public ::testing::TestWithParam<TSkipCase> {};

TEST_P(ID3v2SkipTest, LargeBodiesLoadLater) {
  const TSkipCase& row = GetParam();
  std::string bytes = row.Build();
  TMemorySource source(bytes);
  TID3v2Tag tag = ReadID3v2Tag(source, TID3v2Load::SkipLargeBodies);
  // Complete frames and skipped ones alike must give back their full bodies from the same source.
  ExpectFrames(source, tag, row.Frames);
  ASSERT_EQ(tag.Frames.size(), row.Complete.size());
  for (size_t i = 0; i < row.Complete.size(); ++i) {
    const TID3v2Frame& frame = tag.Frames[i];
    EXPECT_EQ(frame.IsComplete(), row.Complete[i]) << i << " " << frame.Id;
    // For a skipped body, the frame's offset and size locate the decoded body directly in the
    // file.
    if (!frame.IsComplete()) {  // the raw body lies where the frame says
      EXPECT_EQ(bytes.substr(static_cast<size_t>(frame.BodyOffset), frame.BodySize),
                row.Frames[i].Body);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Listing, ID3v2SkipTest, ::testing::ValuesIn(SkipCases()),
                         [](const auto& info) { return info.param.Name; });

TEST(ID3v2Listing, ReadsNeitherLargeBodiesNorPadding) {
  // A 1 MiB picture and 200000 bytes of padding, so a reader that loaded either would far exceed
  // the bound below.
  std::string bytes = ID3v2Tag(3,
                               Frame3("TIT2", "\0A"s) +
                                   Frame3("APIC", ApicBody("image/jpeg", 3, "", Picture(1 << 20))) +
                                   Frame3("TPE1", "\0B"s),
                               200000) +
                      Audio();
  TWatchedSource source(bytes);
  TID3v2Tag tag = ReadID3v2Tag(source, TID3v2Load::SkipLargeBodies);
  ASSERT_EQ(tag.Frames.size(), 3u);
  // TPE1 comes after the picture, so reaching it shows the walk stepped over the unread body.
  EXPECT_EQ(tag.Frames[2].Body, "\0B"s);
  // The headers, and of the picture only as much as its fields may take.
  EXPECT_LT(source.Requested(), ID3v2PictureFieldsMax + 1024u);
}

TEST(ID3v2Listing, SmallTagTakesOneReadAfterTheHeader) {
  // The tag, with 1024 bytes of padding, stays under the size read in one piece.
  std::string bytes = ID3v2Tag(3, SomeFrames() + Frame3("APIC", SmallTagApic), 1024) + Audio();
  TWatchedSource source(bytes);
  TID3v2Tag tag = ReadID3v2Tag(source, TID3v2Load::SkipLargeBodies);
  EXPECT_EQ(tag.Frames.size(), 3u);
  // At most two reads: the 10-byte header, then the tag.
  EXPECT_LE(source.Reads(), 2);
}

TEST(ID3v2Listing, LoadFrameBodyFailsWhenTheFileShrank) {
  std::string bytes = ID3v2Tag(3, Frame3("APIC", BigApic)) + Audio();
  TMemorySource source(bytes);
  TID3v2Tag tag = ReadID3v2Tag(source, TID3v2Load::SkipLargeBodies);
  ASSERT_FALSE(tag.Frames.at(0).IsComplete());
  // The source is cut to 5000 bytes and given a path, which must appear in the error.
  TMemorySource shrunk(bytes.substr(0, 5000), "/music/a.mp3");
  try {
    // The skipped body's offset and size now reach past the end, so loading must throw eFileError,
    // not return a short body.
    LoadFrameBody(shrunk, tag, tag.Frames[0]);
    FAIL() << "no error";
  } catch (const eFileError& e) {
    EXPECT_NE(std::string(e.what()).find("/music/a.mp3"), std::string::npos) << e.what();
  }
}

// ---------------------------------------------------------------------------
// Rendering. The expected bytes come from the fixture builder, which shares
// no code with the renderer.

struct TRenderCase {
  std::string Name;
  int Version;
  size_t Padding;
};

void PrintTo(const TRenderCase& row, std::ostream* os) {
  *os << row.Name;
}

class ID3v2RenderTest : public ::testing::TestWithParam<TRenderCase> {};

TEST_P(ID3v2RenderTest, RendersAndReadsBack) {
  const TRenderCase& row = GetParam();
  // Short and long sizes, a picture holding the unsynchronisation bait, kept frame flags of
  // 0x4000, and an empty body.
  const std::vector<TExpected> frames = {{"TIT2", "\0Title"s},
                                         {"TXXX", Letters300},
                                         {"APIC", ApicBody("image/png", 3, "", UnsyncBait)},
                                         {"TENC", "\0enc"s, 0x4000},
                                         {"TPE1", ""}};
  TID3v2Tag tag;
  tag.Version = row.Version;
  std::string expectedFrames;
  for (const TExpected& f : frames) {
    // Each frame's size equals its body's length and its offset is -1. The expected bytes come
    // from the fixture builder with the same flags.
    tag.Frames.push_back({f.Id, f.Flags, f.Body, -1, static_cast<uint32_t>(f.Body.size())});
    expectedFrames += ID3v2Frame(row.Version, f.Id, f.Body, f.Flags);
  }

  std::string rendered = RenderID3v2Tag(tag, row.Padding);
  // The bait inside the picture appears unchanged, so the renderer adds no unsynchronisation.
  EXPECT_EQ(rendered, ID3v2Tag(row.Version, expectedFrames, row.Padding));
  // RenderedID3v2Size must predict the output length without the padding.
  EXPECT_EQ(RenderedID3v2Size(tag) + row.Padding, rendered.size());

  TMemorySource source(rendered + Audio());
  TID3v2Tag back = ReadID3v2Tag(source, TID3v2Load::Everything);
  EXPECT_EQ(back.Version, row.Version);
  EXPECT_EQ(back.TagEnd, static_cast<int64_t>(rendered.size()));
  ExpectFrames(source, back, frames);
}

INSTANTIATE_TEST_SUITE_P(Versions, ID3v2RenderTest,
                         ::testing::Values(TRenderCase{"V23NoPadding", 3, 0},
                                           TRenderCase{"V23Padded", 3, 1000},
                                           TRenderCase{"V24Padded", 4, 1024}),
                         [](const auto& info) { return info.param.Name; });

// A tag read from the file renders back as a clean tag of the same frames.
struct TRewriteCase {
  std::string Name;
  std::function<std::string()> Stored;
  std::function<std::string()> Clean;
};

void PrintTo(const TRewriteCase& row, std::ostream* os) {
  *os << row.Name;
}

std::vector<TRewriteCase> RewriteCases() {
  return {
      {"V24UnsyncAndDataLength",
       [] {
         // Flags 0x4003 must render as 0x4000: the data length and unsynchronisation go, and the
         // other bit stays.
         return ID3v2Tag(
             4, Frame4("TXXX", Synchsafe(DataLengthBody.size()) + Unsynchronise(DataLengthBody),
                       0x4003));
       },
       [] { return ID3v2Tag(4, Frame4("TXXX", DataLengthBody, 0x4000)); }},
      {"V24HeaderUnsync",
       [] { return ID3v2Tag(4, Frame4("TXXX", Unsynchronise(UnsyncBait)), 0, 0x80); },
       [] { return ID3v2Tag(4, Frame4("TXXX", UnsyncBait)); }},
      {"V23TagWideUnsyncWithExtendedHeader",
       [] {
         std::string ext = "\0\0\0\x06"s + "\0\0"s + "\0\0\0\0"s;
         // Header flags 0xC0 announce unsynchronisation and an extended header. The clean render
         // has neither.
         return ID3v2Tag(3, Unsynchronise(ext + Frame3("PRIV", Bait511)), 0, 0xC0);
       },
       [] { return ID3v2Tag(3, Frame3("PRIV", Bait511)); }},
      {"V24PlainSizesBecomeSynchsafe",
       [] { return ID3v2Tag(4, Frame3("TXXX", Letters300) + Frame3("TIT2", "\0A"s)); },
       [] { return ID3v2Tag(4, Frame4("TXXX", Letters300) + Frame4("TIT2", "\0A"s)); }},
  };
}

class ID3v2RewriteTest : public ::testing::TestWithParam<TRewriteCase> {};

TEST_P(ID3v2RewriteTest, RendersClean) {
  // Both callables are evaluated separately for the stored tag and for the clean one.
  TMemorySource source(GetParam().Stored() + Audio());
  TID3v2Tag tag = ReadID3v2Tag(source, TID3v2Load::Everything);
  EXPECT_EQ(RenderID3v2Tag(tag, 0), GetParam().Clean());
}

INSTANTIATE_TEST_SUITE_P(ReadThenRender, ID3v2RewriteTest, ::testing::ValuesIn(RewriteCases()),
                         [](const auto& info) { return info.param.Name; });

struct TRejectCase {
  std::string Name;
  TID3v2Tag Tag;
};

void PrintTo(const TRejectCase& row, std::ostream* os) {
  *os << row.Name;
}

// A tag of the given version holding only this frame.
TID3v2Tag TagOf(int version, TID3v2Frame frame) {
  TID3v2Tag tag;
  tag.Version = version;
  tag.Frames.push_back(std::move(frame));
  return tag;
}

class ID3v2RenderRejectTest : public ::testing::TestWithParam<TRejectCase> {};

TEST_P(ID3v2RenderRejectTest, Throws) {
  // Both the renderer and the size function must refuse the same tags.
  EXPECT_THROW(RenderID3v2Tag(GetParam().Tag, 0), std::logic_error);
  EXPECT_THROW(RenderedID3v2Size(GetParam().Tag), std::logic_error);
}

INSTANTIATE_TEST_SUITE_P(
    Invalid, ID3v2RenderRejectTest,
    ::testing::Values(TRejectCase{"V22Tag", TagOf(2, {"TT2", 0, "\0A"s})},
                      TRejectCase{"IncompleteFrame", TagOf(3, {"APIC", 0, "head", 100, 9000})},
                      TRejectCase{"ThreeLetterIdInV23Tag", TagOf(3, {"TT2", 0, "\0A"s})}),
    [](const auto& info) { return info.param.Name; });

// ---------------------------------------------------------------------------

struct THeaderCase {
  std::string Name;
  std::string Bytes;
  bool Expected;
};

void PrintTo(const THeaderCase& row, std::ostream* os) {
  *os << row.Name;
}

class ID3v2HeaderTest : public ::testing::TestWithParam<THeaderCase> {};

TEST_P(ID3v2HeaderTest, Recognised) {
  TMemorySource source(GetParam().Bytes);
  EXPECT_EQ(HasID3v2Header(source), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Starts, ID3v2HeaderTest,
    ::testing::Values(THeaderCase{"Tag", ID3v2Tag(3, "") + Audio(), true},
                      THeaderCase{"BareHeaderAtEndOfFile", ID3v2Tag(4, ""), true},
                      THeaderCase{"ShorterThanAHeader", "ID3\x03\0\0"s, false},
                      THeaderCase{"Audio", Audio(), false}, THeaderCase{"Empty", "", false},
                      THeaderCase{"LowerCase", "id3\x03\0\0\0\0\0\0"s + Audio(), false}),
    [](const auto& info) { return info.param.Name; });

}  // namespace
