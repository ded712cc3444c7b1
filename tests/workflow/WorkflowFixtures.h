#pragma once
// MP3 files for the workflow tests, built in code: an ID3v2.4 tag of UTF-8
// text frames, 100 MPEG frames (128 kbit/s, 48000 Hz: 2.4 s) and an ID3v1 tag.

#include <string>
#include <utility>
#include <vector>

#include "Mp3Builder.h"
#include "model/Mp3Classes.h"

namespace {

struct TTestTags {
  // ID3v1 texts as raw bytes (ASCII or GBK); no ID3v1 tag when Tag1 is false.
  bool Tag1 = true;
  std::string Title = "V1 Title", Artist = "V1 Artist", Album = "V1 Album", Year = "2001",
              Comment = "c1";
  uint8_t Genre = 17;  // Rock
  // ID3v2 frames: ID and UTF-8 text; COMM and USLT get the language "eng".
  std::vector<std::pair<std::string, std::string>> Frames = {
      {"TIT2", "标题二"}, {"TPE1", "Artist2"}, {"TRCK", "7"}, {"USLT", "old lyric"}};
};

inline const TFrameSpec kTestSpec{.SampleRateIndex = 1};

inline std::string Mp3Bytes(const TTestTags& tags = {}) {
  std::string frames;
  for (const auto& [id, text] : tags.Frames)
    frames += ID3v2Frame(
        4, id, id == "COMM" || id == "USLT" ? LangTextBody(3, "eng", "", text) : TextBody(3, text));
  std::string bytes = frames.empty() ? "" : ID3v2Tag(4, frames, 64);
  bytes += MpegFrames(kTestSpec, 100);
  if (tags.Tag1)
    bytes += ID3v1Tag(tags.Title, tags.Artist, tags.Album, tags.Year, tags.Comment, tags.Genre);
  return bytes;
}

// The record of a file as it is on disk now.
inline TMp3 ReadMp3(const std::string& path) {
  static TTempFolder covers;
  return TMp3(path, covers);
}

}  // namespace
