#include "workflow/TagWriter.h"

#include <stdexcept>

TTagField Tag2Field(TTag2Field field) {
  return TTagField{TFieldKind::Tag2, FrameInfo(field).Name, field, nullptr};
}

TTagField Tag1Field(TTag1Field field) {
  const TID3v1FieldInfo& info = ID3v1FieldInfo(field);
  return TTagField{TFieldKind::Tag1, info.Name, TTag2Field::Title2, &info};
}

TTagField Tag1Field(std::string_view name) {
  if (const TID3v1FieldInfo* info = ID3v1FieldByName(name))
    return TTagField{TFieldKind::Tag1, info->Name, TTag2Field::Title2, info};
  throw std::invalid_argument("no ID3v1 field is called " + std::string(name));
}

TTagField CoverField() {
  return TTagField{TFieldKind::Cover, CoverFieldName, TTag2Field::Title2, nullptr};
}

std::optional<TTagField> TagFieldByName(std::string_view name) {
  for (const TTagField& field : WritableTagFields())
    if (field.Name == name) return field;
  return std::nullopt;
}

std::vector<TTagField> WritableTagFields() {
  std::vector<TTagField> fields;
  for (const TFrameInfo& info : FrameTable) fields.push_back(Tag2Field(info.Field));
  fields.push_back(CoverField());
  for (const TID3v1FieldInfo& info : ID3v1FieldTable) fields.push_back(Tag1Field(info.Field));
  return fields;
}

void AssignFields(TMp3& mp3, TTagKind tag, std::span<const TFieldAssignment> assignments) {
  for (const TFieldAssignment& a : assignments) {
    if (a.Field.Tag() != tag) continue;
    switch (a.Field.Kind) {
      case TFieldKind::Tag1:
        mp3.SetField(*a.Field.Tag1, a.Value);
        break;
      case TFieldKind::Tag2:
        mp3.SetField(a.Field.Tag2, a.Value);
        break;
      case TFieldKind::Cover:
        mp3.SetCoverFile(a.Value);
        break;
    }
  }
}

void WriteTag(TMp3& mp3, TTagKind tag, std::span<const TFieldAssignment> assignments,
              TReplaceGroup* group) {
  // The tag operations change the record only once the file is written, so
  // the copy taken now is what the file holds if the write fails.
  const TMp3 before = mp3;
  try {
    AssignFields(mp3, tag, assignments);
    if (tag == TTagKind::ID3v1)
      mp3.WriteID3v1(group);
    else
      mp3.WriteID3v2(group);
  } catch (...) {
    mp3 = before;
    throw;
  }
}

void WriteFieldAssignments(TMp3& mp3, std::span<const TFieldAssignment> assignments,
                           TReplaceGroup* group) {
  bool touches[2] = {false, false};
  for (const TFieldAssignment& a : assignments) touches[static_cast<int>(a.Field.Tag())] = true;
  const bool tag1 = touches[static_cast<int>(TTagKind::ID3v1)];
  const bool tag2 = touches[static_cast<int>(TTagKind::ID3v2)];
  // The ID3v1 tag first, so that a new version of the file staged for the
  // ID3v2 tag already holds it.
  try {
    if (tag1) WriteTag(mp3, TTagKind::ID3v1, assignments, group);
  } catch (const eFileError& e) {
    if (e.Fault() != TFileFault::ID3v1Hidden || !tag2) throw;
    // An ID3v2 size field that runs past the end hides any ID3v1 tag:
    // rewriting the ID3v2 tag mends it, and the ID3v1 tag can follow.
    WriteTag(mp3, TTagKind::ID3v2, assignments, group);
    if (group) group->CommitIfHolds(mp3.FileName());
    WriteTag(mp3, TTagKind::ID3v1, assignments, group);
    return;
  }
  if (tag2) WriteTag(mp3, TTagKind::ID3v2, assignments, group);
}

void RemoveTags(TMp3& mp3, bool id3v1, bool id3v2, TReplaceGroup* group) {
  if (id3v1 && mp3.HasID3v1()) mp3.RemoveID3v1(group);
  if (id3v2 && mp3.HasID3v2()) mp3.RemoveID3v2(group);
}
