// Fuzz target: a record built from arbitrary bytes, every field read, the
// front cover extracted. Texts must come out as valid UTF-8, numbers in range.
// A file without an ID3v1 tag is read again with one appended: nothing but the
// ID3v1 fields may change (where the tags at the start end, and so the audio,
// is not judged by bytes past the audio's end).

#include <filesystem>
#include <optional>

#include "FuzzSupport.h"
#include "model/Mp3Classes.h"
#include "model/TagFields.h"
#include "util/TextCodec.h"

namespace {

void CheckRecord(const TMp3& mp3, std::string_view bytes) {
  FUZZ_CHECK(mp3.FileSize() == static_cast<int64_t>(bytes.size()), "size as the file's");
  for (const std::string& value : mp3.Tag2Fields())
    FUZZ_CHECK(IsValidUtf8(value), "ID3v2 text is UTF-8");
  for (const TID3v1FieldInfo& info : ID3v1FieldTable)
    FUZZ_CHECK(IsValidUtf8(mp3.Field(info)), "ID3v1 text is UTF-8");
  FUZZ_CHECK(
      mp3.Duration() >= 0 && mp3.Bitrate() >= 0 && mp3.FrameCount() >= 0 && mp3.SampleRate() >= 0,
      "audio numbers are not negative");
  for (const std::string* text :
       {&mp3.MpegVersion(), &mp3.Layer(), &mp3.ChannelMode(), &mp3.Emphasis()})
    FUZZ_CHECK(IsValidUtf8(*text), "audio texts are UTF-8");
}

// The same file with an ID3v1 tag (title "Appended") after it reads the same.
void CheckWithID3v1(const TMp3& mp3, std::string_view bytes) {
  std::string tag = "TAGAppended";
  tag.resize(128, '\0');
  const std::string path = fuzz::Scratch().Path() + "with-id3v1.mp3";
  fuzz::PutFile(path, std::string(bytes) + tag);
  std::optional<TMp3> read;
  try {
    read.emplace(path, fuzz::Scratch());
  } catch (const eFileError&) {
  }
  FUZZ_CHECK(read.has_value(), "an appended ID3v1 tag is no reason to refuse a file");
  const TMp3& with = *read;
  FUZZ_CHECK(with.HasID3v1() && with.Title() == "Appended", "an appended ID3v1 tag is found");
  FUZZ_CHECK(with.HasID3v2() == mp3.HasID3v2() && with.Tag2Fields() == mp3.Tag2Fields() &&
                 with.HasCover() == mp3.HasCover(),
             "an appended ID3v1 tag changes no ID3v2 field");
  FUZZ_CHECK(with.Duration() == mp3.Duration() && with.Bitrate() == mp3.Bitrate() &&
                 with.FrameCount() == mp3.FrameCount() && with.SampleRate() == mp3.SampleRate() &&
                 with.IsVbr() == mp3.IsVbr() && with.MpegVersion() == mp3.MpegVersion() &&
                 with.Layer() == mp3.Layer() && with.ChannelMode() == mp3.ChannelMode() &&
                 with.Emphasis() == mp3.Emphasis() && with.HasCrc() == mp3.HasCrc(),
             "an appended ID3v1 tag changes none of the audio's properties");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes = fuzz::AsText(data, size);
  const std::string path = fuzz::InputFile(bytes);
  try {
    TMp3 mp3(path, fuzz::Scratch());
    CheckRecord(mp3, bytes);
    if (!mp3.HasID3v1()) CheckWithID3v1(mp3, bytes);
    if (mp3.HasCover()) {
      const std::string cover = mp3.CoverFile();
      if (!cover.empty()) {
        FUZZ_CHECK(std::filesystem::file_size(cover) <= bytes.size(), "cover within the file");
        std::filesystem::remove(cover);
      }
    }
  } catch (const eFileError&) {
    // Refusing a file is fine; only crashes, hangs and broken promises count.
  }
  return 0;
}
