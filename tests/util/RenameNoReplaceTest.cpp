/*
 * Runs the same rename tests against two no-replace rename functions, RenameNoReplace and
 * RenameNoReplaceByLink, one per row of a parameterized suite. Each test works in its own
 * temporary folder held by the fixture and calls the row's function. A move to a free name must
 * leave only the target. A taken target must raise eFileExists naming the target and the source.
 * Any other failure must raise eFileError naming the source.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Mp3Builder.h"
#include "TestSupport.h"
#include "util/FileIO.h"

namespace {

// The rename and its fallback for file systems that refuse the flag must
// behave alike.
struct TRenameCase {
  const char* Name;
  // A plain function pointer, so any function with this signature can be added as a row.
  void (*Rename)(const std::string&, const std::string&);
};

class RenameNoReplaceTest : public ::testing::TestWithParam<TRenameCase> {
 protected:
  TScopedTempDir FDir;
};

TEST_P(RenameNoReplaceTest, MovesTheFileToAFreeName) {
  std::string from = FDir.Write("a.mp3", "first");
  // A space and non-ASCII characters in the target check that such names pass through unchanged.
  std::string to = FDir.Path() + "/歌 b.mp3";
  GetParam().Rename(from, to);
  EXPECT_FALSE(std::filesystem::exists(from));
  EXPECT_EQ(ReadFileBytes(to), "first");
}

TEST_P(RenameNoReplaceTest, NeverReplacesWhatIsAtTheTarget) {
  std::string from = FDir.Write("a.mp3", "first");
  std::string to = FDir.Write("b.mp3", "second");
  std::string folder = FDir.Path() + "/c.mp3";
  std::filesystem::create_directory(folder);
  // An existing file and an existing folder must both count as taken.
  for (const std::string& target : {to, folder}) {
    try {
      GetParam().Rename(from, target);
      ADD_FAILURE() << "renamed over " << target;
    } catch (const eFileExists& e) {
      EXPECT_EQ(e.Path(), target);
      EXPECT_NE(std::string(e.what()).find(from), std::string::npos) << e.what();
    }
  }
  // After both refusals nothing has moved: source, target file and folder keep their contents.
  EXPECT_EQ(ReadFileBytes(from), "first");
  EXPECT_EQ(ReadFileBytes(to), "second");
  EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST_P(RenameNoReplaceTest, OtherFailuresNameTheFileAndTheReason) {
  std::string missing = FDir.Path() + "/missing.mp3";
  std::string from = FDir.Write("a.mp3", "first");
  // Three failures that are not collisions: a missing source, a missing target folder, and a
  // 304-byte name, past the 255-byte limit of common file systems.
  const std::string cases[][2] = {{missing, FDir.Path() + "/x.mp3"},
                                  {from, FDir.Path() + "/no-folder/x.mp3"},
                                  {from, FDir.Path() + "/" + std::string(300, 'n') + ".mp3"}};
  for (const auto& [source, target] : cases) {
    try {
      GetParam().Rename(source, target);
      ADD_FAILURE() << "renamed " << source << " to " << target;
    } catch (const eFileExists& e) {
      ADD_FAILURE() << "not a name collision: " << e.what();
    } catch (const eFileError& e) {
      EXPECT_EQ(e.Path(), source);
      EXPECT_NE(std::string(e.what()).find("cannot be renamed"), std::string::npos) << e.what();
    }
  }
  // The source survives every failed attempt.
  EXPECT_EQ(ReadFileBytes(from), "first");
}

INSTANTIATE_TEST_SUITE_P(Ways, RenameNoReplaceTest,
                         ::testing::Values(TRenameCase{"RenameAt", RenameNoReplace},
                                           TRenameCase{"LinkThenUnlink", RenameNoReplaceByLink}),
                         RowName<TRenameCase>);

}  // namespace
