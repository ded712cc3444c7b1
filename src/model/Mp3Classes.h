#pragma once
// TMp3: the program's record of one MP3 file. It is built from the file in one
// pass and then lives in memory; the four tag operations write its fields back
// into the file and keep its size and tag flags in step with the file.
// Texts are UTF-8.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "model/ID3v2Frames.h"
#include "model/MpegHeader.h"
#include "model/TagFields.h"
#include "util/FileIO.h"

// A failure to read or write an MP3 file; the message names the file and the reason.
using eMp3Error = eFileError;

// A front cover picture: its bytes and the extension of its kind (".jpg", ".png").
struct TCoverPicture {
  std::string Extension;
  std::string Bytes;
};

class TMp3 {
 public:
  // An empty record: every text empty, every number 0, every flag false.
  TMp3() = default;
  // Reads the file. An empty name gives the empty record and touches no file.
  // `covers` receives the front cover's picture file when CoverFile is first
  // asked for; it must outlive the record. Throws eFileError.
  TMp3(const std::string& fileName, TTempFolder& covers);

  const std::string& FileName() const { return FFileName; }
  void SetFileName(std::string v) { FFileName = std::move(v); }
  int64_t FileSize() const { return FFileSize; }

  // ID3v2 fields by table (TagFields.h) and by name.
  const std::string& Field(TTag2Field f) const { return FTag2[static_cast<size_t>(f)]; }
  void SetField(TTag2Field f, std::string v) { FTag2[static_cast<size_t>(f)] = std::move(v); }
  const TID3v2Fields& Tag2Fields() const { return FTag2; }

  // One getter and setter for each field an editor shows (FrameTable's HasAccessor).
  const std::string& Title2() const { return Field(TTag2Field::Title2); }
  void SetTitle2(std::string v) { SetField(TTag2Field::Title2, std::move(v)); }
  const std::string& Artist2() const { return Field(TTag2Field::Artist2); }
  void SetArtist2(std::string v) { SetField(TTag2Field::Artist2, std::move(v)); }
  const std::string& Album2() const { return Field(TTag2Field::Album2); }
  void SetAlbum2(std::string v) { SetField(TTag2Field::Album2, std::move(v)); }
  const std::string& Track2() const { return Field(TTag2Field::Track2); }
  void SetTrack2(std::string v) { SetField(TTag2Field::Track2, std::move(v)); }
  const std::string& Genre2() const { return Field(TTag2Field::Genre2); }
  void SetGenre2(std::string v) { SetField(TTag2Field::Genre2, std::move(v)); }
  const std::string& Year2() const { return Field(TTag2Field::Year2); }
  void SetYear2(std::string v) { SetField(TTag2Field::Year2, std::move(v)); }
  const std::string& Publisher2() const { return Field(TTag2Field::Publisher2); }
  void SetPublisher2(std::string v) { SetField(TTag2Field::Publisher2, std::move(v)); }
  const std::string& Copyright2() const { return Field(TTag2Field::Copyright2); }
  void SetCopyright2(std::string v) { SetField(TTag2Field::Copyright2, std::move(v)); }
  const std::string& OriginalArtist2() const { return Field(TTag2Field::OriginalArtist2); }
  void SetOriginalArtist2(std::string v) { SetField(TTag2Field::OriginalArtist2, std::move(v)); }
  const std::string& OriginalLyricist2() const { return Field(TTag2Field::OriginalLyricist2); }
  void SetOriginalLyricist2(std::string v) {
    SetField(TTag2Field::OriginalLyricist2, std::move(v));
  }
  const std::string& Lyricist2() const { return Field(TTag2Field::Lyricist2); }
  void SetLyricist2(std::string v) { SetField(TTag2Field::Lyricist2, std::move(v)); }
  const std::string& Composer2() const { return Field(TTag2Field::Composer2); }
  void SetComposer2(std::string v) { SetField(TTag2Field::Composer2, std::move(v)); }
  const std::string& Conductor2() const { return Field(TTag2Field::Conductor2); }
  void SetConductor2(std::string v) { SetField(TTag2Field::Conductor2, std::move(v)); }
  const std::string& Band2() const { return Field(TTag2Field::Band2); }
  void SetBand2(std::string v) { SetField(TTag2Field::Band2, std::move(v)); }
  const std::string& Encoder2() const { return Field(TTag2Field::Encoder2); }
  void SetEncoder2(std::string v) { SetField(TTag2Field::Encoder2, std::move(v)); }
  const std::string& RadioStationName2() const { return Field(TTag2Field::RadioStationName2); }
  void SetRadioStationName2(std::string v) {
    SetField(TTag2Field::RadioStationName2, std::move(v));
  }
  const std::string& ArtistWebpage2() const { return Field(TTag2Field::ArtistWebpage2); }
  void SetArtistWebpage2(std::string v) { SetField(TTag2Field::ArtistWebpage2, std::move(v)); }
  const std::string& FileWebpage2() const { return Field(TTag2Field::FileWebpage2); }
  void SetFileWebpage2(std::string v) { SetField(TTag2Field::FileWebpage2, std::move(v)); }
  const std::string& CommercialInfo2() const { return Field(TTag2Field::CommercialInfo2); }
  void SetCommercialInfo2(std::string v) { SetField(TTag2Field::CommercialInfo2, std::move(v)); }
  const std::string& CopyrightInfo2() const { return Field(TTag2Field::CopyrightInfo2); }
  void SetCopyrightInfo2(std::string v) { SetField(TTag2Field::CopyrightInfo2, std::move(v)); }
  const std::string& Lyric2() const { return Field(TTag2Field::Lyric2); }
  void SetLyric2(std::string v) { SetField(TTag2Field::Lyric2, std::move(v)); }
  const std::string& Comment2() const { return Field(TTag2Field::Comment2); }
  void SetComment2(std::string v) { SetField(TTag2Field::Comment2, std::move(v)); }

  // The path of a picture file standing for the front cover: the file the
  // cover was extracted into (extracted on first call), or a picture the user
  // chose; empty when there is none. Throws eFileError when extraction fails.
  const std::string& CoverFile() const;
  void SetCoverFile(std::string path);
  // Whether the record has a front cover, without extracting it.
  bool HasCover() const { return FCover.Present || !FCoverFile.empty(); }
  // The front cover's picture, read from the file (or from the picture file
  // that stands for it) without writing any file; none without a cover.
  // Throws eFileError.
  std::optional<TCoverPicture> CoverPicture() const;

  // ID3v1 fields by table (ID3v1FieldTable in TagFields.h) and by name.
  const TID3v1Fields& Tag1Fields() const { return FTag1; }
  const std::string& Field(const TID3v1FieldInfo& f) const { return FTag1.*f.Member; }
  void SetField(const TID3v1FieldInfo& f, std::string v) { FTag1.*f.Member = std::move(v); }
  const std::string& Title() const { return FTag1.Title; }
  void SetTitle(std::string v) { FTag1.Title = std::move(v); }
  const std::string& Artist() const { return FTag1.Artist; }
  void SetArtist(std::string v) { FTag1.Artist = std::move(v); }
  const std::string& Album() const { return FTag1.Album; }
  void SetAlbum(std::string v) { FTag1.Album = std::move(v); }
  const std::string& Year() const { return FTag1.Year; }
  void SetYear(std::string v) { FTag1.Year = std::move(v); }
  const std::string& Comment() const { return FTag1.Comment; }
  void SetComment(std::string v) { FTag1.Comment = std::move(v); }
  const std::string& Genre() const { return FTag1.Genre; }
  void SetGenre(std::string v) { FTag1.Genre = std::move(v); }

  bool HasID3v1() const { return FHasID3v1; }
  void SetHasID3v1(bool v) { FHasID3v1 = v; }
  bool HasID3v2() const { return FHasID3v2; }
  void SetHasID3v2(bool v) { FHasID3v2 = v; }

  // Audio properties, from the first frame and the audio's length.
  bool IsVbr() const { return FAudio.IsVbr; }
  int Duration() const { return FAudio.Duration; }
  int Bitrate() const { return FAudio.Bitrate; }
  int FrameCount() const { return FAudio.FrameCount; }
  int SampleRate() const { return FAudio.SampleRate; }
  const std::string& MpegVersion() const { return FAudio.MpegVersion; }
  const std::string& Layer() const { return FAudio.Layer; }
  const std::string& ChannelMode() const { return FAudio.ChannelMode; }
  bool HasCrc() const { return FAudio.HasCrc; }
  bool IsCopyrighted() const { return FAudio.IsCopyrighted; }
  bool IsOriginal() const { return FAudio.IsOriginal; }
  const std::string& Emphasis() const { return FAudio.Emphasis; }

  // The file's size and modification time as the record last read or wrote
  // it (zero for the empty record). The cache builds a record anew when its
  // file no longer matches.
  const TFileStamp& LastSeen() const { return FSeen; }

  // The tag operations. Each checks the file on disk as it is now, never
  // truncates or overwrites what it did not read, and leaves the file either
  // as it was or completely rewritten. Throw eFileError; also, leaving the
  // file as it was, for a file of another audio format (WAV, FLAC, ...) and
  // for one in which no MPEG audio frame lies between its tags.
  // A file the ID3v2 operations must write anew is flushed and replaced at
  // once, or, given `group`, staged there to be flushed and replaced with the
  // group's other files. The record then already holds the new version; if
  // the group reports the file failed, the record no longer matches the file
  // and must be read anew. Given `group`, a file written in place is handed
  // to it too, to be flushed to disk with the group's files; without one it
  // is left to the system to write back.
  void WriteID3v1(TReplaceGroup* group = nullptr);
  void RemoveID3v1(TReplaceGroup* group = nullptr);
  void WriteID3v2(TReplaceGroup* group = nullptr);
  void RemoveID3v2(TReplaceGroup* group = nullptr);

 private:
  void ExtractCover() const;
  // After a tag operation: the file as it is now is what the record holds.
  void NoteWritten();
  // The embedded front cover as the file holds it now (found anew when the
  // file changed since it was read).
  TPictureRef CurrentCover(const TFile& file, TByteSource& source) const;
  // Writes the new version that `produce` makes: at once, or staged in `group`.
  template <typename F>
  void Replace(const TFileStamp& stamp, TReplaceGroup* group, F&& produce);

  std::string FFileName;
  int64_t FFileSize = 0;
  TID3v2Fields FTag2;
  // The ID3v2 values as last read from or written to the file: a field that
  // still holds its value was not edited, and a rewrite keeps what the file
  // has for it now (which another program may have changed meanwhile).
  TID3v2Fields FTag2Read;
  TID3v1Fields FTag1;
  TID3v1Fields FTag1Read;  // likewise for the ID3v1 tag
  bool FHasID3v1 = false;
  bool FHasID3v2 = false;
  TAudioProperties FAudio;

  // The front cover. FCover is the embedded picture not yet extracted;
  // FCoverFile the picture file standing for the cover once there is one.
  // FCoverOnDisk: the file's front cover frame is what the record's cover
  // stands for, so a rewrite keeps that frame as it is.
  TTempFolder* FCovers = nullptr;
  mutable TPictureRef FCover;
  mutable std::string FCoverFile;
  bool FCoverOnDisk = true;
  // The file as it was read, for extracting the cover later; cleared by the
  // tag operations, after which the cover is looked for anew.
  TFileStamp FStamp;
  TFileStamp FSeen;  // see LastSeen
};

// --- Tag rewrites planned ahead --------------------------------------------
// A change of a file's tags planned from the file as it is and written apart
// from the planning, so that a caller can first keep what is about to change
// (a journal that can undo it). The file's first OldHead.size() bytes (its
// ID3v2 tags with their padding) become NewHead, its last OldTail.size()
// bytes (its ID3v1 tag) become NewTail, and the bytes between them (the
// audio, and any other tags at its end) stay as they are.
struct TTagRewrite {
  std::string FileName;
  TFileStamp Stamp;  // the file as planned: a file changed since is refused
  std::string OldHead, NewHead;
  std::string OldTail, NewTail;

  bool Changes() const { return OldHead != NewHead || OldTail != NewTail; }
  int64_t NewSize() const {
    return Stamp.Size - static_cast<int64_t>(OldHead.size() + OldTail.size()) +
           static_cast<int64_t>(NewHead.size() + NewTail.size());
  }
};

// The tags of a file as a planned rewrite starts from, for the caller to edit.
struct TTagDraft {
  TID3v2Tag Tag;           // read whole; an empty ID3v2.3 tag when the file has none
  bool HasID3v2 = false;   // the file starts with an ID3v2 tag
  bool TagEdited = false;  // set by the editor when it changed Tag
  std::string Tail;  // the ID3v1 tag (128 bytes), or empty: the editor may replace or clear it
};

// Plans a rewrite of the file's tags from what `edit` makes of them. An
// edited ID3v2 tag fills the room of the old one when it fits (the rest of
// that room becomes padding), else it gets padding for later edits, as
// WriteID3v2 does. Nothing of the file changes. Throws eFileError as the tag
// operations do (another audio format, no MPEG audio between the tags), also
// for an ID3v2 tag the program rewrites only by converting it (v2.2) or not
// at all, when the edit touched it; std::invalid_argument for a Tail that is
// neither empty nor an ID3v1 tag.
TTagRewrite PlanTagRewrite(const std::string& fileName,
                           const std::function<void(TTagDraft&)>& edit);

// Writes a planned rewrite. The file must still be as planned (its stamp and
// its old bytes), else nothing is written and eFileError says it was changed
// by another program. Where only one end of the file changes and keeps its
// length, only the bytes that differ are written, in place; otherwise the new
// version is written beside the file and replaced over it, at once or, given
// `group`, staged there. Given `group`, a file written in place is handed to
// it too, to be flushed to disk with the group's files; either way the group
// then tells the outcome. Any failure leaves the file as it was.
void ApplyTagRewrite(const TTagRewrite& rewrite, TReplaceGroup* group = nullptr);
