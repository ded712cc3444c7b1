/*
 * Wraps a QMediaPlayer and a QAudioOutput as a device opened on one file, and answers every
 * operation with an error code. Open builds a device and calls Load, which checks that the file
 * exists and has a known audio extension, then sets the source. If loading has not settled yet,
 * Load runs a local event loop until the status settles, an error arrives or kOpenTimeoutMs
 * passes. ErrorOccurred records the player's error in FLoadError; on end of media
 * MediaStatusChanged, and on an error ErrorOccurred, also hand a notification to Notify. Notify
 * posts at most one event per Play, and Close deletes player and output, after which every
 * operation answers meDeviceClosed.
 */
#include "player/MediaDevice.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>
#include <array>
#include <utility>

namespace {

// The file types the audio device plays, by extension (compared ignoring the
// case of ASCII letters).
constexpr std::array kAudioTypes = {"mp3",  "mp2",  "mpa", "wav", "ogg", "oga",
                                    "opus", "flac", "m4a", "aac", "wma"};

// meNone has no entry here, so MediaErrorText(0, ...) returns false.
constexpr std::array<std::pair<int, const char*>, 10> kErrorTexts = {{
    {meFileNotFound, "The specified file cannot be found"},
    {meNoDeviceForType, "No media device plays files of this type"},
    {meCannotReadFile, "The media device cannot read the file"},
    {meUnsupportedFormat, "The media device cannot decode the format of the file"},
    {meAccessDenied, "The media device is not allowed to use the file or the audio output"},
    {meTimedOut, "The media device did not answer in time"},
    {meBadTimeFormat, "The time format is not supported by the media device"},
    {meBadStatusItem, "The status item is not supported by the media device"},
    {meDeviceClosed, "The media device has been closed"},
    {mePlayFailed, "The media device could not start playing"},
}};

// suffix() is the text after the last dot: "song.tar.MP3" gives "MP3", which matches "mp3", and a
// name without a dot gives an empty suffix that matches nothing.
bool HasAudioDevice(const QString& fileName) {
  const QString ext = QFileInfo(fileName).suffix();
  for (const char* type : kAudioTypes)
    if (ext.compare(QLatin1String(type), Qt::CaseInsensitive) == 0) return true;
  return false;
}

// Resource and network errors, and any value not listed, fall through to meCannotReadFile.
int ErrorOf(QMediaPlayer::Error error) {
  switch (error) {
    case QMediaPlayer::NoError:
      return meNone;
    case QMediaPlayer::FormatError:
      return meUnsupportedFormat;
    case QMediaPlayer::AccessDeniedError:
      return meAccessDenied;
    case QMediaPlayer::ResourceError:
    case QMediaPlayer::NetworkError:
      break;
  }
  return meCannotReadFile;
}

// Loading is over, well or badly.
bool Settled(const QMediaPlayer& player) {
  // While there is no media or it is still loading, loading counts as over only if an error is
  // set; every other status, InvalidMedia included, counts as settled.
  switch (player.mediaStatus()) {
    case QMediaPlayer::NoMedia:
    case QMediaPlayer::LoadingMedia:
      return player.error() != QMediaPlayer::NoError;
    default:
      return true;
  }
}

}  // namespace

// A linear search of kErrorTexts; on a miss `text` keeps its old contents.
bool MediaErrorText(int code, std::string& text) {
  for (const auto& [known, message] : kErrorTexts)
    if (known == code) {
      text = message;
      return true;
    }
  return false;
}

QEvent::Type TMediaNotifyEvent::EventType() {
  // The id is registered once, on the first call, so every TMediaNotifyEvent and every comparison
  // in a receiver uses the same type.
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

TMediaDevice::TMediaDevice() {
  // Both objects are children of the device, so they go with it when it is destroyed.
  FPlayer = new QMediaPlayer(this);
  FOutput = new QAudioOutput(this);
  FPlayer->setAudioOutput(FOutput);
  // Connected before any Load, so errors that arise while loading already reach FLoadError.
  connect(FPlayer, &QMediaPlayer::mediaStatusChanged, this, &TMediaDevice::MediaStatusChanged);
  connect(FPlayer, &QMediaPlayer::errorOccurred, this, &TMediaDevice::ErrorOccurred);
}

TMediaDevice::~TMediaDevice() {
  // Closing here posts kNotifyAborted to a pending receiver before the device disappears.
  if (!Closed()) Close();
}

int TMediaDevice::Open(const std::string& fileName, std::unique_ptr<TMediaDevice>& device) {
  // `device` is assigned only on success; on failure the loaded device is destroyed here and the
  // caller's pointer is left as it was.
  std::unique_ptr<TMediaDevice> opened(new TMediaDevice);
  const int error = opened->Load(fileName);
  if (error == meNone) device = std::move(opened);
  return error;
}

int TMediaDevice::Load(const std::string& fileName) {
  // Converts the path from the file system's 8-bit encoding.
  const QString name = QFile::decodeName(QByteArray::fromStdString(fileName));
  if (!QFileInfo(name).isFile()) return meFileNotFound;
  if (!HasAudioDevice(name)) return meNoDeviceForType;
  // Reset so that only errors from this load are reported below.
  FLoadError = meNone;
  FPlayer->setSource(QUrl::fromLocalFile(name));
  // setSource may settle at once, by error or by loading, in which case no loop runs.
  if (!Settled(*FPlayer)) {
    // Waits for the device as a blocking call would: the user's input stays
    // queued, other events go on.
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Intermediate status changes also emit, so the loop quits only once loading is settled.
    connect(FPlayer, &QMediaPlayer::mediaStatusChanged, &loop, [&] {
      if (Settled(*FPlayer)) loop.quit();
    });
    // An error quits at once; Settled is then true because an error is set.
    connect(FPlayer, &QMediaPlayer::errorOccurred, &loop, &QEventLoop::quit);
    timeout.start(kOpenTimeoutMs);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Still unsettled here means the timer fired.
    if (!Settled(*FPlayer)) return meTimedOut;
  }
  // An error that the player reported takes precedence over the InvalidMedia check below.
  if (FLoadError != meNone) return FLoadError;
  if (FPlayer->mediaStatus() == QMediaPlayer::InvalidMedia) return meCannotReadFile;
  return meNone;
}

int TMediaDevice::Close() {
  if (Closed()) return meDeviceClosed;
  Notify(kNotifyAborted);
  // Disconnected first, so that signals emitted by stop() or by the deletion no longer reach the
  // device's slots.
  FPlayer->disconnect(this);
  FPlayer->stop();
  delete FPlayer;
  delete FOutput;
  FPlayer = nullptr;
  FOutput = nullptr;
  return meNone;
}

int TMediaDevice::Status(TStatusItem item, int64_t& value) const {
  if (Closed()) return meDeviceClosed;
  switch (item) {
    case TStatusItem::Length:
      // Milliseconds, the only format SetTimeFormat accepts, so no conversion is needed.
      value = FPlayer->duration();
      return meNone;
    case TStatusItem::Position:
      value = FPlayer->position();
      return meNone;
    case TStatusItem::Mode:
      // The loading status wins over the playback state; recording, seeking and open are never
      // reported.
      if (FPlayer->mediaStatus() == QMediaPlayer::LoadingMedia)
        value = dmNotReady;
      else if (FPlayer->playbackState() == QMediaPlayer::PlayingState)
        value = dmPlaying;
      else if (FPlayer->playbackState() == QMediaPlayer::PausedState)
        value = dmPaused;
      else
        value = dmStopped;
      return meNone;
  }
  // Reached only for a value outside TStatusItem.
  return meBadStatusItem;
}

int TMediaDevice::SetTimeFormat(int format) {
  if (Closed()) return meDeviceClosed;
  if (format != kTimeFormatMilliseconds) return meBadTimeFormat;
  FTimeFormat = format;
  return meNone;
}

int TMediaDevice::Play(QObject* notifyTo) {
  if (Closed()) return meDeviceClosed;
  // The previous receiver is told before FNotifyTo is replaced.
  Notify(kNotifySuperseded);
  FNotifyTo = notifyTo;
  FPlayer->play();
  // A device that refuses to start says so at once.
  if (FPlayer->error() != QMediaPlayer::NoError) {
    // No failure is posted; the caller learns of it from mePlayFailed instead.
    FNotifyTo = nullptr;
    return mePlayFailed;
  }
  return meNone;
}

int TMediaDevice::Stop() {
  if (Closed()) return meDeviceClosed;
  Notify(kNotifyAborted);
  FPlayer->stop();
  return meNone;
}

void TMediaDevice::MediaStatusChanged() {
  // End of media is the only status that produces kNotifySuccessful.
  if (FPlayer->mediaStatus() == QMediaPlayer::EndOfMedia) Notify(kNotifySuccessful);
}

void TMediaDevice::ErrorOccurred() {
  const int error = ErrorOf(FPlayer->error());
  // Keeps only the first error since Load reset the field.
  if (FLoadError == meNone) FLoadError = error;
  if (FNotifyTo) Notify(kNotifyFailure);
}

void TMediaDevice::Notify(int code) {
  // FNotifyTo is a QPointer, so a receiver that has been destroyed reads as null and gets no
  // event.
  if (!FNotifyTo) return;
  QCoreApplication::postEvent(FNotifyTo, new TMediaNotifyEvent(code));
  // Cleared after posting, so each Play yields at most one notification.
  FNotifyTo = nullptr;
}
