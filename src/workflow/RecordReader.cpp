#include "workflow/RecordReader.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "util/FileIO.h"

TRecordReader::TRecordReader(std::vector<std::string> files, TTempFolder& covers, size_t threads,
                             size_t ahead, size_t inMemoryThreads)
    : FFiles(std::move(files)),
      FCovers(covers),
      FThreadCount(std::min(threads, FFiles.size())),
      FAhead(std::max<size_t>(ahead, 1)),
      FWakeBatch(std::max<size_t>(FAhead / 4, 1)) {
  StartThreads(inMemoryThreads);
}

TRecordReader::~TRecordReader() {
  {
    std::lock_guard<std::mutex> lock(FLock);
    FStopping = true;
  }
  FRoom.notify_all();
  for (std::thread& t : FThreads) t.join();
}

void TRecordReader::StartThreads(size_t count) {
  count = std::min(count, FThreadCount);
  if (FThreads.size() >= count || FNextToHand >= FFiles.size()) return;
  if (FThreads.empty()) {
    FSlots.resize(FAhead);
    FNextToRead = FNextToHand;
  }
  if (count == FThreadCount) {
    // Every reader reads: none watches for reads from a device any more.
    std::lock_guard<std::mutex> lock(FLock);
    FStartAll = true;
  }
  FThreads.reserve(FThreadCount);
  while (FThreads.size() < count) FThreads.emplace_back([this] { Work(); });
}

bool TRecordReader::NoteRead(bool fromDevice) {
  FRecentReads = static_cast<uint16_t>(FRecentReads << 1 | (fromDevice ? 1 : 0));
  return std::popcount(FRecentReads) >= kDeviceReadsToStart;
}

TRecordReader::TResult TRecordReader::Read(size_t index, bool* fromDevice) const {
  const uint64_t deviceReads = fromDevice ? ThreadDeviceReads() : 0;
  TResult result;
  result.FileName = FFiles[index];
  try {
    result.Record.emplace(FFiles[index], FCovers);
  } catch (...) {
    result.Error = std::current_exception();
  }
  if (fromDevice) *fromDevice = ThreadDeviceReads() != deviceReads;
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
    const bool watch = !FStartAll;
    lock.unlock();
    bool fromDevice = false;
    TResult result = Read(index, watch ? &fromDevice : nullptr);
    lock.lock();
    if (watch && NoteRead(fromDevice)) FStartAll = true;  // Next starts the other readers
    FSlots[index % FAhead] = std::move(result);
    // Only the record the caller waits for wakes it.
    if (FWaiting && index == FNextToHand) FReady.notify_one();
  }
}

std::optional<TRecordReader::TResult> TRecordReader::Next() {
  if (FNextToHand >= FFiles.size()) return std::nullopt;
  if (FThreads.empty()) {
    // Files in memory are read fast enough here, one after another; reads
    // that reach a storage device start the readers.
    bool fromDevice = false;
    TResult result = Read(FNextToHand++, &fromDevice);
    if (NoteRead(fromDevice)) StartThreads(FThreadCount);
    return result;
  }
  std::unique_lock<std::mutex> lock(FLock);
  if (FStartAll && FThreads.size() < FThreadCount) {
    lock.unlock();
    StartThreads(FThreadCount);
    lock.lock();
  }
  std::optional<TResult>& slot = FSlots[FNextToHand % FAhead];
  FWaiting = true;
  FReady.wait(lock, [&] { return slot.has_value(); });
  FWaiting = false;
  std::optional<TResult> result = std::move(slot);
  slot.reset();
  ++FNextToHand;
  // The readers are woken when a few slots are free, not for each one, so
  // that they are not switched in for every record. Fewer free slots than
  // that mean reads are under way, the one the caller waits for among them.
  const size_t free = FNextToHand + FAhead - FNextToRead;
  lock.unlock();
  if (free >= FWakeBatch) FRoom.notify_all();
  return result;
}
