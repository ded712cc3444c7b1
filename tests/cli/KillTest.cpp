// `lorvane-tag set` over 200 files, killed at random moments: every file is
// whole afterwards, its old self, its new self, or (set writes the ID3v1 tag
// first) its old self with the new ID3v1 tag; and a kill leaves at most one
// hidden copy behind.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Mp3Builder.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 200;
constexpr int kKills = 50;

using TFiles = std::map<std::string, std::string>;  // name -> bytes

// Three kinds of file: without tags (both tags are new, the ID3v2 tag by
// replacement), with room for the new tag (both rewritten in place), and with
// a tag that must grow (replaced). The audio differs from file to file.
TFiles OriginalFiles() {
  TFiles files;
  for (int i = 0; i < kFiles; ++i) {
    std::string audio = MpegFrames(TFrameSpec{}, 3);
    audio.replace(8, 4, std::to_string(1000 + i));
    const std::string tag = ID3v2Tag(3, ID3v2Frame(3, "TIT2", TextBody(0, "old")), 512);
    const std::string tight = ID3v2Tag(3, ID3v2Frame(3, "TIT2", TextBody(0, "old")));
    const std::string v1 = ID3v1Tag("old", "", "", "", "", 0);
    const std::string bytes = i % 3 == 0 ? audio : i % 3 == 1 ? tag + audio + v1 : tight + audio;
    files["song" + std::to_string(i) + ".mp3"] = bytes;
  }
  return files;
}

void PutFiles(const std::string& folder, const TFiles& files) {
  for (const auto& entry : fs::directory_iterator(folder)) fs::remove(entry.path());
  for (const auto& [name, bytes] : files) {
    std::ofstream out(folder + "/" + name, std::ios::binary);
    out << bytes;
  }
}

TFiles GetFiles(const std::string& folder) {
  TFiles files;
  for (const auto& entry : fs::directory_iterator(folder))
    files[entry.path().filename().string()] = ReadFileBytes(entry.path().string());
  return files;
}

// Starts lorvane-tag with the arguments, then the files of the folder (none
// without a folder).
pid_t StartTool(std::vector<std::string> args, const std::string& folder) {
  args.insert(args.begin(), LORVANE_TAG_PATH);
  for (int i = 0; i < kFiles && !folder.empty(); ++i)
    args.push_back(folder + "/song" + std::to_string(i) + ".mp3");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return error == 0 ? pid : -1;
}

int Wait(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

// The files after a complete run of `args` over the originals.
TFiles Completed(const std::string& folder, const TFiles& originals,
                 const std::vector<std::string>& args) {
  PutFiles(folder, originals);
  const int status = Wait(StartTool(args, folder));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  return GetFiles(folder);
}

TEST(KillTest, FilesOfAKilledSetAreWholeOldOrNew) {
  // set writes the ID3v1 tag, then the ID3v2 tag: a file killed between the
  // two holds the new ID3v1 tag only, as a set of that tag alone leaves it.
  const std::vector<std::string> setID3v1 = {"set", "--Title", "中文"};
  const std::vector<std::string> set = {
      "set", "--Title2", "新标题", "--Lyric2", std::string(300, 'l'), "--Title", "中文"};
  TScopedTempDir dir;
  const TFiles originals = OriginalFiles();
  const TFiles halfway = Completed(dir.Path(), originals, setID3v1);
  const auto start = std::chrono::steady_clock::now();
  const TFiles written = Completed(dir.Path(), originals, set);
  const auto runTime = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(written.size(), originals.size());

  std::mt19937 random(11);
  std::uniform_int_distribution<int64_t> moment(
      0, std::chrono::duration_cast<std::chrono::microseconds>(runTime).count());
  int unsound = 0, leftTemporaries = 0, oldFiles = 0, newFiles = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    PutFiles(dir.Path(), originals);
    const pid_t pid = StartTool(set, dir.Path());
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
    ::kill(pid, SIGKILL);
    Wait(pid);
    size_t seen = 0;
    int left = 0;
    for (const auto& [name, bytes] : GetFiles(dir.Path())) {
      if (!originals.count(name)) {
        // The new version being installed when the kill came, named for
        // its rename: never under the file's name.
        EXPECT_NE(name.find(".lorvane-"), std::string::npos) << name;
        ++left;
        continue;
      }
      ++seen;
      const bool isOld = bytes == originals.at(name), isNew = bytes == written.at(name);
      oldFiles += isOld;
      newFiles += isNew;
      const bool sound = isOld || isNew || bytes == halfway.at(name);
      unsound += !sound;
      EXPECT_TRUE(sound) << name << " after kill " << kill;
    }
    EXPECT_EQ(seen, originals.size()) << "a file went missing after kill " << kill;
    // New versions have no name until they are installed, one at a time.
    EXPECT_LE(left, 1) << "hidden copies left by kill " << kill;
    leftTemporaries += left;
  }
  std::cout << kKills << " kills of a run over " << kFiles << " files: " << oldFiles
            << " files old, " << newFiles << " new, " << unsound << " unsound; " << leftTemporaries
            << " hidden copies left\n";
  RecordProperty("Unsound", unsound);
}

}  // namespace

// `lorvane-tag repair --apply` over 200 files with GBK tags, killed at random
// moments: every file is its old or its new self, and undoing the journal the
// killed run left gives every file back byte for byte.
namespace {

const std::string kZhou = "\xD6\xDC\xBD\xDC\xC2\xD7";  // 周杰伦 in GBK
const std::string kQili = "\xC6\xDF\xC0\xEF\xCF\xE3";  // 七里香
const std::string kYe = "\xD2\xB6\xBB\xDD\xC3\xC0";    // 叶惠美

// Tags rewritten in place, tags that must grow, and ID3v1 tags alone (a new
// ID3v2 tag).
TFiles LegacyFiles() {
  TFiles files;
  for (int i = 0; i < kFiles; ++i) {
    std::string audio = MpegFrames(TFrameSpec{}, 3);
    audio.replace(8, 4, std::to_string(1000 + i));
    const std::string frames =
        ID3v2Frame(3, "TIT2", TextBody(0, kZhou)) + ID3v2Frame(3, "TPE1", TextBody(0, kQili));
    const std::string v1 = ID3v1Tag(kQili, kZhou, kYe, "2004", "", 13);
    const std::string bytes = i % 3 == 0   ? ID3v2Tag(3, frames, 512) + audio + v1
                              : i % 3 == 1 ? ID3v2Tag(3, frames) + audio
                                           : audio + v1;
    files["song" + std::to_string(i) + ".mp3"] = bytes;
  }
  return files;
}

TEST(KillTest, AKilledRepairLeavesAJournalThatUndoesIt) {
  TScopedTempDir dir, journals;
  const TFiles originals = LegacyFiles();
  const std::string journal = journals.Path() + "/repair.jsonl";
  const std::vector<std::string> repair = {"repair", "--apply", "--journal", journal};
  PutFiles(dir.Path(), originals);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(Wait(StartTool(repair, dir.Path())), 0);
  const auto runTime = std::chrono::steady_clock::now() - start;
  const TFiles repaired = GetFiles(dir.Path());
  for (const auto& [name, bytes] : repaired) ASSERT_NE(bytes, originals.at(name)) << name;

  std::mt19937 random(18);
  std::uniform_int_distribution<int64_t> moment(
      0, std::chrono::duration_cast<std::chrono::microseconds>(runTime).count());
  int unsound = 0, notUndone = 0, oldFiles = 0, newFiles = 0, leftTemporaries = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    PutFiles(dir.Path(), originals);
    fs::remove(journal);
    const pid_t pid = StartTool(repair, dir.Path());
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
    ::kill(pid, SIGKILL);
    Wait(pid);
    int left = 0;
    for (const auto& [name, bytes] : GetFiles(dir.Path())) {
      if (!originals.count(name)) {
        EXPECT_NE(name.find(".lorvane-"), std::string::npos) << name;
        ++left;  // the new version being installed when the kill came
        continue;
      }
      const bool isOld = bytes == originals.at(name), isNew = bytes == repaired.at(name);
      oldFiles += isOld;
      newFiles += isNew;
      unsound += !isOld && !isNew;
      EXPECT_TRUE(isOld || isNew) << name << " after kill " << kill;
    }
    EXPECT_LE(left, 1) << "hidden copies left by kill " << kill;
    leftTemporaries += left;
    // Undone, whatever the kill left of the journal.
    if (fs::exists(journal)) Wait(StartTool({"repair", "--undo", journal}, ""));
    for (const auto& [name, bytes] : originals) {
      const bool back = ReadFileBytes(dir.Path() + "/" + name) == bytes;
      notUndone += !back;
      EXPECT_TRUE(back) << name << " not given back after kill " << kill;
    }
  }
  std::cout << kKills << " kills of a repair over " << kFiles << " files: " << oldFiles
            << " files old, " << newFiles << " new, " << unsound << " unsound; " << notUndone
            << " not given back by the journal; " << leftTemporaries << " hidden copies left\n";
  RecordProperty("Unsound", unsound + notUndone);
}

}  // namespace
