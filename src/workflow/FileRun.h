#pragma once
// Work over many files that is not a run over records (the repair's reading
// and judging, folder by folder): each file's work is tried on its own, a
// failure is noted with the file's name and the reason, and the work goes on
// with the next file.

#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "workflow/RecordRun.h"  // FailureMessage

// One file that failed (or needs mentioning) and why. Message names the file.
struct TFileFailure {
  std::string FileName;
  std::string Message;
  // What was thrown, when the failure was an exception (a window words it in
  // its own language), and a remark that goes after it.
  std::exception_ptr Error;
  std::string Remark;
};

class TFileRun {
 public:
  using TReporter = std::function<void(const TFileFailure&)>;
  // `reporter`, when given, is told of each failure as it is noted.
  explicit TFileRun(TReporter reporter = {}) : FReporter(std::move(reporter)) {}

  // Runs work(); a std::exception escaping it becomes the file's failure.
  // Returns whether the work succeeded.
  template <typename F>
  bool Run(const std::string& fileName, F&& work) {
    try {
      std::forward<F>(work)();
      return true;
    } catch (const std::exception& e) {
      Note(fileName, FailureMessage(fileName, e), std::current_exception());
      return false;
    }
  }

  // Notes a failure or a problem found without an exception (`error`, when
  // given, is the exception; `remark` goes after its reason).
  void Note(const std::string& fileName, std::string message, std::exception_ptr error = nullptr,
            std::string remark = std::string());

  const std::vector<TFileFailure>& Failures() const { return FFailures; }
  bool Failed() const { return !FFailures.empty(); }

 private:
  TReporter FReporter;
  std::vector<TFileFailure> FFailures;
};
