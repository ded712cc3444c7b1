#pragma once
// The media-device layer under the preview player: a device opened on one
// file (the kind of device is chosen by the file's type), asked for its mode,
// length and position, set to a time format, told to play with a notification
// when play reaches the end, stopped and closed.
//
// Every operation answers with an error code, 0 meaning success, and
// MediaErrorText gives the text of a code. Opening waits until the device has
// read the file, so a file the device cannot play fails there.
//
// The notification is an event posted to a QObject, so it arrives on the
// thread of that object through the event loop, after the operation that
// started play has returned. Built on Qt Multimedia (QMediaPlayer with a
// QAudioOutput); everything runs on the main thread.

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <memory>
#include <string>

class QAudioOutput;
class QMediaPlayer;

// Error codes of the device layer.
enum TMediaError : int {
  meNone = 0,
  meFileNotFound = 1,       // no file of that name
  meNoDeviceForType = 2,    // no device plays files of this type
  meCannotReadFile = 3,     // the device cannot read the file as media
  meUnsupportedFormat = 4,  // the device reads the file but cannot decode it
  meAccessDenied = 5,       // the file or the output may not be used
  meTimedOut = 6,           // the device did not answer in time
  meBadTimeFormat = 7,      // a time format the device does not know
  meBadStatusItem = 8,      // a status item the device does not know
  meDeviceClosed = 9,       // the device has been closed
  mePlayFailed = 10,        // the device would not start playing
};

// The text of an error code into `text`. False (and `text` untouched) for a
// code the layer does not know.
bool MediaErrorText(int code, std::string& text);

// The mode of a device, as Status(TStatusItem::Mode) reports it.
enum TDeviceMode : int {
  dmNotReady = 524,
  dmStopped = 525,
  dmPlaying = 526,
  dmRecording = 527,
  dmSeeking = 528,
  dmPaused = 529,
  dmOpen = 530,
};

enum class TStatusItem { Length, Position, Mode };

// Time formats of lengths and positions.
inline constexpr int kTimeFormatMilliseconds = 0;

// Notification codes: play reached the end; play was replaced by another play
// command; play was stopped or the device closed; the device failed.
inline constexpr int kNotifySuccessful = 1;
inline constexpr int kNotifySuperseded = 2;
inline constexpr int kNotifyAborted = 4;
inline constexpr int kNotifyFailure = 8;

// The event a device posts when play ends.
class TMediaNotifyEvent : public QEvent {
 public:
  explicit TMediaNotifyEvent(int code) : QEvent(EventType()), FCode(code) {}
  int Code() const { return FCode; }
  static QEvent::Type EventType();

 private:
  int FCode;
};

// One open device on one file.
class TMediaDevice : public QObject {
 public:
  // How long Open waits for the device to read the file.
  static constexpr int kOpenTimeoutMs = 10000;

  // Opens a device for `fileName` (a path as the file system spells it) and
  // waits until it has read the file. On success `device` holds it.
  static int Open(const std::string& fileName, std::unique_ptr<TMediaDevice>& device);
  ~TMediaDevice() override;

  // Stops play and releases the file; every later operation answers
  // meDeviceClosed. The owner then destroys the device.
  int Close();
  // Length and position in the current time format, or the mode (TDeviceMode).
  int Status(TStatusItem item, int64_t& value) const;
  int SetTimeFormat(int format);
  // Plays from the current position to the end. When play reaches the end,
  // kNotifySuccessful is posted to `notifyTo` (none when null); a pending
  // notification is replaced (kNotifySuperseded), ended by Stop or Close
  // (kNotifyAborted) or ended by a failure (kNotifyFailure).
  int Play(QObject* notifyTo);
  // Stops play; the position goes back to the start.
  int Stop();

 private:
  TMediaDevice();
  int Load(const std::string& fileName);
  void MediaStatusChanged();
  void ErrorOccurred();
  void Notify(int code);
  bool Closed() const { return !FPlayer; }

  QMediaPlayer* FPlayer = nullptr;  // children of the device; null once closed
  QAudioOutput* FOutput = nullptr;
  QPointer<QObject> FNotifyTo;  // who waits for the end of play, if anyone
  int FTimeFormat = kTimeFormatMilliseconds;
  int FLoadError = meNone;  // why loading failed, set while Open waits
};
