#include "workflow/RecordRun.h"

#include <algorithm>

#include "model/Mp3Cache.h"
#include "workflow/RecordReader.h"

std::string FailureMessage(const std::string& fileName, const std::exception& e) {
  const auto* fileError = dynamic_cast<const eFileError*>(&e);
  if (fileError && fileError->Path() == fileName) return e.what();
  return fileName + ": " + e.what();
}

TFileOutcome FailedOutcome(const std::string& path, size_t position, std::exception_ptr error) {
  TFileOutcome outcome;
  outcome.Kind = TFileOutcome::Failed;
  outcome.FileName = path;
  outcome.Position = position;
  outcome.Error = error;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    outcome.Message = FailureMessage(path, e);
  } catch (...) {
    outcome.Message = path + ": failed";
  }
  return outcome;
}

size_t TRunReport::Count(TFileOutcome::TKind kind) const {
  return static_cast<size_t>(std::count_if(Outcomes.begin(), Outcomes.end(),
                                           [&](const TFileOutcome& o) { return o.Kind == kind; }));
}

// ---- Record sources -------------------------------------------------------------------

TMp3& TCachedRecords::Record(const std::string& path) {
  return FCache.GetMp3(path);
}

void TCachedRecords::Forget(const std::string& path) {
  FCache.Forget(path);
}

TReadAheadRecords::TReadAheadRecords(TTempFolder& covers, TMp3Cache* cache, TUse use)
    : FCovers(covers), FCache(cache), FUse(use) {}

TReadAheadRecords::~TReadAheadRecords() = default;

void TReadAheadRecords::ReadAhead(std::vector<std::string> files, size_t inMemoryThreads) {
  FReader.reset();  // its threads stop before the next reader's start
  FReader = std::make_unique<TRecordReader>(std::move(files), FCovers, 6, 32, inMemoryThreads);
}

TMp3& TReadAheadRecords::Record(const std::string& path) {
  std::optional<TRecordReader::TResult> read;
  if (FReader) read = FReader->Next();
  if (!read || read->FileName != path) {
    // Not the file read ahead (the caller left the order): read it now.
    if (FCache) return FCache->GetMp3(path);
    FCurrent.reset();
    FCurrent.emplace(path, FCovers);
    return *FCurrent;
  }
  if (FCache) {
    if (FCache->Holds(path)) return FCache->GetMp3(path);  // read anew when the file changed since
    if (read->Error) std::rethrow_exception(read->Error);
    return FCache->Add(std::move(*read->Record));
  }
  FCurrent.reset();
  if (!FHandedOut.insert(path).second) {
    // Named again: the run may have written it since it was read ahead.
    FCurrent.emplace(path, FCovers);
    return *FCurrent;
  }
  if (read->Error) std::rethrow_exception(read->Error);
  FCurrent = std::move(read->Record);
  TFileStamp now;
  if (FUse == TUse::Writing && PathStamp(path, now) && !(now == FCurrent->LastSeen())) {
    FCurrent.reset();
    FCurrent.emplace(path, FCovers);
  }
  return *FCurrent;
}

void TReadAheadRecords::Forget(const std::string& path) {
  if (FCache) FCache->Forget(path);
  if (FCurrent && FCurrent->FileName() == path) FCurrent.reset();
}

// ---- The run ----------------------------------------------------------------------------

TRecordRun::TRecordRun(TRecordSource& source, TLinks links, TReplaceLimits limits)
    : FSource(source),
      FLinks(std::move(links)),
      FGroup(
          [this](const std::string& path, const std::exception* error) {
            // Told in the middle of another file's work, whose record is in
            // use: taken in once that work is over.
            std::exception_ptr failure;
            if (const auto* fileError = dynamic_cast<const eFileError*>(error))
              failure = std::make_exception_ptr(*fileError);
            else if (error)
              failure = std::make_exception_ptr(std::runtime_error(error->what()));
            FFlushed.emplace_back(path, failure);
          },
          limits) {}

TRecordRun::~TRecordRun() {
  if (!FFinished) FGroup.Commit();  // the files staged are written, as their records say
}

void TRecordRun::Run(const std::vector<TItem>& items, const TWork& work) {
  FReport.Total += items.size();
  try {
    for (const TItem& item : items) {
      if (FReport.Stopped || (FLinks.StopRequested && FLinks.StopRequested())) {
        FReport.Stopped = true;
        break;
      }
      RunOne(item, work);
    }
  } catch (...) {
    // A caller's link ended the run: what is staged is written all the same.
    FGroup.Commit();
    FFlushed.clear();
    FFinished = true;
    throw;
  }
}

void TRecordRun::RunOne(const TItem& item, const TWork& work) {
  // A file named twice is read as last written.
  FGroup.CommitIfHolds(item.Path);
  SettleFlushes();
  TFileOutcome outcome;
  outcome.FileName = item.Path;
  outcome.Position = item.Position;
  TMp3* record = nullptr;
  const uint64_t staged = FGroup.StagedTotal();
  try {
    record = &FSource.Record(item.Path);
    work(*record, item.Position, outcome.Notes, FGroup);
  } catch (const std::exception& e) {
    outcome.Kind = TFileOutcome::Failed;
    outcome.Error = std::current_exception();
    outcome.Message = FailureMessage(item.Path, e);
  }
  // A staged file is done now; the group tells later whether its new
  // version was put in place.
  if (FGroup.StagedTotal() != staged) FStaged[record->FileName()] = FReport.Outcomes.size();
  if (outcome.Kind != TFileOutcome::Failed && !outcome.Notes.empty())
    outcome.Kind = TFileOutcome::Noted;
  FReport.Outcomes.push_back(std::move(outcome));
  Tell(FReport.Outcomes.back(), record);
  SettleFlushes();
}

void TRecordRun::Skip(const std::string& path, TItemKind kind, std::exception_ptr error) {
  TFileOutcome outcome = FailedOutcome(path, 0, std::move(error));
  outcome.Item = kind;
  ++FReport.Total;
  FReport.Outcomes.push_back(std::move(outcome));
  Tell(FReport.Outcomes.back(), nullptr);
}

void TRecordRun::Tell(const TFileOutcome& outcome, const TMp3* record) {
  if (FLinks.FileDone) FLinks.FileDone(outcome, record, FReport.Outcomes.size());
}

void TRecordRun::SettleFlushes() {
  // Taken out first: a link may stage nothing, but the loop must not see
  // the vector change under it.
  std::vector<std::pair<std::string, std::exception_ptr>> flushed = std::move(FFlushed);
  FFlushed.clear();
  for (auto& [path, error] : flushed) {
    const auto staged = FStaged.find(path);
    if (staged == FStaged.end()) continue;
    TFileOutcome& outcome = FReport.Outcomes[staged->second];
    FStaged.erase(staged);
    if (!error) continue;
    outcome.Kind = TFileOutcome::Failed;
    outcome.Error = error;
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      outcome.Message = FailureMessage(outcome.FileName, e);
    }
    FSource.Forget(path);
    if (FLinks.FileFailed) FLinks.FileFailed(outcome);
  }
}

TRunReport TRecordRun::Finish() {
  if (!FFinished) {
    FFinished = true;
    FGroup.Commit();
    SettleFlushes();
  }
  return std::move(FReport);
}
