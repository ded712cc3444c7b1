#pragma once
// Reading the records of many files ahead of their use. Each file costs a few
// reads that depend on one another (the tail, the tag, the first frame after
// it); when the files are not in memory the device waits for each in turn. A
// few reader threads keep several files' reads in flight, and the records are
// handed out in the files' order, whatever order the reads finish in.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "model/Mp3Classes.h"

class TRecordReader {
 public:
  // One file's outcome: its record, or the error that stopped reading it.
  struct TResult {
    std::string FileName;
    std::optional<TMp3> Record;
    std::exception_ptr Error;
  };

  // Reads `files` in order, on up to `threads` threads at most `ahead`
  // records beyond the one last handed out (memory stays bounded however many
  // files there are). While the files come from memory, `inMemoryThreads` of
  // them read (0: Next reads each file itself); once reads reach a storage
  // device (4 of the last 16), all of them, so that many reads are in
  // flight. `covers` is as for TMp3 and must outlive the records.
  TRecordReader(std::vector<std::string> files, TTempFolder& covers, size_t threads = 6,
                size_t ahead = 32, size_t inMemoryThreads = 0);
  // Stops the threads after the files they are reading.
  ~TRecordReader();
  TRecordReader(const TRecordReader&) = delete;
  TRecordReader& operator=(const TRecordReader&) = delete;

  // The next file's outcome, in the order given; none after the last.
  std::optional<TResult> Next();
  // How many reader threads read the files after the one last handed out.
  size_t ReadersStarted() const { return FThreads.size(); }

 private:
  void StartThreads(size_t count);
  // Notes whether a read reached a storage device; true when enough of the
  // last reads did that the files are taken for not being in memory. A few
  // pages the system let go of among files in memory start nothing.
  bool NoteRead(bool fromDevice);
  // Reads file `index`; with `fromDevice`, also tells whether the read
  // reached a storage device.
  TResult Read(size_t index, bool* fromDevice = nullptr) const;
  void Work();

  std::vector<std::string> FFiles;
  TTempFolder& FCovers;
  size_t FThreadCount;
  size_t FAhead;
  size_t FWakeBatch;  // free slots that wake the readers
  std::mutex FLock;
  std::condition_variable FReady;              // the record the caller waits for was read
  std::condition_variable FRoom;               // slots were freed, or the reader stops
  std::vector<std::optional<TResult>> FSlots;  // FAhead slots, file i in slot i % FAhead
  size_t FNextToRead = 0;
  size_t FNextToHand = 0;
  bool FStopping = false;
  bool FWaiting = false;   // Next waits for the record of file FNextToHand
  bool FStartAll = false;  // every reader is to read: all started, or NoteRead said so
  static constexpr int kDeviceReadsToStart = 4;  // of the last 16 reads
  uint16_t FRecentReads = 0;  // a bit for each of the last 16 reads: 1 from a device
  std::vector<std::thread> FThreads;
};
