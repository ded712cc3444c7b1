#include "model/Mp3Cache.h"

#include <algorithm>

TMp3Cache::TMp3Cache(TTempFolder& covers) : FCovers(covers) {
  for (auto& slot : FSlots) slot = std::make_unique<TMp3>();
}

TMp3& TMp3Cache::GetMp3(const std::string& path) {
  auto hit = std::find_if(FSlots.begin(), FSlots.end(),
                          [&](const std::unique_ptr<TMp3>& r) { return r->FileName() == path; });
  if (hit != FSlots.end()) {
    std::rotate(FSlots.begin(), hit, hit + 1);
    TMp3& record = *FSlots.front();
    // Another program changed the file: read it anew, into the same record, so
    // that what callers hold stays valid. A file that cannot be examined now
    // keeps its record as it is.
    TFileStamp now;
    if (!path.empty() && PathStamp(path, now) &&
        (now.Size != record.LastSeen().Size || now.ModifiedNs != record.LastSeen().ModifiedNs))
      record = TMp3(path, FCovers);
    return record;
  }
  // Build before touching the slots, so a failure leaves the cache as it was.
  auto record = std::make_unique<TMp3>(path, FCovers);
  std::move_backward(FSlots.begin(), FSlots.end() - 1, FSlots.end());
  FSlots.front() = std::move(record);
  return *FSlots.front();
}
