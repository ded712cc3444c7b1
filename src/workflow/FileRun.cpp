#include "workflow/FileRun.h"

#include "util/FileIO.h"

std::string FailureMessage(const std::string& fileName, const std::exception& e) {
  if (dynamic_cast<const eFileError*>(&e)) return e.what();
  return fileName + ": " + e.what();
}

void TFileRun::Note(const std::string& fileName, std::string message) {
  FFailures.push_back({fileName, std::move(message)});
  if (FReporter) FReporter(FFailures.back());
}
