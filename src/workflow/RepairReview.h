#pragma once
// The review of a repair of legacy text before anything is written: one row
// for each value that may be legacy text, with the reading it would be
// written as (the proposal, or another reading the user chose for it or for
// its whole folder) and a tick. A value is repaired only when its row is
// ticked; everything else stays as it is. What Apply writes is decided from
// the rows by the rules of `repair --apply` (DecideRepairActions), so the
// window and the command line write the same files the same way.
//
// Rows start ticked where the detection is sure (high confidence) and the
// value can be written; never where it is unclear. A row that cannot be
// written however it is ticked (no reading, a genuine Latin-1 reading, an
// ID3v1 value whose tag is kept, ...) cannot be ticked; a ticked row that
// must wait for another (a frame is rewritten whole, so all its values must
// be decided) says so in its note.

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "workflow/EncodingRepair.h"

// The numbers at the top of the review.
struct TReviewTotals {
  size_t Files = 0;         // files read
  size_t Values = 0;        // rows
  size_t Repaired = 0;      // values Apply repairs as the rows are now
  size_t FilesToWrite = 0;  // files Apply writes
  size_t ForReview = 0;     // values left for review (not ticked, not kept)
  size_t Kept = 0;          // values kept as they are (genuine Latin-1, a kept ID3v1 tag, ...)
  size_t Unsure = 0;        // values the detection was not sure of (medium or unclear)
};

class TRepairReview {
 public:
  // The candidates and the ID3v1 policy come from `options`; its
  // confidence to accept is not used (the ticks decide).
  explicit TRepairReview(TRepairOptions options = {});

  // Takes the files of one folder as TRepairScanner read and judged them;
  // their values become rows at the end. Returns the number of rows added.
  size_t AddFolder(std::string folder, std::vector<TFileRepair> files);

  size_t RowCount() const { return FRows.size(); }
  size_t FileCount() const { return FFiles.size(); }
  size_t FolderCount() const { return FFolders.size(); }

  // A row's file, value and folder.
  size_t FileOf(size_t row) const { return FRows.at(row).File; }
  const TFileRepair& File(size_t row) const { return FFiles.at(FileOf(row)); }
  const TRepairValue& Value(size_t row) const;
  size_t FolderOf(size_t row) const { return FFileFolder.at(FileOf(row)); }
  const std::string& FolderName(size_t folder) const { return FFolders.at(folder).Name; }
  // The rows of a file: the first and how many.
  std::pair<size_t, size_t> RowsOfFile(size_t file) const;
  // The rows of a folder: the first and how many.
  std::pair<size_t, size_t> RowsOfFolder(size_t folder) const;

  // The readings a row offers, best first (the verdict's ranking).
  const std::vector<TDecoding>& Alternatives(size_t row) const;
  // The reading shown and written (an index of Alternatives); none for a
  // value that no encoding reads.
  std::optional<size_t> Choice(size_t row) const;
  const TDecoding* Chosen(size_t row) const;
  // The user chose another reading than the proposal.
  bool ChosenByHand(size_t row) const;

  // Whether the row can be ticked: ticked, its value would be written.
  bool Checkable(size_t row) const { return FRows.at(row).Checkable; }
  // Ticked as shown (never for a row that cannot be ticked).
  bool Checked(size_t row) const;
  // What Apply does with the row's value as the rows are now, and why
  // (TRepairNote::None when its reading and tick say it all).
  TRepairAction Action(size_t row) const { return FRows.at(row).Action; }
  TRepairNote Why(size_t row) const { return FRows.at(row).Why; }
  // The detection was not sure of the value (medium or unclear): the rows
  // the filter "needs review" shows.
  bool NeedsReview(size_t row) const;

  // Ticks or clears a row; a row that cannot be ticked stays as it is.
  // Other rows of its file may change their action (a frame shared).
  void SetChecked(size_t row, bool checked);
  // The same for many rows at once; returns the files whose rows changed.
  std::vector<size_t> SetChecked(const std::vector<size_t>& rows, bool checked);
  // Shows and writes another reading of the row, and ticks it.
  void Choose(size_t row, size_t alternative);
  // Every row of the folder takes the reading of `encoding` where that
  // encoding reads its value, and is ticked. Returns how many rows took it.
  size_t ChooseForFolder(size_t folder, TLegacyEncoding encoding);
  // The encodings that read a value of the folder, in the order of the
  // candidates.
  std::vector<TLegacyEncoding> FolderEncodings(size_t folder) const;
  // The encoding of every reading shown in the folder, when they agree.
  std::optional<TLegacyEncoding> FolderEncoding(size_t folder) const;

  void SetID3v1Mode(TID3v1Mode mode);
  TID3v1Mode ID3v1Mode() const { return FOptions.ID3v1; }
  const TRepairOptions& Options() const { return FOptions; }

  const TReviewTotals& Totals() const { return FTotals; }

  // The files Apply writes, decided as the rows are now: the ticked values
  // repaired as their readings shown, every other value left as it is.
  std::vector<TFileRepair> Decided() const;

 private:
  struct TRow {
    size_t File = 0;
    size_t Value = 0;
    std::optional<size_t> Choice;
    bool Wanted = false;  // the tick the user gave (or the start's), shown when it can be written
    bool Checkable = false;
    TRepairAction Action = TRepairAction::Review;
    TRepairNote Why = TRepairNote::None;
  };
  struct TFolder {
    std::string Name;
    size_t FirstFile = 0;
    size_t FileCount = 0;
  };

  // The file as Apply would take it: each value's verdict with its row's
  // reading first, sure when ticked (or when `allTicked`) and unclear
  // otherwise; then decided.
  TFileRepair DecidedFile(size_t file, bool allTicked) const;
  // Works out the rows of a file anew after a change, and the totals.
  // `counted`: the file's rows are in the totals already.
  void Refresh(size_t file, bool counted = true);
  void Count(size_t file, int sign);

  TRepairOptions FOptions;
  std::vector<TFileRepair> FFiles;
  std::vector<size_t> FFileFolder;
  std::vector<size_t> FFirstRow;  // of each file
  std::vector<bool> FWrites;      // each file as Apply would take it now
  std::vector<TFolder> FFolders;
  std::vector<TRow> FRows;
  TReviewTotals FTotals;
};
