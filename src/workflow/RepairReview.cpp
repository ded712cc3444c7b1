/*
 * Keeps one row for each value of every file added, folder by folder. Each file's rows are
 * contiguous, and files keep the order they were added in, so the row range of a file or folder
 * follows from FFirstRow alone. A row holds the user's choice of reading and tick. After any
 * change, Refresh runs the file through DecidedFile twice: once as ticked, and once as if every
 * row were ticked. From these it sets each row's action, note and whether it can be ticked. It
 * keeps the totals in step by taking the file's old counts out before putting the new ones in.
 */
#include "workflow/RepairReview.h"

#include <algorithm>

TRepairReview::TRepairReview(TRepairOptions options) : FOptions(std::move(options)) {
  FOptions.Accept = TConfidence::High;  // a ticked value is given High, an unticked one Unclear
}

size_t TRepairReview::AddFolder(std::string folder, std::vector<TFileRepair> files) {
  // Rows are only appended, so the rows added are those from here to the end.
  const size_t firstRow = FRows.size();
  const size_t folderIndex = FFolders.size();
  // A folder's files are the next FileCount entries of FFiles, starting at its current size;
  // RowsOfFolder relies on this layout.
  FFolders.push_back(TFolder{std::move(folder), FFiles.size(), files.size()});
  for (TFileRepair& file : files) {
    const size_t index = FFiles.size();
    FFirstRow.push_back(FRows.size());
    FFileFolder.push_back(folderIndex);
    FWrites.push_back(false);
    for (size_t k = 0; k < file.Values.size(); ++k) {
      const TRepairValue& v = file.Values[k];
      TRow row;
      row.File = index;
      row.Value = k;
      // Reading 0 is the verdict's best, the proposal; a value that no encoding reads keeps no
      // choice.
      if (!v.Verdict.Ranked.empty()) row.Choice = 0;
      // Only sure values start wanted; where such a row cannot be written, Checked still shows it
      // unticked.
      row.Wanted = v.Verdict.Confidence == TConfidence::High;
      FRows.push_back(row);
      ++FTotals.Values;
      // Medium and unclear confidence both count as unsure.
      FTotals.Unsure += v.Verdict.Confidence != TConfidence::High;
    }
    FFiles.push_back(std::move(file));
    ++FTotals.Files;
    // The file must already be in FFiles because DecidedFile copies it from there; false because
    // its rows are not in the totals yet, so nothing is subtracted first.
    Refresh(index, false);
  }
  return FRows.size() - firstRow;
}

const TRepairValue& TRepairReview::Value(size_t row) const {
  const TRow& r = FRows.at(row);
  return FFiles[r.File].Values[r.Value];
}

std::pair<size_t, size_t> TRepairReview::RowsOfFile(size_t file) const {
  const size_t first = FFirstRow.at(file);
  return {first, FFiles[file].Values.size()};
}

std::pair<size_t, size_t> TRepairReview::RowsOfFolder(size_t folder) const {
  const TFolder& f = FFolders.at(folder);
  // An empty folder gives a zero-length range at the end of the rows.
  if (f.FileCount == 0) return {FRows.size(), 0};
  const size_t first = FFirstRow[f.FirstFile];
  // The folder ends where the next file's rows begin, or at the last row when its files are the
  // last ones; e.g. FirstFile 2, FileCount 3 with 7 files ends at FFirstRow[5].
  const size_t end = f.FirstFile + f.FileCount < FFiles.size()
                         ? FFirstRow[f.FirstFile + f.FileCount]
                         : FRows.size();
  return {first, end - first};
}

const std::vector<TDecoding>& TRepairReview::Alternatives(size_t row) const {
  return Value(row).Verdict.Ranked;
}

std::optional<size_t> TRepairReview::Choice(size_t row) const {
  return FRows.at(row).Choice;
}

const TDecoding* TRepairReview::Chosen(size_t row) const {
  const std::optional<size_t> choice = Choice(row);
  return choice ? &Alternatives(row)[*choice] : nullptr;
}

bool TRepairReview::ChosenByHand(size_t row) const {
  const std::optional<size_t> choice = Choice(row);
  // Index 0 is the proposal, so any other index was set through Choose or ChooseForFolder.
  return choice && *choice != 0;
}

bool TRepairReview::Checked(size_t row) const {
  const TRow& r = FRows.at(row);
  // A wanted row that cannot be written shows unticked, but Wanted is kept, so the tick shows
  // again if the row becomes writable.
  return r.Wanted && r.Checkable;
}

bool TRepairReview::NeedsReview(size_t row) const {
  return Value(row).Verdict.Confidence != TConfidence::High;
}

void TRepairReview::SetChecked(size_t row, bool checked) {
  TRow& r = FRows.at(row);
  // An unchanged tick skips Refresh, which decides the file twice.
  if (!r.Checkable || r.Wanted == checked) return;
  r.Wanted = checked;
  Refresh(r.File);
}

std::vector<size_t> TRepairReview::SetChecked(const std::vector<size_t>& rows, bool checked) {
  std::vector<size_t> files;
  for (size_t row : rows) {
    TRow& r = FRows.at(row);
    if (!r.Checkable || r.Wanted == checked) continue;
    r.Wanted = checked;
    // This drops only repeats among neighbouring rows; the sort and unique below remove the rest,
    // so each file is refreshed once and the result is in ascending order.
    if (files.empty() || files.back() != r.File) files.push_back(r.File);
  }
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
  for (size_t file : files) Refresh(file);
  return files;
}

void TRepairReview::Choose(size_t row, size_t alternative) {
  TRow& r = FRows.at(row);
  // An index out of range leaves the row as it is.
  if (alternative >= Alternatives(row).size()) return;
  r.Choice = alternative;
  // Choosing always sets the tick; if the row still cannot be written, Checked stays false.
  r.Wanted = true;
  Refresh(r.File);
}

size_t TRepairReview::ChooseForFolder(size_t folder, TLegacyEncoding encoding) {
  const TFolder& f = FFolders.at(folder);
  size_t taken = 0;
  for (size_t file = f.FirstFile; file < f.FirstFile + f.FileCount; ++file) {
    bool changed = false;
    const auto [first, count] = RowsOfFile(file);
    for (size_t row = first; row < first + count; ++row) {
      const std::vector<TDecoding>& ranked = Alternatives(row);
      // The first reading of that encoding in the ranking is taken; rows it does not read keep
      // their choice and tick.
      const auto at = std::find_if(ranked.begin(), ranked.end(),
                                   [&](const TDecoding& d) { return d.Encoding == encoding; });
      if (at == ranked.end()) continue;
      FRows[row].Choice = static_cast<size_t>(at - ranked.begin());
      FRows[row].Wanted = true;
      changed = true;
      ++taken;
    }
    // One Refresh per changed file rather than one per row.
    if (changed) Refresh(file);
  }
  return taken;
}

std::vector<TLegacyEncoding> TRepairReview::FolderEncodings(size_t folder) const {
  // Indexed by the encoding's numeric value, so each encoding met must be below
  // LegacyEncodingCount.
  std::vector<bool> reads(LegacyEncodingCount, false);
  const auto [first, count] = RowsOfFolder(folder);
  for (size_t row = first; row < first + count; ++row)
    for (const TDecoding& d : Alternatives(row)) reads[static_cast<size_t>(d.Encoding)] = true;
  std::vector<TLegacyEncoding> out;
  // Walking the candidates gives their order and drops encodings that are not candidates.
  for (TLegacyEncoding e : FOptions.Legacy.Candidates)
    if (reads[static_cast<size_t>(e)]) out.push_back(e);
  return out;
}

std::optional<TLegacyEncoding> TRepairReview::FolderEncoding(size_t folder) const {
  std::optional<TLegacyEncoding> common;
  const auto [first, count] = RowsOfFolder(folder);
  for (size_t row = first; row < first + count; ++row) {
    const TDecoding* chosen = Chosen(row);
    // Rows without a reading are ignored; a folder with none gives nullopt, as does any
    // disagreement.
    if (!chosen) continue;
    if (common && *common != chosen->Encoding) return std::nullopt;
    common = chosen->Encoding;
  }
  return common;
}

void TRepairReview::SetID3v1Mode(TID3v1Mode mode) {
  // The same mode needs no refresh.
  if (FOptions.ID3v1 == mode) return;
  FOptions.ID3v1 = mode;
  // The policy concerns only files with an ID3v1 tag.
  for (size_t file = 0; file < FFiles.size(); ++file)
    if (FFiles[file].HasID3v1) Refresh(file);
}

std::vector<TFileRepair> TRepairReview::Decided() const {
  std::vector<TFileRepair> out;
  // FWrites is kept up to date by Refresh, so only files Apply would write are decided here.
  for (size_t file = 0; file < FFiles.size(); ++file)
    if (FWrites[file]) out.push_back(DecidedFile(file, false));
  return out;
}

TFileRepair TRepairReview::DecidedFile(size_t file, bool allTicked) const {
  // Copied into a one-element vector because DecideRepairActions works on a vector of files; the
  // review's own file stays untouched.
  std::vector<TFileRepair> one{FFiles[file]};
  TFileRepair& f = one.front();
  const size_t first = FFirstRow[file];
  for (size_t k = 0; k < f.Values.size(); ++k) {
    const TRow& row = FRows[first + k];
    TVerdict& verdict = f.Values[k].Verdict;
    if (row.Choice && *row.Choice != 0) {
      const auto chosen = verdict.Ranked.begin() + static_cast<std::ptrdiff_t>(*row.Choice);
      // Rotation moves the chosen reading first and keeps the others in order after it: ranked
      // A,B,C with choice 2 becomes C,A,B.
      std::rotate(verdict.Ranked.begin(), chosen, chosen + 1);
    }
    // A wanted row that cannot be written comes out unwritten either way.
    const bool ticked = allTicked || row.Wanted;
    // With Accept forced to High in the constructor, High confidence here is what lets a value be
    // accepted, so the tick decides.
    verdict.Confidence = ticked ? TConfidence::High : TConfidence::Unclear;
  }
  DecideRepairActions(one, FOptions);
  return std::move(one.front());
}

void TRepairReview::Count(size_t file, int sign) {
  auto add = [sign](size_t& total, bool counts) {
    // The totals are unsigned, so each subtraction must undo an earlier addition for the same
    // state; Refresh ensures this by subtracting before any row changes.
    if (counts) total = sign > 0 ? total + 1 : total - 1;
  };
  add(FTotals.FilesToWrite, FWrites[file]);
  const auto [first, count] = RowsOfFile(file);
  for (size_t row = first; row < first + count; ++row) {
    const TRepairAction action = FRows[row].Action;
    add(FTotals.Repaired, action == TRepairAction::Repair);
    add(FTotals.ForReview, action == TRepairAction::Review);
    add(FTotals.Kept, action == TRepairAction::Keep);
  }
}

void TRepairReview::Refresh(size_t file, bool counted) {
  // Old counts leave the totals before the rows change, so exactly what was added last time is
  // taken out.
  if (counted) Count(file, -1);
  const size_t first = FFirstRow[file];
  // What Apply does with the ticks as they are...
  const TFileRepair now = DecidedFile(file, false);
  for (size_t k = 0; k < now.Values.size(); ++k) {
    FRows[first + k].Action = now.Values[k].Action;
    FRows[first + k].Why = now.Values[k].Why;
  }
  FWrites[file] = now.WantsWrite;
  // ... and which rows could be written: as they are, or with every row ticked.
  const TFileRepair all = DecidedFile(file, true);
  // A row is checkable if it is repaired now, or would be once every row of the file is ticked,
  // e.g. a value waiting for the other values of a shared frame.
  for (size_t k = 0; k < all.Values.size(); ++k)
    FRows[first + k].Checkable = now.Values[k].Action == TRepairAction::Repair ||
                                 all.Values[k].Action == TRepairAction::Repair;
  Count(file, +1);
}
