/*
 * Tests renaming an MP3 file after its tags: ReadMp3 gives a record, and RenameMp3 renames the
 * file within its own folder, points the record at the new name and returns the old and new paths.
 * The fixture writes ID3v1-tagged files into a temporary folder and lists that folder afterwards.
 * The tests check four things: taken names get a "(n)" suffix in call order, files and links
 * already at a target are never replaced, a name that cannot be given raises eFileError, and the
 * file and its record stay unchanged on failure.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "WorkflowFixtures.h"
#include "workflow/FileRenamer.h"

namespace fs = std::filesystem;

namespace {

// Every helper works inside FDir, so each test starts from an empty folder that is removed when
// the test ends.
class FileRenamerTest : public ::testing::Test {
 protected:
  // A file whose ID3v1 artist and title are given.
  std::string Song(const std::string& name, const std::string& artist, const std::string& title) {
    TTestTags tags;
    tags.Artist = artist;
    tags.Title = title;
    return FDir.Write(name, Mp3Bytes(tags));
  }
  // Builds a path the way the renamer returns it, so that result paths can be compared as plain
  // strings.
  std::string P(const std::string& name) const { return FDir.Path() + "/" + name; }
  // The names in the folder, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(FDir.Path()))
      names.push_back(entry.path().filename().string());
    // directory_iterator gives no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
  }
  // Renames the files in the order given, as the renamer's run does.
  std::vector<std::string> RenameAll(const std::vector<std::string>& paths,
                                     const TRenameSettings& settings = {}) {
    std::vector<std::string> newPaths;
    for (const std::string& path : paths) {
      // Each file is read just before its own rename, so an earlier file in the list already holds
      // its new name when the next candidate is picked.
      TMp3 mp3 = ReadMp3(path);
      TRenameResult result = RenameMp3(mp3, settings);
      EXPECT_EQ(result.OldPath, path);
      EXPECT_EQ(mp3.FileName(), result.NewPath) << "the record follows its file";
      newPaths.push_back(result.NewPath);
    }
    return newPaths;
  }

  TScopedTempDir FDir;
};

TEST_F(FileRenamerTest, TakenNamesAreNumberedInListOrder) {
  std::vector<std::string> files = {Song("x.mp3", "A", "T"), Song("y.mp3", "A", "T"),
                                    Song("z.mp3", "A", "T")};
  // The second file's bytes are kept so the test can show that renaming leaves the content
  // untouched.
  std::string bytes = ReadFileBytes(files[1]);
  EXPECT_EQ(RenameAll(files),
            (std::vector<std::string>{P("A - T.mp3"), P("A - T(1).mp3"), P("A - T(2).mp3")}));
  // The names sort by byte: '(' (0x28) comes before '.' (0x2E), so "A - T(1).mp3" sorts ahead of
  // "A - T.mp3".
  EXPECT_EQ(Names(), (std::vector<std::string>{"A - T(1).mp3", "A - T(2).mp3", "A - T.mp3"}));
  EXPECT_EQ(ReadFileBytes(P("A - T(1).mp3")), bytes) << "the file itself is not touched";
}

TEST_F(FileRenamerTest, ASecondRunChangesNoName) {
  std::vector<std::string> first =
      RenameAll({Song("x.mp3", "A", "T"), Song("y.mp3", "A", "T"), Song("w.mp3", "B", "U")});
  std::vector<std::string> names = Names();
  // In list order and in the reverse order alike.
  EXPECT_EQ(RenameAll(first), first);
  std::vector<std::string> reversed(first.rbegin(), first.rend());
  // In reverse order the "(1)" file comes first; it keeps "(1)" and does not move to the plain
  // name.
  EXPECT_EQ(RenameAll(reversed), reversed);
  EXPECT_EQ(Names(), names);
}

TEST_F(FileRenamerTest, CaseOnlyChangesAndUpperCaseExtensions) {
  std::string lower = Song("a - t.mp3", "A", "T");
  std::string upperExt = Song("Song.MP3", "B", "Song");
  std::string withOwnName = Song("Own.Mp3", "C", "x");
  // The extension is written in lower case, and a name that differs only in case is still renamed
  // to the mask's exact spelling.
  EXPECT_EQ(RenameAll({lower, upperExt}),
            (std::vector<std::string>{P("A - T.mp3"), P("B - Song.mp3")}));
  TRenameSettings ownName;
  ownName.Mask = "%F";
  // With "%F" the stem "Own" stays the same and only ".Mp3" becomes ".mp3".
  EXPECT_EQ(RenameAll({withOwnName}, ownName), std::vector<std::string>{P("Own.mp3")});
  EXPECT_EQ(Names(), (std::vector<std::string>{"A - T.mp3", "B - Song.mp3", "Own.mp3"}));
}

TEST_F(FileRenamerTest, ADifferentCaseIsAnotherFileHere) {
  std::string other = FDir.Write("a - t.mp3", "another file");
  std::string song = Song("x.mp3", "A", "T");
  TRenameSettings lowerMask;
  lowerMask.Mask = "a - t";
  // The names are compared byte for byte, so "a - t.mp3" counts as taken and the song gets "(1)"
  // instead of replacing the other file.
  EXPECT_EQ(RenameAll({song}, lowerMask), std::vector<std::string>{P("a - t(1).mp3")});
  EXPECT_EQ(ReadFileBytes(other), "another file");
}

TEST_F(FileRenamerTest, AFileThatAppearsAtTheTargetIsNeverReplaced) {
  std::string song = Song("x.mp3", "A", "T");
  TMp3 mp3 = ReadMp3(song);
  // The name is worked out (as the preview and the page show it), then
  // another program creates a file of that name before the rename.
  const std::string planned = P(CandidateFileName(NewFileName(mp3, {}), 0));
  ASSERT_EQ(planned, P("A - T.mp3"));
  FDir.Write("A - T.mp3", "newcomer");
  // The target is checked again at the moment of the rename, so the newcomer is kept and the song
  // moves to the next number.
  EXPECT_EQ(RenameMp3(mp3, {}).NewPath, P("A - T(1).mp3"));
  EXPECT_EQ(ReadFileBytes(planned), "newcomer");
}

TEST_F(FileRenamerTest, InvalidCharactersAreReplaced) {
  std::string song = Song("x.mp3", "AC/DC", "Who? Me:");
  TRenameSettings settings;
  settings.Replacement = "_";
  // '/', '?' and ':' are each replaced by "_".
  EXPECT_EQ(RenameAll({song}, settings), std::vector<std::string>{P("AC_DC - Who_ Me_.mp3")});
}

// Names that cannot be given: the file keeps its name, the record its path,
// and the error names the file.
struct TRefusedCase {
  const char* Name;
  std::string Title;
  std::string Mask;
  std::string Replacement;
  std::string Reason;  // part of the message
};

class RefusedNameTest : public FileRenamerTest,
                        public ::testing::WithParamInterface<TRefusedCase> {};

TEST_P(RefusedNameTest, LeavesTheFileAsItIs) {
  const TRefusedCase& c = GetParam();
  std::string song = Song("x.mp3", "A", c.Title);
  TMp3 mp3 = ReadMp3(song);
  TRenameSettings settings;
  settings.Mask = c.Mask;
  settings.Replacement = c.Replacement;
  try {
    RenameMp3(mp3, settings);
    ADD_FAILURE() << "renamed to " << mp3.FileName();
  } catch (const eFileError& e) {
    EXPECT_EQ(e.Path(), song);
    EXPECT_NE(std::string(e.what()).find(c.Reason), std::string::npos) << e.what();
  }
  // After a refusal, the record still points at the old path.
  EXPECT_EQ(mp3.FileName(), song);
  EXPECT_EQ(Names(), std::vector<std::string>{"x.mp3"});
}

// "%2" takes the title here. 252 'n' plus ".mp3" is 256 bytes, one byte too many. 250 'x' plus one
// 3-byte UTF-8 character plus ".mp3" is 257 bytes, even though it is only 255 characters. A
// replacement of "/" is refused instead of making a path.
INSTANTIATE_TEST_SUITE_P(
    Names, RefusedNameTest,
    ::testing::Values(
        TRefusedCase{"EmptyMask", "T", "", "", "empty name"},
        TRefusedCase{"EmptyField", "", "%2", "", "empty name"},
        TRefusedCase{"OnlyInvalidCharacters", "???", "%2", "", "empty name"},
        TRefusedCase{"SlashFromTheReplacement", "a:b", "%2", "/", "cannot hold"},
        TRefusedCase{"LongerThan255Bytes", "T", std::string(252, 'n'), "", "longer than 255"},
        TRefusedCase{"LongInChinese", "T", std::string(250, 'x') + "歌", "", "longer than 255"},
        TRefusedCase{"LineBreakFromATag", "a\nb", "%2", "", "control character"},
        TRefusedCase{"TabInTheMask", "T", "%2\t", "", "control character"}),
    RowName<TRefusedCase>);

TEST_F(FileRenamerTest, HostileNamesAreRenamedInTheirFolder) {
  // Spaces, quotes, a leading "-" and a name that is not UTF-8, kept by %F
  // (a double quote is among the characters the mask replaces).
  TRenameSettings ownName;
  ownName.Mask = "[%F]";
  // The names have doubled and trailing spaces, single quotes, a leading '-', and bytes that are
  // not valid UTF-8.
  for (const std::string name : {" a  b .mp3", "it's 'q'.mp3", "-x.mp3", "\xFF\xFE.mp3"}) {
    const std::string song = Song(name, "A", "T");
    // Removes the 4-byte ".mp3" and wraps the stem, so "-x.mp3" is expected as "[-x].mp3".
    const std::string expected = P("[" + name.substr(0, name.size() - 4) + "].mp3");
    EXPECT_EQ(RenameAll({song}, ownName), std::vector<std::string>{expected});
    EXPECT_TRUE(fs::exists(expected));
  }
}

TEST_F(FileRenamerTest, ALinkIsRenamedItselfAndNothingIsFollowedOrReplaced) {
  TScopedTempDir elsewhere;
  // The real file lives in another folder, so the test can show that the link is moved and the
  // target is not.
  const std::string target = elsewhere.Write("target.mp3", Mp3Bytes([] {
                                               TTestTags tags;
                                               tags.Artist = "A";
                                               tags.Title = "T";
                                               return tags;
                                             }()));
  fs::create_symlink(target, P("link.mp3"));
  // A link to a folder, and a dangling link, hold the first two candidate names.
  fs::create_directory_symlink(elsewhere.Path(), P("A - T.mp3"));
  fs::create_symlink(P("nowhere"), P("A - T(1).mp3"));
  EXPECT_EQ(RenameAll({P("link.mp3")}), std::vector<std::string>{P("A - T(2).mp3")});
  EXPECT_TRUE(fs::is_symlink(P("A - T(2).mp3")));
  // The moved link still points at the same target path.
  EXPECT_EQ(fs::read_symlink(P("A - T(2).mp3")), target);
  EXPECT_TRUE(fs::is_symlink(P("A - T.mp3")));
  EXPECT_TRUE(fs::is_symlink(P("A - T(1).mp3")));
  // The target keeps its name in its own folder.
  EXPECT_TRUE(fs::exists(target));
  // The other folder still holds only the target, with its own name.
  EXPECT_EQ(fs::directory_iterator(elsewhere.Path())->path(), target);
}

TEST_F(FileRenamerTest, ANameOf255BytesIsGiven) {
  std::string song = Song("x.mp3", "A", "T");
  TRenameSettings settings;
  settings.Mask = std::string(251, 'n');
  // 251 bytes plus ".mp3" is exactly 255 bytes, which is still allowed.
  EXPECT_EQ(RenameAll({song}, settings), std::vector<std::string>{P(settings.Mask + ".mp3")});
}

TEST_F(FileRenamerTest, AFileThatIsGoneIsReported) {
  std::string song = Song("x.mp3", "A", "T");
  TMp3 mp3 = ReadMp3(song);
  // The file is removed after it was read, so the rename fails.
  fs::remove(song);
  EXPECT_THROW(RenameMp3(mp3, {}), eFileError);
  EXPECT_EQ(mp3.FileName(), song);
  // An empty folder shows that the failed rename created nothing.
  EXPECT_TRUE(Names().empty());
}

}  // namespace
