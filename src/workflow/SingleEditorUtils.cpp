/*
 * Text helpers for a single-file editor: Chinese yes/no words and an MP3's technical summary,
 * lengths and cuts of text measured in the legacy encoding, and matching of a genre text against
 * the ID3v1 genre list.
 */
#include "workflow/SingleEditorUtils.h"

#include "model/GenreNames.h"
#include "model/Mp3Classes.h"
#include "util/AsciiUtils.h"
#include "util/TextCodec.h"

std::string YesNoText(bool value) {
  return value ? "是" : "否";
}

std::string VbrSuffix(bool isVbr) {
  return isVbr ? " (VBR)" : "";
}

std::string Mp3InfoText(const TMp3& r) {
  std::string text;
  text += "大小: " + std::to_string(r.FileSize()) + " 字节\n";
  text += "时长: " + std::to_string(r.Duration()) + " 秒\n";
  text += r.MpegVersion() + "  " + r.Layer() + "\n";
  text += std::to_string(r.Bitrate()) + " kbit" + VbrSuffix(r.IsVbr()) + "\n";
  text += std::to_string(r.FrameCount()) + " 帧\n";
  text += std::to_string(r.SampleRate()) + " Hz " + r.ChannelMode() + "\n";
  text += "\n";
  text += "CRC: " + YesNoText(r.HasCrc()) + "\n";
  text += "版权: " + YesNoText(r.IsCopyrighted()) + "\n";
  text += "原创: " + YesNoText(r.IsOriginal()) + "\n";
  text += "重点: " + r.Emphasis() + "\n";
  return text;
}

size_t LegacyByteLength(std::string_view utf8) {
  // ASCII takes one byte per character in the legacy encoding, so encoding is skipped.
  return IsAscii(utf8) ? utf8.size() : EncodeLegacy(utf8).size();
}

std::string CutToLegacyBytes(std::string_view utf8, size_t maxBytes) {
  if (IsAscii(utf8)) return std::string(utf8.substr(0, maxBytes));
  // Encoded to fit the limit and decoded back, which gives UTF-8 whose legacy form takes at most
  // maxBytes.
  return DecodeLegacy(EncodeLegacyFit(utf8, maxBytes));
}

std::optional<std::string_view> ID3v1GenreOf(std::string_view genre) {
  // Only spaces and tabs are trimmed, from both ends.
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!genre.empty() && blank(genre.front())) genre.remove_prefix(1);
  while (!genre.empty() && blank(genre.back())) genre.remove_suffix(1);
  if (genre.empty()) return std::nullopt;
  // Names match without regard to ASCII case, and the list's own spelling is returned.
  for (std::string_view name : GenreNames)
    if (SameTextAscii(name, genre)) return name;
  // A number, alone or in brackets at the start: the entry of that index.
  std::string_view digits = genre;
  // e.g. "(17)Rock" gives 17; a missing closing bracket rejects the text.
  if (digits.front() == '(') {
    const size_t close = digits.find(')');
    if (close == std::string_view::npos) return std::nullopt;
    digits = digits.substr(1, close - 1);
  }
  // Allowing at most three digits also keeps the index from overflowing.
  if (digits.empty() || digits.size() > 3) return std::nullopt;
  size_t index = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    index = index * 10 + static_cast<size_t>(c - '0');
  }
  // A number past the end of the list gives nothing.
  if (index >= GenreNames.size()) return std::nullopt;
  return GenreNames[index];
}
