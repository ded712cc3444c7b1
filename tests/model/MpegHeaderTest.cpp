/*
 * Checks MPEG audio frame header decoding, Xing/Info/VBRI header parsing, the search for the first
 * frame of a stream, and the audio properties derived from that frame, mostly as parameterised
 * tables. Rows are built from a TFrameSpec through the builder helpers or from literal header
 * bytes, and each row type has a PrintTo that names the row in failure output. The search tests
 * read through a TWatchedSource, which records every range asked for, so they check the offset
 * found and also that nothing outside start to audio end was read. The property tests hand
 * DeriveAudioProperties a TFirstFrame, the same offset, header and VBR header that FindFrameHeader
 * returns, together with an audio end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>

#include "Mp3Builder.h"
#include "TestSupport.h"
#include "model/MpegHeader.h"

namespace {

TFrameSpec MakeSpec(int version, int layer, int bitrateIndex, int sampleRateIndex,
                    int channelMode = 1) {
  TFrameSpec s;
  s.Version = version;
  s.Layer = layer;
  s.BitrateIndex = bitrateIndex;
  s.SampleRateIndex = sampleRateIndex;
  s.ChannelMode = channelMode;
  return s;
}

// MPEG-1 Layer III, 128 kbit/s, 44100 Hz, joint stereo: 417-byte frames.
const TFrameSpec kCd = MakeSpec(3, 3, 9, 0);
// The unpadded frame length: 144 * 128,000 / 44,100 = 417.96, rounded down to 417.
constexpr size_t kCdFrame = 417;

// Bytes from a literal that may hold zero bytes.
std::string operator""_b(const char* bytes, size_t size) {
  // A plain literal would stop at its first zero byte; the length handed to the operator keeps all
  // of them.
  return std::string(bytes, size);
}

std::string Zeros(size_t n) {
  return std::string(n, '\0');
}

// Most significant byte first, the order the Xing, Info and VBRI fields use.
std::string Be32(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

// A frame whose first `frameLength` bytes are the header and zeros; free format
// frames have no length of their own, so it is given.
std::string FreeFormatFrames(const TFrameSpec& frameSpec, size_t frameLength, size_t count) {
  TFrameSpec free = frameSpec;
  // Bit rate index 0 marks free format.
  free.BitrateIndex = 0;
  std::string one = MpegHeaderBytes(free);
  // The header is padded with zeros to the given length, because free format gives no length of
  // its own.
  one.resize(frameLength, '\0');
  std::string all;
  for (size_t i = 0; i < count; ++i) all += one;
  return all;
}

// ------------------------------------------------------------- header decoding

struct THeaderCase {
  const char* Name;
  std::string Bytes;
  const char* Version;
  const char* Layer;
  // FrameLength includes any padding slot and is 0 for free format.
  int Bitrate, SampleRate, SamplesPerFrame, FrameLength;
  const char* ChannelMode;
  const char* Emphasis;
  bool Crc, Copyright, Original;
};
// Names the row in failure output instead of dumping its bytes.
void PrintTo(const THeaderCase& c, std::ostream* os) {
  *os << c.Name;
}

class MpegHeaderDecode : public testing::TestWithParam<THeaderCase> {};

TEST_P(MpegHeaderDecode, ReadsEveryField) {
  const THeaderCase& c = GetParam();
  // The row must pass IsValid before the constructor is tried, so a bad row fails here rather than
  // by throwing.
  ASSERT_TRUE(TMpegHeader::IsValid(c.Bytes));
  const TMpegHeader h(c.Bytes);
  EXPECT_EQ(h.Bytes(), c.Bytes);
  EXPECT_EQ(h.VersionText(), c.Version);
  EXPECT_EQ(h.LayerText(), c.Layer);
  EXPECT_EQ(h.Bitrate(), c.Bitrate);
  EXPECT_EQ(h.SampleRate(), c.SampleRate);
  EXPECT_EQ(h.SamplesPerFrame(), c.SamplesPerFrame);
  EXPECT_EQ(h.FrameLength(), c.FrameLength);
  EXPECT_EQ(h.ChannelModeText(), c.ChannelMode);
  EXPECT_EQ(h.EmphasisText(), c.Emphasis);
  EXPECT_EQ(h.HasCrc(), c.Crc);
  EXPECT_EQ(h.IsCopyrighted(), c.Copyright);
  EXPECT_EQ(h.IsOriginal(), c.Original);
}

// Frame lengths: Layer I (12 * bit rate / sample rate + padding) * 4 bytes;
// Layers II and III samples / 8 * bit rate / sample rate + padding.
INSTANTIATE_TEST_SUITE_P(
    Headers, MpegHeaderDecode,
    testing::Values(THeaderCase{"Mpeg1Layer3", "\xFF\xFB\x90\x64"_b, "MPEG 1.0", "Layer III", 128,
                                44100, 1152, 417, "联合立体声", "无", false, false, true},
                    THeaderCase{"Mpeg1Layer3PaddedMonoCrc", "\xFF\xFA\x92\xC0"_b, "MPEG 1.0",
                                "Layer III", 128, 44100, 1152, 418, "单通道", "无", true, false,
                                false},
                    THeaderCase{"Mpeg1Layer1", "\xFF\xFF\x50\x00"_b, "MPEG 1.0", "Layer I", 160,
                                44100, 384, 172, "立体声", "无", false, false, false},
                    THeaderCase{"Mpeg1Layer1Padded", "\xFF\xFF\x52\x00"_b, "MPEG 1.0", "Layer I",
                                160, 44100, 384, 176, "立体声", "无", false, false, false},
                    THeaderCase{"Mpeg1Layer2DualCopyright", "\xFF\xFD\xE4\x8D"_b, "MPEG 1.0",
                                "Layer II", 384, 48000, 1152, 1152, "双通道", "50/15 ms", false,
                                true, true},
                    THeaderCase{"Mpeg2Layer3", "\xFF\xF3\x80\xC3"_b, "MPEG 2.0", "Layer III", 64,
                                22050, 576, 208, "单通道", "CCITT J.17", false, false, false},
                    THeaderCase{"Mpeg2Layer1", "\xFF\xF7\x54\x00"_b, "MPEG 2.0", "Layer I", 80,
                                24000, 384, 160, "立体声", "无", false, false, false},
                    THeaderCase{"Mpeg2Layer2", "\xFF\xF5\xE8\x40"_b, "MPEG 2.0", "Layer II", 160,
                                16000, 1152, 1440, "联合立体声", "无", false, false, false},
                    THeaderCase{"Mpeg25Layer3", "\xFF\xE3\x88\x44"_b, "MPEG 2.5", "Layer III", 64,
                                8000, 576, 576, "联合立体声", "无", false, false, true},
                    THeaderCase{"Mpeg25Layer3LowestRate", "\xFF\xE2\x10\x00"_b, "MPEG 2.5",
                                "Layer III", 8, 11025, 576, 52, "立体声", "无", true, false, false},
                    THeaderCase{"FreeFormat", "\xFF\xFB\x00\x64"_b, "MPEG 1.0", "Layer III", 0,
                                44100, 1152, 0, "联合立体声", "无", false, false, true}),
    [](const auto& info) { return std::string(info.param.Name); });

// One row: header bytes and whether they may be used.
struct TValidityCase {
  const char* Name;
  std::string Bytes;
  bool Valid;
};
void PrintTo(const TValidityCase& c, std::ostream* os) {
  *os << c.Name;
}

class MpegHeaderValidity : public testing::TestWithParam<TValidityCase> {};

TEST_P(MpegHeaderValidity, AcceptsOnlyUsableHeaders) {
  const TValidityCase& c = GetParam();
  EXPECT_EQ(TMpegHeader::IsValid(c.Bytes), c.Valid);
  // An unusable header must also make the constructor throw invalid_argument; valid rows only
  // check IsValid.
  if (!c.Valid) {
    EXPECT_THROW(TMpegHeader{c.Bytes}, std::invalid_argument);
  }
}

// Each refused row is named for the one thing that makes it unusable: too few bytes, a sync byte,
// a reserved version or layer, bit rate index 15, sample rate index 3, or reserved emphasis. Free
// format is accepted.
INSTANTIATE_TEST_SUITE_P(
    Headers, MpegHeaderValidity,
    testing::Values(TValidityCase{"Mpeg1", "\xFF\xFB\x90\x64"_b, true},
                    TValidityCase{"Mpeg25Sync", "\xFF\xE3\x88\x44"_b, true},
                    TValidityCase{"FreeFormat", "\xFF\xFB\x00\x64"_b, true},
                    TValidityCase{"TooShort", "\xFF\xFB\x90"_b, false},
                    TValidityCase{"FirstByteNotSync", "\xFE\xFB\x90\x64"_b, false},
                    TValidityCase{"SecondByteNotSync", "\xFF\xDB\x90\x64"_b, false},
                    TValidityCase{"ReservedVersion", "\xFF\xEB\x90\x64"_b, false},
                    TValidityCase{"ReservedLayer", "\xFF\xF9\x90\x64"_b, false},
                    TValidityCase{"BitrateIndex15", "\xFF\xFB\xF0\x64"_b, false},
                    TValidityCase{"SampleRateIndex3", "\xFF\xFB\x9C\x64"_b, false},
                    TValidityCase{"ReservedEmphasis", "\xFF\xFB\x90\x66"_b, false}),
    [](const auto& info) { return std::string(info.param.Name); });

// Two headers belong to one stream when version, layer and sample rate agree. The first check
// changes bit rate, padding, channel mode and CRC together and still matches, and each later check
// changes only the version, the layer or the sample rate index.
TEST(MpegHeader, SameStreamComparesVersionLayerAndSampleRateOnly) {
  const TMpegHeader base(MpegHeaderBytes(kCd));
  TFrameSpec other = kCd;
  other.BitrateIndex = 14;
  other.Padding = true;
  other.ChannelMode = 3;
  other.Crc = true;
  EXPECT_TRUE(base.SameStream(TMpegHeader(MpegHeaderBytes(other))));
  EXPECT_FALSE(base.SameStream(TMpegHeader(MpegHeaderBytes(MakeSpec(2, 3, 9, 0)))));
  EXPECT_FALSE(base.SameStream(TMpegHeader(MpegHeaderBytes(MakeSpec(3, 2, 9, 0)))));
  EXPECT_FALSE(base.SameStream(TMpegHeader(MpegHeaderBytes(MakeSpec(3, 3, 9, 1)))));
}

// ------------------------------------------------------------------ VBR headers

struct TVbrCase {
  const char* Name;
  TFrameSpec FrameSpec;
  std::string Word;  // "Xing", "Info", "VBRI", or empty for a plain frame
  size_t Offset;     // where the word is written
  uint32_t Flags;    // Xing/Info only
  uint32_t Frames, Bytes;
  size_t Cut;  // the frame's bytes handed over; 0 for all
  TVbrHeader::TKind Kind;
  // What the parse must return: empty when the flags leave a field out or the cut removes its
  // bytes.
  std::optional<uint32_t> ExpectFrames, ExpectBytes;
};
void PrintTo(const TVbrCase& c, std::ostream* os) {
  *os << c.Name;
}

// Writes the header the row describes into a frame of zeros.
std::string VbrFixture(const TVbrCase& c) {
  // A whole frame of zeros, so the word fits at any offset a row names.
  std::string frame = MpegFrame(c.FrameSpec);
  std::string h = c.Word;
  if (c.Word == "VBRI") {
    // Version 1, delay 0, quality 75, byte count, frame count.
    h += std::string("\x00\x01\x00\x00\x00\x4B", 6) + Be32(c.Bytes) + Be32(c.Frames);
  } else if (!c.Word.empty()) {
    h += Be32(c.Flags);
    // Flag bit 1 announces the frame count and bit 2 the byte count, written in that order and
    // only when announced; bit 4, the table, writes nothing here.
    if (c.Flags & 1) h += Be32(c.Frames);
    if (c.Flags & 2) h += Be32(c.Bytes);
  }
  // Overwrites bytes in place, so the frame keeps its length.
  frame.replace(c.Offset, h.size(), h);
  return frame;
}

class VbrHeaderParse : public testing::TestWithParam<TVbrCase> {};

TEST_P(VbrHeaderParse, FindsHeaderAndFields) {
  const TVbrCase& c = GetParam();
  const std::string frame = VbrFixture(c);
  std::string_view given = frame;
  // A cut frame keeps the rest of its bytes in memory: none of them may be used.
  if (c.Cut > 0) given = given.substr(0, c.Cut);
  // The header comes from the uncut frame, so only the VBR parse sees the shorter view.
  const TVbrHeader vbr = ParseVbrHeader(given, TMpegHeader(frame.substr(0, 4)));
  EXPECT_EQ(vbr.Kind, c.Kind);
  EXPECT_EQ(vbr.Frames, c.ExpectFrames);
  EXPECT_EQ(vbr.Bytes, c.ExpectBytes);
}

constexpr auto kNone = TVbrHeader::TKind::None;
constexpr auto kXing = TVbrHeader::TKind::Xing;
constexpr auto kInfo = TVbrHeader::TKind::Info;
constexpr auto kVbri = TVbrHeader::TKind::Vbri;

// A CRC adds two bytes after the header, so the VBR word moves two bytes later.
TFrameSpec WithCrc(TFrameSpec s) {
  s.Crc = true;
  return s;
}

// These move the word: after the 4-byte header, side information takes 32 bytes in MPEG 1 stereo,
// 17 in MPEG 1 mono and MPEG 2 stereo, and 9 in MPEG 2 and 2.5 mono, which gives the offsets 36,
// 21 and 13.
const TFrameSpec kCdMono = MakeSpec(3, 3, 9, 0, 3);
const TFrameSpec kMpeg2 = MakeSpec(2, 3, 8, 0);
const TFrameSpec kMpeg2Mono = MakeSpec(2, 3, 8, 0, 3);
const TFrameSpec kMpeg25Mono = MakeSpec(0, 3, 8, 2, 3);

// In the cut rows the Xing word is at 36 to 40, the flags at 40 to 44, the frame count at 44 to 48
// and the byte count at 48 to 52, so cuts at 38, 46 and 50 lose the word, the frame count and the
// byte count. In VBRI six bytes follow the word, putting the byte count at 46 to 50 and the frame
// count at 50 to 54, so a cut at 52 loses only the frame count.
INSTANTIATE_TEST_SUITE_P(
    VbrHeaders, VbrHeaderParse,
    testing::Values(
        // Where the word sits, by version and channel mode.
        TVbrCase{"Mpeg1StereoAt36", kCd, "Xing", 36, 0x0F, 10000, 4000000, 0, kXing, 10000,
                 4000000},
        TVbrCase{"Mpeg1MonoAt21", kCdMono, "Xing", 21, 0x0F, 10000, 4000000, 0, kXing, 10000,
                 4000000},
        TVbrCase{"Mpeg2StereoAt21", kMpeg2, "Xing", 21, 0x0F, 3000, 600000, 0, kXing, 3000, 600000},
        TVbrCase{"Mpeg2MonoAt13", kMpeg2Mono, "Xing", 13, 0x0F, 3000, 600000, 0, kXing, 3000,
                 600000},
        TVbrCase{"Mpeg25MonoInfoAt13", kMpeg25Mono, "Info", 13, 0x0F, 800, 460000, 0, kInfo, 800,
                 460000},
        TVbrCase{"Mpeg1WithCrcAt38", WithCrc(kCd), "Xing", 38, 0x0F, 10000, 4000000, 0, kXing,
                 10000, 4000000},
        TVbrCase{"Mpeg2MonoWithCrcAt15", WithCrc(kMpeg2Mono), "Xing", 15, 0x0F, 3000, 600000, 0,
                 kXing, 3000, 600000},
        TVbrCase{"Mpeg1MonoAt36IsNotAHeader", kCdMono, "Xing", 36, 0x0F, 10000, 4000000, 0, kNone,
                 std::nullopt, std::nullopt},
        TVbrCase{"Mpeg2StereoAt36IsNotAHeader", kMpeg2, "Xing", 36, 0x0F, 3000, 600000, 0, kNone,
                 std::nullopt, std::nullopt},
        TVbrCase{"Mpeg1WithCrcAt36AsEncodersWriteIt", WithCrc(kCd), "Xing", 36, 0x0F, 10000,
                 4000000, 0, kXing, 10000, 4000000},
        TVbrCase{"Mpeg1WithoutCrcAt38IsNotAHeader", kCd, "Xing", 38, 0x0F, 10000, 4000000, 0, kNone,
                 std::nullopt, std::nullopt},
        // Which fields the flags announce.
        TVbrCase{"FrameCountOnly", kCd, "Xing", 36, 0x01, 500, 0, 0, kXing, 500, std::nullopt},
        TVbrCase{"ByteCountOnly", kCd, "Xing", 36, 0x02, 0, 123456, 0, kXing, std::nullopt, 123456},
        TVbrCase{"FrameCountAndTable", kCd, "Xing", 36, 0x05, 500, 0, 0, kXing, 500, std::nullopt},
        TVbrCase{"FrameAndByteCounts", kCd, "Xing", 36, 0x03, 500, 99999, 0, kXing, 500, 99999},
        TVbrCase{"NoFlags", kCd, "Xing", 36, 0x00, 0, 0, 0, kXing, std::nullopt, std::nullopt},
        TVbrCase{"CountAbove16Bits", kCd, "Xing", 36, 0x0F, 70000, 1, 0, kXing, 70000, 1},
        TVbrCase{"CountWithAllBitsSet", kCd, "Xing", 36, 0x03, 0xFFFFFFFF, 0x80000000, 0, kXing,
                 0xFFFFFFFF, 0x80000000},
        TVbrCase{"InfoMarksCbr", kCd, "Info", 36, 0x0F, 10000, 4000000, 0, kInfo, 10000, 4000000},
        TVbrCase{"Vbri", kCd, "VBRI", 36, 0, 5000, 2100000, 0, kVbri, 5000, 2100000},
        TVbrCase{"VbriInMpeg2At36", kMpeg2, "VBRI", 36, 0, 3000, 600000, 0, kVbri, 3000, 600000},
        TVbrCase{"PlainFrame", kCd, "", 0, 0, 0, 0, 0, kNone, std::nullopt, std::nullopt},
        // Bytes that are not handed over are never read.
        TVbrCase{"CutInsideWord", kCd, "Xing", 36, 0x0F, 10000, 4000000, 38, kNone, std::nullopt,
                 std::nullopt},
        TVbrCase{"CutInsideFrameCount", kCd, "Xing", 36, 0x0F, 10000, 4000000, 46, kXing,
                 std::nullopt, std::nullopt},
        TVbrCase{"CutInsideByteCount", kCd, "Xing", 36, 0x0F, 10000, 4000000, 50, kXing, 10000,
                 std::nullopt},
        TVbrCase{"VbriCutInsideFrameCount", kCd, "VBRI", 36, 0, 5000, 2100000, 52, kVbri,
                 std::nullopt, 2100000}),
    [](const auto& info) { return std::string(info.param.Name); });

// ------------------------------------------------------------ frame search

struct TSearchInput {
  std::string Bytes;
  // The offset the search begins at; bytes before it are never read.
  int64_t Start = 0;
  int64_t AudioEnd = -1;  // -1: the end of the bytes
  // The offset the stream must be found at, or empty when no stream may be found.
  std::optional<int64_t> Expected;
};

struct TSearchCase {
  const char* Name;
  // Builds the row's input when the test runs, so rows can compute sizes from the builders.
  std::function<TSearchInput()> Make;
};
void PrintTo(const TSearchCase& c, std::ostream* os) {
  *os << c.Name;
}

class FrameSearch : public testing::TestWithParam<TSearchCase> {};

TEST_P(FrameSearch, FindsTheFirstFrameOfAStream) {
  TSearchInput in = GetParam().Make();
  // -1 in a row stands for the whole buffer.
  const int64_t audioEnd = in.AudioEnd < 0 ? static_cast<int64_t>(in.Bytes.size()) : in.AudioEnd;
  TWatchedSource source(in.Bytes);
  const auto found = FindFrameHeader(source, in.Start, audioEnd);
  ASSERT_EQ(found.has_value(), in.Expected.has_value());
  if (found) {
    EXPECT_EQ(found->Offset, *in.Expected);
    // The header reported must be the four bytes at the expected offset.
    EXPECT_EQ(found->Header.Bytes(), in.Bytes.substr(static_cast<size_t>(*in.Expected), 4));
  }
  // Only the bytes between the start and the end of the audio are ever asked for.
  if (source.Reads() > 0) {
    EXPECT_GE(source.Lowest(), in.Start);
    EXPECT_LE(source.HighestEnd(), audioEnd);
  }
}

// A bad header, the rest of a 417-byte frame, then a real stream: the stream
// is found only if the bad header is refused.
TSearchInput AfterBadHeader(std::string_view header) {
  // The bad header is at 0 and a real header at 417, exactly where the next frame would be if the
  // bad header were taken. The search must refuse offset 0 and report 417.
  return {std::string(header) + Zeros(kCdFrame - 4) + MpegFrames(kCd, 2), 0, -1, kCdFrame};
}

// A header is accepted only with a second header of the same stream one frame length later, inside
// the audio end. A single frame is accepted when it ends exactly at the audio end. Free format
// headers are paired by the distance to the next matching header, which 600 bytes passes and 3,000
// does not.
INSTANTIATE_TEST_SUITE_P(
    Search, FrameSearch,
    testing::Values(
        TSearchCase{"StreamAtStart",
                    [] {
                      return TSearchInput{MpegFrames(kCd, 3), 0, -1, 0};
                    }},
        TSearchCase{"StartsAfterTagWhosePictureHoldsFrames",
                    [] {
                      // Frames inside a picture in the tag: the search starts after the tag, so
                      // none of them is read.
                      const std::string picture = "\xFF\xD8\xFF\xE0" + MpegFrames(kCd, 3);
                      const std::string tag = ID3v2Tag(
                          3, ID3v2Frame(3, "APIC", ApicBody("image/jpeg", 3, "", picture)));
                      const auto start = static_cast<int64_t>(tag.size());
                      return TSearchInput{tag + MpegFrames(kCd, 3), start, -1, start};
                    }},
        TSearchCase{"StartInsideFrameLooksNoFurtherBack",
                    [] {
                      // Starting at byte 1 of the first frame, the second frame at 417 is the
                      // first one found.
                      return TSearchInput{MpegFrames(kCd, 3), 1, -1, kCdFrame};
                    }},
        TSearchCase{"HeaderLikeJunkWithoutNextFrame",
                    [] {
                      std::string junk = "\xFF\xD8\xFF\xE0" + std::string(100, 'p');
                      // Header-like bytes followed by 600 bytes of q: there is no header one frame
                      // length later, so the search goes on to the real stream.
                      junk += "\xFF\xFB\x90\x00"_b + std::string(600, 'q');
                      const auto at = static_cast<int64_t>(junk.size());
                      return TSearchInput{junk + MpegFrames(kCd, 2), 0, -1, at};
                    }},
        TSearchCase{"SingleFrameEndingAtId3v1",
                    [] {
                      std::string file = MpegFrame(kCd) + ID3v1Tag("t", "a", "b", "2001", "c", 1);
                      // The audio ends at the frame's end, before the ID3v1 tag.
                      return TSearchInput{file, 0, static_cast<int64_t>(kCdFrame), 0};
                    }},
        TSearchCase{"SingleFrameEndingAtEndOfFile",
                    [] {
                      return TSearchInput{Zeros(5) + MpegFrame(kCd), 0, -1, 5};
                    }},
        TSearchCase{"SingleFrameFollowedByJunk",
                    [] {
                      return TSearchInput{MpegFrame(kCd) + "0123456789", 0, -1, {}};
                    }},
        TSearchCase{"NextHeaderCutByAudioEnd",
                    [] {
                      // The audio ends three bytes into the second header, so the first frame
                      // cannot be confirmed.
                      return TSearchInput{MpegFrames(kCd, 2), 0, kCdFrame + 3, {}};
                    }},
        TSearchCase{"NextFrameOfOtherVersion",
                    [] {
                      // A following frame of another version does not confirm the first frame, so
                      // the stream found starts at 417.
                      return TSearchInput{MpegFrame(kCd) + MpegFrames(kMpeg2, 3), 0, -1, kCdFrame};
                    }},
        TSearchCase{"NextFrameAtOtherSampleRate",
                    [] {
                      return TSearchInput{MpegFrame(kCd) + MpegFrames(MakeSpec(3, 3, 9, 1), 3), 0,
                                          -1, kCdFrame};
                    }},
        TSearchCase{"Mpeg25Stream",
                    [] {
                      return TSearchInput{Zeros(10) + MpegFrames(kMpeg25Mono, 3), 0, -1, 10};
                    }},
        TSearchCase{"Mpeg2Layer1Stream",
                    [] {
                      return TSearchInput{MpegFrames(MakeSpec(2, 1, 5, 1), 3), 0, -1, 0};
                    }},
        TSearchCase{"Layer1PaddingIsFourBytes",
                    [] {
                      TFrameSpec s = MakeSpec(3, 1, 5, 0);
                      s.Padding = true;
                      return TSearchInput{MpegFrames(s, 3), 0, -1, 0};
                    }},
        TSearchCase{"Layer2Padded",
                    [] {
                      TFrameSpec s = MakeSpec(3, 2, 10, 0);
                      s.Padding = true;
                      return TSearchInput{MpegFrames(s, 3), 0, -1, 0};
                    }},
        TSearchCase{"ReservedEmphasisRefused", [] { return AfterBadHeader("\xFF\xFB\x90\x66"); }},
        TSearchCase{"SampleRateIndex3Refused", [] { return AfterBadHeader("\xFF\xFB\x9C\x64"); }},
        TSearchCase{"BitrateIndex15Refused", [] { return AfterBadHeader("\xFF\xFB\xF0\x64"); }},
        TSearchCase{"ReservedVersionRefused", [] { return AfterBadHeader("\xFF\xEB\x90\x64"); }},
        TSearchCase{"ReservedLayerRefused", [] { return AfterBadHeader("\xFF\xF9\x90\x64"); }},
        TSearchCase{"LoneFFBeforeStream",
                    [] {
                      // A lone FF is skipped.
                      return TSearchInput{"\xFF" + MpegFrames(kCd, 2), 0, -1, 1};
                    }},
        // FF FB 90 FF is a usable header whose next frame is missing; the
        // stream's own header starts at its fourth byte.
        TSearchCase{"ResumesOneByteAfterRefusedCandidate",
                    [] {
                      // The refused candidate starts at 0; the search must go back to byte 1, not
                      // skip past the bytes it inspected.
                      return TSearchInput{"\xFF\xFB\x90" + MpegFrames(kCd, 3), 0, -1, 3};
                    }},
        TSearchCase{"HeaderAcrossFirstBlock",
                    [] {
                      // The header's four bytes, 4,094 to 4,097, straddle offset 4,096.
                      return TSearchInput{Zeros(4094) + MpegFrames(kCd, 2), 0, -1, 4094};
                    }},
        TSearchCase{
            "StreamAfterMuchJunk",
            [] {
              return TSearchInput{std::string(100000, 'j') + MpegFrames(kCd, 2), 0, -1, 100000};
            }},
        TSearchCase{
            "LastOffsetWithinSearchLimit",
            [] {
              // The last offset the search may still reach, counted from the start at 7.
              const int64_t at = 7 + kFrameSearchLimit - 1;
              return TSearchInput{Zeros(static_cast<size_t>(at)) + MpegFrames(kCd, 2), 7, -1, at};
            }},
        TSearchCase{
            "FirstOffsetBeyondSearchLimit",
            [] {
              const int64_t at = 7 + kFrameSearchLimit;
              // One byte further is past the limit, so no stream is found even though a good one
              // is there.
              return TSearchInput{Zeros(static_cast<size_t>(at)) + MpegFrames(kCd, 2), 7, -1, {}};
            }},
        TSearchCase{"Empty",
                    [] {
                      return TSearchInput{"", 0, -1, {}};
                    }},
        TSearchCase{"StartAtAudioEnd",
                    [] {
                      // The start equals the audio end, so nothing is found.
                      return TSearchInput{MpegFrames(kCd, 2), 2 * kCdFrame, -1, {}};
                    }},
        TSearchCase{"FreeFormatStream",
                    [] {
                      // Free format frames of 600 bytes each.
                      return TSearchInput{FreeFormatFrames(kCd, 600, 3), 0, -1, 0};
                    }},
        TSearchCase{"FreeFormatWithoutNextHeader",
                    [] {
                      // A single free format frame with no header after it is refused.
                      return TSearchInput{FreeFormatFrames(kCd, 600, 1) + Zeros(3000), 0, -1, {}};
                    }},
        TSearchCase{"FreeFormatHeadersTooFarApart",
                    [] {
                      // Free format headers 3,000 bytes apart are too far to be paired.
                      return TSearchInput{FreeFormatFrames(kCd, 3000, 3), 0, -1, {}};
                    }},
        TSearchCase{
            "FreeFormatFollowedByFixedRate",
            [] {
              // The single free format frame is refused and the fixed-rate stream after it, at
              // 600, is found.
              return TSearchInput{FreeFormatFrames(kCd, 600, 1) + MpegFrames(kCd, 2), 0, -1, 600};
            }}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(FrameSearch, ReportsTheVbrHeaderOfTheFirstFrame) {
  const std::string tag = ID3v2Tag(3, ID3v2Frame(3, "TIT2", TextBody(0, "x")), 64);
  const std::string audio = XingFrame(kCd, "Xing", 70000) + MpegFrames(kCd, 4);
  TMemorySource source(tag + audio + ID3v1Tag("", "", "", "", "", 0));
  // The 128-byte ID3v1 tag at the end lies outside the audio.
  const int64_t audioEnd = source.Size() - 128;

  const auto found = FindFrameHeader(source, static_cast<int64_t>(tag.size()), audioEnd);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->Offset, static_cast<int64_t>(tag.size()));
  EXPECT_EQ(found->Vbr.Kind, TVbrHeader::TKind::Xing);
  EXPECT_EQ(found->Vbr.Frames, 70000u);

  // The duration comes from the Xing frame count, not from the bytes.
  const TAudioProperties p = DeriveAudioProperties(*found, audioEnd);
  EXPECT_TRUE(p.IsVbr);
  EXPECT_EQ(p.FrameCount, 70000);
  EXPECT_EQ(p.Duration, 1828);  // 70000 * 1152 / 44100
}

TEST(FrameSearch, ScansJunkInBlocks) {
  // 1 MiB of FF 00: an FF at every other byte, none of them a header.
  std::string junk;
  // 2^19 pairs of FF 00: 1,048,576 bytes.
  for (int i = 0; i < (1 << 19); ++i) junk += std::string("\xFF\x00", 2);
  TWatchedSource source(junk);
  EXPECT_FALSE(FindFrameHeader(source, 0, source.Size()).has_value());
  // Fewer than 100 reads over 1 MiB: the source is read in blocks, not byte by byte.
  EXPECT_LT(source.Reads(), 100);
}

// -------------------------------------------------------------- audio properties

struct TDeriveCase {
  const char* Name;
  TFrameSpec FrameSpec;
  TVbrHeader::TKind Kind;
  std::optional<uint32_t> VbrFrames;
  // Bytes from the first frame to the audio end.
  int64_t AudioBytes;
  int Duration, Bitrate, FrameCount;
  bool IsVbr;
  int SampleRate;
};
void PrintTo(const TDeriveCase& c, std::ostream* os) {
  *os << c.Name;
}

class AudioProperties : public testing::TestWithParam<TDeriveCase> {};

TEST_P(AudioProperties, ComeFromTheAudio) {
  const TDeriveCase& c = GetParam();
  std::string header;
  if (c.FrameSpec.BitrateIndex == 0) {
    // With a length of 4, the free format frame is just its header.
    header = FreeFormatFrames(c.FrameSpec, 4, 1);
  } else {
    header = MpegHeaderBytes(c.FrameSpec);
  }
  // The audio starts after a tag: only the bytes from the first frame count.
  const int64_t offset = 4096;
  // The VBR header carries no byte count, so its third member is left empty.
  const TFirstFrame first{offset, TMpegHeader(header), TVbrHeader{c.Kind, c.VbrFrames, {}}};
  const TAudioProperties p = DeriveAudioProperties(first, offset + c.AudioBytes);
  // Cbr row: 4,000,000 * 8 / 128,000 = 250 s and 4,000,000 / 417.96 = 9,570.3 frames, giving
  // 9,570. Xing rows: 10,000 * 1,152 / 44,100 = 261.2 s, and 4,100,000 * 8 / 261.2 s is 125.6
  // kbit/s, truncated to 125.
  EXPECT_EQ(p.Duration, c.Duration);
  // Without a usable frame count the header bit rate is reported. Free format has none, so all
  // three values are 0 there. 3 GiB at 128 kbit/s is 3,221,225,472 * 8 / 128,000 = 201,326.6 s.
  EXPECT_EQ(p.Bitrate, c.Bitrate);
  EXPECT_EQ(p.FrameCount, c.FrameCount);
  // A Xing header marks the stream VBR even when its frame count is missing or zero; those rows
  // fall back to the byte-based values. An Info header keeps the header bit rate and leaves IsVbr
  // false.
  EXPECT_EQ(p.IsVbr, c.IsVbr);
  EXPECT_EQ(p.SampleRate, c.SampleRate);
}

// 12,582,912 bytes * 8 / 320,000 = 314.6 s, truncated to 314; over 1,044.9-byte frames they are
// 12,042.2 frames, giving 12,042.
const TFrameSpec kCd320 = MakeSpec(3, 3, 14, 0);
// 1,000,000 bytes at 64 kbit/s last 125 s, and over 208.98-byte frames they are 4,785 frames.
const TFrameSpec kMono64 = MakeSpec(3, 3, 5, 0, 3);
// MPEG 2 has 576 samples per frame, so at 22,050 Hz its frames are the same 208.98 bytes. Xing
// row: 3,000 * 576 / 22,050 = 78.4 s, and 600,000 * 8 / 78.4 s is 61 kbit/s.
const TFrameSpec kMpeg2At64 = MakeSpec(2, 3, 8, 0);
// At 8,000 Hz frames are 576 bytes, so 480,000 bytes are 833.3 frames and 60 s. With 0xFFFFFFFF
// frames: 4,294,967,295 * 576 / 8,000 = 309,237,645 s, the frame count clamps to INT_MAX, and
// 1,000,000 bytes over that time are 0 kbit/s.
const TFrameSpec kMpeg25At64 = MakeSpec(0, 3, 8, 2, 3);
// Frames of 12 * 384,000 / 48,000 * 4 = 384 bytes: 960,000 bytes are 2,500 frames and 20 s.
const TFrameSpec kLayer1At384 = MakeSpec(3, 1, 12, 1);
// Frames of 576 bytes: 2,400,000 bytes are 4,166.7 frames, which rounds to 4,167.
const TFrameSpec kLayer2At192 = MakeSpec(3, 2, 10, 1);
// At 8 kbit/s, 2^50 bytes would take about 1.1e12 s, so duration and frame count both clamp to
// INT_MAX.
const TFrameSpec kMpeg2Layer2At8 = MakeSpec(2, 2, 1, 0);

// Without a frame count: play time = audio bits / bit rate, frames = audio
// bytes / mean frame length, to the nearest whole frame. With one: play time = frames * samples /
// sample rate.
INSTANTIATE_TEST_SUITE_P(
    Audio, AudioProperties,
    testing::Values(
        TDeriveCase{"Cbr", kCd, kNone, {}, 4000000, 250, 128, 9570, false, 44100},
        // Bit rates discard the remainder: 4,000,000 bytes over 261.2 s is 122.5 kbit/s.
        TDeriveCase{"XingBitrateTruncated", kCd, kXing, 10000, 4000000, 261, 122, 10000, true,
                    44100},
        TDeriveCase{"Xing", kCd, kXing, 10000, 4100000, 261, 125, 10000, true, 44100},
        TDeriveCase{"InfoKeepsHeaderBitrate", kCd, kInfo, 10000, 4100000, 261, 128, 10000, false,
                    44100},
        TDeriveCase{"Vbri", kCd, kVbri, 5000, 2100000, 130, 128, 5000, true, 44100},
        TDeriveCase{"XingCountAbove16Bits", kCd, kXing, 70000, 29000000, 1828, 126, 70000, true,
                    44100},
        TDeriveCase{"XingWithoutFrameCount", kCd, kXing, {}, 4000000, 250, 128, 9570, true, 44100},
        TDeriveCase{"XingWithZeroFrameCount", kCd, kXing, 0, 4000000, 250, 128, 9570, true, 44100},
        TDeriveCase{"Mono", kMono64, kNone, {}, 1000000, 125, 64, 4785, false, 44100},
        TDeriveCase{"Mpeg2Layer3Has576Samples",
                    kMpeg2At64,
                    kNone,
                    {},
                    1000000,
                    125,
                    64,
                    4785,
                    false,
                    22050},
        TDeriveCase{"Mpeg2Layer3Xing", kMpeg2At64, kXing, 3000, 600000, 78, 61, 3000, true, 22050},
        TDeriveCase{"Mpeg25Layer3", kMpeg25At64, kNone, {}, 480000, 60, 64, 833, false, 8000},
        TDeriveCase{
            "Layer1Has384Samples", kLayer1At384, kNone, {}, 960000, 20, 384, 2500, false, 48000},
        TDeriveCase{
            "Layer2Has1152Samples", kLayer2At192, kNone, {}, 2400000, 100, 192, 4167, false, 48000},
        TDeriveCase{
            "ProductsAbove32Bits", kCd320, kNone, {}, 12582912, 314, 320, 12042, false, 44100},
        TDeriveCase{
            "ThreeGiB", kCd, kNone, {}, int64_t{3} << 30, 201326, 128, 7707034, false, 44100},
        TDeriveCase{"ClampedToIntRange",
                    kMpeg2Layer2At8,
                    kNone,
                    {},
                    int64_t{1} << 50,
                    INT_MAX,
                    8,
                    INT_MAX,
                    false,
                    22050},
        TDeriveCase{"LargestFrameCount", kMpeg25At64, kXing, 0xFFFFFFFF, 1000000, 309237645, 0,
                    INT_MAX, true, 8000},
        TDeriveCase{"NoAudioBytes", kCd, kNone, {}, 0, 0, 128, 0, false, 44100},
        TDeriveCase{"FreeFormatWithoutCount",
                    MakeSpec(3, 3, 0, 0),
                    kNone,
                    {},
                    4000000,
                    0,
                    0,
                    0,
                    false,
                    44100},
        TDeriveCase{"FreeFormatWithXing", MakeSpec(3, 3, 0, 0), kXing, 10000, 4100000, 261, 125,
                    10000, true, 44100}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(AudioProperties, VbrHeaderWithAByteCountDescribesAStreamCutShort) {
  // Only the VBR frame and three more of a long stream are left; the header
  // still gives the whole stream's frames and bytes.
  struct TCase {
    const char* Name;
    std::string Audio;
    int Duration, Bitrate, FrameCount;
  };
  // Each audio is a VBR frame and three plain frames, far fewer bytes than the header's byte
  // count.
  const TCase cases[] = {
      // 4,000,000 bytes over 10,000 * 1152 / 44100 = 261.2 s: 122.5 kbit/s.
      {"Xing", XingFrame(kCd, "Xing", 10000, 0x0F, 4000000) + MpegFrames(kCd, 3), 261, 122, 10000},
      {"XingWithoutToc", XingFrame(kCd, "Xing", 10000, 0x03, 4000000) + MpegFrames(kCd, 3), 261,
       122, 10000},
      // 2,100,000 bytes over 130.6 s: 128.6 kbit/s.
      {"Vbri", VbriFrame(kCd, 5000, 2100000) + MpegFrames(kCd, 3), 130, 128, 5000},
      // Without a byte count the audio at hand is all there is to measure.
      {"XingWithoutByteCount", XingFrame(kCd, "Xing", 10000, 0x01) + MpegFrames(kCd, 3), 261, 0,
       10000},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TMemorySource source(c.Audio);
    const auto found = FindFrameHeader(source, 0, source.Size());
    ASSERT_TRUE(found.has_value());
    // Durations come from the frame count and bit rates from the header's byte count. Without a
    // byte count, the four frames at hand spread over 261.2 s give well under 1 kbit/s, so the bit
    // rate is 0.
    const TAudioProperties p = DeriveAudioProperties(*found, source.Size());
    EXPECT_TRUE(p.IsVbr);
    EXPECT_EQ(p.Duration, c.Duration);
    EXPECT_EQ(p.Bitrate, c.Bitrate);
    EXPECT_EQ(p.FrameCount, c.FrameCount);
  }
}

// Frames as an encoder lays them out: each one gets the padding slot when the
// running total of the exact mean length has passed another whole byte.
std::string EncoderFrames(TFrameSpec frame, int count) {
  const double mean = 144.0 * 128000 / 44100;  // 417.96 bytes for kCd
  std::string out;
  for (int i = 0; i < count; ++i) {
    // For i = 0 the frame is 417 bytes; for i = 1 it is floor(835.92) - 417 = 418. Every frame is
    // 417 or 418 bytes, and the total stays within a byte of count * 417.96.
    frame.Padding = static_cast<int64_t>((i + 1) * mean) - static_cast<int64_t>(i * mean) == 418;
    out += MpegFrame(frame);
  }
  return out;
}

TEST(AudioProperties, ConstantBitRateFramesAreCountedToTheNearestWhole) {
  // 143 frames of 417 or 418 bytes are 59,768 bytes: 142.9996 mean frames.
  for (int count : {1, 2, 5, 143, 1000}) {
    SCOPED_TRACE(count);
    const std::string audio = EncoderFrames(kCd, count);
    TMemorySource source(audio);
    const auto found = FindFrameHeader(source, 0, source.Size());
    ASSERT_TRUE(found.has_value());
    // 59,768 / 417.96 = 142.9996, which rounds to 143; truncating would give 142.
    EXPECT_EQ(DeriveAudioProperties(*found, source.Size()).FrameCount, count);
  }
}

TEST(AudioProperties, CarryTheHeaderTexts) {
  // Every header text is set to a value other than the defaults, so each property must come from
  // its own field.
  TFrameSpec s = MakeSpec(2, 2, 8, 1, 2);
  s.Crc = true;
  s.Copyright = true;
  s.Original = false;
  s.Emphasis = 3;
  const TFirstFrame first{0, TMpegHeader(MpegHeaderBytes(s)), {}};
  const TAudioProperties p = DeriveAudioProperties(first, 100000);
  EXPECT_EQ(p.MpegVersion, "MPEG 2.0");
  EXPECT_EQ(p.Layer, "Layer II");
  EXPECT_EQ(p.ChannelMode, "双通道");
  EXPECT_EQ(p.Emphasis, "CCITT J.17");
  EXPECT_TRUE(p.HasCrc);
  EXPECT_TRUE(p.IsCopyrighted);
  EXPECT_FALSE(p.IsOriginal);
  // Sample rate index 1 is 24,000 Hz in MPEG 2.
  EXPECT_EQ(p.SampleRate, 24000);
}

}  // namespace
