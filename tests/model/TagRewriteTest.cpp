// Tag rewrites planned apart from writing them: what is written is exactly
// what was planned, the audio between the tags never changes, and a file
// changed between the two is refused.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>

#include "Mp3Builder.h"
#include "TestSupport.h"
#include "model/ID3v1.h"
#include "model/Mp3Classes.h"

namespace fs = std::filesystem;

namespace {

const std::string kAudio = MpegFrames(TFrameSpec{}, 30);
const std::string kTag1 = ID3v1Tag("Old title", "Artist", "", "1999", "", 17);
const std::string kNewTag1 = ID3v1Tag("New title", "Artist", "", "1999", "", 17);

// Reports a failed stat without stopping the test. The inode is compared before and after a
// rewrite to tell a write into the same file from a replacement file.
uint64_t InodeOf(const std::string& path) {
  struct stat st;
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st.st_ino;
}

// A new body for the first frame of that ID.
void SetBody(TTagDraft& d, std::string_view id, std::string body) {
  for (TID3v2Frame& f : d.Tag.Frames)
    if (f.Id == id) {
      f.Body = std::move(body);
      f.BodySize = static_cast<uint32_t>(f.Body.size());
      d.TagEdited = true;
      return;
    }
  TID3v2Frame f;
  f.Id = std::string(id);
  f.Body = std::move(body);
  f.BodySize = static_cast<uint32_t>(f.Body.size());
  d.Tag.Frames.push_back(std::move(f));
  d.TagEdited = true;
}

// One row of the parameterised test. Edit changes the draft, and InPlace says whether the inode
// should survive ApplyTagRewrite.
struct TRewriteRow {
  std::string_view Name;
  std::string File;
  std::function<void(TTagDraft&)> Edit;
  bool InPlace;  // the file keeps its inode
};

// Builds an ID3v2.3 tag holding a short title and a 3000-byte picture, followed by the given
// padding. Tagged(512) leaves room for the title to grow, and Tagged(0) leaves none.
std::string Tagged(size_t padding) {
  return ID3v2Tag(3,
                  ID3v2Frame(3, "TIT2", TextBody(0, "old")) +
                      ID3v2Frame(3, "APIC", ApicBody("image/jpeg", 3, "", std::string(3000, 'j'))),
                  padding);
}

class TagRewriteTest : public testing::TestWithParam<TRewriteRow> {
 protected:
  TScopedTempDir Dir;
};

TEST_P(TagRewriteTest, WritesWhatWasPlannedAndKeepsTheAudio) {
  const TRewriteRow& row = GetParam();
  const std::string path = Dir.Write("song.mp3", row.File);
  const uint64_t inode = InodeOf(path);
  // Planning only reads. The next two checks prove the file is untouched and that the old head and
  // tail surround kAudio exactly.
  const TTagRewrite plan = PlanTagRewrite(path, row.Edit);
  EXPECT_EQ(ReadFileBytes(path), row.File) << "planning writes nothing";
  ASSERT_TRUE(plan.Changes());
  ASSERT_EQ(plan.OldHead + kAudio + plan.OldTail, row.File);

  ApplyTagRewrite(plan);
  // Only the head and tail may differ after the write. The audio bytes between them must come
  // through unchanged.
  EXPECT_EQ(ReadFileBytes(path), plan.NewHead + kAudio + plan.NewTail);
  EXPECT_EQ(static_cast<int64_t>(fs::file_size(path)), plan.NewSize());
  EXPECT_EQ(InodeOf(path) == inode, row.InPlace);
  // The directory must hold only song.mp3, so any temporary file used for a replacement is gone.
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir.Path()), fs::directory_iterator()), 1)
      << "no copy left beside the file";
}

// TagFitsItsRoom keeps its inode because the 512 bytes of padding absorb the longer title.
// TagGrows and FileWithoutATagGetsOne have no room and get a new file. The ID3v1 rows change only
// the tail and stay in place even with no padding.
INSTANTIATE_TEST_SUITE_P(
    Cases, TagRewriteTest,
    testing::Values(
        TRewriteRow{"TagFitsItsRoom", Tagged(512) + kAudio + kTag1,
                    [](TTagDraft& d) { SetBody(d, "TIT2", TextBody(0, "a longer new title")); },
                    true},
        TRewriteRow{"TagGrows", Tagged(0) + kAudio + kTag1,
                    [](TTagDraft& d) { SetBody(d, "TIT2", TextBody(0, "a longer new title")); },
                    false},
        TRewriteRow{"FileWithoutATagGetsOne", kAudio + kTag1,
                    [](TTagDraft& d) { SetBody(d, "TIT2", TextBody(0, "new")); }, false},
        TRewriteRow{"ID3v1Rewritten", Tagged(0) + kAudio + kTag1,
                    [](TTagDraft& d) { d.Tail = kNewTag1; }, true},
        TRewriteRow{"ID3v1Removed", Tagged(0) + kAudio + kTag1,
                    [](TTagDraft& d) { d.Tail.clear(); }, true},
        TRewriteRow{"ID3v1Added", Tagged(0) + kAudio, [](TTagDraft& d) { d.Tail = kNewTag1; },
                    true},
        // Both ends in one step: a replacement, never one end without the other.
        TRewriteRow{"BothEnds", Tagged(512) + kAudio + kTag1,
                    [](TTagDraft& d) {
                      SetBody(d, "TIT2", TextBody(0, "new"));
                      d.Tail.clear();
                    },
                    false}),
    RowName<TRewriteRow>);

class TagRewrite : public testing::Test {
 protected:
  TScopedTempDir Dir;
};

TEST_F(TagRewrite, ATagGivenRoomOfItsOwnGetsPaddingAndTheOldRoomIsReused) {
  const std::string path = Dir.Write("song.mp3", Tagged(0) + kAudio);
  const TTagRewrite grown = PlanTagRewrite(
      path, [](TTagDraft& d) { SetBody(d, "TIT2", TextBody(0, std::string(100, 'x'))); });
  // The title body grows by 97 bytes ("old" becomes 100 x's). Requiring at least 90 + 1024 more
  // bytes shows the grown tag carries at least 1024 bytes of fresh padding.
  EXPECT_GE(grown.NewHead.size(), grown.OldHead.size() + 90 + 1024);
  ApplyTagRewrite(grown);
  // The next, smaller edit fits the room now and fills it exactly.
  const TTagRewrite smaller =
      PlanTagRewrite(path, [](TTagDraft& d) { SetBody(d, "TIT2", TextBody(0, "y")); });
  // "y" is shorter than the 100-byte title, so it fits the padding left by the previous write and
  // the head keeps its size.
  EXPECT_EQ(smaller.NewHead.size(), smaller.OldHead.size());
}

TEST_F(TagRewrite, NothingEditedPlansNoChange) {
  const std::string bytes = Tagged(10) + kAudio + kTag1;
  const std::string path = Dir.Write("song.mp3", bytes);
  const TTagRewrite plan = PlanTagRewrite(path, [](TTagDraft&) {});
  // An edit that touches nothing yields a plan with no changes. Applying that plan must leave the
  // bytes alone.
  EXPECT_FALSE(plan.Changes());
  ApplyTagRewrite(plan);
  EXPECT_EQ(ReadFileBytes(path), bytes);
}

TEST_F(TagRewrite, AFileChangedSincePlanningIsRefusedAndLeftAsItIs) {
  const std::string bytes = Tagged(512) + kAudio + kTag1;
  auto edit = [](TTagDraft& d) { SetBody(d, "TIT2", TextBody(0, "new")); };

  // Another program appended to it.
  const std::string grown = Dir.Write("grown.mp3", bytes);
  const TTagRewrite plan = PlanTagRewrite(grown, edit);
  // The size now differs from what was planned, by one appended byte.
  Dir.Write("grown.mp3", bytes + "x");
  try {
    ApplyTagRewrite(plan);
    ADD_FAILURE() << "no error";
  } catch (const eFileError& e) {
    // The error is classified as ChangedMeanwhile, and its message names the file.
    EXPECT_EQ(e.Fault(), TFileFault::ChangedMeanwhile);
    EXPECT_NE(std::string(e.what()).find(grown), std::string::npos) << e.what();
  }
  EXPECT_EQ(ReadFileBytes(grown), bytes + "x");

  // Another program changed a tag byte and put the time back: the bytes tell.
  const std::string same = Dir.Write("same.mp3", bytes);
  const TTagRewrite samePlan = PlanTagRewrite(same, edit);
  const auto time = fs::last_write_time(same);
  std::string changed = bytes;
  // Flips the low bit of a byte inside the ID3v2 head. The size stays the same and the time is
  // restored next, so only a comparison of the bytes can notice the change.
  changed[30] ^= 1;
  Dir.Write("same.mp3", changed);
  fs::last_write_time(same, time);
  EXPECT_THROW(ApplyTagRewrite(samePlan), eFileError);
  EXPECT_EQ(ReadFileBytes(same), changed);
}

// Fails the first write; the ones that put the old bytes back go through.
class TNoSpace final : public TSysCallHook {
 public:
  // The first Write sees FWrites at 0 and gets ENOSPC. Every later call gets 0, so the writes that
  // restore the old bytes go through.
  int Before(TSysCall call, size_t&) override {
    return call == TSysCall::Write && FWrites++ == 0 ? ENOSPC : 0;
  }

 private:
  int FWrites = 0;
};

TEST_F(TagRewrite, AFailedWriteInPlaceLeavesTheFileAndItsTimeAsTheyWere) {
  const std::string bytes = Tagged(512) + kAudio + kTag1;
  // One edit goes to the head and one to the tail. With 512 bytes of padding both are planned in
  // place, so the failed write hits the original file.
  for (auto edit : std::vector<std::function<void(TTagDraft&)>>{
           [](TTagDraft& d) { SetBody(d, "TIT2", TextBody(0, "new")); },
           [](TTagDraft& d) { d.Tail = kNewTag1; }}) {
    const std::string path = Dir.Write("song.mp3", bytes);
    // Moves the time an hour back. A time left untouched is then distinguishable from one set
    // during the failed write.
    fs::last_write_time(path, fs::last_write_time(path) - std::chrono::hours(1));
    const auto time = fs::last_write_time(path);
    const TTagRewrite plan = PlanTagRewrite(path, edit);
    TNoSpace hook;
    {
      // The hook is active only inside this block, so the checks that follow read the file without
      // it.
      TSysCallHookScope scope(hook);
      EXPECT_THROW(ApplyTagRewrite(plan), eFileError);
    }
    EXPECT_EQ(ReadFileBytes(path), bytes);
    EXPECT_EQ(fs::last_write_time(path), time);
  }
}

TEST_F(TagRewrite, TagsThatCannotBeRewrittenAsTheyAreAreRefused) {
  auto edit = [](TTagDraft& d) { SetBody(d, "TT2", TextBody(0, "new")); };
  // A version 2 tag with the three-letter frame ID TT2.
  const std::string v22 =
      Dir.Write("v22.mp3", ID3v2Tag(2, ID3v2Frame(2, "TT2", TextBody(0, "a"))) + kAudio);
  // Editing this tag is refused at planning.
  EXPECT_THROW(PlanTagRewrite(v22, edit), eFileError);
  // Left unedited it plans nothing and is no error.
  EXPECT_FALSE(PlanTagRewrite(v22, [](TTagDraft&) {}).Changes());

  // A file that opens with "fLaC" is refused even with an empty edit.
  const std::string flac = Dir.Write("flac.mp3", "fLaC" + std::string(500, '\0'));
  EXPECT_THROW(PlanTagRewrite(flac, [](TTagDraft&) {}), eFileError);

  const std::string song = Dir.Write("song.mp3", kAudio);
  // A tail that is not a proper ID3v1 tag throws std::invalid_argument rather than eFileError.
  EXPECT_THROW(PlanTagRewrite(song, [](TTagDraft& d) { d.Tail = "TAG too short"; }),
               std::invalid_argument);
}

}  // namespace
