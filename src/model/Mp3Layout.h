#pragma once
// Where the parts of an MP3 file lie: the ID3v2 tags at its start, the audio,
// and the tags after the audio (an APEv2 tag, a Lyrics3v2 block, an ID3v2 tag
// with a footer, the ID3v1 tag). Also the signatures of other audio formats,
// which keep their own layout whatever their files are called.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// The tags at the start of a file are the tag at offset 0 and the ID3v2
// headers that follow it, each at the end of the one before or after zero
// bytes there (without a tag at 0: headers after zero bytes at the start,
// which a read would take for tags once those bytes were gone).
//
// A tag claims the bytes up to the end its header gives. A claim that runs
// past the end of the audio (the end of the file, or an ID3v1 tag in its last
// 128 bytes) cannot be the tag's: the tag was cut short. It then ends before
// the APEv2 tags and Lyrics3v2 blocks at the end, and at the first MPEG frame
// that a header walk confirms after its header. So does a tag that fits but
// holds a frame whose size runs past the tag's end, at the first MPEG frame in
// what that frame claims. Nothing past such a cut is taken for tags. Where the
// audio ends is judged from the end of the file, so an ID3v1 tag appended or
// removed never changes where the tags at the start end.
//
// Behind the first, no tag reaches the first MPEG frame that a header walk
// confirms. There a complete tag, or one cut at an MPEG frame, takes its
// room; a tag cut short whose frames fill all it has left, and a header of an
// unknown layout, take their header alone (their sizes cannot be trusted to
// spare the audio). A file cut where they end never starts with what a read
// takes for an ID3v2 tag, unless more than ID3v2MaxLeadingTags headers follow.

// Whether the source starts with an ID3v2 tag: an ID3v2 header before any
// ID3v1 tag at the end, inside which no MPEG frame that a header walk
// confirms begins (such a header's bytes are the frame's, and no tag's).
bool StartsWithID3v2Tag(TByteSource& source);

// The tag that starts a file, as the tags at the start take it.
struct TFirstTag {
  TID3v2Tag Tag;      // read from the bytes before Limit only
  int64_t Limit = 0;  // where it was cut short; the size of the source if it was not
};
// Reads the tag that starts the source. Precondition: StartsWithID3v2Tag.
TFirstTag ReadFirstID3v2Tag(TByteSource& source, TID3v2Load load);

// One ID3v2 header of the tags at the start, and where its tag is taken to end.
struct TLeadingTag {
  int64_t Offset = 0;
  int64_t End = 0;
};
// The tags at the start of the source, in order.
std::vector<TLeadingTag> LeadingTags(TByteSource& source);

// Where the tags at the start of the source end; 0 without any.
int64_t LeadingTagsEnd(TByteSource& source);

// Where the audio before `end` ends: before the APEv2 tags, Lyrics3v2 blocks
// and ID3v2 tags with a footer ("3DI") that lie directly before `end`, one
// after another, none of them starting before `start`; an ID3v2 tag with a
// footer takes an ID3v1-shaped block (128 bytes from "TAG") right before it
// along. `end` when none. Without `footerTags`, ID3v2 tags with a footer are
// not looked for (nor what lies before them).
int64_t AudioEndBefore(TByteSource& source, int64_t start, int64_t end, bool footerTags = true);

// The file's layout as the record and the tag operations see it.
struct TMp3Layout {
  int64_t AudioStart = 0;  // where the ID3v2 tags at the start end (LeadingTagsEnd)
  int64_t AudioEnd = 0;    // where the tags at the end begin
  bool HasID3v1 = false;   // the last 128 bytes are an ID3v1 tag after AudioStart
  // More ID3v2 headers follow the tags at the start than ID3v2MaxLeadingTags.
  bool MoreTags = false;
  // Another audio format recognised by its signature at AudioStart, or after
  // zero bytes there, as a phrase for messages ("a FLAC file"); empty for none.
  std::string_view Foreign;
};

// The layout of the source. `first` is the ID3v2 tag it starts with, as
// ReadFirstID3v2Tag read it, or nullptr to read it here (or when there is
// none).
TMp3Layout ReadLayout(TByteSource& source, const TFirstTag* first = nullptr);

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
// for it only after the ID3v2 tags at the start, and would leave those tags
// ending at `audioStart`, where they end now: the file as it would then be is
// read for them. The layout judges where the audio ends from the end of the
// file, so this holds for every file; it stands guard over that promise.
bool ID3v1WouldBeFound(TByteSource& source, int64_t at, std::string_view tag, int64_t audioStart);
