/*
 * Shared machinery for lorvane-tag's commands: buffered output, failure lines on standard error,
 * and RunOverFiles. RunOverFiles reads the files ahead, runs a command's work over each one, and
 * reports failures and notes as they arrive. A progress line is kept in step with those reports:
 * it is wiped before each message, redrawn after each file, and wiped when the run ends. StatusOf
 * turns the finished report into the exit status.
 */
#include "cli/Commands.h"

#include <chrono>

namespace {

// EndRecord flushes once the buffer holds this much, so output goes out in chunks of about 64 KiB
// rather than one write per record.
constexpr size_t kFlushThreshold = 64 * 1024;

// The line "N/M files" on a terminal, rewritten in place now and then, and
// wiped before any other line is written.
class TProgressLine {
 public:
  TProgressLine(std::ostream& err, bool on, size_t total) : FErr(err), FOn(on), FTotal(total) {}
  // Wiping on destruction clears the line even when the run is left by an exception.
  ~TProgressLine() { Wipe(); }
  void Show(size_t done) {
    if (!FOn) return;
    const auto now = std::chrono::steady_clock::now();
    // The line is redrawn at most every 100 ms, except for the first draw and the last file. For
    // example, done == FTotal (5 of 5) always shows the final count.
    if (FShown && done < FTotal && now - FLast < std::chrono::milliseconds(100)) return;
    FLast = now;
    Wipe();
    FText = "lorvane-tag: " + std::to_string(done) + "/" + std::to_string(FTotal) + " files";
    FErr << FText << std::flush;
    FShown = true;
  }
  void Wipe() {
    if (!FShown) return;
    // Blanks the length of the last text overwrite it, and the cursor returns to column 0, so the
    // next message starts clean.
    FErr << '\r' << std::string(FText.size(), ' ') << '\r' << std::flush;
    FShown = false;
  }

 private:
  std::ostream& FErr;
  bool FOn;
  size_t FTotal;
  bool FShown = false;
  std::string FText;
  std::chrono::steady_clock::time_point FLast;
};

std::string Files(size_t n) {
  return std::to_string(n) + (n == 1 ? " file" : " files");
}

}  // namespace

TOutput::TOutput(std::ostream& out) : FOut(out) {
  FBuffer.reserve(2 * kFlushThreshold);
}

void TOutput::EndRecord() {
  if (FBuffer.size() >= kFlushThreshold) Flush();
}

void TOutput::Flush() {
  if (!FBuffer.empty()) FOut.write(FBuffer.data(), static_cast<std::streamsize>(FBuffer.size()));
  FBuffer.clear();
  FOut.flush();
}

void ReportFailure(std::ostream& err, std::string_view message) {
  err << "lorvane-tag: " << message << '\n';
}

TFileRun TContext::FileRun() {
  return TFileRun([this](const TFileFailure& f) { ReportFailure(Err, f.Message); });
}

TReplaceGroup WriteGroup(TFileRun& run) {
  return TReplaceGroup([&run](const std::string& path, const std::exception* error) {
    // Only a failed replacement is noted; a null error reports nothing.
    if (error) run.Note(path, FailureMessage(path, *error));
  });
}

TRunReport RunOverFiles(TContext& c, const std::vector<std::string>& files,
                        TReadAheadRecords::TUse use, const TRecordRun::TWork& work,
                        const TFileHeard& heard) {
  TProgressLine progress(c.Err, c.Progress, files.size());
  TRecordRun::TLinks links;
  // Failures and notes wipe the progress line first so each message stands on its own line. heard
  // then sees every outcome, and the progress line advances last.
  links.FileDone = [&](const TFileOutcome& outcome, const TMp3* record, size_t done) {
    if (outcome.Kind == TFileOutcome::Failed) {
      progress.Wipe();
      ReportFailure(c.Err, outcome.Message);
    }
    if (outcome.Kind == TFileOutcome::Noted) {
      progress.Wipe();
      for (const TRunNote& note : outcome.Notes) ReportFailure(c.Err, "note: " + note.Message);
    }
    if (heard) heard(outcome, record);
    progress.Show(done);
  };
  links.FileFailed = [&](const TFileOutcome& outcome) {
    progress.Wipe();
    ReportFailure(c.Err, outcome.Message);
  };
  TReadAheadRecords records(c.Covers, nullptr, use);
  records.ReadAhead(files);
  TRecordRun run(records, std::move(links));
  std::vector<TRecordRun::TItem> items;
  items.reserve(files.size());
  // Each item carries its index, which the work receives as its position.
  for (size_t i = 0; i < files.size(); ++i) items.push_back({files[i], i});
  run.Run(items, work);
  TRunReport report = run.Finish();
  progress.Wipe();
  // Totals are printed only for more than one file; a single file's failure or note has already
  // been reported as it happened.
  if (files.size() > 1) {
    if (const size_t failed = report.Count(TFileOutcome::Failed))
      ReportFailure(c.Err, std::to_string(failed) + " of " + Files(files.size()) + " failed");
    if (const size_t noted = report.Count(TFileOutcome::Noted))
      ReportFailure(c.Err, std::to_string(noted) + " of " + Files(files.size()) +
                               " had no lyric file; their lyrics were left as they are");
  }
  return report;
}

// The exit status depends only on whether the report records a failure.
int StatusOf(const TRunReport& report) {
  return report.Failed() ? kExitFailed : kExitOk;
}
