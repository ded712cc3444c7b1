#include "cli/Commands.h"

namespace {

constexpr size_t kFlushThreshold = 64 * 1024;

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
    if (error) run.Note(path, FailureMessage(path, *error));
  });
}

int StatusOf(const TFileRun& run) {
  return run.Failed() ? kExitFailed : kExitOk;
}
