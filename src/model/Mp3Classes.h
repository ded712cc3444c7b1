#pragma once
// TMp3: the program's record of one MP3 file. It is built from the file in one
// pass and then lives in memory; the four tag operations write its fields back
// into the file and keep its size and tag flags in step with the file.
// Texts are UTF-8.

#include <cstdint>
#include <string>

#include "model/ID3v2Frames.h"
#include "model/MpegHeader.h"
#include "model/TagFields.h"
#include "util/FileIO.h"

// A failure to read or write an MP3 file; the message names the file and the reason.
using eMp3Error = eFileError;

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

#define LORVANE_TAG2_FIELD(Name)              \
  const std::string& Name() const {           \
    return Field(TTag2Field::Name);           \
  }                                           \
  void Set##Name(std::string v) {             \
    SetField(TTag2Field::Name, std::move(v)); \
  }
  LORVANE_TAG2_FIELD(Title2)
  LORVANE_TAG2_FIELD(Artist2)
  LORVANE_TAG2_FIELD(Album2)
  LORVANE_TAG2_FIELD(Track2)
  LORVANE_TAG2_FIELD(Genre2)
  LORVANE_TAG2_FIELD(Year2)
  LORVANE_TAG2_FIELD(Publisher2)
  LORVANE_TAG2_FIELD(Copyright2)
  LORVANE_TAG2_FIELD(OriginalArtist2)
  LORVANE_TAG2_FIELD(OriginalLyricist2)
  LORVANE_TAG2_FIELD(Lyricist2)
  LORVANE_TAG2_FIELD(Composer2)
  LORVANE_TAG2_FIELD(Conductor2)
  LORVANE_TAG2_FIELD(Band2)
  LORVANE_TAG2_FIELD(Encoder2)
  LORVANE_TAG2_FIELD(RadioStationName2)
  LORVANE_TAG2_FIELD(ArtistWebpage2)
  LORVANE_TAG2_FIELD(FileWebpage2)
  LORVANE_TAG2_FIELD(CommercialInfo2)
  LORVANE_TAG2_FIELD(CopyrightInfo2)
  LORVANE_TAG2_FIELD(Lyric2)
  LORVANE_TAG2_FIELD(Comment2)
#undef LORVANE_TAG2_FIELD

  // The path of a picture file standing for the front cover: the file the
  // cover was extracted into (extracted on first call), or a picture the user
  // chose; empty when there is none. Throws eFileError when extraction fails.
  const std::string& CoverFile() const;
  void SetCoverFile(std::string path);
  // Whether the record has a front cover, without extracting it.
  bool HasCover() const {
    return FCover.Present || !FCoverFile.empty();
  }

  const TID3v1Fields& Tag1Fields() const {
    return FTag1;
  }
  const std::string& Title() const {
    return FTag1.Title;
  }
  void SetTitle(std::string v) {
    FTag1.Title = std::move(v);
  }
  const std::string& Artist() const {
    return FTag1.Artist;
  }
  void SetArtist(std::string v) {
    FTag1.Artist = std::move(v);
  }
  const std::string& Album() const {
    return FTag1.Album;
  }
  void SetAlbum(std::string v) {
    FTag1.Album = std::move(v);
  }
  const std::string& Year() const {
    return FTag1.Year;
  }
  void SetYear(std::string v) {
    FTag1.Year = std::move(v);
  }
  const std::string& Comment() const {
    return FTag1.Comment;
  }
  void SetComment(std::string v) {
    FTag1.Comment = std::move(v);
  }
  const std::string& Genre() const {
    return FTag1.Genre;
  }
  void SetGenre(std::string v) {
    FTag1.Genre = std::move(v);
  }

  bool HasID3v1() const {
    return FHasID3v1;
  }
  void SetHasID3v1(bool v) {
    FHasID3v1 = v;
  }
  bool HasID3v2() const {
    return FHasID3v2;
  }
  void SetHasID3v2(bool v) {
    FHasID3v2 = v;
  }

  // Audio properties, from the first frame and the audio's length.
  bool IsVbr() const {
    return FAudio.IsVbr;
  }
  int Duration() const {
    return FAudio.Duration;
  }
  int Bitrate() const {
    return FAudio.Bitrate;
  }
  int FrameCount() const {
    return FAudio.FrameCount;
  }
  int SampleRate() const {
    return FAudio.SampleRate;
  }
  const std::string& MpegVersion() const {
    return FAudio.MpegVersion;
  }
  const std::string& Layer() const {
    return FAudio.Layer;
  }
  const std::string& ChannelMode() const {
    return FAudio.ChannelMode;
  }
  bool HasCrc() const {
    return FAudio.HasCrc;
  }
  bool IsCopyrighted() const {
    return FAudio.IsCopyrighted;
  }
  bool IsOriginal() const {
    return FAudio.IsOriginal;
  }
  const std::string& Emphasis() const {
    return FAudio.Emphasis;
  }

  // The file's size and modification time as the record last read or wrote
  // it (zero for the empty record). The cache builds a record anew when its
  // file no longer matches.
  const TFileStamp& LastSeen() const {
    return FSeen;
  }

  // The tag operations. Each checks the file on disk as it is now, never
  // truncates or overwrites what it did not read, and leaves the file either
  // as it was or completely rewritten. Throw eFileError.
  void WriteID3v1();
  void RemoveID3v1();
  void WriteID3v2();
  void RemoveID3v2();

 private:
  void ExtractCover() const;
  // After a tag operation: the file as it is now is what the record holds.
  void NoteWritten();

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
