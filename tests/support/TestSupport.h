#pragma once
// Small pieces the unit tests share: names for table rows, and a byte source
// that remembers what was read from it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>

#include "util/ByteSource.h"

// Inside each test file's own unnamed namespace, where its table rows live, so
// that the tests' printer finds PrintTo for them.
namespace {

// The test name of a table row: its Name.
template <class Row>
std::string RowName(const testing::TestParamInfo<Row>& info) {
  return std::string(info.param.Name);
}

// Shows a table row by its name in test listings rather than as raw bytes.
template <class Row>
requires requires(const Row& row) {
  row.Name;
}
void PrintTo(const Row& row, std::ostream* os) {
  *os << row.Name;
}

// A source that remembers how often it was read, how many bytes were asked
// for, and the lowest and highest byte any read reached.
class TWatchedSource final : public TByteSource {
 public:
  explicit TWatchedSource(std::string bytes) : FInner(std::move(bytes)) {}
  int64_t Size() const override { return FInner.Size(); }
  std::string_view Read(int64_t offset, size_t count) override {
    ++FReads;
    FRequested += count;
    if (count > 0) {
      FLowest = std::min(FLowest, offset);
      FHighestEnd = std::max(FHighestEnd, offset + static_cast<int64_t>(count));
    }
    return FInner.Read(offset, count);
  }
  const std::string& Name() const override { return FInner.Name(); }

  int Reads() const { return FReads; }
  size_t Requested() const { return FRequested; }
  int64_t Lowest() const { return FLowest; }
  int64_t HighestEnd() const { return FHighestEnd; }

 private:
  TMemorySource FInner;
  int FReads = 0;
  size_t FRequested = 0;
  int64_t FLowest = INT64_MAX;
  int64_t FHighestEnd = 0;
};

}  // namespace
