#pragma once
// The Alt+letter keys of the main window's pages. The captions are fixed
// texts, and some letters of the main tabs are also a control's on a page:
// the renamer's tab and its 重命名 button (R), the editor's tab and its
// 从ID3v1复制 button (M), the batch editor's tab and the renamer's 音轨格式化
// (T). Qt takes such a key as ambiguous and only moves the focus between the
// two. Instead, while a page is shown, its own control takes the letter; the
// tab is reached with Ctrl+Tab, or with its letter from the other pages.

#include <QKeySequence>
#include <QObject>
#include <QStringList>

class QTabWidget;
class QWidget;

// The Alt+letter key of a caption ("重命名(&R)" gives Alt+R, "添加Mp3列表文件&m3u"
// Alt+M); empty for a caption without one.
QKeySequence MnemonicOf(const QString& caption);

// The captions with an Alt+letter key of the shown, enabled controls inside
// `area` (it included): buttons and check boxes, labels with a buddy, tabs,
// checkable group boxes. What the user can reach with those keys there.
QStringList MnemonicCaptions(const QWidget& area);

// Does what the key does to the shown, enabled control of `page` whose caption
// has it, as Qt does for a key that is not ambiguous: a button is clicked (a
// check box toggles), a label's buddy takes the focus, an inner tab is shown.
// False when no control of the page has the key.
bool ActivateMnemonic(QWidget& page, const QKeySequence& key);

class TPageMnemonics final : public QObject {
  Q_OBJECT

 public:
  // Watches the keys of `window`, whose pages are `pages`; lives as long as
  // the window (its child).
  TPageMnemonics(QWidget& window, QTabWidget& pages);
  ~TPageMnemonics() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The key of a key event, when it is one of the main tabs' letters that the
  // shown page has a control for.
  QKeySequence ClaimedKey(QObject* watched, QEvent* event) const;

  QWidget& FWindow;
  QTabWidget& FPages;
  // The key whose shortcut was claimed; its key press goes to the page.
  QKeySequence FClaimed;
};
