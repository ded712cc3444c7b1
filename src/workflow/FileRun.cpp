#include "workflow/FileRun.h"

#include "util/FileIO.h"

std::string FailureMessage(const std::string& fileName, const std::exception& e) {
  if (dynamic_cast<const eFileError*>(&e)) return e.what();
  return fileName + ": " + e.what();
}

void TFileRun::Note(const std::string& fileName, std::string message, std::exception_ptr error,
                    std::string remark) {
  FFailures.push_back({fileName, std::move(message), std::move(error), std::move(remark)});
  if (FReporter) FReporter(FFailures.back());
}
