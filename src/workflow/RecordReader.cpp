#include "workflow/RecordReader.h"

#include <algorithm>
#include <utility>

TRecordReader::TRecordReader(std::vector<std::string> files, TTempFolder& covers, size_t threads,
                             size_t ahead)
    : FFiles(std::move(files)), FCovers(covers), FAhead(std::max<size_t>(ahead, 1)) {
  if (threads == 0) return;
  FSlots.resize(FAhead);
  threads = std::min(threads, FFiles.size());
  for (size_t i = 0; i < threads; ++i) FThreads.emplace_back([this] { Work(); });
}

TRecordReader::~TRecordReader() {
  {
    std::lock_guard<std::mutex> lock(FLock);
    FStopping = true;
  }
  FRoom.notify_all();
  for (std::thread& t : FThreads) t.join();
}

TRecordReader::TResult TRecordReader::Read(size_t index) const {
  TResult result;
  result.FileName = FFiles[index];
  try {
    result.Record.emplace(FFiles[index], FCovers);
  } catch (...) {
    result.Error = std::current_exception();
  }
  return result;
}

void TRecordReader::Work() {
  std::unique_lock<std::mutex> lock(FLock);
  for (;;) {
    // Read the next file once its slot is free: at most FAhead records wait.
    FRoom.wait(lock, [this] {
      return FStopping || FNextToRead >= FFiles.size() || FNextToRead < FNextToHand + FAhead;
    });
    if (FStopping || FNextToRead >= FFiles.size()) return;
    const size_t index = FNextToRead++;
    lock.unlock();
    TResult result = Read(index);
    lock.lock();
    FSlots[index % FAhead] = std::move(result);
    FReady.notify_all();
  }
}

std::optional<TRecordReader::TResult> TRecordReader::Next() {
  if (FNextToHand >= FFiles.size()) return std::nullopt;
  if (FThreads.empty()) return Read(FNextToHand++);
  std::unique_lock<std::mutex> lock(FLock);
  std::optional<TResult>& slot = FSlots[FNextToHand % FAhead];
  FReady.wait(lock, [&] { return slot.has_value(); });
  std::optional<TResult> result = std::move(slot);
  slot.reset();
  ++FNextToHand;
  lock.unlock();
  FRoom.notify_all();
  return result;
}
