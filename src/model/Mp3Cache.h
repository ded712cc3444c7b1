#pragma once
// TMp3Cache: the records of the 50 most recently used files, keyed by path.
// Every part of the program reaches a file's record through GetMp3; the cache
// owns the records, and callers borrow them.

#include <array>
#include <cstddef>
#include <memory>
#include <string>

#include "model/Mp3Classes.h"

class TMp3Cache {
 public:
  static constexpr size_t SlotCount = 50;

  // Fills every slot with a blank record (empty path, no file read).
  // `covers` receives the front-cover pictures of the records; it must outlive
  // the cache.
  explicit TMp3Cache(TTempFolder& covers);
  TMp3Cache(const TMp3Cache&) = delete;
  TMp3Cache& operator=(const TMp3Cache&) = delete;

  // The record of the file at `path`. A hit (paths compared byte for byte) is
  // moved to slot 0 and returned as it is, without reading the file again,
  // unless the file's size or modification time now differ from when the
  // record last read or wrote it: then the record is built anew in its place
  // (a failure passes to the caller and leaves the record as it was). A
  // miss builds a new record from the file first; if that throws, the error
  // passes to the caller and the cache is left as it was. Otherwise the record
  // of slot 49 is freed, the others move down one slot and the new record goes
  // to slot 0. A returned record stays valid while at least 49 lookups of other
  // paths follow. An empty path returns the first blank record.
  TMp3& GetMp3(const std::string& path);

  // The record in slot i (0 = most recently used).
  const TMp3& Slot(size_t i) const { return *FSlots.at(i); }

 private:
  TTempFolder& FCovers;
  std::array<std::unique_ptr<TMp3>, SlotCount> FSlots;
};
