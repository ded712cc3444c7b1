/*
 * Checks the folder and file helpers against real entries made in a scoped temporary folder: how
 * FindFilesByExt matches extensions and sorts, the kind, size and time ListFolder gives each
 * entry, how ExtractFileExt and HasFileExt read a name, which entries FindSubfolders and IsFolder
 * accept, and how WriteFileBytes replaces a file. Failures are read through eFileError, whose
 * path, reason text, operation and error number the tests compare. Tests that need permissions to
 * bite make the call inside a TUnprivileged scope and give the folder its mode back afterward.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "Mp3Builder.h"
#include "Unprivileged.h"
#include "util/FileIO.h"
#include "util/FileUtils.h"

namespace fs = std::filesystem;

namespace {

// A folder holding names that the extension test must tell apart.
class FindFilesByExtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each name tests one edge: another letter case, a longer or shorter extension, a bare "mp3"
    // with no dot, a name that is only ".mp3", non-ASCII letters, ".mp3" in the middle and ".txt"
    // before the last ".mp3".
    for (const char* name : {"b.mp3", "A.MP3", "c.Mp3", "d.mp3x", "e.mp", "f.txt", "mp3", ".mp3",
                             "歌曲.mp3", "x.mp3.bak", "y.txt.mp3"})
      FDir.Write(name, "data");
    // It appears in the expected list, so entries are matched by name whatever their kind.
    fs::create_directory(FDir.Path() + "/folder.mp3");  // a folder named like a file
    fs::create_directory(FDir.Path() + "/sub");         // not searched
    // inner.mp3 is never in a result, so the search covers one level only.
    FDir.Write("sub/inner.mp3", "data");
  }
  std::string P(const std::string& name) const { return FDir.Path() + "/" + name; }

  TScopedTempDir FDir;
};

// ".mp3" on its own counts as a match, while "mp3", "d.mp3x" and "x.mp3.bak" do not.
TEST_F(FindFilesByExtTest, KeepsMatchingEntriesOfEveryKindSortedByName) {
  // Byte order: "." < upper case < lower case < UTF-8 lead bytes.
  const std::vector<std::string> expected = {P(".mp3"),    P("A.MP3"),      P("b.mp3"),
                                             P("c.Mp3"),   P("folder.mp3"), P("y.txt.mp3"),
                                             P("歌曲.mp3")};
  EXPECT_EQ(FindFilesByExt(FDir.Path(), ".mp3"), expected);
  EXPECT_EQ(FindFilesByExt(FDir.Path(), ".MP3"), expected) << "the pattern's case does not matter";
}

// P joins with a single "/", so an equal result proves the trailing slash was not doubled.
TEST_F(FindFilesByExtTest, FolderWithTrailingSlashGivesNoDoubleSlash) {
  std::vector<std::string> found = FindFilesByExt(FDir.Path() + "/", ".txt");
  EXPECT_EQ(found, std::vector<std::string>{P("f.txt")});
}

TEST_F(FindFilesByExtTest, OtherExtensions) {
  EXPECT_EQ(FindFilesByExt(FDir.Path(), ".bak"), std::vector<std::string>{P("x.mp3.bak")});
  EXPECT_TRUE(FindFilesByExt(FDir.Path(), ".ogg").empty());
  // Only "mp3" and the folder "sub" lack a dot; ".mp3" has one and is left out.
  EXPECT_EQ(FindFilesByExt(FDir.Path(), ""), (std::vector<std::string>{P("mp3"), P("sub")}))
      << "an empty extension keeps the names without a dot";
}

// Both a missing path and a path to a plain file must fail, and the message must hold the path
// plus at least five more characters.
TEST(FindFilesByExt, UnreadableFolderThrowsNamingIt) {
  TScopedTempDir dir;
  const std::string missing = dir.Path() + "/nowhere";
  const std::string file = dir.Write("plain.mp3", "x");
  for (const std::string& folder : {missing, file}) {
    try {
      FindFilesByExt(folder, ".mp3");
      ADD_FAILURE() << "no error for " << folder;
    } catch (const eFileError& e) {
      EXPECT_EQ(e.Path(), folder);
      EXPECT_NE(std::string(e.what()).find(folder), std::string::npos) << e.what();
      EXPECT_GT(std::string(e.what()).size(), folder.size() + 4) << "the reason is missing";
    }
  }
}

// With mode 0 on the folder, the listing must fail with EACCES, and ListFolder must throw as well.
TEST(FindFilesByExt, FolderWithoutPermissionThrows) {
  TScopedTempDir dir;
  const std::string locked = dir.Path() + "/locked";
  fs::create_directory(locked);
  ::chmod(locked.c_str(), 0);
  {
    const TUnprivileged asUser(dir.Path());
    try {
      FindFilesByExt(locked, ".mp3");
      ADD_FAILURE() << "no error";
    } catch (const eFileError& e) {
      EXPECT_EQ(e.ErrorNumber(), EACCES) << e.what();
    }
    EXPECT_THROW(ListFolder(locked), eFileError);
  }
  ::chmod(locked.c_str(), 0755);
}

TEST(ListFolder, ListsEveryNameWithItsKindSizeAndTime) {
  // Names that are not UTF-8 (GBK bytes from older systems) are listed as
  // they are; links are followed; a link that leads nowhere is a file.
  TScopedTempDir dir;
  // The name is kept byte for byte. In byte order its 0xB8 lead sorts after "link" and before the
  // 0xE4 lead of "专辑".
  const std::string gbk = "\xB8\xE8\xC7\xFA.mp3";  // 歌曲.mp3 in GBK
  dir.Write(gbk, "12345");
  dir.Write("a.mp3", "");
  fs::create_directory(dir.Path() + "/专辑");
  // The link to a folder is listed as a folder, and the dangling link as a file of size 0.
  fs::create_directory_symlink(dir.Path() + "/专辑", dir.Path() + "/link");
  fs::create_symlink(dir.Path() + "/gone", dir.Path() + "/broken.mp3");
  // Going back one minute leaves room for coarse file times. Modified is then compared as seconds
  // since the epoch.
  const auto before = std::chrono::system_clock::now() - std::chrono::minutes(1);
  // ListFolder promises no order, so the entries are sorted by name before comparing.
  std::vector<TFolderEntry> entries = ListFolder(dir.Path());
  std::sort(entries.begin(), entries.end(),
            [](const TFolderEntry& a, const TFolderEntry& b) { return a.Name < b.Name; });
  std::vector<std::string> listed;
  for (const TFolderEntry& e : entries)
    listed.push_back(e.Name + (e.IsFolder ? "/" : "") + ":" + std::to_string(e.Size));
  EXPECT_EQ(listed, (std::vector<std::string>{"a.mp3:0", "broken.mp3:0", "link/:0", gbk + ":5",
                                              "专辑/:0"}));
  const int64_t seconds =
      std::chrono::duration_cast<std::chrono::seconds>(before.time_since_epoch()).count();
  EXPECT_GT(entries[0].Modified, seconds);
  EXPECT_THROW(ListFolder(dir.Path() + "/nowhere"), eFileError);
}

struct TExtCase {
  const char* Name;
  const char* Path;
  const char* Ext;
};
// Lets gtest print a case by its Name instead of by its fields.
void PrintTo(const TExtCase& c, std::ostream* os) {
  *os << c.Name;
}

class ExtractFileExtTest : public ::testing::TestWithParam<TExtCase> {};

TEST_P(ExtractFileExtTest, FromTheLastDotOfTheName) {
  EXPECT_EQ(ExtractFileExt(GetParam().Path), GetParam().Ext);
}

// The extension starts at the last dot of the final component: "/m.d/readme" gives "", "a." gives
// ".", a name that is only ".mp3" keeps it whole, and case is kept.
INSTANTIATE_TEST_SUITE_P(Paths, ExtractFileExtTest,
                         ::testing::Values(TExtCase{"Plain", "/m/a.mp3", ".mp3"},
                                           TExtCase{"TwoDots", "/m/a.tar.gz", ".gz"},
                                           TExtCase{"DotInFolderOnly", "/m.d/readme", ""},
                                           TExtCase{"TrailingDot", "/m/a.", "."},
                                           TExtCase{"HiddenName", "/m/.mp3", ".mp3"},
                                           TExtCase{"NoFolder", "song.MP3", ".MP3"},
                                           TExtCase{"Empty", "", ""}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Only ASCII letters fold, so full-width "ＭＰ３" fails. A trailing slash leaves no extension to
// match.
TEST(HasFileExt, IgnoresAsciiCaseOnly) {
  EXPECT_TRUE(HasFileExt("/m/SONG.MP3", ".mp3"));
  EXPECT_TRUE(HasFileExt("/m/song.Mp3", ".MP3"));
  EXPECT_FALSE(HasFileExt("/m/song.mp3x", ".mp3"));
  EXPECT_FALSE(HasFileExt("/m/song.mp3/", ".mp3"));
  EXPECT_FALSE(HasFileExt("/m/歌.ＭＰ３", ".mp3")) << "full-width letters are not ASCII";
}

TEST(FindSubfolders, FoldersByNameWithoutLinks) {
  TScopedTempDir dir;
  for (const char* name : {"b", "A", "歌", "a.mp3", ".hidden"})
    fs::create_directory(dir.Path() + "/" + name);
  dir.Write("file.mp3", "x");
  // Both links, including this one back to the parent, are missing from the result. The file is
  // left out too, while a folder named "a.mp3" is kept.
  fs::create_directory_symlink(dir.Path(), dir.Path() + "/loop");  // a link back up
  fs::create_directory_symlink(dir.Path() + "/b", dir.Path() + "/c-link");
  const std::string p = dir.Path() + "/";
  EXPECT_EQ(FindSubfolders(dir.Path()),
            (std::vector<std::string>{p + ".hidden", p + "A", p + "a.mp3", p + "b", p + "歌"}));
  EXPECT_TRUE(FindSubfolders(p + "b").empty());
  // A missing folder reports the List operation and ENOENT.
  try {
    FindSubfolders(p + "nowhere");
    ADD_FAILURE() << "no error";
  } catch (const eFileError& e) {
    EXPECT_EQ(e.Path(), p + "nowhere");
    EXPECT_EQ(e.Op(), TFileOp::List);
    EXPECT_EQ(e.ErrorNumber(), ENOENT);
  }
}

// IsFolder follows links and answers false, without throwing, for a missing path or an empty one.
TEST(IsFolder, FoldersLinksAndFiles) {
  TScopedTempDir dir;
  const std::string file = dir.Write("a.mp3", "x");
  const std::string link = dir.Path() + "/link";
  fs::create_directory_symlink(dir.Path(), link);
  EXPECT_TRUE(IsFolder(dir.Path()));
  EXPECT_TRUE(IsFolder(link));
  EXPECT_FALSE(IsFolder(file));
  EXPECT_FALSE(IsFolder(dir.Path() + "/missing"));
  EXPECT_FALSE(IsFolder(""));
}

TEST(WriteFileBytes, CreatesAndReplaces) {
  TScopedTempDir dir;
  const std::string path = dir.Path() + "/list.m3u";
  WriteFileBytes(path, "first, longer contents");
  EXPECT_EQ(ReadWholeFile(path), "first, longer contents");

  ::chmod(path.c_str(), 0640);
  WriteFileBytes(path, "second");
  EXPECT_EQ(ReadWholeFile(path), "second");
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u) << "the file keeps its permissions";
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1)
      << "no temporary file is left";
}

// The write goes to the link's target, and the link itself stays a link.
TEST(WriteFileBytes, ThroughALinkReplacesTheTarget) {
  TScopedTempDir dir;
  const std::string target = dir.Write("target.m3u", "old");
  const std::string link = dir.Path() + "/link.m3u";
  fs::create_symlink(target, link);
  WriteFileBytes(link, "new");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadWholeFile(target), "new");
}

TEST(WriteFileBytes, NewFileGetsWhatTheUmaskAllows) {
  TScopedTempDir dir;
  // Umask 027 clears group write and every bit for others, so a file created read-write for all
  // ends at 0640. The old umask is restored before any ASSERT can leave the test early.
  const mode_t old = ::umask(027);
  const std::string path = dir.Path() + "/new.m3u";
  WriteFileBytes(path, "x");
  ::umask(old);
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(ReadWholeFile(path), "x");
}

// The message must hold the system's reason text for a missing parent folder.
TEST(WriteFileBytes, FailureNamesTheFileAndLeavesNothing) {
  TScopedTempDir dir;
  const std::string inMissingFolder = dir.Path() + "/none/list.m3u";
  try {
    WriteFileBytes(inMissingFolder, "x");
    ADD_FAILURE() << "no error";
  } catch (const eFileError& e) {
    EXPECT_EQ(e.Path(), inMissingFolder);
    EXPECT_NE(std::string(e.what()).find("No such file"), std::string::npos) << e.what();
  }

  // A folder at the target path makes the write fail. The folder survives, and it stays the only
  // entry, so nothing half-written is left.
  const std::string folder = dir.Path() + "/dir.m3u";
  fs::create_directory(folder);
  EXPECT_THROW(WriteFileBytes(folder, "x"), eFileError);
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

// A failed write to a read-only file must leave the old bytes untouched.
TEST(WriteFileBytes, ReadOnlyFileStaysAsItWas) {
  TScopedTempDir dir;
  const std::string path = dir.Write("locked.m3u", "old");
  ::chmod(path.c_str(), 0444);
  const TUnprivileged asUser(dir.Path());
  EXPECT_THROW(WriteFileBytes(path, "new"), eFileError);
  EXPECT_EQ(ReadWholeFile(path), "old");
}

}  // namespace
