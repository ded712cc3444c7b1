// Fuzz target: a record built from arbitrary bytes, every field read, the
// front cover extracted. Texts must come out as valid UTF-8, numbers in range.

#include <filesystem>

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes = fuzz::AsText(data, size);
  const std::string path = fuzz::InputFile(bytes);
  try {
    TMp3 mp3(path, fuzz::Scratch());
    CheckRecord(mp3, bytes);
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
