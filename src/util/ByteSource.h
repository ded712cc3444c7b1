#pragma once
// Random-access reading of a file's bytes, so that the format readers can take
// what they need (a header here, a frame there) without loading whole files.

#include <cstdint>
#include <string>
#include <string_view>

class TByteSource {
 public:
  virtual ~TByteSource() = default;

  // The number of bytes in the source.
  virtual int64_t Size() const = 0;

  // Up to `count` bytes starting at `offset`: fewer where the source ends, none
  // at or past its end. The view stays valid until the next call of Read.
  // Throws eFileError when the underlying file cannot be read.
  virtual std::string_view Read(int64_t offset, size_t count) = 0;

  // The name used in error messages (the file's path).
  virtual const std::string& Name() const = 0;
};

// A source over bytes held in memory: fixtures in tests, tags being rebuilt.
class TMemorySource final : public TByteSource {
 public:
  explicit TMemorySource(std::string bytes, std::string name = "<memory>")
      : FBytes(std::move(bytes)), FName(std::move(name)) {}

  int64_t Size() const override { return static_cast<int64_t>(FBytes.size()); }
  std::string_view Read(int64_t offset, size_t count) override {
    if (offset < 0 || offset >= Size()) return {};
    return std::string_view(FBytes).substr(static_cast<size_t>(offset), count);
  }
  const std::string& Name() const override { return FName; }

 private:
  std::string FBytes;
  std::string FName;
};
