#pragma once
// TAudioPreview: the preview of the focused file behind the window's preview
// action. Pressing the action starts playing the focused row's file, or stops
// the preview that plays; the action's picture and tooltip say what pressing
// it does now. A preview that plays to its end frees its player by itself.

#include <QObject>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QAction;
class QWidget;
class TDialogs;
class TcmxMP3;

// What the preview needs of the window that holds it.
struct TPreviewLinks {
  // The path of the focused row; nothing when no row is focused.
  std::function<std::optional<std::string>()> FocusedPath;
};

class TAudioPreview : public QObject {
 public:
  // `action` is the preview action, whose picture and tooltip the preview
  // keeps up to date; the boxes are owned by `owner`.
  TAudioPreview(TDialogs& dialogs, QWidget* owner, QAction& action, TPreviewLinks links);
  ~TAudioPreview() override;

  // Starts a preview of the focused row's file, or stops the running one. A
  // player that cannot start or stop gets an information box.
  void Toggle();
  // Stops and frees a running preview, as Toggle does; nothing when no preview
  // runs. Whoever is about to write the previewed file calls it first.
  void Stop();
  // Whether a player is held (from starting a preview until it is stopped or
  // has played to its end).
  bool Playing() const { return FPlaying; }
  // The action's picture and tooltip: what pressing it does now.
  void ShowState();
  // Stops and frees a held player without telling anyone (closing the window).
  void Release() noexcept;

 private:
  // The player has played to its end and stopped (`error`: what stopping raised).
  void Ended(std::exception_ptr error);

  TDialogs& FDialogs;
  QWidget* FOwner;
  QAction& FAction;
  TPreviewLinks FLinks;
  bool FPlaying = false;
  std::unique_ptr<TcmxMP3> FPlayer;
};
