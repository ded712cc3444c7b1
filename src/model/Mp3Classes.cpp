#include "model/Mp3Classes.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "model/GUIDUtils.h"
#include "model/ID3v1.h"
#include "model/ID3v2Tag.h"
#include "model/Mp3Layout.h"
#include "util/AsciiUtils.h"
#include "util/PathUtils.h"

namespace {

constexpr int64_t kLargestFile = (int64_t{1} << 31) - 1;
constexpr size_t kLargestTag = (size_t{1} << 28) - 1;  // what the size field can say

// The open file's stamp (its length among it), refusing files the record
// cannot describe.
TFileStamp CheckedStamp(const TFile& file) {
  TFileStamp stamp = file.Stamp();
  if (stamp.Size > kLargestFile)
    throw eFileError(file.Path(), "files of 2 GiB and more are not supported", TFileOp::Open, 0,
                     TFileFault::TooLarge);
  return stamp;
}

// Padding after a tag that had to grow, so that the next edits fit in place.
size_t PaddingFor(size_t tagSize) {
  return std::max<size_t>(1024, tagSize / 10);
}

// The MIME type of a picture file, by its extension.
std::string PictureMime(const std::string& path) {
  const std::string ext = AsciiLowerCase(ExtractFileExt(path));
  if (ext == ".png") return "image/png";
  if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
  throw eFileError(path, "is not a JPEG or PNG picture (by its extension)", TFileOp::Read, 0,
                   TFileFault::NotAPicture);
}

// The tag operations work on a file; the empty record has none.
void RequireFile(const std::string& fileName) {
  if (fileName.empty()) throw eFileError("(no file)", "the record stands for no file");
}

void CheckUnchanged(const TFile& file, const TFileStamp& stamp) {
  if (!(file.Stamp() == stamp))
    throw eFileError(
        file.Path(),
        "was changed by another program while it was being written; it was left as it was",
        TFileOp::Write, 0, TFileFault::ChangedMeanwhile);
}

// Writes `bytes` at the start of the file, skipping what the file holds
// already: only the range from the first to the last byte that differs is
// written, so that a small edit does not write a large picture again.
void WriteChangedRange(TFile& file, TByteSource& source, std::string_view bytes) {
  constexpr size_t kBlock = 64 * 1024;
  int64_t first = -1, last = -1;
  for (size_t at = 0; at < bytes.size(); at += kBlock) {
    const std::string_view want = bytes.substr(at, kBlock);
    const std::string_view have = source.Read(static_cast<int64_t>(at), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      if (i < have.size() && have[i] == want[i]) continue;
      if (first < 0) first = static_cast<int64_t>(at + i);
      last = static_cast<int64_t>(at + i);
    }
  }
  if (first < 0) return;
  // A write that fails part way puts the old bytes back.
  file.OverwriteAt(first,
                   bytes.substr(static_cast<size_t>(first), static_cast<size_t>(last - first + 1)));
}

}  // namespace

template <typename F>
void TMp3::Replace(const TFileStamp& stamp, TReplaceGroup* group, F&& produce) {
  if (group)
    group->Stage(FFileName, stamp, std::forward<F>(produce));
  else
    ReplaceFile(FFileName, stamp, std::forward<F>(produce));
}

TMp3::TMp3(const std::string& fileName, TTempFolder& covers)
    : FFileName(fileName), FCovers(&covers) {
  if (fileName.empty()) return;
  TFile file(fileName, TFile::TMode::Read);
  FStamp = CheckedStamp(file);
  FSeen = FStamp;
  FFileSize = FStamp.Size;
  TFileSource source(file);

  TFirstTag first;
  const bool tagged = StartsWithID3v2Tag(source);
  if (tagged) {
    FHasID3v2 = true;
    first = ReadFirstID3v2Tag(source, TID3v2Load::SkipLargeBodies);
    ReadID3v2Fields(first.Tag, FTag2, FCover);
    FTag2Read = FTag2;
  }

  const TMp3Layout layout = ReadLayout(source, tagged ? &first : nullptr);
  if (layout.HasID3v1) {
    FHasID3v1 = true;
    FTag1 = ParseID3v1(source.Read(FFileSize - static_cast<int64_t>(ID3v1Size), ID3v1Size));
    FTag1Read = FTag1;
  }

  // A file without a frame header keeps empty texts and zero numbers, so that
  // it can still be listed; so does a file of another audio format, whose
  // bytes might hold something that looks like MPEG frames. One with neither
  // audio nor a tag is something else under an MP3 name (a text, a picture,
  // an empty file).
  if (!layout.Foreign.empty()) return;
  if (auto first = FindFrameHeader(source, layout.AudioStart, layout.AudioEnd))
    FAudio = DeriveAudioProperties(*first, layout.AudioEnd);
  else if (!FHasID3v1 && !FHasID3v2)
    throw eFileError(fileName, "is not an MP3 file (no MPEG audio and no ID3 tag in it)",
                     TFileOp::Read, 0, TFileFault::NotMp3);
}

const std::string& TMp3::CoverFile() const {
  if (FCover.Present) ExtractCover();
  return FCoverFile;
}

void TMp3::SetCoverFile(std::string path) {
  if (!FCover.Present && path == FCoverFile) return;
  FCover = TPictureRef{};
  FCoverFile = std::move(path);
  FCoverOnDisk = false;
}

TPictureRef TMp3::CurrentCover(const TFile& file, TByteSource& source) const {
  TPictureRef cover = FCover;
  if (cover.DataOffset >= 0 && !(file.Stamp() == FStamp)) {
    // The file changed since it was read: find its cover anew.
    cover = TPictureRef{};
    if (StartsWithID3v2Tag(source)) {
      TID3v2Fields unused;
      ReadID3v2Fields(ReadFirstID3v2Tag(source, TID3v2Load::SkipLargeBodies).Tag, unused, cover);
    }
  }
  return cover;
}

std::optional<TCoverPicture> TMp3::CoverPicture() const {
  if (!FCover.Present) {
    if (FCoverFile.empty()) return std::nullopt;
    return TCoverPicture{AsciiLowerCase(ExtractFileExt(FCoverFile)), ReadWholeFile(FCoverFile)};
  }
  TFile file(FFileName, TFile::TMode::Read);
  TFileSource source(file);
  TPictureRef cover = CurrentCover(file, source);
  if (!cover.Present) return std::nullopt;
  return TCoverPicture{cover.Extension, LoadPicture(source, cover)};
}

void TMp3::ExtractCover() const {
  TFile file(FFileName, TFile::TMode::Read);
  TFileSource source(file);
  TPictureRef cover = CurrentCover(file, source);
  if (cover.Present) {
    std::string path = FCovers->Path() + CreateGuidString() + cover.Extension;
    WriteNewFile(path, LoadPicture(source, cover));
    FCoverFile = std::move(path);
  }
  FCover = TPictureRef{};
}

void TMp3::NoteWritten() {
  TFileStamp now;
  FSeen = PathStamp(FFileName, now) ? now : TFileStamp{};
}

void TMp3::WriteID3v1() {
  RequireFile(FFileName);
  TFile file(FFileName, TFile::TMode::ReadWrite);
  int64_t size = CheckedStamp(file).Size;
  TFileSource source(file);
  const TMp3Layout layout = ReadLayout(source);
  CheckTagsWritable(source, layout, FFileName);
  const bool present = layout.HasID3v1;
  std::string oldTag =
      present ? std::string(source.Read(size - ID3v1Size, ID3v1Size)) : std::string();
  // Edited fields get the record's values; the others keep what the file has.
  TID3v1Fields values = present ? ParseID3v1(oldTag) : TID3v1Fields{};
  for (const TID3v1FieldInfo& info : ID3v1FieldTable)
    if (FTag1.*info.Member != FTag1Read.*info.Member) values.*info.Member = FTag1.*info.Member;
  std::string tag = RenderID3v1(values, oldTag);
  if (!ID3v1WouldBeFound(source, present ? size - static_cast<int64_t>(ID3v1Size) : size, tag,
                         layout.AudioStart))
    throw eFileError(FFileName,
                     "has an ID3v2 tag whose size runs past the end of the file, so an ID3v1 tag "
                     "would be read as part of it; the file was left as it was (write or remove "
                     "the ID3v2 tag first)",
                     TFileOp::Write, 0, TFileFault::ID3v1Hidden);
  if (present) {
    file.OverwriteAt(size - static_cast<int64_t>(ID3v1Size), tag);
  } else {
    try {
      file.WriteAt(size, tag);
    } catch (...) {
      file.Truncate(size);  // leave no half tag behind
      throw;
    }
    size += static_cast<int64_t>(ID3v1Size);
  }
  FFileSize = size;
  FHasID3v1 = true;
  FTag1Read = FTag1;
  FStamp = TFileStamp{};  // the file changed: a cover not yet extracted is found anew
  NoteWritten();
}

void TMp3::RemoveID3v1() {
  RequireFile(FFileName);
  TFile file(FFileName, TFile::TMode::ReadWrite);
  int64_t size = CheckedStamp(file).Size;
  TFileSource source(file);
  const TMp3Layout layout = ReadLayout(source);
  CheckTagsWritable(source, layout, FFileName);
  if (layout.HasID3v1) {
    size -= static_cast<int64_t>(ID3v1Size);
    file.Truncate(size);
  }
  FFileSize = size;
  FHasID3v1 = false;
  FTag1Read = TID3v1Fields{};
  FStamp = TFileStamp{};
  NoteWritten();
}

void TMp3::WriteID3v2(TReplaceGroup* group) {
  RequireFile(FFileName);
  TFile file(FFileName, TFile::TMode::ReadWrite);
  TFileStamp stamp = CheckedStamp(file);
  int64_t size = stamp.Size;
  TFileSource source(file);

  TFirstTag first;
  TID3v2Tag& tag = first.Tag;  // a file without a tag gets a new v2.3 tag
  bool onDisk = StartsWithID3v2Tag(source);
  if (onDisk) first = ReadFirstID3v2Tag(source, TID3v2Load::Everything);
  if (tag.Truncated)
    throw eFileError(FFileName,
                     "has an ID3v2 tag of more than " + std::to_string(ID3v2MaxFrames) +
                         " frames, which this program does not rewrite",
                     TFileOp::Write, 0, TFileFault::TagNotRewritable);
  if (tag.Version < 2 || tag.Version > 4)
    throw eFileError(FFileName,
                     "has an ID3v2." + std::to_string(tag.Version) +
                         " tag, which this program cannot rewrite without losing it",
                     TFileOp::Write, 0, TFileFault::TagNotRewritable);
  // The old tag's room, and that of the complete tags right behind it, which
  // the new tag replaces too.
  const TMp3Layout layout = ReadLayout(source, onDisk ? &first : nullptr);
  CheckTagsWritable(source, layout, FFileName);
  const int64_t oldEnd = layout.AudioStart;

  // Edited fields get the record's values; the others keep what the file has.
  TID3v2Fields values;
  ReadID3v2Fields(tag, values);
  for (size_t i = 0; i < Tag2FieldCount; ++i)
    if (FTag2[i] != FTag2Read[i]) values[i] = FTag2[i];
  ApplyID3v2Fields(tag, values);  // also turns a v2.2 tag into v2.3
  if (!FCoverOnDisk) {
    if (FCoverFile.empty())
      RemoveFrontCover(tag);
    else
      SetFrontCover(tag, PictureMime(FCoverFile), ReadWholeFile(FCoverFile));
  }

  size_t needed = RenderedID3v2Size(tag);
  if (needed + PaddingFor(needed) > kLargestTag)
    throw eFileError(FFileName,
                     "the new ID3v2 tag would be too large (" + std::to_string(needed) + " bytes)",
                     TFileOp::Write, 0, TFileFault::TagTooLarge);
  if (onDisk && static_cast<int64_t>(needed) <= oldEnd) {
    // The new tag fits in the old one's room: rewrite only that region.
    std::string bytes = RenderID3v2Tag(tag, static_cast<size_t>(oldEnd) - needed);
    CheckUnchanged(file, stamp);
    WriteChangedRange(file, source, bytes);
  } else {
    std::string bytes = RenderID3v2Tag(tag, PaddingFor(needed));
    Replace(stamp, group, [&](TFile& out) {
      out.WriteAt(0, bytes);
      CopyRange(file, oldEnd, size - oldEnd, out, static_cast<int64_t>(bytes.size()));
    });
    size = static_cast<int64_t>(bytes.size()) + (size - oldEnd);
  }
  FFileSize = size;
  FHasID3v2 = true;
  FCoverOnDisk = true;
  FTag2Read = FTag2;
  FStamp = TFileStamp{};
  NoteWritten();
}

void TMp3::RemoveID3v2(TReplaceGroup* group) {
  RequireFile(FFileName);
  // The picture goes with the tag: keep the record's cover as a file.
  if (FCover.Present) ExtractCover();
  TFile file(FFileName, TFile::TMode::ReadWrite);
  TFileStamp stamp = CheckedStamp(file);
  int64_t size = stamp.Size;
  TFileSource source(file);

  // The tag and the headers right behind it, then the zero bytes that follow
  // them up to the audio; without a tag, zero bytes at the start of the file
  // and headers behind them. Only when something else follows.
  const TMp3Layout layout = ReadLayout(source);
  CheckTagsWritable(source, layout, FFileName);
  int64_t cut = layout.AudioStart;
  const int64_t end = ZeroBytesEnd(source, cut, size);
  if (layout.MoreTags)
    throw eFileError(FFileName,
                     "starts with more than " + std::to_string(ID3v2MaxLeadingTags) +
                         " ID3v2 tags in a row, which this program does not remove",
                     TFileOp::Write, 0, TFileFault::TagNotRewritable);
  if (end < size) cut = end;
  if (cut > 0) {
    Replace(stamp, group, [&](TFile& out) { CopyRange(file, cut, size - cut, out, 0); });
    size -= cut;
  }
  FFileSize = size;
  FHasID3v2 = false;
  if (HasCover()) FCoverOnDisk = false;
  FTag2Read = TID3v2Fields{};
  FStamp = TFileStamp{};
  NoteWritten();
}

// --- Tag rewrites planned ahead ----------------------------------------------

TTagRewrite PlanTagRewrite(const std::string& fileName,
                           const std::function<void(TTagDraft&)>& edit) {
  RequireFile(fileName);
  TFile file(fileName, TFile::TMode::Read);
  TTagRewrite plan;
  plan.FileName = fileName;
  plan.Stamp = CheckedStamp(file);
  const int64_t size = plan.Stamp.Size;
  TFileSource source(file);

  TTagDraft draft;
  TFirstTag first;
  draft.HasID3v2 = StartsWithID3v2Tag(source);
  if (draft.HasID3v2) first = ReadFirstID3v2Tag(source, TID3v2Load::Everything);
  const TMp3Layout layout = ReadLayout(source, draft.HasID3v2 ? &first : nullptr);
  draft.Tag = std::move(first.Tag);
  CheckTagsWritable(source, layout, fileName);
  const int64_t oldEnd = layout.AudioStart;
  const int64_t tailSize = layout.HasID3v1 ? static_cast<int64_t>(ID3v1Size) : 0;
  plan.OldHead = std::string(source.Read(0, static_cast<size_t>(oldEnd)));
  plan.OldTail = std::string(source.Read(size - tailSize, static_cast<size_t>(tailSize)));
  if (static_cast<int64_t>(plan.OldHead.size()) != oldEnd ||
      static_cast<int64_t>(plan.OldTail.size()) != tailSize)
    throw eFileError(fileName, "became shorter while it was being read", TFileOp::Read, 0,
                     TFileFault::ChangedMeanwhile);
  draft.Tail = plan.OldTail;

  edit(draft);

  plan.NewHead = plan.OldHead;
  plan.NewTail = draft.Tail;
  if (!plan.NewTail.empty() && !IsID3v1(plan.NewTail))
    throw std::invalid_argument("a planned ID3v1 tag must be 128 bytes starting with \"TAG\"");
  if (!draft.TagEdited) return plan;

  const TID3v2Tag& tag = draft.Tag;
  if (tag.Truncated)
    throw eFileError(fileName, "has an ID3v2 tag of more than " + std::to_string(ID3v2MaxFrames) +
                                   " frames, which this program does not rewrite");
  if (tag.Version != 3 && tag.Version != 4)
    throw eFileError(fileName, "has an ID3v2." + std::to_string(tag.Version) +
                                   " tag, which this program rewrites only by converting it");
  const size_t needed = RenderedID3v2Size(tag);
  if (needed + PaddingFor(needed) > kLargestTag)
    throw eFileError(fileName,
                     "the new ID3v2 tag would be too large (" + std::to_string(needed) + " bytes)");
  // The new tag takes the old one's room when it fits, so that the file is
  // written in place; a file without a tag always gets its own room.
  const bool fits = draft.HasID3v2 && static_cast<int64_t>(needed) <= oldEnd;
  plan.NewHead =
      RenderID3v2Tag(tag, fits ? static_cast<size_t>(oldEnd) - needed : PaddingFor(needed));
  return plan;
}

void ApplyTagRewrite(const TTagRewrite& plan, TReplaceGroup* group) {
  RequireFile(plan.FileName);
  if (!plan.Changes()) return;
  TFile file(plan.FileName, TFile::TMode::ReadWrite);
  TFileSource source(file);
  const int64_t size = plan.Stamp.Size;
  const auto headSize = static_cast<int64_t>(plan.OldHead.size());
  const auto tailSize = static_cast<int64_t>(plan.OldTail.size());
  CheckUnchanged(file, plan.Stamp);
  if (headSize + tailSize > size || source.Read(0, plan.OldHead.size()) != plan.OldHead ||
      source.Read(size - tailSize, plan.OldTail.size()) != plan.OldTail)
    throw eFileError(plan.FileName,
                     "was changed by another program since it was read; it was left as it was",
                     TFileOp::Write, 0, TFileFault::ChangedMeanwhile);

  const bool headChanges = plan.NewHead != plan.OldHead;
  const bool tailChanges = plan.NewTail != plan.OldTail;
  const bool headInPlace = plan.NewHead.size() == plan.OldHead.size();
  // One end changing in place is one write that puts its old bytes back when
  // it fails; both ends changing must be one step, which a replacement is.
  // A write that failed and was undone leaves the file's time as it was too,
  // so that nothing takes the file for changed (a journal's undo among them).
  auto inPlace = [&](auto&& write) {
    try {
      write();
    } catch (...) {
      try {
        TFileSource now(file);
        if (now.Size() == size && now.Read(0, plan.OldHead.size()) == plan.OldHead &&
            now.Read(size - tailSize, plan.OldTail.size()) == plan.OldTail)
          file.SetModified(plan.Stamp.ModifiedNs);
      } catch (...) {
        // The write's error is the one to tell.
      }
      throw;
    }
  };
  if (headChanges && !tailChanges && headInPlace) {
    inPlace([&] { WriteChangedRange(file, source, plan.NewHead); });
    return;
  }
  if (tailChanges && !headChanges) {
    inPlace([&] {
      if (plan.NewTail.size() == plan.OldTail.size()) {
        file.OverwriteAt(size - tailSize, plan.NewTail);
      } else if (plan.NewTail.empty()) {
        file.Truncate(size - tailSize);
      } else if (plan.OldTail.empty()) {
        try {
          file.WriteAt(size, plan.NewTail);
        } catch (...) {
          file.Truncate(size);  // leave no half tag behind
          throw;
        }
      }
    });
    return;
  }
  const int64_t audioSize = size - headSize - tailSize;
  auto produce = [&](TFile& out) {
    out.WriteAt(0, plan.NewHead);
    CopyRange(file, headSize, audioSize, out, static_cast<int64_t>(plan.NewHead.size()));
    out.WriteAt(static_cast<int64_t>(plan.NewHead.size()) + audioSize, plan.NewTail);
  };
  if (group)
    group->Stage(plan.FileName, plan.Stamp, produce);
  else
    ReplaceFile(plan.FileName, plan.Stamp, produce);
}
