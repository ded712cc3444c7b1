/*
 * Stores each noted failure and passes the stored entry to the reporter, if one was given.
 */
#include "workflow/FileRun.h"

#include "util/FileIO.h"

void TFileRun::Note(const std::string& fileName, std::string message, std::exception_ptr error,
                    std::string remark) {
  FFailures.push_back({fileName, std::move(message), std::move(error), std::move(remark)});
  if (FReporter) FReporter(FFailures.back());
}
