#pragma once
// Reading the records of many files ahead of their use. Each file costs a few
// reads that depend on one another (the tail, the tag, the first frame after
// it); when the files are not in memory the device waits for each in turn. A
// few reader threads keep several files' reads in flight, and the records are
// handed out in the files' order, whatever order the reads finish in.

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "model/Mp3Classes.h"

// When the records are read ahead on reader threads.
enum class TReadAhead {
  // Once a read reaches a storage device: until then the files are in memory,
  // and reading them one after another on the caller's thread is fastest.
  FromDevice,
  Always,
};

class TRecordReader {
 public:
  // One file's outcome: its record, or the error that stopped reading it.
  struct TResult {
    std::string FileName;
    std::optional<TMp3> Record;
    std::exception_ptr Error;
  };

  // Reads `files`, on `threads` threads at most `ahead` records beyond the
  // one last handed out once `when` says so (memory stays bounded however
  // many files there are). With threads == 0 nothing is read ahead: Next
  // reads each file itself. `covers` is as for TMp3 and must outlive the
  // records.
  TRecordReader(std::vector<std::string> files, TTempFolder& covers, size_t threads = 6,
                size_t ahead = 32, TReadAhead when = TReadAhead::FromDevice);
  // Stops the threads after the files they are reading.
  ~TRecordReader();
  TRecordReader(const TRecordReader&) = delete;
  TRecordReader& operator=(const TRecordReader&) = delete;

  // The next file's outcome, in the order given; none after the last.
  std::optional<TResult> Next();
  // Whether reader threads read the files after the one last handed out.
  bool ReadingAhead() const { return !FThreads.empty(); }

 private:
  void StartThreads();
  TResult Read(size_t index) const;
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
  bool FWaiting = false;  // Next waits for the record of file FNextToHand
  std::vector<std::thread> FThreads;
};
