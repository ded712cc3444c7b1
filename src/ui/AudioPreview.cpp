#include "ui/AudioPreview.h"

#include <QAction>
#include <QTimer>

#include "player/cmxMP3.h"
#include "ui/AppUtils.h"
#include "ui/DialogUtils.h"
#include "util/FileIO.h"

namespace {

const QString kPreviewUnavailable =
    QStringLiteral("试听功能暂时不可用，可能是播放设备工作不正常或已被占用");

}  // namespace

TAudioPreview::TAudioPreview(TDialogs& dialogs, QWidget* owner, QAction& action,
                             TPreviewLinks links)
    : FDialogs(dialogs), FOwner(owner), FAction(action), FLinks(std::move(links)) {}

TAudioPreview::~TAudioPreview() {
  Release();
}

void TAudioPreview::Toggle() {
  try {
    if (FPlaying) {
      FPlayer->Stop();
      FPlayer.reset();
      FPlaying = false;
    } else if (const std::optional<std::string> path = FLinks.FocusedPath()) {
      if (FileExists(*path)) {
        FPlayer = std::make_unique<TcmxMP3>(*path);
        FPlaying = true;
        FPlayer->SetOnPlayEnd([this](std::exception_ptr error) { Ended(error); });
        FPlayer->Play();
      }
    }
  } catch (...) {
    FDialogs.ShowInfo(FOwner, kPreviewUnavailable);
  }
  ShowState();
}

void TAudioPreview::Stop() {
  if (FPlaying) Toggle();
}

void TAudioPreview::Ended(std::exception_ptr error) {
  // The window is idle at once. The finished player is freed, and a failure
  // to stop it reported, once the player's own notification handling has
  // returned.
  FPlaying = false;
  ShowState();
  auto ended = std::shared_ptr<TcmxMP3>(std::move(FPlayer));
  QTimer::singleShot(0, this, [this, ended, error]() mutable {
    ended.reset();
    if (error) FDialogs.ShowError(FOwner, ErrorMessage(error));
  });
}

void TAudioPreview::ShowState() {
  FAction.setIcon(ActionIcon(FPlaying ? TActionPicture::Stop : TActionPicture::Play));
  FAction.setToolTip(FPlaying ? QStringLiteral("停止试听") : QStringLiteral("试听选中的歌曲"));
}

void TAudioPreview::Release() noexcept {
  if (FPlayer) {
    try {
      FPlayer->Stop();
    } catch (...) {
      // Freeing the player below releases the device all the same.
    }
  }
  FPlayer.reset();
  FPlaying = false;
}
