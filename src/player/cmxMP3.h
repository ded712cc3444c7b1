#pragma once
// TcmxMP3: plays one audio file through a media device (MediaDevice.h).
//
// The player is made for one file: creating it reads the file's 128-byte
// ID3v1 block and measures the play length (opening and closing a device
// once). Play opens a device and starts it; the device plays on by itself and
// posts its end-of-play notification to the player's hidden notification
// object, which is handled on the main thread through the event loop: the
// player then stops and closes the device and tells its owner.
//
// Every failing device operation raises eMciDeviceError; a file that cannot
// be read raises eFileError. Everything runs on the main thread.

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

class QObject;
class TMediaDevice;

// The player's mode, as GetMode reports it.
enum class TPlayerMode {
  pmNotReady,
  pmStopped,
  pmPlaying,
  pmRecording,
  pmSeeking,
  pmPaused,
  pmOpen,
  pmUnknown,  // no device open, or a mode the player does not know
};

// A failing device operation: "<code> - <text>".
class eMciDeviceError : public std::runtime_error {
 public:
  eMciDeviceError(int code, const std::string& text);
  int Code() const { return FCode; }

 private:
  int FCode;
};

// The 128 bytes of an ID3v1 block.
using TID3v1Block = std::array<char, 128>;

class TcmxMP3 {
 public:
  // Called after play has run to the end and the player has stopped, with
  // the error that stopping raised, if any. It runs inside the player's own
  // notification handling: it must not destroy the player (it may arrange for
  // that to happen once it has returned).
  using TPlayEndEvent = std::function<void(std::exception_ptr)>;

  // Create: reads the ID3v1 block (ReadTag), measures the length and makes
  // the notification object. `fileName` is a path as the file system spells
  // it. Throws eFileError or eMciDeviceError.
  explicit TcmxMP3(const std::string& fileName);
  // Also releases a device still open; the owner normally calls Stop first.
  ~TcmxMP3();
  TcmxMP3(const TcmxMP3&) = delete;
  TcmxMP3& operator=(const TcmxMP3&) = delete;

  // Opens a device if none is open and starts playing; when the device is
  // playing already, stops it instead (Stop) and plays nothing.
  void Play();
  // Stops playing and closes the device; nothing when no device is open.
  void Stop();
  TPlayerMode GetMode() const;
  // Length and position of the open device in milliseconds; 0 when none is.
  int64_t GetLengthMs() const;
  int64_t GetPositionMs() const;

  const std::string& FileName() const { return FFileName; }
  // The file's ID3v1 block, or the empty block (ClearTag) when it has none.
  const TID3v1Block& Tag() const { return FTag; }
  // The play length in whole seconds (truncated).
  int Length() const { return FLength; }
  void SetOnPlayEnd(TPlayEndEvent handler) { FOnPlayEnd = std::move(handler); }

  // The empty block: "TAG" and 125 zero bytes.
  static TID3v1Block ClearTag();
  // The text of a device error code; "Unknown error code" for a code the
  // device layer has no text for.
  static std::string MciErrorText(int code);
  // Raises eMciDeviceError for any code but 0.
  static void CheckMciError(int code);

 private:
  class TNotifyWindow;

  void ReadTag();
  void MeasureLength();
  void OpenDevice();
  void CloseDevice();
  void SetTimeFormat();
  void PlayDevice();
  void StopDevice();
  // The device's notification: after a successful end of play, Stop.
  void MciNotify(int code);

  std::unique_ptr<TMediaDevice> FDevice;  // the open device, or none
  std::string FFileName;
  std::unique_ptr<QObject> FWindow;  // where the device's notification goes
  TID3v1Block FTag{};
  int FLength = 0;
  TPlayEndEvent FOnPlayEnd;
};
