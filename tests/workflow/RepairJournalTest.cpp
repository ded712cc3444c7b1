// The repair's journal: what it keeps gives every file back byte for byte,
// a file changed since is left alone, and a journal cut short by a crash
// still undoes what it holds.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "Mp3Builder.h"
#include "TestSupport.h"
#include "workflow/RepairJournal.h"

namespace fs = std::filesystem;

namespace {

const std::string kAudio = MpegFrames(TFrameSpec{}, 20);
// A picture body of more than 200,000 bytes: a journal that copied the old tag whole could not
// stay under the 20,000-byte bound checked below.
const std::string kPicture = "\xFF\xD8\xFF" + std::string(200000, 'p');
// Every undo row ends with this ID3v1 tag, which the edits can change or clear through the draft's
// Tail.
const std::string kTag1 = ID3v1Tag("\xD6\xDC\xBD\xDC", "Artist", "", "1999", "", 17);

// Gives an ID3v2.3 tag with a title frame, then a picture frame, then padding. The rows use 300
// bytes of padding for the in-place edit and 0 for the edits that grow the tag.
std::string Tagged(size_t padding) {
  return ID3v2Tag(3,
                  ID3v2Frame(3, "TIT2", TextBody(0, "\xD6\xDC\xBD\xDC\xC2\xD7")) +
                      ID3v2Frame(3, "APIC", ApicBody("image/jpeg", 3, "", kPicture)),
                  padding);
}

// Replaces the body of the first frame, which is the title in Tagged. BodySize is kept in step
// with it, and TagEdited marks the draft as changed.
void SetTitle(TTagDraft& d, std::string_view body) {
  d.Tag.Frames.front().Body = std::string(body);
  d.Tag.Frames.front().BodySize = static_cast<uint32_t>(body.size());
  d.TagEdited = true;
}

// Used for a file with no ID3v2 tag: it appends a fresh title frame.
void AddTitle(TTagDraft& d) {
  TID3v2Frame f;
  f.Id = "TIT2";
  f.Body = TextBody(1, "\xFF\xFE\x68\x54");
  f.BodySize = static_cast<uint32_t>(f.Body.size());
  d.Tag.Frames.push_back(f);
  d.TagEdited = true;
}

struct TUndoRow {
  std::string_view Name;
  std::string File;
  std::function<void(TTagDraft&)> Edit;
  bool Done = true;  // the run wrote the file's Done line (false: it stopped first)
};

class RepairJournalUndo : public testing::TestWithParam<TUndoRow> {
 protected:
  TScopedTempDir Dir;
};

TEST_P(RepairJournalUndo, GivesTheFileBackByteForByteOnce) {
  const TUndoRow& row = GetParam();
  const std::string path = Dir.Write("song.mp3", row.File);
  const std::string journal = Dir.Path() + "/state/repair.jsonl";
  {
    TRepairJournal j(journal);
    // The journal entry is written before the rewrite is applied, and the Done line only after the
    // new stamp is taken.
    const TTagRewrite plan = PlanTagRewrite(path, row.Edit);
    ASSERT_TRUE(plan.Changes());
    j.Plan({&plan});
    ApplyTagRewrite(plan);
    TFileStamp now;
    ASSERT_TRUE(PathStamp(path, now));
    if (row.Done) j.Done(path, now);
    j.Finish();
  }
  ASSERT_NE(ReadFileBytes(path), row.File);
  // The journal keeps the old tag by pieces of the new one, not the picture again.
  EXPECT_LT(fs::file_size(journal), 20000u);

  std::vector<std::string> warnings;
  const std::vector<TJournalEntry> entries = ReadRepairJournal(journal, warnings);
  EXPECT_TRUE(warnings.empty());
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].Path, path);
  // Modified is present only when a Done line was written.
  EXPECT_EQ(entries[0].Modified.has_value(), row.Done);
  EXPECT_EQ(UndoJournalEntry(entries[0]), TUndoResult::Restored);
  EXPECT_EQ(ReadFileBytes(path), row.File);
  // Once the file is back to its old bytes, a second undo reports Unchanged and writes nothing.
  EXPECT_EQ(UndoJournalEntry(entries[0]), TUndoResult::Unchanged) << "a second undo does nothing";
  EXPECT_EQ(ReadFileBytes(path), row.File);
}

INSTANTIATE_TEST_SUITE_P(
    Rewrites, RepairJournalUndo,
    testing::Values(
        TUndoRow{"InPlace", Tagged(300) + kAudio + kTag1,
                 [](TTagDraft& d) { SetTitle(d, TextBody(1, "\xFF\xFE\x68\x54")); }},
        TUndoRow{"Grown", Tagged(0) + kAudio + kTag1,
                 [](TTagDraft& d) { SetTitle(d, TextBody(1, "\xFF\xFE\x68\x54\x68\x54")); }},
        TUndoRow{"GrownWithoutItsDoneLine", Tagged(0) + kAudio + kTag1,
                 [](TTagDraft& d) { SetTitle(d, TextBody(1, "\xFF\xFE\x68\x54\x68\x54")); }, false},
        TUndoRow{"ID3v1Removed", Tagged(0) + kAudio + kTag1, [](TTagDraft& d) { d.Tail.clear(); }},
        TUndoRow{"ID3v1Rewritten", Tagged(0) + kAudio + kTag1,
                 [](TTagDraft& d) { d.Tail[5] = 'x'; }},
        TUndoRow{"BothEnds", Tagged(300) + kAudio + kTag1,
                 [](TTagDraft& d) {
                   SetTitle(d, TextBody(1, "\xFF\xFE\x68\x54"));
                   // Clearing the Tail removes the ID3v1 tag, so this row changes both ends of the
                   // file.
                   d.Tail.clear();
                 }},
        TUndoRow{"NewTag", kAudio + kTag1, AddTitle}),
    RowName<TUndoRow>);

// --- Files changed since -------------------------------------------------------------

struct TChangeRow {
  std::string_view Name;
  std::function<void(const std::string& path)> Change;
  std::string_view Reason;  // part of the message
};

class RepairJournalChanged : public testing::TestWithParam<TChangeRow> {
 protected:
  TScopedTempDir Dir;
};

TEST_P(RepairJournalChanged, AFileChangedSinceIsNamedAndLeftAsItIs) {
  const TChangeRow& row = GetParam();
  const std::string original = Tagged(0) + kAudio + kTag1;
  const std::string path = Dir.Write("song.mp3", original);
  const std::string journal = Dir.Path() + "/repair.jsonl";
  {
    TRepairJournal j(journal);
    const TTagRewrite plan = PlanTagRewrite(
        path, [](TTagDraft& d) { SetTitle(d, TextBody(1, "\xFF\xFE\x68\x54\x68\x54")); });
    j.Plan({&plan});
    ApplyTagRewrite(plan);
    TFileStamp now;
    PathStamp(path, now);
    j.Done(path, now);
    j.Finish();
  }
  // The change comes after the journal was finished, as another program would make it.
  row.Change(path);
  // A deleted file reads as "(none)", so the Deleted row can be compared the same way.
  auto now = [&] { return fs::exists(path) ? ReadFileBytes(path) : std::string("(none)"); };
  const std::string changed = now();
  std::vector<std::string> warnings;
  const std::vector<TJournalEntry> entries = ReadRepairJournal(journal, warnings);
  ASSERT_EQ(entries.size(), 1u);
  try {
    UndoJournalEntry(entries[0]);
    ADD_FAILURE() << "no error";
  } catch (const eFileError& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find(path), std::string::npos) << message;
    EXPECT_NE(message.find(row.Reason), std::string::npos) << message;
  }
  // The refused undo leaves the file exactly as the change left it.
  EXPECT_EQ(now(), changed);
}

void Rewrite(const std::string& path, const std::function<void(std::string&)>& change,
             bool keepTime) {
  // The time is taken before the write, so that keepTime can hide the change from a check of the
  // time alone.
  const auto time = fs::last_write_time(path);
  std::string bytes = ReadFileBytes(path);
  change(bytes);
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  if (keepTime) fs::last_write_time(path, time);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, RepairJournalChanged,
    testing::Values(TChangeRow{"Grew",
                               [](const std::string& p) {
                                 // One byte is added and the time is kept, so only the size shows
                                 // the change.
                                 Rewrite(
                                     p, [](std::string& b) { b += 'x'; }, true);
                               },
                               "size"},
                    TChangeRow{"TagEdited",
                               [](const std::string& p) {
                                 // The byte sits inside the ID3v2 tag at the start of the file: 10
                                 // header bytes, then a 10-byte frame header, then the title body.
                                 Rewrite(
                                     p, [](std::string& b) { b[25] ^= 1; }, true);
                               },
                               "tags"},
                    TChangeRow{"ID3v1Edited",
                               [](const std::string& p) {
                                 // An ID3v1 tag takes the last 128 bytes, so size-100 falls inside
                                 // it.
                                 Rewrite(
                                     p, [](std::string& b) { b[b.size() - 100] ^= 1; }, true);
                               },
                               "tags"},
                    // Same bytes, but written since: the audio may differ.
                    TChangeRow{"Touched",
                               [](const std::string& p) {
                                 // size-200 lies in the audio before the 128-byte ID3v1 tag and
                                 // the time is not kept, so only the modification time shows the
                                 // change.
                                 Rewrite(
                                     p, [](std::string& b) { b[b.size() - 200] ^= 1; }, false);
                               },
                               "modification time"},
                    TChangeRow{"Deleted", [](const std::string& p) { fs::remove(p); }, "open"}),
    RowName<TChangeRow>);

// --- The journal itself ------------------------------------------------------------

class RepairJournal : public testing::Test {
 protected:
  TScopedTempDir Dir;

  // A journal of two files, both rewritten.
  std::string TwoEntries(std::vector<std::string>& originals) {
    // Each file is planned and rewritten with no Done line; the journal's first line comes before
    // the two entries.
    const std::string journal = Dir.Path() + "/repair.jsonl";
    TRepairJournal j(journal);
    for (const char* name : {"a.mp3", "b.mp3"}) {
      originals.push_back(Tagged(0) + kAudio);
      const std::string path = Dir.Write(name, originals.back());
      const TTagRewrite plan = PlanTagRewrite(path, [](TTagDraft& d) { d.Tail = kTag1; });
      j.Plan({&plan});
      ApplyTagRewrite(plan);
    }
    j.Finish();
    return journal;
  }
};

TEST_F(RepairJournal, ALineCutShortIsToldAndTheRestUndone) {
  std::vector<std::string> originals;
  const std::string journal = TwoEntries(originals);
  std::string text = ReadFileBytes(journal);
  const size_t second = text.rfind("{\"File\"");
  text.resize(second + 40);  // the run stopped while writing the second entry
  Dir.Write("repair.jsonl", text);

  std::vector<std::string> warnings;
  const std::vector<TJournalEntry> entries = ReadRepairJournal(journal, warnings);
  ASSERT_EQ(entries.size(), 1u);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("line 3"), std::string::npos) << warnings[0];
  EXPECT_EQ(UndoJournalEntry(entries[0]), TUndoResult::Restored);
  // The complete first entry is still undone in full.
  EXPECT_EQ(ReadFileBytes(Dir.Path() + "/a.mp3"), originals[0]);
}

TEST_F(RepairJournal, ADamagedLineIsSkippedAndTheOthersRead) {
  std::vector<std::string> originals;
  const std::string journal = TwoEntries(originals);
  std::string text = ReadFileBytes(journal);
  text.insert(text.find('\n') + 1, "{\"File\": \"x\", \"OldSize\": \"not a number\"}\n");
  Dir.Write("repair.jsonl", text);
  std::vector<std::string> warnings;
  EXPECT_EQ(ReadRepairJournal(journal, warnings).size(), 2u);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("line 2"), std::string::npos) << warnings[0];
}

TEST_F(RepairJournal, WhatIsNoJournalIsRefusedAndAJournalNeverOverwritten) {
  std::vector<std::string> warnings;
  // An empty file, a different "Journal" value and text that is not JSON are each refused, with
  // the path in the message.
  for (std::string_view bytes :
       {std::string_view(""), std::string_view("{\"Journal\": \"other\"}\n"),
        std::string_view("not json\n")}) {
    const std::string path = Dir.Write("other.jsonl", bytes);
    try {
      ReadRepairJournal(path, warnings);
      ADD_FAILURE() << "read " << bytes;
    } catch (const eFileError& e) {
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
  }
  const std::string taken = Dir.Write("taken.jsonl", "keep me");
  // The constructor refuses a path that already exists and writes nothing to it.
  EXPECT_THROW(TRepairJournal{taken}, eFileExists);
  EXPECT_EQ(ReadFileBytes(taken), "keep me");
}

// Makes the first write at or after call `from` fail with ENOSPC.
class TFailWrite final : public TSysCallHook {
 public:
  // Fails every Write with ENOSPC while Armed; every other call, or any call when not armed, goes
  // through.
  int Before(TSysCall call, size_t&) override {
    return Armed && call == TSysCall::Write ? ENOSPC : 0;
  }
  bool Armed = false;
};

TEST_F(RepairJournal, AFailedWriteLeavesOnlyCompleteLinesAndTakesNothingMore) {
  const std::string journal = Dir.Path() + "/repair.jsonl";
  const std::string path = Dir.Write("a.mp3", Tagged(0) + kAudio);
  const TTagRewrite plan = PlanTagRewrite(path, [](TTagDraft& d) { d.Tail = kTag1; });
  TRepairJournal j(journal);
  // The journal as it stands right after construction, before any entry.
  const std::string before = ReadFileBytes(journal);
  TFailWrite hook;
  {
    TSysCallHookScope scope(hook);
    // The hook is armed only around the one Plan call.
    hook.Armed = true;
    try {
      j.Plan({&plan});
      ADD_FAILURE() << "no error";
    } catch (const eFileError& e) {
      EXPECT_NE(std::string(e.what()).find(journal), std::string::npos) << e.what();
    }
    hook.Armed = false;
  }
  // The failed Plan left no partial line behind.
  EXPECT_EQ(ReadFileBytes(journal), before);
  EXPECT_THROW(j.Plan({&plan}), eFileError) << "a journal that failed takes nothing more";
  EXPECT_THROW(j.Finish(), eFileError);
}

TEST(RepairJournalPath, FollowsXdgStateHomeElseHome) {
  const char* oldState = std::getenv("XDG_STATE_HOME");
  const char* oldHome = std::getenv("HOME");
  // The old values are copied, since later setenv calls may change what getenv returned.
  const std::string savedState = oldState ? oldState : "", savedHome = oldHome ? oldHome : "";
  ::setenv("HOME", "/home/u", 1);
  ::setenv("XDG_STATE_HOME", "/state", 1);
  // An absolute XDG_STATE_HOME gives a per-program folder under it, holding "repair-" files that
  // end in ".jsonl".
  EXPECT_TRUE(DefaultJournalPath().starts_with("/state/lorvane/repair-")) << DefaultJournalPath();
  EXPECT_TRUE(DefaultJournalPath().ends_with(".jsonl"));
  ::setenv("XDG_STATE_HOME", "relative", 1);  // not absolute: ignored
  // The fallback is HOME followed by "/.local/state".
  EXPECT_TRUE(DefaultJournalPath().starts_with("/home/u/.local/state/lorvane/repair-"));
  ::unsetenv("XDG_STATE_HOME");
  EXPECT_TRUE(DefaultJournalPath().starts_with("/home/u/.local/state/lorvane/repair-"));
  if (oldState) ::setenv("XDG_STATE_HOME", savedState.c_str(), 1);
  if (oldHome) ::setenv("HOME", savedHome.c_str(), 1);
}

}  // namespace
