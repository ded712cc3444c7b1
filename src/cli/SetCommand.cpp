// lorvane-tag set: writes the given fields into each file, only the tags they
// belong to.

#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "model/Mp3Classes.h"
#include "workflow/TagWriter.h"

namespace {

// `words` after `lead`, wrapped before column 80 with continuation lines
// indented by `indent` spaces.
std::string WrapWords(std::string lead, const std::vector<std::string_view>& words, size_t indent) {
  // Counts only the current line: a lead that already holds line breaks measures from after its
  // last '\n'.
  constexpr size_t kWidth = 80;
  std::string text = std::move(lead);
  size_t lineStart = text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1;
  for (std::string_view word : words) {
    // Wraps when the line plus a space plus the word would pass 74 columns (kWidth - 6), not 80.
    // For example, a 70-character line and a 5-letter word give 70 + 1 + 5 = 76 > 74, so the word
    // starts a new indented line. A word is never split, however long it is.
    if (text.size() - lineStart + 1 + word.size() > kWidth - 6) {
      text += '\n';
      lineStart = text.size();
      text.append(indent, ' ');
    } else if (text.size() > lineStart) {
      text += ' ';
    }
    text += word;
  }
  return text + '\n';
}

}  // namespace

int RunSet(const std::vector<std::string>& args, TContext& c) {
  // Every option of set is a field and takes a value.
  TArguments a = SplitArguments(args, 1, [](const std::string& name) {
    WritableField("set", name);
    return true;
  });
  std::vector<TFieldAssignment> assignments;
  for (auto& [name, value] : a.Options) {
    TFieldAssignment assignment{WritableField("set", name), std::move(*value)};
    // An empty Cover value means removing the cover, so there is no picture file to check.
    if (assignment.Field.Kind == TFieldKind::Cover && !assignment.Value.empty())
      CheckPictureFile(assignment.Value);
    assignments.push_back(std::move(assignment));
  }
  // The count check, the picture checks and the file check all run before any file is opened. A
  // mistake here leaves every file untouched.
  if (assignments.empty()) throw eUsage{"set needs at least one --FIELD VALUE"};
  RequireFiles(a, "set");

  // The same assignment list is applied to each file in turn. The file index and the notes list
  // passed to the callback are not used.
  return StatusOf(
      RunOverFiles(c, a.Files, TReadAheadRecords::TUse::Writing,
                   [&](TMp3& mp3, size_t, std::vector<TRunNote>&, TReplaceGroup& group) {
                     WriteFieldAssignments(mp3, assignments, &group);
                   }));
}

std::string SetHelp() {
  std::vector<std::string_view> tag2, tag1;
  // Only Tag2 and Tag1 fields are listed this way. The Cover field falls into neither list and is
  // written out by hand between the two groups.
  for (const TTagField& field : WritableTagFields()) {
    if (field.Kind == TFieldKind::Tag2) tag2.push_back(field.Name);
    if (field.Kind == TFieldKind::Tag1) tag1.push_back(field.Name);
  }
  return "Sets the given fields of each file and writes back only the tags they\n"
         "belong to: ID3v1 fields rewrite the ID3v1 tag, ID3v2 fields (and\n"
         "CoverFile) the ID3v2 tag. Everything else in the file stays as it is.\n"
         "An empty VALUE removes an ID3v2 field. --FIELD=VALUE also works.\n" +
         WrapWords("ID3v2 fields:", tag2, 2) + "  " + std::string(CoverFieldName) +
         " (a JPEG or PNG file for the front cover; empty removes it)\n" +
         WrapWords("ID3v1 fields:", tag1, 2) +
         "  (Genre is a name from the ID3v1 genre list, e.g. Rock)\n";
}
