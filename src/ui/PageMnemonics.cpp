#include "ui/PageMnemonics.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QTabBar>
#include <QTabWidget>
#include <optional>
#include <vector>

namespace {

// A control of `area` (it included) that holds a caption, with the caption;
// `Tab` is the tab's index for a tab bar, -1 otherwise.
struct TCaptioned {
  QWidget* Control;
  QString Caption;
  int Tab = -1;
  QAction* Menu = nullptr;
};

// The shown, enabled controls of `area` that hold a caption with an
// Alt+letter key, in the order of their creation.
std::vector<TCaptioned> CaptionedControls(const QWidget& area) {
  std::vector<TCaptioned> found;
  QList<QWidget*> widgets = area.findChildren<QWidget*>();
  widgets.prepend(const_cast<QWidget*>(&area));
  for (QWidget* w : widgets) {
    if (!w->isVisible() || !w->isEnabled()) continue;
    auto add = [&](const QString& caption, int tab = -1, QAction* menu = nullptr) {
      if (!MnemonicOf(caption).isEmpty()) found.push_back({w, caption, tab, menu});
    };
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
      add(button->text());
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
      if (label->buddy()) add(label->text());
    } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
      for (int i = 0; i < tabs->count(); ++i)
        if (tabs->isTabEnabled(i) && tabs->isTabVisible(i)) add(tabs->tabText(i), i);
    } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
      if (group->isCheckable()) add(group->title());
    } else if (auto* bar = qobject_cast<QMenuBar*>(w)) {
      for (QAction* menu : bar->actions())
        if (menu->isVisible() && menu->isEnabled()) add(menu->text(), -1, menu);
    }
  }
  return found;
}

// The control of `page` whose caption has `key`, if any.
std::optional<TCaptioned> ControlWithKey(const QWidget& page, const QKeySequence& key) {
  for (const TCaptioned& c : CaptionedControls(page))
    if (MnemonicOf(c.Caption) == key) return c;
  return std::nullopt;
}

}  // namespace

QKeySequence MnemonicOf(const QString& caption) {
  return QKeySequence::mnemonic(caption);
}

QStringList MnemonicCaptions(const QWidget& area) {
  QStringList captions;
  for (const TCaptioned& c : CaptionedControls(area)) captions << c.Caption;
  return captions;
}

bool ActivateMnemonic(QWidget& page, const QKeySequence& key) {
  const std::optional<TCaptioned> found = ControlWithKey(page, key);
  if (!found) return false;
  QWidget* control = found->Control;
  if (auto* tabs = qobject_cast<QTabBar*>(control)) {
    tabs->setCurrentIndex(found->Tab);
  } else if (auto* label = qobject_cast<QLabel*>(control)) {
    label->buddy()->setFocus(Qt::ShortcutFocusReason);
    if (auto* button = qobject_cast<QAbstractButton*>(label->buddy())) button->animateClick();
  } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
    button->animateClick();
  } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
    group->setChecked(!group->isChecked());
  }
  return true;
}

TPageMnemonics::TPageMnemonics(QWidget& window, QTabWidget& pages)
    : QObject(&window), FWindow(window), FPages(pages) {
  // The key goes to the focused control first; only the application sees
  // it before that control, whichever it is.
  qApp->installEventFilter(this);
}

TPageMnemonics::~TPageMnemonics() {
  qApp->removeEventFilter(this);
}

QKeySequence TPageMnemonics::ClaimedKey(QObject* watched, QEvent* event) const {
  if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress) return {};
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || widget->window() != &FWindow) return {};
  const auto* keyEvent = static_cast<QKeyEvent*>(event);
  if (keyEvent->modifiers() != Qt::AltModifier) return {};
  const QKeySequence key(QKeyCombination(Qt::AltModifier, Qt::Key(keyEvent->key())));
  bool tabKey = false;
  for (int i = 0; i < FPages.count(); ++i) tabKey = tabKey || MnemonicOf(FPages.tabText(i)) == key;
  QWidget* page = FPages.currentWidget();
  if (!tabKey || !page || !ControlWithKey(*page, key)) return {};
  return key;
}

bool TPageMnemonics::eventFilter(QObject* watched, QEvent* event) {
  const QKeySequence key = ClaimedKey(watched, event);
  if (key.isEmpty()) return false;
  if (event->type() == QEvent::ShortcutOverride) {
    // Taken from the shortcuts: the key comes as a key press.
    FClaimed = key;
    event->accept();
    return true;
  }
  if (FClaimed != key) return false;
  FClaimed = QKeySequence();
  ActivateMnemonic(*FPages.currentWidget(), key);
  return true;
}
