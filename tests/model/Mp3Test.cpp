// The record as a whole: reading a file in one pass, and the four tag
// operations against the file on disk, including failures halfway.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>

#include "Mp3Builder.h"
#include "model/ID3v2Tag.h"
#include "model/Mp3Classes.h"

namespace fs = std::filesystem;

namespace {

// Forty frames of the builder's default spec. AudioOf finds them by their first four bytes, so no
// tag written in these tests may hold those bytes earlier.
const std::string kAudio = MpegFrames(TFrameSpec{}, 40);
// JPEG and PNG signatures padded to different lengths, so a cover read back is told apart by its
// bytes and its extension.
const std::string kJpeg = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(3000, 'j');
const std::string kPng = std::string("\x89PNG\r\n\x1A\n", 8) + std::string(2000, 'p');

std::string Text3(std::string_view id, std::string_view latin1) {
  // A version 2.3 text frame in encoding 0, so the text must be Latin-1.
  return ID3v2Frame(3, id, TextBody(0, latin1));
}

// Frames no editor field stands for, which every rewrite must keep.
std::string ForeignFrames() {
  // The German COMM frame has its own language and description, so it is not the comment the
  // editor writes. The APIC frame is picture type 4, which is not the front cover.
  return ID3v2Frame(3, "TXXX", TextBody(0, std::string("MOOD\0calm", 9))) +
         ID3v2Frame(3, "PRIV", std::string("owner\0\x01\x02\x03", 9)) +
         ID3v2Frame(3, "COMM", LangTextBody(0, "deu", "Notiz", "zweiter Kommentar")) +
         ID3v2Frame(3, "APIC", ApicBody("image/png", 4, "back", kPng));
}

// The bytes from the first MPEG frame on: what no tag operation may change.
std::string AudioOf(const std::string& path) {
  std::string bytes = ReadFileBytes(path);
  // The first match of the frame header bytes is taken as the audio start. The comparison below
  // fails if tag bytes matched first or if any audio byte moved or changed.
  auto at = bytes.find(kAudio.substr(0, 4));
  EXPECT_NE(at, std::string::npos);
  std::string audio = bytes.substr(at, kAudio.size());
  EXPECT_EQ(audio, kAudio);
  return audio;
}

uint64_t InodeOf(const std::string& path) {
  struct stat st;
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  // The same inode after a write means the file was rewritten in place; a different one means it
  // was replaced by another file.
  return st.st_ino;
}

TID3v2Tag TagOf(const std::string& path) {
  TMemorySource source(ReadFileBytes(path));
  // Reads the tag as it now is on disk, with every frame loaded, so frames that no field stands
  // for can be checked.
  return ReadID3v2Tag(source, TID3v2Load::Everything);
}

const TID3v2Frame* FindFrame(const TID3v2Tag& tag, std::string_view id,
                             std::string_view bodyPart = {}) {
  for (const auto& f : tag.Frames)
    if (f.Id == id && f.Body.find(bodyPart) != std::string::npos) return &f;
  return nullptr;
}

size_t FilesIn(const std::string& folder) {
  size_t n = 0;
  // Counts every entry directly in the folder, files and folders alike, without recursing.
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++n;
  return n;
}

// Makes writes past `bytes` in any file fail (EFBIG) for the scope's lifetime.
class TFileSizeLimit {
 public:
  explicit TFileSizeLimit(rlim_t bytes) {
    // Ignored, SIGXFSZ no longer ends the test process, so a write past the limit fails with EFBIG
    // instead.
    std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &FOld);
    // Only the soft limit changes, so the destructor can raise it back to the old value.
    rlimit limit = FOld;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Puts back the limits read in the constructor; SIGXFSZ stays ignored.
  ~TFileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &FOld); }

 private:
  // The limits in force before the constructor, restored by the destructor.
  rlimit FOld{};
};

// Each test gets a fresh folder for its MP3 files and a separate folder for extracted cover
// pictures.
class Mp3Record : public ::testing::Test {
 protected:
  TScopedTempDir Dir;
  TTempFolder Covers;
};

// An empty name opens nothing: every property reads as empty or zero, and writing the tag reports
// a file error.
TEST_F(Mp3Record, EmptyNameGivesTheEmptyRecord) {
  TMp3 r("", Covers);
  EXPECT_EQ(r.FileSize(), 0);
  EXPECT_FALSE(r.HasID3v1());
  EXPECT_FALSE(r.HasID3v2());
  EXPECT_EQ(r.Title2(), "");
  EXPECT_EQ(r.CoverFile(), "");
  EXPECT_EQ(r.MpegVersion(), "");
  EXPECT_THROW(r.WriteID3v2(), eFileError);
}

// The two tags are read separately, so a field empty in one, the ID3v1 artist, is not filled from
// the other. Genre number 17 gives the text Rock from the ID3v1 genre list.
TEST_F(Mp3Record, ReadsBothTagsIndependentlyAndTheAudio) {
  std::string path = Dir.Write(
      "both.mp3", ID3v2Tag(3, Text3("TIT2", "Tag two") + Text3("TPE1", "Artist two"), 200) +
                      kAudio + ID3v1Tag("Tag one", "", "", "1999", "", 17));
  TMp3 r(path, Covers);
  EXPECT_EQ(r.FileName(), path);
  EXPECT_EQ(r.FileSize(), static_cast<int64_t>(fs::file_size(path)));
  EXPECT_TRUE(r.HasID3v2());
  EXPECT_TRUE(r.HasID3v1());
  EXPECT_EQ(r.Title2(), "Tag two");
  EXPECT_EQ(r.Artist2(), "Artist two");
  EXPECT_EQ(r.Title(), "Tag one");
  EXPECT_EQ(r.Artist(), "");
  EXPECT_EQ(r.Year(), "1999");
  EXPECT_EQ(r.Genre(), "Rock");
  EXPECT_EQ(r.MpegVersion(), "MPEG 1.0");
  EXPECT_EQ(r.Layer(), "Layer III");
  EXPECT_EQ(r.SampleRate(), 44100);
  EXPECT_EQ(r.Bitrate(), 128);
  EXPECT_NEAR(r.FrameCount(), 40, 1);  // estimated from the audio's length
}

TEST_F(Mp3Record, FileWithoutAudioIsStillRead) {
  std::string path =
      Dir.Write("text.mp3", ID3v2Tag(3, Text3("TIT2", "Only a tag")) + std::string(300, 'x'));
  TMp3 r(path, Covers);
  EXPECT_EQ(r.Title2(), "Only a tag");
  EXPECT_EQ(r.MpegVersion(), "");
  EXPECT_EQ(r.Duration(), 0);
  EXPECT_EQ(r.Bitrate(), 0);
  EXPECT_FALSE(r.HasID3v1());
}

TEST_F(Mp3Record, ErrorsNameTheFileAndTheReason) {
  // The reason is given twice: in English in the message, and as what failed
  // and why, for callers that word it themselves.
  struct TCase {
    std::string Path, Reason;
    TFileOp Op;
    int ErrorNumber;
    TFileFault Fault;
  };
  // A folder and a named pipe that carry the .mp3 extension must both be refused at open, not
  // read.
  fs::create_directory(Dir.Path() + "/folder.mp3");
  ASSERT_EQ(::mkfifo((Dir.Path() + "/fifo.mp3").c_str(), 0600), 0);
  const std::string text = Dir.Write("text.mp3", std::string(3000, 'x'));
  const std::string empty = Dir.Write("empty.mp3", "");
  // Faults the program finds itself carry error number 0; only the missing file carries an errno
  // value. The text file and the empty file open but hold no frames, so they fail at reading.
  for (const TCase& c :
       {TCase{Dir.Path() + "/missing.mp3", "No such file", TFileOp::Open, ENOENT, TFileFault::None},
        TCase{Dir.Path() + "/folder.mp3", "folder", TFileOp::Open, 0, TFileFault::IsFolder},
        TCase{Dir.Path() + "/fifo.mp3", "not a regular file", TFileOp::Open, 0,
              TFileFault::NotAFile},
        TCase{text, "not an MP3 file", TFileOp::Read, 0, TFileFault::NotMp3},
        TCase{empty, "not an MP3 file", TFileOp::Read, 0, TFileFault::NotMp3}}) {
    try {
      TMp3 r(c.Path, Covers);
      ADD_FAILURE() << c.Path << " was read";
    } catch (const eFileError& e) {
      // what() must name both the path and the reason, and the structured fields must agree with
      // them.
      EXPECT_NE(std::string(e.what()).find(c.Path), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.Reason), std::string::npos) << e.what();
      EXPECT_EQ(e.Path(), c.Path);
      EXPECT_EQ(e.Op(), c.Op) << e.what();
      EXPECT_EQ(e.ErrorNumber(), c.ErrorNumber) << e.what();
      EXPECT_EQ(e.Fault(), c.Fault) << e.what();
    }
  }
}

TEST_F(Mp3Record, FilesOfTwoGibibytesAreRefused) {
  std::string path = Dir.Write("huge.mp3", kAudio);
  // Exactly 2^31 bytes is already refused, and the message names the 2 GiB limit.
  fs::resize_file(path, uint64_t{1} << 31);  // sparse: takes no disk space
  try {
    TMp3 r(path, Covers);
    ADD_FAILURE() << "a 2 GiB file was read";
  } catch (const eFileError& e) {
    EXPECT_NE(std::string(e.what()).find("2 GiB"), std::string::npos) << e.what();
    EXPECT_EQ(e.Fault(), TFileFault::TooLarge);
  }
}

TEST_F(Mp3Record, CoverIsExtractedOnlyWhenAskedForAndRemovedWithItsFolder) {
  std::string path =
      Dir.Write("cover.mp3",
                ID3v2Tag(3, ID3v2Frame(3, "APIC", ApicBody("image/jpeg", 3, "", kJpeg))) + kAudio);
  std::string folder;
  {
    TTempFolder covers;
    // Five reads only note that a cover exists; no picture is written until CoverFile is asked
    // for.
    for (int i = 0; i < 5; ++i) {
      TMp3 r(path, covers);
      EXPECT_TRUE(r.HasCover());
    }
    folder = covers.Path();
    EXPECT_EQ(FilesIn(folder), 0u) << "nobody asked for a picture";

    TMp3 r(path, covers);
    std::string picture = r.CoverFile();
    // A second call returns the same file instead of extracting again.
    EXPECT_EQ(r.CoverFile(), picture) << "extracted once";
    EXPECT_EQ(picture.rfind(folder, 0), 0u);
    EXPECT_EQ(picture.substr(picture.size() - 4), ".jpg");
    // The picture's name is 38 characters plus the four-character extension.
    EXPECT_EQ(fs::path(picture).filename().string().size(), 38u + 4u);
    EXPECT_EQ(ReadFileBytes(picture), kJpeg);
  }
  // When the TTempFolder goes out of scope, its folder is removed together with the picture in it.
  EXPECT_FALSE(fs::exists(folder));
}

TEST_F(Mp3Record, WriteID3v2RewritesOnlyTheTagWhenItFits) {
  // 1,024 bytes of padding leave room for the new title, so the unchanged inode and size show the
  // tag was rewritten in place.
  std::string path = Dir.Write("padded.mp3", ID3v2Tag(3, Text3("TIT2", "Old"), 1024) + kAudio);
  uint64_t inode = InodeOf(path);
  auto size = fs::file_size(path);
  TMp3 r(path, Covers);
  r.SetTitle2("新的标题");
  r.WriteID3v2();
  EXPECT_EQ(InodeOf(path), inode);
  EXPECT_EQ(fs::file_size(path), size);
  EXPECT_EQ(r.FileSize(), static_cast<int64_t>(size));
  AudioOf(path);
  EXPECT_EQ(TMp3(path, Covers).Title2(), "新的标题");
}

TEST_F(Mp3Record, WriteID3v2GrowsThroughANewFileAndLeavesPadding) {
  std::string path = Dir.Write(
      "tight.mp3", ID3v2Tag(3, Text3("TIT2", "Old")) + kAudio + ID3v1Tag("v1", "", "", "", "", 1));
  uint64_t inode = InodeOf(path);
  TMp3 r(path, Covers);
  // 5,000 bytes of lyrics do not fit in the unpadded tag, so the file is replaced; the audio and
  // the ID3v1 tag at the end must come along.
  r.SetLyric2(std::string(5000, 'l'));
  r.WriteID3v2();
  EXPECT_NE(InodeOf(path), inode) << "replaced, not rewritten in place";
  EXPECT_EQ(r.FileSize(), static_cast<int64_t>(fs::file_size(path)));
  AudioOf(path);
  TMp3 again(path, Covers);
  EXPECT_EQ(again.Lyric2(), std::string(5000, 'l'));
  EXPECT_EQ(again.Title(), "v1");

  std::string bytes = ReadFileBytes(path);
  size_t audioAt = bytes.find(kAudio);
  // The audio starts at least 1,024 bytes after the rendered tag, so that much padding was left
  // for later edits.
  EXPECT_GE(audioAt, RenderedID3v2Size(TagOf(path)) + 1024) << "about 1 KiB of padding";

  // Takes the new file's inode, so the next check can tell whether the slightly longer title stays
  // in place.
  inode = InodeOf(path);
  again.SetTitle2("A little longer title");
  again.WriteID3v2();
  EXPECT_EQ(InodeOf(path), inode) << "the next edit fits in the padding";
}

TEST_F(Mp3Record, FramesNoFieldStandsForSurviveARewrite) {
  std::string foreign = ForeignFrames();
  std::string path = Dir.Write(
      "foreign.mp3",
      ID3v2Tag(3, Text3("TIT2", "Old") +
                      ID3v2Frame(3, "COMM", LangTextBody(0, "eng", "", "first")) + foreign) +
          kAudio);
  TMp3 r(path, Covers);
  r.SetTitle2("New");
  // SetComment2 replaces the English comment; the German COMM frame, with its own description,
  // must stay.
  r.SetComment2("Kommentar");
  r.WriteID3v2();
  TID3v2Tag tag = TagOf(path);
  EXPECT_EQ(tag.Version, 3);
  for (const char* id : {"TXXX", "PRIV", "APIC"}) {
    const TID3v2Frame* f = FindFrame(tag, id);
    ASSERT_NE(f, nullptr) << id;
  }
  EXPECT_NE(FindFrame(tag, "TXXX", "calm"), nullptr);
  EXPECT_NE(FindFrame(tag, "PRIV", "owner"), nullptr);
  EXPECT_NE(FindFrame(tag, "COMM", "zweiter Kommentar"), nullptr);
  // The back cover must come back byte for byte and must not be taken as the front cover.
  const TID3v2Frame* back = FindFrame(tag, "APIC");
  EXPECT_EQ(back->Body, ApicBody("image/png", 4, "back", kPng));
  EXPECT_EQ(TMp3(path, Covers).Comment2(), "Kommentar");
  EXPECT_FALSE(TMp3(path, Covers).HasCover()) << "a back cover is not the front cover";
  AudioOf(path);
}

TEST_F(Mp3Record, TagWhoseSizeCountedItsHeaderLosesNoAudio) {
  std::string path =
      Dir.Write("old.mp3", ID3v2TagSizeWithHeader(Text3("TIT2", "Old way")) + kAudio);
  TMp3 r(path, Covers);
  EXPECT_EQ(r.Title2(), "Old way");
  r.SetTitle2("Rewritten");
  r.WriteID3v2();
  AudioOf(path);
  EXPECT_EQ(TMp3(path, Covers).Title2(), "Rewritten");

  std::string second =
      Dir.Write("old2.mp3", ID3v2TagSizeWithHeader(Text3("TIT2", "Old way")) + kAudio);
  TMp3(second, Covers).RemoveID3v2();
  // Removal must leave exactly the audio, with none of it cut.
  EXPECT_EQ(ReadFileBytes(second), kAudio);
}

TEST_F(Mp3Record, ASizeFieldThatClaimsTheAudioDoesNotTakeIt) {
  // A damaged tag whose size field runs 5,000 bytes into the audio: the
  // audio is still found, and neither a rewrite nor a removal covers it.
  std::string tag = ID3v2Tag(3, Text3("TIT2", "Damaged"), 100);
  // The size counts the bytes after the 10-byte header, so adding 5,000 makes it end 5,000 bytes
  // into the audio.
  const uint32_t claimed = static_cast<uint32_t>(tag.size() - 10 + 5000);
  // Writes the size as four synchsafe bytes at header offsets 6 to 9, seven bits each, with the
  // lowest seven bits at offset 9.
  for (int i = 0; i < 4; ++i) tag[9 - i] = static_cast<char>((claimed >> (7 * i)) & 0x7F);
  std::string path = Dir.Write("damaged.mp3", tag + kAudio);
  TMp3 r(path, Covers);
  EXPECT_EQ(r.Title2(), "Damaged");
  // The audio is found at the real end of the tag despite the size field.
  EXPECT_EQ(r.MpegVersion(), "MPEG 1.0");
  r.SetTitle2("Mended");
  r.WriteID3v2();
  AudioOf(path);
  EXPECT_EQ(TMp3(path, Covers).Title2(), "Mended");
  r.RemoveID3v2();
  EXPECT_EQ(ReadFileBytes(path), kAudio);
}

TEST_F(Mp3Record, TagsThatOnlySeemLargerLoseNoAudio) {
  // An unsynchronised tag whose size counted its own header, a v2.4 tag whose
  // footer flag is set without a footer, and more: the audio follows at once.
  std::string unsync = ID3v2TagSizeWithHeader(Text3("TIT2", "Unsync"));
  // Byte 5 holds the header flags; 0x80 sets the unsynchronisation flag.
  unsync[5] = '\x80';
  // Flag 0x10 announces a footer that is not there.
  const std::string noFooter = ID3v2Tag(4, ID3v2Frame(4, "TIT2", TextBody(0, "Footer")), 0, 0x10);
  // An extended-header flag without an extended header, and a size that
  // runs 100 bytes into the audio.
  std::string noExtended = ID3v2Tag(3, Text3("TIT2", "Extended"), 0, 0x40);
  // Adds 100 to the lowest size byte, so the size runs 100 bytes into the audio.
  noExtended[9] = static_cast<char>(noExtended[9] + 100);
  // Each tag is rewritten with a short title, then with a 3,000-byte title that needs more room,
  // then written fresh and removed. The audio must survive every step.
  for (const std::string& tag : {unsync, noFooter, noExtended}) {
    std::string path = Dir.Write("seeming.mp3", tag + kAudio);
    TMp3 r(path, Covers);
    r.SetTitle2("Short");
    r.WriteID3v2();
    AudioOf(path);
    r.SetTitle2(std::string(3000, 'L'));
    r.WriteID3v2();
    AudioOf(path);
    // Puts back the damaged tag, so the removal starts from it and not from the tag just written.
    Dir.Write("seeming.mp3", tag + kAudio);
    TMp3(path, Covers).RemoveID3v2();
    EXPECT_EQ(ReadFileBytes(path), kAudio);
  }
}

TEST_F(Mp3Record, LongFileNamesCanBeRewritten) {
  std::string name;
  // 80 three-byte UTF-8 characters give a 244-byte name with the extension, close to the 255-byte
  // limit of common file systems. The file has no tag, so writing one makes it longer.
  for (int i = 0; i < 80; ++i) name += "音";
  std::string path = Dir.Write(name + ".mp3", kAudio);
  TMp3 r(path, Covers);
  r.SetTitle2("Grows");
  r.WriteID3v2();
  EXPECT_EQ(TMp3(path, Covers).Title2(), "Grows");
}

TEST_F(Mp3Record, RemoveID3v2LeavesTheAudioAndTheID3v1Tag) {
  std::string v1 = ID3v1Tag("t", "a", "", "", "", 0);
  std::string path =
      Dir.Write("remove.mp3", ID3v2Tag(4, ID3v2Frame(4, "TIT2", TextBody(3, "x")), 512) +
                                  std::string(7, '\0') + kAudio + v1);
  TMp3 r(path, Covers);
  r.RemoveID3v2();
  EXPECT_EQ(ReadFileBytes(path), kAudio + v1);
  EXPECT_FALSE(r.HasID3v2());
  EXPECT_EQ(r.FileSize(), static_cast<int64_t>(kAudio.size() + v1.size()));
}

TEST_F(Mp3Record, ID3v1OperationsAreIdempotent) {
  std::string path = Dir.Write("v1.mp3", kAudio);
  TMp3 r(path, Covers);
  r.SetTitle("标题");
  r.WriteID3v1();
  // A second write must not append a second 128-byte tag, and a second removal must not cut audio.
  r.WriteID3v1();
  EXPECT_EQ(fs::file_size(path), kAudio.size() + 128);
  EXPECT_EQ(r.FileSize(), static_cast<int64_t>(kAudio.size() + 128));
  EXPECT_EQ(TMp3(path, Covers).Title(), "标题");
  r.RemoveID3v1();
  r.RemoveID3v1();
  EXPECT_EQ(ReadFileBytes(path), kAudio);
  EXPECT_EQ(r.FileSize(), static_cast<int64_t>(kAudio.size()));
}

TEST_F(Mp3Record, WritersGoByTheFileAsItIsNow) {
  // Another program removed the ID3v1 tag after the record was read: removing
  // it again must not cut audio.
  std::string path = Dir.Write("changed.mp3", kAudio + ID3v1Tag("x", "", "", "", "", 0));
  TMp3 r(path, Covers);
  // The ID3v1 tag disappears after the record read the file.
  fs::resize_file(path, kAudio.size());
  r.RemoveID3v1();
  EXPECT_EQ(ReadFileBytes(path), kAudio);
  EXPECT_EQ(r.FileSize(), static_cast<int64_t>(kAudio.size()));

  // Another program added an ID3v2 tag: writing replaces it instead of
  // putting a second tag in front of it.
  std::string plain = Dir.Write("plain.mp3", kAudio);
  TMp3 p(plain, Covers);
  // Another program puts a tag in front of the audio after the record read the file.
  Dir.Write("plain.mp3", ID3v2Tag(3, Text3("TALB", "Theirs"), 100) + kAudio);
  p.SetTitle2("Mine");
  p.WriteID3v2();
  std::string bytes = ReadFileBytes(plain);
  // No ID3 header appears past the first three bytes, so the file holds one tag.
  EXPECT_EQ(bytes.find("ID3", 3), std::string::npos);
  EXPECT_EQ(bytes.substr(bytes.size() - kAudio.size()), kAudio);
  TMp3 after(plain, Covers);
  EXPECT_EQ(after.Title2(), "Mine");
  // The other program's album is kept, so the write merged into the tag found on disk.
  EXPECT_EQ(after.Album2(), "Theirs");
}

TEST_F(Mp3Record, AFailedRewriteLeavesTheOriginalIntact) {
  // 400 frames, so that half the file's size cuts a full copy well before its end.
  std::string original = ID3v2Tag(3, Text3("TIT2", "Old")) + MpegFrames(TFrameSpec{}, 400);
  std::string path = Dir.Write("fail.mp3", original);
  TMp3 r(path, Covers);
  r.SetLyric2(std::string(4000, 'l'));
  {
    // Half the original size: the new file fails partway, and the original must stay byte for
    // byte.
    TFileSizeLimit limit(original.size() / 2);
    EXPECT_THROW(r.WriteID3v2(), eFileError);
  }
  EXPECT_EQ(ReadFileBytes(path), original);
  // Only the original is left; the partial copy was deleted.
  EXPECT_EQ(FilesIn(Dir.Path()), 1u) << "the temporary file is gone";
  EXPECT_EQ(r.FileSize(), static_cast<int64_t>(original.size()));

  // Appending an ID3v1 tag that fails halfway leaves no half tag.
  {
    // 50 bytes above the current size: only part of a 128-byte ID3v1 tag fits, and that part must
    // be taken away again.
    TFileSizeLimit limit(original.size() + 50);
    EXPECT_THROW(r.WriteID3v1(), eFileError);
  }
  EXPECT_EQ(ReadFileBytes(path), original);
  EXPECT_FALSE(r.HasID3v1());
}

TEST_F(Mp3Record, AFailedRewriteNamesTheFileNotItsTemporaryCopy) {
  std::string original = ID3v2Tag(3, Text3("TIT2", "Old")) + MpegFrames(TFrameSpec{}, 400);
  std::string path = Dir.Write("full.mp3", original);
  TMp3 r(path, Covers);
  r.SetLyric2(std::string(4000, 'l'));
  // The limit stays in force until the end of the test.
  TFileSizeLimit limit(original.size() / 2);
  try {
    r.WriteID3v2();
    FAIL() << "the rewrite went past the size limit";
  } catch (const eFileError& e) {
    const std::string message = e.what();
    EXPECT_EQ(e.Path(), path);
    // The message starts with the real path and the failed operation.
    EXPECT_TRUE(message.starts_with(path + ": cannot write: ")) << message;
    // The temporary copy's name marker must not appear anywhere in the message.
    EXPECT_EQ(message.find(".lorvane-"), std::string::npos) << message;
  }
}

// A later frame of an ID gives the value; writing the field leaves that one
// frame, so no reader finds the old value in another.
TEST_F(Mp3Record, LaterDuplicatesWinAndARewriteLeavesOneFrame) {
  // Two TIT2 frames and two front-cover APIC frames, the PNG before the JPEG; the later frame of
  // each counts.
  std::string path = Dir.Write(
      "dup.mp3", ID3v2Tag(3, Text3("TIT2", "A") + Text3("TIT2", "B") +
                                 ID3v2Frame(3, "APIC", ApicBody("image/png", 3, "", kPng)) +
                                 ID3v2Frame(3, "APIC", ApicBody("image/jpeg", 3, "", kJpeg))) +
                     kAudio);
  TMp3 r(path, Covers);
  EXPECT_EQ(r.Title2(), "B");
  EXPECT_TRUE(r.CoverFile().ends_with(".jpg")) << r.CoverFile();
  EXPECT_EQ(ReadFileBytes(r.CoverFile()), kJpeg);

  r.SetTitle2("C");
  r.WriteID3v2();
  size_t titles = 0;
  // After the rewrite exactly one TIT2 frame is left.
  for (const auto& f : TagOf(path).Frames) titles += f.Id == "TIT2";
  EXPECT_EQ(titles, 1u);
  EXPECT_NE(FindFrame(TagOf(path), "TIT2", "C"), nullptr);
  TMp3 again(path, Covers);
  EXPECT_EQ(again.Title2(), "C");
  // The cover was not edited, so the JPEG that counted before is still the one extracted.
  EXPECT_EQ(ReadFileBytes(again.CoverFile()), kJpeg) << "the untouched cover stays";
  AudioOf(path);
}

TEST_F(Mp3Record, ReplacementKeepsPermissionsAndLinks) {
  std::string path = Dir.Write("perm.mp3", kAudio);
  // Owner read and write plus group read; the replacement must carry the same bits.
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  std::string link = Dir.Path() + "/link.mp3";
  fs::create_symlink(path, link);
  // The record is opened through the link: the write must reach the target and leave the link a
  // link.
  TMp3 r(link, Covers);
  r.SetTitle2("Through a link");
  r.WriteID3v2();
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::status(path).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(TMp3(path, Covers).Title2(), "Through a link");
}

TEST_F(Mp3Record, CoverCanBeReplacedAndRemovedWithoutTouchingOtherPictures) {
  std::string path = Dir.Write(
      "covers.mp3",
      ID3v2Tag(3, ID3v2Frame(3, "APIC", ApicBody("image/jpeg", 3, "", kJpeg)) + ForeignFrames()) +
          kAudio);
  // An upper-case extension; the cover extracted later still ends in a lower-case .png.
  std::string newCover = Dir.Write("new.PNG", kPng);
  {
    TMp3 r(path, Covers);
    r.SetCoverFile(newCover);
    r.WriteID3v2();
  }
  {
    TMp3 r(path, Covers);
    EXPECT_EQ(ReadFileBytes(r.CoverFile()), kPng);
    EXPECT_EQ(r.CoverFile().substr(r.CoverFile().size() - 4), ".png");
    // An empty name removes the front cover, but the back cover must stay.
    r.SetCoverFile("");
    r.WriteID3v2();
  }
  TMp3 r(path, Covers);
  EXPECT_FALSE(r.HasCover());
  EXPECT_NE(FindFrame(TagOf(path), "APIC", "back"), nullptr);

  // A cover path that does not exist makes the write fail before the file changes.
  r.SetCoverFile(Dir.Path() + "/missing.jpg");
  std::string before = ReadFileBytes(path);
  EXPECT_THROW(r.WriteID3v2(), eFileError);
  EXPECT_EQ(ReadFileBytes(path), before);
}

TEST_F(Mp3Record, CoverWithALongDescriptionIsTheFrontCoverWhenListedToo) {
  // A 300-byte description and a larger picture still give the front cover, even with a picture of
  // type 0 listed after it.
  const std::string bigJpeg = kJpeg + std::string(8000, 'J');
  std::string path = Dir.Write(
      "described.mp3",
      ID3v2Tag(3, ID3v2Frame(3, "APIC", ApicBody("image/jpeg", 3, std::string(300, 'd'), bigJpeg)) +
                      ID3v2Frame(3, "APIC", ApicBody("image/png", 0, "", kPng))) +
          kAudio);
  EXPECT_EQ(ReadFileBytes(TMp3(path, Covers).CoverFile()), bigJpeg);
}

TEST_F(Mp3Record, CoverIsFoundAfterAnInPlaceWriteEvenWithTheOldTime) {
  // An in-place write moves the picture inside the tag but keeps the file's
  // size; a sync tool may even put back the old modification time.
  std::string path = Dir.Write(
      "moved.mp3",
      ID3v2Tag(3, Text3("TIT2", "T") + ID3v2Frame(3, "APIC", ApicBody("image/jpeg", 3, "", kJpeg)),
               1024) +
          kAudio);
  // The modification time is put back after the write, so neither size nor time shows that the
  // file changed.
  const auto before = fs::last_write_time(path);
  TMp3 r(path, Covers);
  r.SetTitle2("A much longer title than before");
  r.WriteID3v2();
  fs::last_write_time(path, before);
  // The cover must come from the tag as it now is, where the picture has moved.
  EXPECT_EQ(ReadFileBytes(r.CoverFile()), kJpeg);
}

TEST_F(Mp3Record, ID3v1WriteKeepsWhatAnotherProgramChangedInFieldsNotEdited) {
  std::string path =
      Dir.Write("v1changed.mp3", kAudio + ID3v1Tag("Title", "Artist", "", "", "", 0));
  TMp3 r(path, Covers);
  // Another program changes the artist after the record read the file.
  Dir.Write("v1changed.mp3", kAudio + ID3v1Tag("Title", "Their artist", "", "", "", 0));
  r.SetTitle("My title");
  r.WriteID3v1();
  TMp3 after(path, Covers);
  EXPECT_EQ(after.Title(), "My title");
  // The artist was not edited, so the other program's value stays.
  EXPECT_EQ(after.Artist(), "Their artist");
}

TEST_F(Mp3Record, CoverSurvivesRemovingAndWritingTheTagAgain) {
  std::string path =
      Dir.Write("again.mp3",
                ID3v2Tag(3, ID3v2Frame(3, "APIC", ApicBody("image/jpeg", 3, "", kJpeg))) + kAudio);
  TMp3 r(path, Covers);
  r.RemoveID3v2();
  EXPECT_EQ(ReadFileBytes(path), kAudio);
  // The record still holds the cover after the tag was removed, so writing the tag again puts the
  // cover back.
  r.WriteID3v2();
  EXPECT_EQ(ReadFileBytes(TMp3(path, Covers).CoverFile()), kJpeg);
}

}  // namespace
