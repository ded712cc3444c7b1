#include "workflow/SingleEditorUtils.h"

#include "model/Mp3Classes.h"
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
  return IsAscii(utf8) ? utf8.size() : EncodeLegacy(utf8).size();
}

std::string CutToLegacyBytes(std::string_view utf8, size_t maxBytes) {
  if (IsAscii(utf8)) return std::string(utf8.substr(0, maxBytes));
  return DecodeLegacy(EncodeLegacyFit(utf8, maxBytes));
}
