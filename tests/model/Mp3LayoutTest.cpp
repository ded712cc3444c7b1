// Files that are not what their names say, or that carry more tags than the
// usual two: other audio formats, tags in a row, tags after the audio, an
// ID3v2 size that runs past the end, and damaged picture frames. Each fixture
// is the smallest file that shows its fault.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Mp3Builder.h"
#include "model/ID3v2Tag.h"
#include "model/Mp3Classes.h"
#include "model/Mp3Layout.h"

namespace {

using namespace std::string_literals;

const std::string kAudio = MpegFrames(TFrameSpec{}, 40);
const std::string kJpeg = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(3000, 'j');

std::string Title(std::string_view text) {
  return ID3v2Frame(3, "TIT2", TextBody(0, text));
}

bool Contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

// Runs op and returns the message of the eFileError it throws ("" if none).
template <typename F>
std::string ErrorOf(F&& op) {
  try {
    op();
  } catch (const eFileError& e) {
    return e.what();
  }
  return "";
}

class Mp3Layout : public ::testing::Test {
 protected:
  TScopedTempDir Dir;
  TTempFolder Covers;
};

// --- Other audio formats -------------------------------------------------------

struct TForeignCase {
  const char* Name;
  std::string Bytes;
  std::string Phrase;
};
void PrintTo(const TForeignCase& c, std::ostream* os) {
  *os << c.Name;
}

// Each container holds MPEG frames in its data, where a search for frames
// that ignored the signature would find a stream.
std::vector<TForeignCase> ForeignCases() {
  const std::string le32 = std::string("\x24\x00\x00\x00", 4);
  return {
      {"Wav", "RIFF" + le32 + "WAVEfmt " + kAudio, "a WAV file"},
      {"Aiff", "FORM" + le32 + "AIFFCOMM" + kAudio, "an AIFF file"},
      {"Aifc", "FORM" + le32 + "AIFCCOMM" + kAudio, "an AIFF file"},
      {"Flac", "fLaC" + kAudio, "a FLAC file"},
      {"FlacAfterAnID3v2Tag", ID3v2Tag(3, Title("t"), 64) + "fLaC" + kAudio, "a FLAC file"},
      // Zero bytes after the tag, which removing the tag would take too.
      {"MonkeysAudioAfterAnID3v2TagAndZeroBytes",
       ID3v2Tag(3, Title("t")) + std::string(100, '\0') + "MAC " + kAudio, "a Monkey's Audio file"},
      {"Mp4AfterAnID3v2TagAndZeroBytes",
       ID3v2Tag(3, Title("t")) + std::string(100, '\0') + std::string("\x00\x00\x00\x20", 4) +
           "ftypM4A " + kAudio,
       "an MP4 file"},
      {"Ogg", "OggS" + kAudio, "an Ogg file"},
      {"Dsf", "DSD " + kAudio, "a DSF file"},
      {"MonkeysAudio", "MAC " + kAudio, "a Monkey's Audio file"},
      {"WavPack", "wvpk" + kAudio, "a WavPack file"},
      {"Mp4", std::string("\x00\x00\x00\x20", 4) + "ftypM4A " + kAudio, "an MP4 file"},
  };
}

class ForeignFormat : public Mp3Layout, public ::testing::WithParamInterface<TForeignCase> {};

TEST_P(ForeignFormat, IsListedWithoutAudioAndNeverWritten) {
  const TForeignCase& c = GetParam();
  const std::string path = Dir.Write("foreign.mp3", c.Bytes + ID3v1Tag("T", "", "", "", "", 0));
  const std::string before = ReadFileBytes(path);
  TMp3 r(path, Covers);
  EXPECT_EQ(r.MpegVersion(), "");
  EXPECT_EQ(r.Bitrate(), 0);
  EXPECT_EQ(r.FrameCount(), 0);
  r.SetTitle("New");
  r.SetTitle2("New");
  const std::vector<std::function<void(TMp3&)>> operations = {
      [](TMp3& m) { m.WriteID3v1(); }, [](TMp3& m) { m.WriteID3v2(); },
      [](TMp3& m) { m.RemoveID3v1(); }, [](TMp3& m) { m.RemoveID3v2(); }};
  for (const auto& op : operations) {
    const std::string message = ErrorOf([&] { op(r); });
    EXPECT_EQ(message, path + ": is " + c.Phrase + ", not MP3; its tags were left as they were");
    EXPECT_EQ(ReadFileBytes(path), before);
  }
}

INSTANTIATE_TEST_SUITE_P(Containers, ForeignFormat, ::testing::ValuesIn(ForeignCases()),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(Mp3Layout, AFileWithoutMpegFramesIsNotWrittenUnlessItHoldsOnlyTags) {
  const std::string junk = Dir.Write("junk.mp3", ID3v2Tag(3, Title("t")) + std::string(3000, 'x'));
  const std::string before = ReadFileBytes(junk);
  TMp3 r(junk, Covers);
  r.SetTitle("New");
  EXPECT_TRUE(Contains(ErrorOf([&] { r.WriteID3v1(); }), junk + ": holds no MPEG audio frame"));
  EXPECT_TRUE(Contains(ErrorOf([&] { r.WriteID3v2(); }), junk + ": holds no MPEG audio frame"));
  EXPECT_EQ(ReadFileBytes(junk), before);

  // Nothing but tags: the tags can be written. (An empty file holds no tag
  // either and is not taken for an MP3 file at all.)
  for (const std::string& bytes : {ID3v2Tag(3, Title("t"), 100), ID3v1Tag("a", "", "", "", "", 0),
                                   ID3v2Tag(3, Title("t")) + ID3v1Tag("a", "", "", "", "", 0)}) {
    const std::string path = Dir.Write("tags.mp3", bytes);
    TMp3 t(path, Covers);
    t.SetTitle("One");
    t.SetTitle2("Two");
    t.WriteID3v2();
    t.WriteID3v1();
    TMp3 again(path, Covers);
    EXPECT_EQ(again.Title(), "One");
    EXPECT_EQ(again.Title2(), "Two");
  }
}

// --- ID3v2 tags in a row -------------------------------------------------------

TEST_F(Mp3Layout, TagsInARowAreReplacedAndRemovedTogether) {
  const std::string v1 = ID3v1Tag("v1", "", "", "", "", 0);
  struct TCase {
    const char* Name;
    std::string Tags;
  };
  const TCase cases[] = {
      {"Two", ID3v2Tag(3, Title("first")) + ID3v2Tag(3, Title("second"), 50)},
      {"TwoRoomy", ID3v2Tag(3, Title("first"), 2000) + ID3v2Tag(3, Title("second"))},
      {"Three", ID3v2Tag(3, Title("first")) + ID3v2Tag(4, Title("second")) +
                    ID3v2Tag(3, Title("third"), 10)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = Dir.Write("row.mp3", c.Tags + kAudio + v1);
    TMp3 r(path, Covers);
    EXPECT_EQ(r.Title2(), "first");
    EXPECT_EQ(r.FrameCount(), 40);
    r.RemoveID3v2();
    EXPECT_EQ(ReadFileBytes(path), kAudio + v1);
    EXPECT_FALSE(TMp3(path, Covers).HasID3v2());

    Dir.Write("row.mp3", c.Tags + kAudio + v1);
    TMp3 w(path, Covers);
    w.SetTitle2("new");
    w.WriteID3v2();
    const std::string after = ReadFileBytes(path);
    EXPECT_FALSE(Contains(after, "second"));
    EXPECT_FALSE(Contains(after, "third"));
    TMemorySource source(after);
    const TID3v2Tag tag = ReadID3v2Tag(source, TID3v2Load::Everything);
    EXPECT_EQ(after.substr(static_cast<size_t>(tag.TagEnd)), kAudio + v1);
    EXPECT_EQ(TMp3(path, Covers).Title2(), "new");
  }
}

// Headers that a read would take for a tag once the tags before them are
// gone: an incomplete tag behind the first, one inside the first tag's padding
// that runs past its end, and headers after zero bytes at the start. They go
// with the tag, so that no tag seems to be back after a removal; the audio
// stays whole.
TEST_F(Mp3Layout, HeadersBehindTheTagsGoWithThem) {
  const std::string first = ID3v2Tag(3, Title("first"), 200);
  const std::string firstFrames = first.substr(0, first.size() - 200);
  const std::string big("\x7F\x7F\x7F\x7F", 4);  // a size that runs past the end
  const std::string hidden = "ID3\x03\x00\x00"s + big + Title("hidden") +
                             ID3v2Frame(3, "COMM", "\x00XXX\x00"s + std::string(300, 'c'));
  struct TCase {
    const char* Name;
    std::string Head;  // what comes before the audio
    std::string Kept;  // what a removal keeps of it
    bool TagBefore;    // a read sees a tag
  };
  const TCase cases[] = {
      {"IncompleteBehindTheFirst", first + "ID3\x03\x00\x00"s + big + "xyz", "xyz", true},
      {"IncompleteInsideTheFirstsPadding", firstFrames + hidden, "", true},
      {"ZerosThenAnUnknownVersion",
       std::string(80, '\0') + "ID3\0\0\0\0\0\0\0"s + std::string(20, '\0'), "", false},
      {"ZerosThenATag", std::string(80, '\0') + ID3v2Tag(3, Title("hidden")), "", false},
      {"ZerosThenAnUnknownVersionThatClaimsTheAudio", std::string(8, '\0') + "ID3\x09\0\0"s + big,
       "", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = Dir.Write("behind.mp3", c.Head + kAudio);
    TMp3 r(path, Covers);
    EXPECT_EQ(r.HasID3v2(), c.TagBefore);
    EXPECT_EQ(r.Title2(), c.TagBefore ? "first" : "");
    EXPECT_EQ(r.FrameCount(), 40);
    r.RemoveID3v2();
    EXPECT_EQ(ReadFileBytes(path), c.Kept + kAudio);
    TMp3 again(path, Covers);
    EXPECT_FALSE(again.HasID3v2());
    EXPECT_EQ(again.FrameCount(), 40);

    Dir.Write("behind.mp3", c.Head + kAudio);
    TMp3 w(path, Covers);
    w.SetTitle2("new");
    w.WriteID3v2();
    const std::string after = ReadFileBytes(path);
    EXPECT_FALSE(Contains(after, "hidden"));
    EXPECT_TRUE(after.ends_with(kAudio));
    TMp3 written(path, Covers);
    EXPECT_EQ(written.Title2(), "new");
    EXPECT_EQ(written.FrameCount(), 40);
  }
}

TEST_F(Mp3Layout, TooManyHeadersInARowAreRefusedWhole) {
  std::string heads;
  for (int i = 0; i < ID3v2MaxLeadingTags + 6; ++i) heads += "ID3\0\0\0\0\0\0\0"s;
  const std::string path = Dir.Write("many.mp3", heads + kAudio);
  TMp3 r(path, Covers);
  const std::string error = ErrorOf([&] { r.RemoveID3v2(); });
  EXPECT_TRUE(Contains(error, path)) << error;
  EXPECT_TRUE(Contains(error, "in a row")) << error;
  EXPECT_EQ(ReadFileBytes(path), heads + kAudio);
}

// --- Tags after the audio ------------------------------------------------------

TEST_F(Mp3Layout, TagsAfterTheAudioAreNoAudioAndSurviveWrites) {
  const std::string v1 = ID3v1Tag("v1", "", "", "", "", 0);
  const std::string lyrics(3000, 'l');
  struct TCase {
    const char* Name;
    std::string After;
  };
  const TCase cases[] = {
      {"ApeTag", ApeTag("Title", std::string(3000, 'a'))},
      {"ApeTagWithoutHeader", ApeTag("Title", std::string(3000, 'a'), false)},
      {"Lyrics3v2", Lyrics3v2Block(lyrics)},
      {"AppendedID3v2", ID3v2TagWithFooter(Title(std::string(3000, 't')))},
      {"LyricsThenApe", Lyrics3v2Block(lyrics) + ApeTag("Artist", "a")},
  };
  for (const TCase& c : cases) {
    for (bool withV1 : {true, false}) {
      SCOPED_TRACE(std::string(c.Name) + (withV1 ? " with ID3v1" : ""));
      const std::string path = Dir.Write("after.mp3", kAudio + c.After + (withV1 ? v1 : ""));
      TMp3 r(path, Covers);
      EXPECT_EQ(r.FrameCount(), 40);
      EXPECT_EQ(r.Duration(), 1);
      EXPECT_EQ(r.Bitrate(), 128);
      r.SetTitle("new one");
      r.SetTitle2("new two");
      r.WriteID3v2();
      r.WriteID3v1();
      const std::string after = ReadFileBytes(path);
      EXPECT_TRUE(Contains(after, kAudio + c.After)) << "the tags after the audio were changed";
      TMp3 again(path, Covers);
      EXPECT_EQ(again.Title(), "new one");
      EXPECT_EQ(again.FrameCount(), 40);
      again.RemoveID3v1();
      again.RemoveID3v2();
      EXPECT_EQ(ReadFileBytes(path), kAudio + c.After);
    }
  }
}

// A constant bit rate stream whose frames take the padding slot as an encoder
// gives it, to keep the mean length exact. 32 kbit/s at 44.1 kHz: 104 bytes,
// or 105 with the slot, so a stray 128 bytes counted as audio add a frame.
std::string PaddedStream(TFrameSpec frame, int frames) {
  const int64_t rest = 144 * 32000 % 44100;  // the fraction of a byte per frame, in 1/44100
  int64_t owed = 0;
  std::string bytes;
  for (int i = 0; i < frames; ++i) {
    owed += rest;
    frame.Padding = owed >= 44100;
    if (frame.Padding) owed -= 44100;
    bytes += MpegFrame(frame);
  }
  return bytes;
}

// The frames a walk from the start finds, each header naming the length of
// its frame (with or without the padding slot), and where the walk stops.
std::pair<int, size_t> WalkHeaders(const std::string& bytes, TFrameSpec frame) {
  int frames = 0;
  size_t at = 0;
  for (bool found = true; found;) {
    found = false;
    for (bool padding : {false, true}) {
      frame.Padding = padding;
      if (bytes.compare(at, 4, MpegHeaderBytes(frame)) == 0 &&
          at + MpegFrameLength(frame) <= bytes.size()) {
        at += MpegFrameLength(frame);
        ++frames;
        found = true;
        break;
      }
    }
  }
  return {frames, at};
}

TEST_F(Mp3Layout, AnID3v1BlockBeforeAnAppendedTagIsNoAudio) {
  TFrameSpec frame;
  frame.BitrateIndex = 1;  // 32 kbit/s
  const std::string audio = PaddedStream(frame, 50);
  const std::string block = ID3v1Tag("old v1", "", "", "", "", 0);
  const std::string appended = ID3v2TagWithFooter(Title("appended"));
  for (bool withV1 : {false, true}) {
    SCOPED_TRACE(withV1 ? "an ID3v1 tag at the end too" : "the appended tag last");
    const std::string bytes =
        audio + block + appended + (withV1 ? ID3v1Tag("v1", "", "", "", "", 0) : "");
    const auto [walked, stop] = WalkHeaders(bytes, frame);
    ASSERT_EQ(stop, audio.size()) << "the walk ends where the block starts";
    const std::string path = Dir.Write("block.mp3", bytes);
    TMp3 r(path, Covers);
    EXPECT_EQ(r.FrameCount(), walked);
    EXPECT_EQ(r.Bitrate(), 32);
    EXPECT_EQ(r.HasID3v1(), withV1);

    // The block stays where it is through every write.
    r.SetTitle("new one");
    r.SetTitle2("new two");
    r.WriteID3v2();
    r.WriteID3v1();
    EXPECT_TRUE(Contains(ReadFileBytes(path), audio + block + appended));
    TMp3 again(path, Covers);
    EXPECT_EQ(again.FrameCount(), walked);
    EXPECT_EQ(again.Title(), "new one");
    again.RemoveID3v1();
    again.RemoveID3v2();
    EXPECT_EQ(ReadFileBytes(path), audio + block + appended);
  }
}

// --- An ID3v2 size that runs past the end --------------------------------------

TEST_F(Mp3Layout, AnID3v2SizeThatRunsPastTheEndHidesNoID3v1Tag) {
  // "ID3", a version and a size of 136 MB: the tag claims more than the file
  // holds, so it does not take in an ID3v1 tag appended after it. Written
  // once, the ID3v1 tag is found, and written again in place.
  const std::string header = std::string("ID3\x03\x00\x00\x41\x00\x00\x00", 10);
  const std::string path = Dir.Write("claims.mp3", header);
  TMp3 r(path, Covers);
  r.SetTitle("Hello");
  r.WriteID3v1();
  r.WriteID3v1();
  TMp3 again(path, Covers);
  EXPECT_TRUE(again.HasID3v1());
  EXPECT_TRUE(again.HasID3v2());
  EXPECT_EQ(again.Title(), "Hello");
  EXPECT_EQ(again.FileSize(), 10 + 128);
  EXPECT_EQ(ReadFileBytes(path).substr(0, 10), header);

  // The ID3v2 tag written after it mends the size and keeps the ID3v1 tag.
  again.SetTitle2("Two");
  again.WriteID3v2();
  TMp3 both(path, Covers);
  EXPECT_EQ(both.Title(), "Hello");
  EXPECT_EQ(both.Title2(), "Two");
}

TEST_F(Mp3Layout, AnOversizedTagBeforeAudioStillTakesAnID3v1Tag) {
  // The size claims 136 MB, but the frames end before audio: the audio is no
  // part of the tag, and neither is an ID3v1 tag after it.
  const std::string tag = ID3v2Tag(3, Title("t"));
  std::string bytes = tag + kAudio;
  bytes.replace(6, 4, std::string("\x41\x00\x00\x00", 4));
  const std::string path = Dir.Write("oversized.mp3", bytes);
  TMp3 r(path, Covers);
  r.SetTitle("Found");
  r.WriteID3v1();
  TMp3 again(path, Covers);
  EXPECT_TRUE(again.HasID3v1());
  EXPECT_EQ(again.Title(), "Found");
}

// --- Damaged tags in front of the audio ---------------------------------------

// MPEG-2.5 Layer III, 16 kbit/s, 8 kHz, mono: frames of 144 bytes (FF E3 28 C4).
const TFrameSpec kMpeg25{.Version = 0, .BitrateIndex = 2, .SampleRateIndex = 2, .ChannelMode = 3};
// MPEG-2 Layer III, 32 kbit/s, 24 kHz, mono: frames of 96 bytes (FF F3 44 C0).
const TFrameSpec kMpeg2{
    .Version = 2, .BitrateIndex = 4, .SampleRateIndex = 1, .ChannelMode = 3, .Original = false};

struct TDamagedCase {
  const char* Name;
  std::string Tags;   // the damaged tags
  std::string Audio;  // the MPEG frames after them, to the end of the file
};
void PrintTo(const TDamagedCase& c, std::ostream* os) {
  *os << c.Name;
}

// A tag whose sizes claim the audio behind it: each claim must give way to
// the MPEG frames a header walk confirms.
std::vector<TDamagedCase> DamagedCases() {
  const std::string big("\x7F\x7F\x7F\x7F", 4);  // 268 MB, past the end of any file here
  // A v2.4 tag claiming 2,048 bytes, whose title frame claims 2,048 bytes too
  // and holds one byte: both sizes run past the end of the file.
  const std::string cutShort = "ID3\x04\0\0\0\0\x10\0TIT2\0\0\x10\0\0\0\x03"s;
  // A v2.4 title frame whose size bytes 00 00 01 20 are 288 read plain (the
  // end of the file, without an ID3v1 tag) and 160 read synchsafe.
  const std::string eitherSize = "TIT2\0\0\x01\x20\0\0"s;
  // A complete v2.4 tag with the footer flag but no footer, whose size
  // claims 5 bytes of the audio after 4 bytes of padding.
  const std::string title4 = ID3v2Frame(4, "TIT2", TextBody(0, "Footer"));
  std::string noFooter = ID3v2Tag(4, title4, 4 + 5, 0x10);
  noFooter.resize(noFooter.size() - 5);
  // A complete v2.3 tag whose size claims 100 bytes of the audio, and whose
  // title frame claims 200 bytes more than it holds.
  std::string overrun = ID3v2Tag(3, ID3v2Frame(3, "TIT2", TextBody(0, "Over")), 100);
  overrun.resize(overrun.size() - 100);
  overrun[17] = static_cast<char>(overrun[17] + 200);
  return {
      {"AFrameRunsPastTheEndOfTheFile", cutShort, MpegFrames(kMpeg25, 2)},
      {"ASecondTagsFrameHasPlainAndSynchsafeSizes",
       "ID3\x04\0\0\0\0\0\0ID3\x04\0\0"s + big + eitherSize, MpegFrames(kMpeg2, 3)},
      {"TheFirstTagsFrameEndsWithTheFileReadPlain", "ID3\x04\0\0"s + big + eitherSize,
       MpegFrames(kMpeg2, 3)},
      {"ACompressedV22TagRunsPastTheEnd", "ID3\x02\0\x40"s + big, kAudio},
      {"AFooterFlagWithoutAFooter", noFooter, kAudio},
      {"AFrameRunsPastTheTagsEnd", overrun, kAudio},
      // "ID3" and a version of 0 before the audio, its other 6 header bytes
      // the first frame's: no tag, whatever is written or removed before it.
      {"AHeaderOverTheFirstFrame", ID3v2Tag(3, ID3v2Frame(3, "TIT2", TextBody(0, "t"))),
       "ID3\0"s + kAudio},
  };
}

class DamagedTag : public Mp3Layout, public ::testing::WithParamInterface<TDamagedCase> {
 protected:
  // The file after the two writes of the tags, in the given order.
  std::string WriteBoth(bool id3v1First) {
    const TDamagedCase& c = GetParam();
    const std::string path =
        Dir.Write(id3v1First ? "v1first.mp3" : "v2first.mp3", c.Tags + c.Audio);
    TMp3 r(path, Covers);
    r.SetTitle("One");
    r.SetTitle2("Two");
    if (id3v1First) {
      const int64_t audioStart = AudioStart(ReadFileBytes(path));
      r.WriteID3v1();
      EXPECT_EQ(AudioStart(ReadFileBytes(path)), audioStart) << "the ID3v1 tag moved the audio";
    }
    r.WriteID3v2();
    if (!id3v1First) r.WriteID3v1();
    return ReadFileBytes(path);
  }
  static int64_t AudioStart(const std::string& bytes) {
    TMemorySource source(bytes);
    return ReadLayout(source).AudioStart;
  }
};

TEST_P(DamagedTag, NeverTakesTheAudio) {
  const TDamagedCase& c = GetParam();
  const std::string path = Dir.Write("damaged.mp3", c.Tags + c.Audio);
  TMp3 r(path, Covers);
  TMp3 honest(Dir.Write("audio.mp3", c.Audio), Covers);
  EXPECT_TRUE(r.HasID3v2());
  EXPECT_EQ(r.MpegVersion(), honest.MpegVersion());
  EXPECT_EQ(r.FrameCount(), honest.FrameCount());

  // Whichever tag is written first, the audio is kept whole and the files
  // come out the same; both tags read back.
  const std::string v1First = WriteBoth(true);
  const std::string v2First = WriteBoth(false);
  EXPECT_EQ(v1First, v2First);
  const std::string v1 = v2First.substr(v2First.size() - 128);
  EXPECT_TRUE(v2First.ends_with(c.Audio + v1)) << "the audio was changed";
  TMp3 written(Dir.Write("written.mp3", v2First), Covers);
  EXPECT_EQ(written.Title(), "One");
  EXPECT_EQ(written.Title2(), "Two");
  EXPECT_EQ(written.FrameCount(), honest.FrameCount());

  // Removing the ID3v2 tag takes the damaged tag and leaves the audio.
  r.RemoveID3v2();
  EXPECT_EQ(ReadFileBytes(path), c.Audio);
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedTag, ::testing::ValuesIn(DamagedCases()),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(Mp3Layout, ATagOfAnUnknownLayoutThatRunsPastTheEndKeepsTheAudio) {
  // An ID3v2.5 header whose size runs past the end: the tag cannot be
  // rewritten, and removing it takes its header and leaves the audio.
  const std::string head = "ID3\x05\0\0\x7F\x7F\x7F\x7F"s;
  const std::string path = Dir.Write("v25.mp3", head + kAudio);
  TMp3 r(path, Covers);
  EXPECT_EQ(r.FrameCount(), 40);
  r.SetTitle2("x");
  EXPECT_TRUE(Contains(ErrorOf([&] { r.WriteID3v2(); }), "ID3v2.5"));
  EXPECT_EQ(ReadFileBytes(path), head + kAudio);
  r.RemoveID3v2();
  EXPECT_EQ(ReadFileBytes(path), kAudio);
}

TEST_F(Mp3Layout, ATagCutShortIsJudgedTheSameBeforeAndAfterEachWrite) {
  // A v2.4 header with the footer flag and a size past the end, a zero byte
  // of padding, then "X": no MPEG frame, and more than tags. Every operation
  // is refused, before a write and after, and the file stays as it was.
  const std::string junk = "ID3\x04\0\x10\0\0\x01\0\0X"s;
  const std::string path = Dir.Write("junk.mp3", junk);
  TMp3 r(path, Covers);
  EXPECT_TRUE(r.HasID3v2());
  r.SetTitle("One");
  r.SetTitle2("Two");
  const std::vector<std::function<void(TMp3&)>> operations = {
      [](TMp3& m) { m.WriteID3v1(); }, [](TMp3& m) { m.WriteID3v2(); },
      [](TMp3& m) { m.RemoveID3v1(); }, [](TMp3& m) { m.RemoveID3v2(); }};
  for (const auto& op : operations) {
    EXPECT_TRUE(Contains(ErrorOf([&] { op(r); }), "holds no MPEG audio frame"));
    EXPECT_EQ(ReadFileBytes(path), junk);
  }

  // The same header with nothing but padding holds nothing but tags: each
  // operation goes through, in either order, and the next one too.
  const std::string tagsOnly = "ID3\x04\0\x10\0\0\x01\0\0\0"s;
  for (bool id3v1First : {true, false}) {
    SCOPED_TRACE(id3v1First ? "ID3v1 first" : "ID3v2 first");
    const std::string file = Dir.Write("tags.mp3", tagsOnly);
    TMp3 t(file, Covers);
    t.SetTitle("One");
    t.SetTitle2("Two");
    for (int i = 0; i < 4; ++i) operations[id3v1First ? i : i ^ 1](t);
    EXPECT_EQ(ReadFileBytes(file), "");
  }
}

// --- Damaged picture frames ----------------------------------------------------

TEST_F(Mp3Layout, ADamagedPictureFrameIsNeverTheCover) {
  // A v2.3 front cover over 4 KiB whose description has no terminating zero.
  const std::string damaged = ID3v2Frame(3, "APIC", "\0image/jpeg\0\x03"s + std::string(6000, 'd'));
  const std::string bytes = ID3v2Tag(3, Title("t") + damaged, 100) + kAudio;
  const std::string path = Dir.Write("damaged.mp3", bytes);

  TMp3 listed(path, Covers);
  EXPECT_FALSE(listed.HasCover());
  EXPECT_EQ(listed.CoverFile(), "");

  // A rewrite without a cover change keeps the frame as it is.
  listed.SetTitle2("u");
  listed.WriteID3v2();
  EXPECT_TRUE(Contains(ReadFileBytes(path), damaged));

  // Removing the tag works.
  TMp3 removed(path, Covers);
  removed.RemoveID3v2();
  EXPECT_EQ(ReadFileBytes(path), kAudio);

  // Clearing the cover that is not there leaves no cover behind.
  Dir.Write("damaged.mp3", bytes);
  TMp3 cleared(path, Covers);
  cleared.SetCoverFile("");
  cleared.WriteID3v2();
  EXPECT_FALSE(TMp3(path, Covers).HasCover());

  // A new cover drops the damaged frame and is the one a new read extracts.

  Dir.Write("damaged.mp3", bytes);
  const std::string picture = Dir.Write("new.jpg", kJpeg);
  TMp3 covered(path, Covers);
  covered.SetCoverFile(picture);
  covered.WriteID3v2();
  EXPECT_FALSE(Contains(ReadFileBytes(path), damaged));
  EXPECT_EQ(ReadFileBytes(TMp3(path, Covers).CoverFile()), kJpeg);
}

}  // namespace
