// lorvane-tag repair as a user runs it: the dry run, --json, --apply with its
// journal, a second run, --undo, the exit statuses and the usage errors.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Mp3Builder.h"
#include "TestSupport.h"
#include "cli/TagTool.h"
#include "util/JsonLines.h"

namespace fs = std::filesystem;

namespace {

// The audio stream of every fixture file: 20 frames of the default frame spec, placed after the
// tags, which the repair must never change.
const std::string kAudio = MpegFrames(TFrameSpec{}, 20);
const std::string kZhou = "\xD6\xDC\xBD\xDC\xC2\xD7";  // 周杰伦 in GBK
const std::string kQili = "\xC6\xDF\xC0\xEF\xCF\xE3";  // 七里香
const std::string kQing = "\xC7\xE7\xCC\xEC";          // 晴天
const std::string kYe = "\xD2\xB6\xBB\xDD\xC3\xC0";    // 叶惠美
const std::string kBjork = "Bj\xF6rk";                 // Latin-1

// One in-process run of the tool: its exit status and what it wrote to its output and error
// streams.
struct TRun {
  int Status;
  std::string Out, Err;
};

// Runs the command in this process through RunTagTool, with string streams in place of standard
// output and error. The tests can then read both texts and the status without spawning a process.
TRun RunTool(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int status = RunTagTool(args, out, err);
  return {status, out.str(), err.str()};
}

// Splits on "\n". getline gives no empty last element for a text that ends in "\n", so
// lines.back() is the last line the tool printed.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// An ID3v2.3 tag with no extra room, holding a title and an artist as raw bytes in encoding 0, the
// Latin-1 album, an ASCII track and a JPEG-like picture of 3003 bytes. The audio follows, then an
// ID3v1 tag with the same title and artist, so each such file gives the repair candidates in both
// tags.
std::string GbkFile(const std::string& title, const std::string& artist) {
  return ID3v2Tag(
             3,
             ID3v2Frame(3, "TIT2", TextBody(0, title)) +
                 ID3v2Frame(3, "TPE1", TextBody(0, artist)) +
                 ID3v2Frame(3, "TALB", TextBody(0, kBjork)) +
                 ID3v2Frame(3, "TRCK", TextBody(0, "1/9")) +
                 ID3v2Frame(3, "APIC",
                            ApicBody("image/jpeg", 3, "", "\xFF\xD8\xFF" + std::string(3000, 'j'))),
             0) +
         kAudio + ID3v1Tag(title, artist, "", "2004", "", 13);
}

// A collection: an album folder of GBK files, a file with plain ASCII, and
// one whose legacy text lies only in its ID3v1 tag.
class RepairCommand : public testing::Test {
 protected:
  // Points XDG_STATE_HOME into the temporary folder, so a journal written without --journal lands
  // under Dir/state, where the tests look for it. The earlier value is kept for TearDown.
  void SetUp() override {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state) FSavedState = state;
    // Tells an unset variable from an empty one, so TearDown can unset it instead of setting it to
    // "".
    FHadState = state != nullptr;
    ::setenv("XDG_STATE_HOME", (Dir.Path() + "/state").c_str(), 1);
    // The album folder is made before any file is written into it.
    fs::create_directories(Dir.Path() + "/music/album");
    // Files maps each path below Dir to its bytes. Unchanged compares against this map, so every
    // file written here must be entered in it.
    Files["music/album/01.mp3"] = GbkFile(kZhou, kQili);
    Files["music/album/02.mp3"] = GbkFile(kQing, kQili);
    // The only text here is ASCII, with 64 bytes of room. The dry run must not even list this
    // file.
    Files["music/plain.mp3"] =
        ID3v2Tag(3, ID3v2Frame(3, "TIT2", TextBody(0, "Plain")), 64) + kAudio;
    // The legacy text of this file is only in its ID3v1 tag, and it has no ID3v2 tag at all.
    Files["music/v1only.mp3"] = kAudio + ID3v1Tag(kQili, kZhou, kYe, "2004", "", 13);
    for (const auto& [name, bytes] : Files) Dir.Write(name, bytes);
  }
  // Puts the environment back, so later tests in the same process see the caller's state folder.
  void TearDown() override {
    if (FHadState)
      ::setenv("XDG_STATE_HOME", FSavedState.c_str(), 1);
    else
      ::unsetenv("XDG_STATE_HOME");
  }

  // Path gives a path below the temporary folder. Music is the collection root that most runs are
  // given.
  std::string Path(const std::string& name) const { return Dir.Path() + "/" + name; }
  std::string Music() const { return Path("music"); }
  // Whether every file holds the bytes it was made with.
  bool Unchanged() const {
    // Every file is compared, plain.mp3 included, so a write to a file with no candidates also
    // counts as a change.
    for (const auto& [name, bytes] : Files)
      if (ReadFileBytes(Path(name)) != bytes) return false;
    return true;
  }

  // The temporary folder that holds the collection and, through XDG_STATE_HOME, the default
  // journal folder.
  TScopedTempDir Dir;
  std::map<std::string, std::string> Files;

 private:
  std::string FSavedState;
  bool FHadState = false;
};

// Without --apply the run exits 0, prints nothing on standard error, changes no file and creates
// no state folder, since there is no journal to write.
TEST_F(RepairCommand, DryRunShowsEveryValueAndWritesNothing) {
  const TRun r = RunTool({"repair", Music()});
  EXPECT_EQ(r.Status, 0) << r.Out << r.Err;
  EXPECT_EQ(r.Err, "");
  EXPECT_TRUE(Unchanged());
  EXPECT_FALSE(fs::exists(Path("state"))) << "a dry run writes no journal";

  // Each reported line has the form "path: field: \"shown\" -> \"proposal\" (encoding, confidence)
  // action", and the checks below match whole lines.
  const std::string file = Path("music/album/01.mp3");
  const std::vector<std::string> lines = Lines(r.Out);
  auto has = [&](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  EXPECT_TRUE(has(file + ": TIT2: \"ÖÜ½ÜÂ×\" -> \"周杰伦\" (gbk, high) repair")) << r.Out;
  // The detected confidence may be high or medium. Either way, the action for a genuine Latin-1
  // value is keep.
  EXPECT_TRUE(has(file + ": TALB: \"Björk\" -> \"Björk\" (cp1252, high) keep: genuine Latin-1") ||
              has(file + ": TALB: \"Björk\" -> \"Björk\" (cp1252, medium) keep: genuine Latin-1"))
      << r.Out;
  // ID3v1 values are listed with their proposals but kept, because keep is the ID3v1 mode when
  // --v1 is not given.
  EXPECT_TRUE(has(file + ": ID3v1 Title: \"ÖÜ½ÜÂ×\" -> \"周杰伦\" (gbk, high) keep: ID3v1 tag "
                         "kept (--v1 keep)"))
      << r.Out;
  EXPECT_EQ(r.Out.find("plain.mp3"), std::string::npos) << "plain ASCII is no candidate";
  // The summary counts 3 files, which leaves out plain.mp3, the file without candidates.
  EXPECT_EQ(lines.back(),
            "Dry run: 7 values in 3 files would be repaired, 0 left for review. Nothing was "
            "written (--apply writes).");
}

// A file that is not MP3 is added, so the run exits 1 and the output holds an error object for it
// beside the value objects.
TEST_F(RepairCommand, JsonGivesOneObjectALineWithFixedKeys) {
  Dir.Write("music/broken.mp3", "not an MP3 at all");
  const TRun r = RunTool({"repair", "--json", Music()});
  EXPECT_EQ(r.Status, 1) << "a file failed";
  EXPECT_NE(r.Err.find(Path("music/broken.mp3")), std::string::npos) << r.Err;
  const std::vector<std::string> lines = Lines(r.Out);
  ASSERT_GE(lines.size(), 3u);
  const std::vector<std::string> valueKeys = {
      "FileName", "Field", "Shown", "Proposal", "Encoding", "Confidence", "Cut", "Action", "Note"};
  size_t values = 0, errors = 0;
  // Every line except the last is a value object or an error object. The last line is the summary,
  // which is checked separately below.
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    const std::optional<TJsonFields> o = ParseJsonLine(lines[i]);
    ASSERT_TRUE(o) << lines[i];
    std::vector<std::string> keys;
    for (const auto& m : o->Members) keys.push_back(m.first);
    if (o->Has("error")) {
      ++errors;
      EXPECT_EQ(*o->Text("FileName"), Path("music/broken.mp3"));
      continue;
    }
    ++values;
    // Value objects carry exactly these keys, in this order.
    EXPECT_EQ(keys, valueKeys) << lines[i];
  }
  EXPECT_EQ(errors, 1u);
  // 13 value objects against 7 repaired values: the JSON lists the kept values too, just as the
  // dry run's text lists its keep lines.
  EXPECT_EQ(values, 13u);
  const std::optional<TJsonFields> summary = ParseJsonLine(lines.back());
  ASSERT_TRUE(summary) << lines.back();
  EXPECT_EQ(*summary->Text("Summary"), "dry run");
  // Files counts 3: the broken file and plain.mp3 are not counted.
  EXPECT_EQ(summary->Number("Files"), 3);
  EXPECT_EQ(summary->Number("Repaired"), 7);
  EXPECT_EQ(summary->Number("ForReview"), 0);
}

// An apply with an explicit journal, then a second apply, then an undo, all over the same
// collection.
TEST_F(RepairCommand, ApplyThenASecondRunChangesNothingAndUndoGivesEverythingBack) {
  const std::string journal = Path("j.jsonl");
  const TRun first = RunTool({"repair", "--apply", "--journal", journal, Music()});
  ASSERT_EQ(first.Status, 0) << first.Err;
  EXPECT_NE(first.Out.find("Files changed: 3, values repaired: 7, values left for review: 0."),
            std::string::npos)
      << first.Out;
  // The run prints the undo command, with the journal path the user gave.
  EXPECT_NE(first.Out.find("Undo with: lorvane-tag repair --undo " + journal), std::string::npos);
  // plain.mp3 has no candidates, so it is not rewritten at all.
  EXPECT_EQ(ReadFileBytes(Path("music/plain.mp3")), Files["music/plain.mp3"]);
  std::map<std::string, std::string> repaired;
  for (const auto& [name, bytes] : Files) repaired[name] = ReadFileBytes(Path(name));

  // The second run has nothing left to repair and is given no --journal. No journal is made, so
  // the default state folder must stay absent.
  const TRun second = RunTool({"repair", "--apply", Music()});
  EXPECT_EQ(second.Status, 0) << second.Err;
  EXPECT_NE(second.Out.find("Files changed: 0"), std::string::npos) << second.Out;
  for (const auto& [name, bytes] : repaired) EXPECT_EQ(ReadFileBytes(Path(name)), bytes) << name;
  EXPECT_FALSE(fs::exists(Path("state"))) << "nothing written, no journal";

  // The journal names the 3 changed files. Unchanged then confirms all four files, plain.mp3
  // included, hold their first bytes again.
  const TRun undo = RunTool({"repair", "--undo", journal});
  EXPECT_EQ(undo.Status, 0) << undo.Err;
  EXPECT_NE(undo.Out.find("Files restored: 3"), std::string::npos) << undo.Out;
  EXPECT_TRUE(Unchanged());
}

// With --apply and no --journal, the journal goes into a folder below the state folder that SetUp
// pointed XDG_STATE_HOME at.
TEST_F(RepairCommand, TheJournalGoesUnderXdgStateHomeAndItsPathIsPrinted) {
  const TRun r = RunTool({"repair", "--apply", Path("music/album")});
  ASSERT_EQ(r.Status, 0) << r.Err;
  std::vector<std::string> journals;
  for (const auto& e : fs::directory_iterator(Path("state/lorvane")))
    journals.push_back(e.path().string());
  // One run writes exactly one journal.
  ASSERT_EQ(journals.size(), 1u);
  EXPECT_NE(r.Out.find("Journal: " + journals[0]), std::string::npos) << r.Out;
  EXPECT_EQ(RunTool({"repair", "--undo", journals[0]}).Status, 0);
  EXPECT_TRUE(Unchanged());
}

// A file that changed after the repair is left as it is and reported on standard error, with exit
// status 1. The other files are still restored.
TEST_F(RepairCommand, UndoLeavesAFileChangedSinceAndRestoresTheOthers) {
  const std::string journal = Path("j.jsonl");
  ASSERT_EQ(RunTool({"repair", "--apply", "--journal", journal, Path("music/album")}).Status, 0);
  const std::string edited = Path("music/album/02.mp3");
  ASSERT_EQ(RunTool({"set", "--Title2", "Edited later", edited}).Status, 0);
  const std::string after = ReadFileBytes(edited);

  const TRun undo = RunTool({"repair", "--undo", journal});
  EXPECT_EQ(undo.Status, 1);
  EXPECT_NE(undo.Err.find(edited + ": was changed since the repair"), std::string::npos)
      << undo.Err;
  EXPECT_EQ(ReadFileBytes(edited), after);
  EXPECT_EQ(ReadFileBytes(Path("music/album/01.mp3")), Files["music/album/01.mp3"]);
}

// Exit status 3 means the run finished, but some values were only reported for review.
TEST_F(RepairCommand, ValuesLeftForReviewGiveExitStatusThree) {
  // An ID3v2.2 tag is not rewritten by the repair: its values wait.
  Dir.Write("music/old.mp3", ID3v2Tag(2, ID3v2Frame(2, "TT2", TextBody(0, kZhou))) + kAudio);
  const TRun r = RunTool({"repair", "--apply", Path("music/old.mp3")});
  EXPECT_EQ(r.Status, 3) << r.Out << r.Err;
  EXPECT_NE(r.Out.find("values left for review: 1"), std::string::npos) << r.Out;
}

// One usage mistake: Name names the instance through RowName, Args follow "repair", and Message is
// a piece that standard error must contain.
struct TUsageRow {
  std::string_view Name;
  std::vector<std::string> Args;  // MUSIC and TAKEN stand for paths
  std::string_view Message;
};

// Reuses the RepairCommand fixture, so the collection and the redirected state folder exist, and
// Unchanged can prove that nothing was touched.
class RepairUsage : public RepairCommand, public testing::WithParamInterface<TUsageRow> {};

// Each row must exit 2, print its message and a "Try" hint, leave every file as it was, and leave
// taken.jsonl intact. An existing journal is never written over.
TEST_P(RepairUsage, IsRefusedBeforeAnyFileIsTouched) {
  Dir.Write("taken.jsonl", "an old journal");
  std::vector<std::string> args = {"repair"};
  for (const std::string& a : GetParam().Args)
    args.push_back(a == "MUSIC" ? Music() : a == "TAKEN" ? Path("taken.jsonl") : a);
  const TRun r = RunTool(args);
  EXPECT_EQ(r.Status, 2) << r.Out << r.Err;
  EXPECT_NE(r.Err.find(GetParam().Message), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find("Try"), std::string::npos);
  EXPECT_TRUE(Unchanged());
  EXPECT_EQ(ReadFileBytes(Path("taken.jsonl")), "an old journal");
}

// The rows cover: no file, a bad --from encoding, a bad --accept, a bad --v1 mode, a journal path
// already taken, --journal without --apply, --undo with files, --undo without a value, and an
// unknown option.
INSTANTIATE_TEST_SUITE_P(
    Rows, RepairUsage,
    testing::Values(
        TUsageRow{"NoFile", {"--apply"}, "needs at least one FILE"},
        TUsageRow{"UnknownEncoding", {"--from", "gbk,klingon", "MUSIC"}, "klingon"},
        TUsageRow{"UnknownConfidence", {"--accept", "low", "MUSIC"}, "high or medium"},
        TUsageRow{"UnknownID3v1Mode", {"--v1", "drop", "MUSIC"}, "keep, sync or remove"},
        TUsageRow{"JournalTaken", {"--apply", "--journal", "TAKEN", "MUSIC"}, "never overwritten"},
        TUsageRow{"JournalWithoutApply", {"--journal", "j", "MUSIC"}, "--apply"},
        TUsageRow{"UndoWithFiles", {"--undo", "TAKEN", "MUSIC"}, "no other option"},
        TUsageRow{"UndoWithoutJournal", {"--undo"}, "needs a value"},
        TUsageRow{"UnknownOption", {"--force", "MUSIC"}, "unknown option --force"}),
    RowName<TUsageRow>);

// The help shows the repair synopsis, the undo form and an example run.
TEST_F(RepairCommand, HelpExplainsTheCommandWithAnExample) {
  const TRun r = RunTool({"--help"});
  EXPECT_EQ(r.Status, 0);
  EXPECT_NE(r.Out.find("repair [--apply] [--accept high|medium]"), std::string::npos);
  EXPECT_NE(r.Out.find("repair --undo JOURNAL"), std::string::npos);
  EXPECT_NE(r.Out.find("lorvane-tag repair --apply ~/Music"), std::string::npos);
}

}  // namespace
