#pragma once
// The tag writes of the workflows: "set these fields of a record and write the
// tags they belong to", and removing tags. The command line, the batch editor
// and the tests share them.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/Mp3Classes.h"
#include "model/TagFields.h"

// Which tag a field belongs to. The front cover is a frame of the ID3v2 tag
// but is given as a picture file, so it is a kind of its own.
enum class TFieldKind { Tag1, Tag2, Cover };
enum class TTagKind { ID3v1, ID3v2 };

inline constexpr std::string_view CoverFieldName = "CoverFile";

// One writable field of the record.
struct TTagField {
  TFieldKind Kind = TFieldKind::Tag2;
  std::string_view Name;
  TTag2Field Tag2 = TTag2Field::Title2;   // Kind == Tag2
  const TID3v1FieldInfo* Tag1 = nullptr;  // Kind == Tag1

  TTagKind Tag() const { return Kind == TFieldKind::Tag1 ? TTagKind::ID3v1 : TTagKind::ID3v2; }
};

TTagField Tag2Field(TTag2Field field);
TTagField Tag1Field(TTag1Field field);
TTagField Tag1Field(std::string_view name);  // a name of ID3v1FieldTable
TTagField CoverField();

// The writable field called `name` ("Title2", "CoverFile", "Genre", ...).
std::optional<TTagField> TagFieldByName(std::string_view name);
// Every writable field: the ID3v2 fields in FrameTable's order, CoverFile,
// then the ID3v1 fields.
std::vector<TTagField> WritableTagFields();

// A value for a field. For CoverFile the value is a picture file (JPEG or
// PNG); empty removes the front cover. An empty ID3v2 value removes its frame.
struct TFieldAssignment {
  TTagField Field;
  std::string Value;
};

// Sets the record's fields from those assignments that belong to `tag`, in
// order (a later one for the same field wins). The file is not touched.
void AssignFields(TMp3& mp3, TTagKind tag, std::span<const TFieldAssignment> assignments);

// Sets the fields of `tag` and writes that tag (also when no assignment
// belongs to it). When the write fails, the record is put back as it was
// before, which is what the file still holds, and the eFileError passes on.
// Given `group`, a file written anew is staged there and a file written in
// place is flushed with it (see TMp3::WriteID3v2).
void WriteTag(TMp3& mp3, TTagKind tag, std::span<const TFieldAssignment> assignments,
              TReplaceGroup* group = nullptr);

// Sets the fields and writes only the tags they belong to: the ID3v2 tag
// first, then the ID3v1 tag. A failure stops there: a tag written before it
// stays written, and the record holds what the file holds.
void WriteFieldAssignments(TMp3& mp3, std::span<const TFieldAssignment> assignments,
                           TReplaceGroup* group = nullptr);

// Removes the ID3v1 tag (when `id3v1`) and the ID3v2 tag (when `id3v2`) that
// the record has. Throws eFileError; a tag removed before a failure stays removed.
void RemoveTags(TMp3& mp3, bool id3v1, bool id3v2, TReplaceGroup* group = nullptr);
