/*
 * Drives a TMediaDevice for one file and turns every nonzero device code into eMciDeviceError
 * through CheckMciError. Construction reads the trailing ID3v1 block, then opens a device, reads
 * its length and closes it again, and finally creates a TNotifyWindow. Play opens a device if none
 * is held and starts it with that window as the notification target. The window's event override
 * forwards the posted code to MciNotify, which on success stops and closes the device and calls
 * FOnPlayEnd. FDevice holds the open device, and the getters return pmUnknown or 0 while it is
 * null.
 */
#include "player/cmxMP3.h"

#include <QEvent>
#include <QObject>
#include <cstring>

#include "player/MediaDevice.h"
#include "util/FileIO.h"

namespace {

// Used when MediaErrorText has no text for a code.
constexpr char kUnknownErrorCode[] = "Unknown error code";

// Each TDeviceMode value maps to the mode of the same name; any other number gives pmUnknown.
TPlayerMode ModeOf(int64_t deviceMode) {
  switch (deviceMode) {
    case dmNotReady:
      return TPlayerMode::pmNotReady;
    case dmStopped:
      return TPlayerMode::pmStopped;
    case dmPlaying:
      return TPlayerMode::pmPlaying;
    case dmRecording:
      return TPlayerMode::pmRecording;
    case dmSeeking:
      return TPlayerMode::pmSeeking;
    case dmPaused:
      return TPlayerMode::pmPaused;
    case dmOpen:
      return TPlayerMode::pmOpen;
    default:
      return TPlayerMode::pmUnknown;
  }
}

}  // namespace

// The object the device posts its notification to: the notification goes to
// MciNotify, every other event is handled as any QObject handles it.
class TcmxMP3::TNotifyWindow : public QObject {
 public:
  // The player owns the window through FWindow, so the window never outlives the player it refers
  // to.
  explicit TNotifyWindow(TcmxMP3& player) : FPlayer(player) {}

 protected:
  bool event(QEvent* event) override {
    // Any other event goes to QObject's own handling.
    if (event->type() != TMediaNotifyEvent::EventType()) return QObject::event(event);
    FPlayer.MciNotify(static_cast<TMediaNotifyEvent*>(event)->Code());
    return true;
  }

 private:
  TcmxMP3& FPlayer;
};

// For example code 6 gives "6 - The media device did not answer in time".
eMciDeviceError::eMciDeviceError(int code, const std::string& text)
    : std::runtime_error(std::to_string(code) + " - " + text), FCode(code) {}

// ---- Create / destroy ---------------------------------------------------------

TcmxMP3::TcmxMP3(const std::string& fileName) : FFileName(fileName) {
  // MeasureLength never plays, so it runs before FWindow exists.
  ReadTag();
  MeasureLength();
  FWindow = std::make_unique<TNotifyWindow>(*this);
}

TcmxMP3::~TcmxMP3() = default;

TID3v1Block TcmxMP3::ClearTag() {
  TID3v1Block block{};
  // The remaining 125 bytes are zero from the value-initialised block.
  std::memcpy(block.data(), "TAG", 3);
  return block;
}

void TcmxMP3::ReadTag() {
  const TFile file(FFileName, TFile::TMode::Read);
  TID3v1Block block{};
  // A file shorter than a tag has none.
  const int64_t size = file.Size();
  // The tag is the last 128 bytes: a 1000-byte file is read from offset 872, while a 100-byte file
  // or a short read gives the empty tag.
  const bool read = size >= static_cast<int64_t>(block.size()) &&
                    file.ReadAt(size - static_cast<int64_t>(block.size()), block.data(),
                                block.size()) == block.size();
  // A block that does not start with "TAG" is not a tag.
  FTag = read && std::memcmp(block.data(), "TAG", 3) == 0 ? block : ClearTag();
}

void TcmxMP3::MeasureLength() {
  OpenDevice();
  int64_t lengthMs = 0;
  try {
    SetTimeFormat();
    lengthMs = GetLengthMs();
  } catch (...) {
    // The device is closed before the original failure is rethrown, and a failure of that close is
    // swallowed.
    try {
      CloseDevice();
    } catch (...) {
      // The first failure is the one to report.
    }
    throw;
  }
  CloseDevice();
  // Truncates to whole seconds: 185999 ms gives 185.
  FLength = static_cast<int>(lengthMs / 1000);
}

// ---- Playing -------------------------------------------------------------------

void TcmxMP3::Play() {
  // A device that is still open is reused.
  if (!FDevice) OpenDevice();
  // Play acts as a toggle: while playing, it stops and closes the device instead.
  if (GetMode() == TPlayerMode::pmPlaying) {
    Stop();
    return;
  }
  PlayDevice();
}

void TcmxMP3::Stop() {
  if (!FDevice) return;
  StopDevice();
  CloseDevice();
}

void TcmxMP3::MciNotify(int code) {
  if (code != kNotifySuccessful) return;  // superseded, aborted or failed: nothing to do
  std::exception_ptr error;
  try {
    // Stop may throw; the exception is caught so it can be handed to FOnPlayEnd.
    Stop();
  } catch (...) {
    error = std::current_exception();
  }
  // With nobody to tell, a failure to stop is dropped: it must not escape
  // into the event loop.
  if (FOnPlayEnd) FOnPlayEnd(error);
}

TPlayerMode TcmxMP3::GetMode() const {
  if (!FDevice) return TPlayerMode::pmUnknown;
  int64_t mode = 0;
  CheckMciError(FDevice->Status(TStatusItem::Mode, mode));
  return ModeOf(mode);
}

int64_t TcmxMP3::GetLengthMs() const {
  if (!FDevice) return 0;
  int64_t length = 0;
  CheckMciError(FDevice->Status(TStatusItem::Length, length));
  return length;
}

int64_t TcmxMP3::GetPositionMs() const {
  if (!FDevice) return 0;
  int64_t position = 0;
  CheckMciError(FDevice->Status(TStatusItem::Position, position));
  return position;
}

// ---- Device commands -------------------------------------------------------------

void TcmxMP3::OpenDevice() {
  // If this close throws, the old device stays and no new one is opened.
  CloseDevice();  // a player never holds two devices
  std::unique_ptr<TMediaDevice> device;
  // On failure FDevice stays null, because the old device was already closed.
  CheckMciError(TMediaDevice::Open(FFileName, device));
  FDevice = std::move(device);
}

void TcmxMP3::CloseDevice() {
  if (!FDevice) return;
  CheckMciError(FDevice->Close());
  // If Close throws, FDevice keeps the device.
  FDevice.reset();  // only once closing succeeded
}

void TcmxMP3::SetTimeFormat() {
  if (FDevice) CheckMciError(FDevice->SetTimeFormat(kTimeFormatMilliseconds));
}

void TcmxMP3::PlayDevice() {
  // FWindow is created in the constructor, so the target is never null.
  if (FDevice) CheckMciError(FDevice->Play(FWindow.get()));
}

void TcmxMP3::StopDevice() {
  if (FDevice) CheckMciError(FDevice->Stop());
}

// ---- Errors --------------------------------------------------------------------------

std::string TcmxMP3::MciErrorText(int code) {
  std::string text;
  return MediaErrorText(code, text) ? text : std::string(kUnknownErrorCode);
}

void TcmxMP3::CheckMciError(int code) {
  // meNone is the only code that passes.
  if (code != meNone) throw eMciDeviceError(code, MciErrorText(code));
}
