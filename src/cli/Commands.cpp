#include "cli/Commands.h"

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
