// Reading many files ahead on reader threads gives what reading them one by
// one gives, in the same order; the threads start once the files come from a
// storage device rather than from memory.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "WorkflowFixtures.h"
#include "util/FileIO.h"
#include "workflow/RecordReader.h"

namespace {

// A folder of mixed files: tagged ones, one without tags, one of no audio,
// a damaged tag, a missing file, a folder, an empty file.
std::vector<std::string> MixedFiles(const TScopedTempDir& dir) {
  std::vector<std::string> files;
  for (int i = 0; i < 40; ++i) {
    TTestTags tags;
    tags.Title = "T" + std::to_string(i);
    tags.Frames = {{"TIT2", "标题 " + std::to_string(i)}};
    std::string bytes = Mp3Bytes(tags);
    if (i % 7 == 3) bytes = MpegFrames(kTestSpec, 10);                  // no tags
    if (i % 7 == 4) bytes = "ID3\x03\x00\x00\x7F\x7F\x7F\x7F" + bytes;  // damaged tag
    if (i % 7 == 5) bytes = "not audio at all";
    files.push_back(dir.Write(std::to_string(i) + ".mp3", bytes));
  }
  files.insert(files.begin() + 5, dir.Path() + "/missing.mp3");
  std::filesystem::create_directory(dir.Path() + "/folder.mp3");
  files.insert(files.begin() + 17, dir.Path() + "/folder.mp3");
  files.push_back(dir.Write("empty.mp3", ""));
  return files;
}

struct TOutcome {
  std::string FileName, Error;
  TID3v2Fields Tag2;
  TID3v1Fields Tag1;
  int64_t Size = 0;
  int Duration = 0;
  bool operator==(const TOutcome&) const = default;
};

std::vector<TOutcome> ReadAll(const std::vector<std::string>& files, size_t threads, size_t ahead,
                              TTempFolder& covers, std::optional<size_t> inMemoryThreads = {}) {
  std::vector<TOutcome> outcomes;
  TRecordReader reader(files, covers, threads, ahead, inMemoryThreads.value_or(threads));
  while (std::optional<TRecordReader::TResult> r = reader.Next()) {
    TOutcome o;
    o.FileName = r->FileName;
    if (r->Error) {
      try {
        std::rethrow_exception(r->Error);
      } catch (const std::exception& e) {
        o.Error = e.what();
      }
    } else {
      o.Tag2 = r->Record->Tag2Fields();
      o.Tag1 = r->Record->Tag1Fields();
      o.Size = r->Record->FileSize();
      o.Duration = r->Record->Duration();
    }
    outcomes.push_back(std::move(o));
  }
  return outcomes;
}

TEST(RecordReaderTest, ThreadsGiveTheSameRecordsAndErrorsInTheSameOrder) {
  TScopedTempDir dir;
  TTempFolder covers;
  const std::vector<std::string> files = MixedFiles(dir);
  const std::vector<TOutcome> plain = ReadAll(files, 0, 1, covers);
  ASSERT_EQ(plain.size(), files.size());
  for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(plain[i].FileName, files[i]);
  EXPECT_EQ(plain[5].Error.rfind(files[5] + ": cannot open for reading", 0), 0u) << plain[5].Error;
  EXPECT_EQ(plain[17].Error, files[17] + ": is a folder, not a file");
  EXPECT_EQ(plain[0].Tag2[static_cast<size_t>(TTag2Field::Title2)], "标题 0");
  for (auto [threads, ahead] : {std::pair<size_t, size_t>{1, 1}, {3, 2}, {6, 32}, {64, 500}}) {
    SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(ahead) + " ahead");
    EXPECT_EQ(ReadAll(files, threads, ahead, covers), plain);
  }
  // Files in memory: read by fewer threads, or none, until a read reaches a
  // device.
  EXPECT_EQ(ReadAll(files, 6, 32, covers, 0), plain);
  EXPECT_EQ(ReadAll(files, 6, 32, covers, 1), plain);
}

// Drops the file's pages from the page cache, so that the next read of it
// goes to the device (where the file system lets them go).
void EvictFromMemory(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ::fdatasync(fd);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

TEST(RecordReaderTest, ReadsAheadOnceTheFilesComeFromADevice) {
  TScopedTempDir dir;
  TTempFolder covers;
  std::vector<std::string> files;
  for (int i = 0; i < 12; ++i) files.push_back(dir.Write(std::to_string(i) + ".mp3", Mp3Bytes({})));
  const std::vector<TOutcome> plain = ReadAll(files, 0, 1, covers);

  // In memory: no threads, or the threads asked for while in memory.
  for (size_t inMemory : {0, 1}) {
    TRecordReader warm(files, covers, 4, 4, inMemory);
    while (warm.Next()) EXPECT_EQ(warm.ReadersStarted(), inMemory);
  }

  // Four files read from the device start the threads for the rest.
  for (const std::string& f : files) EvictFromMemory(f);
  const uint64_t before = ThreadDeviceReads();
  TMp3 probe(files[0], covers);
  if (ThreadDeviceReads() == before) GTEST_SKIP() << "this file system keeps the files in memory";
  TRecordReader cold(files, covers, 4, 4);
  for (int i = 0; i < 4; ++i) {  // files[0] back in memory, then three from the device
    ASSERT_TRUE(cold.Next().has_value());
    EXPECT_EQ(cold.ReadersStarted(), 0u);
  }
  ASSERT_TRUE(cold.Next().has_value());  // the fourth from the device
  EXPECT_EQ(cold.ReadersStarted(), 4u);
  // One file the system let go of among files in memory starts nothing.
  ReadAll(files, 0, 1, covers);
  EvictFromMemory(files[6]);
  TRecordReader mostlyWarm(files, covers, 4, 4);
  while (mostlyWarm.Next()) EXPECT_EQ(mostlyWarm.ReadersStarted(), 0u);
  for (const std::string& f : files) EvictFromMemory(f);
  EXPECT_EQ(ReadAll(files, 4, 4, covers, 0), plain);
  // A reader thread's reads from the device start the others.
  for (const std::string& f : files) EvictFromMemory(f);
  EXPECT_EQ(ReadAll(files, 4, 4, covers, 1), plain);
  for (const std::string& f : files) EvictFromMemory(f);
  TRecordReader one(files, covers, 4, 4, 1);
  while (one.Next()) {
  }
  EXPECT_EQ(one.ReadersStarted(), 4u);
}

TEST(RecordReaderTest, StoppingEarlyEndsTheThreads) {
  TScopedTempDir dir;
  TTempFolder covers;
  const std::vector<std::string> files = MixedFiles(dir);
  {
    TRecordReader reader(files, covers, 4, 3, 4);
    ASSERT_TRUE(reader.Next().has_value());
  }  // the destructor returns: no thread waits for room that never comes
  TRecordReader none({}, covers);
  EXPECT_FALSE(none.Next().has_value());
}

}  // namespace
