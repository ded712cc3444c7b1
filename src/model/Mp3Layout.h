#pragma once
// Where the parts of an MP3 file lie: the ID3v2 tags at its start, the audio,
// and the tags after the audio (an APEv2 tag, a Lyrics3v2 block, an ID3v2 tag
// with a footer, the ID3v1 tag). Also the signatures of other audio formats,
// which keep their own layout whatever their files are called.

#include <cstdint>
#include <string>
#include <string_view>

#include "model/ID3v2Tag.h"
#include "util/ByteSource.h"

// Where the zero bytes from `at` on end: the first byte before `limit` that
// is not zero, or `limit`.
int64_t ZeroBytesEnd(TByteSource& source, int64_t at, int64_t limit);

// Where the room of a tag that the source starts with ends: after its frames
// and the zero padding that follows them, up to the end its header gives.
// Bytes that are neither frames nor padding (audio under a size field that
// claims too much, say) are not the tag's.
int64_t TagRoomEnd(TByteSource& source, const TID3v2Tag& tag);

// The most ID3v2 tags in a row that are taken for the tags at the start.
inline constexpr int ID3v2MaxLeadingTags = 64;

// Where the ID3v2 headers from `at` on end, when each lies at `at` or after
// zero bytes behind the one before: a complete tag, or an incomplete one whose
// frames can be read, with its room; any other header alone (a size that runs
// past the end of the file cannot be trusted to spare the audio). `at` when
// none follows. A file cut there never starts with what a read takes for an
// ID3v2 tag, unless more than ID3v2MaxLeadingTags headers follow.
int64_t FollowingTagsEnd(TByteSource& source, int64_t at);

// Where the ID3v2 tags at the start of the source end: the room of the first
// (`first`, read from the source), and the headers that follow it as
// FollowingTagsEnd takes them.
int64_t LeadingTagsEnd(TByteSource& source, const TID3v2Tag& first);
// The same, reading the first tag without its large bodies. When the source
// starts with no tag: the end of the headers behind zero bytes at its start,
// which a read after those bytes were gone would take for tags; 0 without.
int64_t LeadingTagsEnd(TByteSource& source);

// Where the audio before `end` ends: before the APEv2 tags, Lyrics3v2 blocks
// and ID3v2 tags with a footer ("3DI") that lie directly before `end`, one
// after another, none of them starting before `start`; an ID3v2 tag with a
// footer takes an ID3v1-shaped block (128 bytes from "TAG") right before it
// along. `end` when none.
int64_t AudioEndBefore(TByteSource& source, int64_t start, int64_t end);

// The file's layout as the record and the tag operations see it.
struct TMp3Layout {
  int64_t AudioStart = 0;  // where the ID3v2 tags at the start end (LeadingTagsEnd)
  int64_t AudioEnd = 0;    // where the tags at the end begin
  bool HasID3v1 = false;   // the last 128 bytes are an ID3v1 tag after AudioStart
  // Another audio format recognised by its signature at AudioStart, as a
  // phrase for messages ("a FLAC file"); empty for none.
  std::string_view Foreign;
};

// The layout of the source. `first` is the ID3v2 tag it starts with, as
// read, or nullptr to read it here (or when there is none).
TMp3Layout ReadLayout(TByteSource& source, const TID3v2Tag* first = nullptr);

// The phrase for another audio format whose signature lies at `offset`
// (RIFF/WAVE, FORM/AIFF or AIFC, fLaC, OggS, DSD, MAC, wvpk, and ftyp 4
// bytes on); empty for none.
std::string_view ForeignFormatAt(TByteSource& source, int64_t offset);

// Throws eFileError naming `fileName` unless the tags of the file may be
// written: the file is no other audio format, and it holds an MPEG audio
// frame between its tags, or nothing but tags.
void CheckTagsWritable(TByteSource& source, const TMp3Layout& layout, const std::string& fileName);

// Whether the ID3v1 tag `tag` put at `at` (the end of the source, or the
// start of its last 128 bytes) would be found there by the reader, who looks
// for it only after the ID3v2 tags at the start: the file as it would then
// be is read for them. False when the first tag's size runs over `at` and
// its frames would take in the new bytes.
bool ID3v1WouldBeFound(TByteSource& source, int64_t at, std::string_view tag);
