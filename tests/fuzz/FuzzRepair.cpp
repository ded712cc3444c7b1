// Fuzz target: the repair of legacy text on a file made of arbitrary bytes.
// The first byte chooses the options (the confidence accepted, what becomes
// of the ID3v1 tag); the rest is the file. The file's values are judged,
// the repair planned and written, and the journal entry made for it undone.
// A refused step must leave the file as it was; a rewrite must keep every
// byte between the tags; undoing must give the file back byte for byte; and
// a rewritten file must read again without error.

#include "FuzzSupport.h"
#include "model/Mp3Classes.h"
#include "workflow/EncodingRepair.h"
#include "workflow/RepairJournal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  TRepairOptions options;
  options.Accept = data[0] & 1 ? TConfidence::Medium : TConfidence::High;
  options.ID3v1 = (data[0] >> 1) % 3 == 0   ? TID3v1Mode::Keep
                  : (data[0] >> 1) % 3 == 1 ? TID3v1Mode::Sync
                                            : TID3v1Mode::Remove;
  const std::string original(fuzz::AsText(data + 1, size - 1));
  const std::string path = fuzz::InputFile(original);

  std::vector<TFileRepair> files;
  try {
    files.push_back(ScanRepairFile(path));
  } catch (const eFileError&) {
    return 0;
  }
  JudgeRepairFolder(files, options);
  TTagRewrite plan;
  try {
    plan = PlanRepair(files[0]);
    ApplyTagRewrite(plan);
  } catch (const eFileError&) {
    FUZZ_CHECK(fuzz::GetFile(path) == original, "a refused repair leaves the file as it was");
    return 0;
  }
  const std::string repaired = fuzz::GetFile(path);
  if (!plan.Changes()) {
    FUZZ_CHECK(repaired == original, "a repair with nothing to write writes nothing");
    return 0;
  }
  const size_t middle = original.size() - plan.OldHead.size() - plan.OldTail.size();
  FUZZ_CHECK(repaired == plan.NewHead + original.substr(plan.OldHead.size(), middle) + plan.NewTail,
             "the repair changes the tags alone");
  try {
    ScanRepairFile(path);
  } catch (const eFileError&) {
    FUZZ_CHECK(false, "a repaired file reads again");
  }

  TJournalEntry entry = JournalEntryFor(plan);
  TFileStamp now;
  FUZZ_CHECK(PathStamp(path, now), "the repaired file is there");
  entry.Modified = now.ModifiedNs;
  FUZZ_CHECK(UndoJournalEntry(entry) == TUndoResult::Restored, "the undo restores");
  FUZZ_CHECK(fuzz::GetFile(path) == original, "the undo gives the file back byte for byte");
  return 0;
}
