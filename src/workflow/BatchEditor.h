#pragma once
// The batch editor's work on one file: the values computed per file (a title
// from the file name, a running track number, lyrics from a text file named
// like the MP3 file) and the settings of a run applied to one record.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/Mp3Classes.h"
#include "workflow/RecordRun.h"
#include "workflow/TagWriter.h"

// The file name of the path without its extension (from the last "." of the
// name on; a name without one stays whole).
std::string FileNameTitle(std::string_view path);
// FileNameTitle without the ASCII characters up to 0x40 (control characters,
// space, digits and marks such as "-", ".", "(", "@") at its start and end;
// a letter, "[", "_" or any character beyond ASCII stops the trimming. When
// nothing but such characters is left, nothing is removed:
// "01 - Hello" gives "Hello", "01.歌曲" gives "歌曲", "0001" stays "0001".
std::string SmartFileNameTitle(std::string_view path);

// The value of a title box for the file at `path`: when the text holds "%F",
// every "%F" and "%f" is replaced by FileNameTitle; a text that is exactly
// "%f" gives SmartFileNameTitle; any other text is the title as it is.
std::string TitleValue(std::string_view text, std::string_view path);

// The lyric file named by a lyric box for the file at `path`, when the text
// holds "%F": every "%F" and "%f" replaced by the path without its extension
// ("%F.lrc" for "/m/a.mp3" gives "/m/a.lrc"). Without "%F" the text is the
// lyric itself, and there is no file.
std::optional<std::string> LyricFileName(std::string_view text, std::string_view path);

// The text of a lyric file: UTF-8 (a byte-order mark is dropped) or, when the
// bytes are not valid UTF-8, GBK; its lines, split at CR, LF or CR LF, each
// followed by CR LF. No value when there is no such file; eFileError when it
// exists but cannot be read.
std::optional<std::string> ReadLyricFile(const std::string& path);

// Running track numbers: From + position × Step, where position counts every
// row of the list (checked or not) from 0.
struct TTrackNumbering {
  int64_t From = 1;
  int64_t Step = 1;
  std::string Format = "X";  // one of TrackFormats: the least number of digits
};
// The number in decimal, padded with zeros to as many digits as the format
// has letters; longer numbers in full; another format pads nothing.
std::string TrackNumber(const TTrackNumbering& numbering, size_t position);

// The settings of a run, as the batch page holds them.
struct TBatchSettings {
  bool RemoveID3v1 = false;  // remove the tag instead of writing it
  bool RemoveID3v2 = false;
  // The ticked rows with the text of their boxes, ID3v1 and ID3v2 alike.
  // Title and Title2 follow TitleValue, Lyric2 LyricFileName; CoverFile is
  // the picture for every file (empty removes the covers).
  std::vector<TFieldAssignment> Fields;
  // A ticked track row in numbering mode (in fixed mode Track2 is one of Fields).
  std::optional<TTrackNumbering> TrackNumbering;
};

// Applies the settings to the record of the list row at `position`: first
// the ID3v1 tag (removed, or the ticked fields set and the tag written, also
// when none is ticked), then the ID3v2 tag likewise. Unticked fields keep the
// record's values. A lyric file that is missing leaves the lyrics as they are;
// a note naming it is added to `notes`, and the file is done all the same. The first failure throws
// eFileError; a tag handled before it stays so, and the record holds what the file holds. A file
// written anew is staged in `group` when one is given (see TMp3::WriteID3v2).
void ApplyBatch(TMp3& mp3, const TBatchSettings& settings, size_t position,
                std::vector<TRunNote>& notes, TReplaceGroup* group = nullptr);
