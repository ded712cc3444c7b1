/*
 * TFileRun runs the work for each file, catches any exception, returns false and records a failure
 * whose message starts with "name: ". Each failure is also passed to the callback given at
 * construction. Note adds a failure without running any work, and the test checks that the run
 * goes on past the failures.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "util/FileIO.h"
#include "workflow/FileRun.h"

namespace {

TEST(FileRun, NotesEachFailureWithItsFileAndGoesOn) {
  std::vector<std::string> reported;
  TFileRun run([&](const TFileFailure& f) { reported.push_back(f.Message); });
  std::vector<std::string> done;
  for (const std::string file : {"a.mp3", "b.mp3", "c.mp3", "d.mp3"}) {
    bool ok = run.Run(file, [&] {
      if (file == "b.mp3") throw eFileError("b.mp3", "cannot open for writing");
      if (file == "c.mp3") throw std::runtime_error("out of luck");
      done.push_back(file);
    });
    EXPECT_EQ(ok, file == "a.mp3" || file == "d.mp3");
  }
  // Note stores its message as given, without adding the name again, and counts as the third
  // failure.
  run.Note("d.mp3", "d.mp3: a note");
  EXPECT_EQ(done, (std::vector<std::string>{"a.mp3", "d.mp3"}));
  ASSERT_EQ(run.Failures().size(), 3u);
  EXPECT_EQ(run.Failures()[0].FileName, "b.mp3");
  EXPECT_EQ(run.Failures()[0].Message, "b.mp3: cannot open for writing");
  EXPECT_EQ(run.Failures()[1].Message, "c.mp3: out of luck") << "the file's name is put in front";
  EXPECT_EQ(reported, (std::vector<std::string>{"b.mp3: cannot open for writing",
                                                "c.mp3: out of luck", "d.mp3: a note"}));
  EXPECT_TRUE(run.Failed());
}

}  // namespace
