// The record cache: 50 slots, most recently used first, built on a miss.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "Mp3Builder.h"
#include "model/Mp3Cache.h"

namespace {

// An MP3 file of a few frames whose ID3v1 title is `title`.
std::string Mp3Bytes(const std::string& title) {
  return MpegFrames(TFrameSpec{}, 8) + ID3v1Tag(title, "artist", "album", "2001", "", 12);
}

class Mp3CacheTest : public ::testing::Test {
 protected:
  TScopedTempDir FDir;
  TTempFolder FCovers;
  TMp3Cache FCache{FCovers};

  std::string Write(const std::string& name, const std::string& title) {
    return FDir.Write(name, Mp3Bytes(title));
  }
  std::vector<std::string> SlotPaths(size_t count) const {
    std::vector<std::string> paths;
    for (size_t i = 0; i < count; ++i) paths.push_back(FCache.Slot(i).FileName());
    return paths;
  }
};

TEST_F(Mp3CacheTest, StartsWithFiftyBlankRecords) {
  for (size_t i = 0; i < TMp3Cache::SlotCount; ++i) {
    EXPECT_EQ(FCache.Slot(i).FileName(), "") << "slot " << i;
    EXPECT_EQ(FCache.Slot(i).FileSize(), 0) << "slot " << i;
  }
  EXPECT_THROW(FCache.Slot(TMp3Cache::SlotCount), std::out_of_range);
}

TEST_F(Mp3CacheTest, EmptyPathGivesTheFirstBlankRecord) {
  const TMp3* first = &FCache.Slot(0);
  EXPECT_EQ(&FCache.GetMp3(""), first);
  // Once real records stand in front, the first blank one is found further down.
  const std::string a = Write("a.mp3", "A");
  FCache.GetMp3(a);
  const TMp3* blank = &FCache.Slot(1);
  EXPECT_EQ(&FCache.GetMp3(""), blank);
  EXPECT_EQ(&FCache.Slot(0), blank);
  EXPECT_EQ(FCache.Slot(1).FileName(), a);
}

TEST_F(Mp3CacheTest, MissReadsTheFileIntoSlotZero) {
  const std::string a = Write("a.mp3", "Song A");
  TMp3& rec = FCache.GetMp3(a);
  EXPECT_EQ(&rec, &FCache.Slot(0));
  EXPECT_EQ(rec.FileName(), a);
  EXPECT_EQ(rec.Title(), "Song A");
  EXPECT_TRUE(rec.HasID3v1());
  // The blank records moved down one slot; the last one was freed.
  EXPECT_EQ(FCache.Slot(1).FileName(), "");
  EXPECT_EQ(FCache.Slot(TMp3Cache::SlotCount - 1).FileName(), "");
}

TEST_F(Mp3CacheTest, HitMovesToFrontWithoutRereading) {
  const std::string a = Write("a.mp3", "A"), b = Write("b.mp3", "B"), c = Write("c.mp3", "C");
  TMp3& recA = FCache.GetMp3(a);
  FCache.GetMp3(b);
  FCache.GetMp3(c);
  EXPECT_EQ(SlotPaths(4), (std::vector<std::string>{c, b, a, ""}));

  // An edit made through the record survives while the file is unchanged.
  recA.SetTitle("edited");
  TMp3& again = FCache.GetMp3(a);
  EXPECT_EQ(&again, &recA);
  EXPECT_EQ(again.Title(), "edited");
  // Slots 0..i-1 moved down by one; the rest stayed.
  EXPECT_EQ(SlotPaths(4), (std::vector<std::string>{a, c, b, ""}));
}

// Sets a file's modification time `seconds` away from what it is.
void ShiftModified(const std::string& path, int seconds) {
  const auto t = std::filesystem::last_write_time(path);
  std::filesystem::last_write_time(path, t + std::chrono::seconds(seconds));
}

TEST_F(Mp3CacheTest, ARecordWhoseFileChangedIsReadAnewInPlace) {
  const std::string a = Write("a.mp3", "Old"), b = Write("b.mp3", "B");
  TMp3& rec = FCache.GetMp3(a);
  FCache.GetMp3(b);

  // Same size, other contents and time: another tagger changed the title.
  FDir.Write("a.mp3", Mp3Bytes("New"));
  ShiftModified(a, 5);
  TMp3& again = FCache.GetMp3(a);
  EXPECT_EQ(&again, &rec);  // what callers hold stays valid
  EXPECT_EQ(again.Title(), "New");
  EXPECT_EQ(SlotPaths(2), (std::vector<std::string>{a, b}));

  // Another size alone, with the old time, is noticed too.
  const auto time = std::filesystem::last_write_time(a);
  FDir.Write("a.mp3", MpegFrames(TFrameSpec{}, 9) + ID3v1Tag("Longer", "", "", "", "", 0));
  std::filesystem::last_write_time(a, time);
  EXPECT_EQ(FCache.GetMp3(a).Title(), "Longer");

  // A write through the record is what the record holds: not read again.
  rec.SetTitle("Mine");
  rec.WriteID3v1();
  rec.SetArtist("unsaved");
  EXPECT_EQ(FCache.GetMp3(a).Artist(), "unsaved");

  // A file that changed into something unreadable: the error passes on and
  // the record stays as it was.
  FDir.Write("a.mp3", "plain text, no audio at all");
  ShiftModified(a, 10);
  EXPECT_THROW(FCache.GetMp3(a), eFileError);
  EXPECT_EQ(FCache.Slot(0).Title(), "Mine");
  // A file that is gone keeps its record (a playlist of it can still be written).
  std::filesystem::remove(a);
  EXPECT_EQ(FCache.GetMp3(a).Title(), "Mine");
}

TEST_F(Mp3CacheTest, PathsAreComparedByteForByte) {
  const std::string a = Write("a.mp3", "A");
  const std::string other = FDir.Path() + "//a.mp3";  // the same file, spelt differently
  TMp3& first = FCache.GetMp3(a);
  TMp3& second = FCache.GetMp3(other);
  EXPECT_NE(&first, &second);
  EXPECT_EQ(SlotPaths(2), (std::vector<std::string>{other, a}));
}

TEST_F(Mp3CacheTest, FiftyFirstLookupEvictsTheOldestRecord) {
  std::vector<std::string> paths;
  for (int i = 0; i <= 50; ++i)
    paths.push_back(Write("f" + std::to_string(i) + ".mp3", "T" + std::to_string(i)));

  for (int i = 0; i < 50; ++i) FCache.GetMp3(paths[i]);
  EXPECT_EQ(FCache.Slot(49).FileName(), paths[0]);
  EXPECT_EQ(FCache.Slot(0).FileName(), paths[49]);

  FCache.GetMp3(paths[50]);
  for (size_t i = 0; i < TMp3Cache::SlotCount; ++i)
    EXPECT_NE(FCache.Slot(i).FileName(), paths[0]) << "slot " << i;
  EXPECT_EQ(FCache.Slot(49).FileName(), paths[1]);

  // Looking the evicted path up again reads the file anew.
  FDir.Write("f0.new", Mp3Bytes("rewritten"));
  ASSERT_EQ(std::rename((FDir.Path() + "/f0.new").c_str(), paths[0].c_str()), 0);
  EXPECT_EQ(FCache.GetMp3(paths[0]).Title(), "rewritten");
  EXPECT_EQ(FCache.Slot(49).FileName(), paths[2]);
}

TEST_F(Mp3CacheTest, FailedBuildLeavesTheCacheAsItWas) {
  const std::string a = Write("a.mp3", "A"), b = Write("b.mp3", "B");
  FCache.GetMp3(a);
  FCache.GetMp3(b);
  std::vector<const TMp3*> before;
  for (size_t i = 0; i < TMp3Cache::SlotCount; ++i) before.push_back(&FCache.Slot(i));

  const std::string missing = FDir.Path() + "/missing.mp3";
  try {
    FCache.GetMp3(missing);
    FAIL() << "a missing file gave a record";
  } catch (const eFileError& e) {
    EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
    EXPECT_GT(std::string(e.what()).size(), missing.size() + 2) << "no reason given";
  }
  for (size_t i = 0; i < TMp3Cache::SlotCount; ++i)
    EXPECT_EQ(&FCache.Slot(i), before[i]) << "slot " << i;
}

}  // namespace
