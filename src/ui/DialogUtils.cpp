#include "ui/DialogUtils.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QScreen>
#include <QSpacerItem>
#include <algorithm>
#include <new>
#include <stdexcept>

#include "ui/AppUtils.h"
#include "ui/ErrorUtils.h"
#include "ui/SelectInfoFrm.h"

namespace {

// The box's parent: the caller's window, or else the application's active one.
QWidget* OwnerOrActive(QWidget* owner) {
  return owner ? owner : QApplication::activeWindow();
}

// Room beside a caption's text for the window's icon and its buttons, and
// beside a line of the text for the box's icon and margins.
constexpr int kCaptionRoom = 150;
constexpr int kTextRoom = 100;

// A box with a short text is narrow: widen it so that its caption is not cut
// off. A box with long lines (the paths a run's summary names) is widened
// too, as far as Qt lets a message box grow, so that a line is not broken
// in the middle of a path while there is room for it.
void KeepTitleVisible(QMessageBox& box) {
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (!grid) return;
  const QFont caption = QApplication::font("QMdiSubWindowTitleBar");
  int width = QFontMetrics(caption).horizontalAdvance(box.windowTitle()) + kCaptionRoom;
  const QFontMetrics metrics(box.font());
  int longest = 0;
  for (const QString& line : box.text().split('\n'))
    longest = std::max(longest, metrics.horizontalAdvance(line));
  // QMessageBox grows no wider than this (qmessagebox.cpp, updateSize).
  const int screen = box.screen() ? box.screen()->availableGeometry().width() : 1024;
  const int hardLimit = screen <= 1024 ? screen : std::min(screen - 480, 1000);
  width = std::max(width, std::min(longest + kTextRoom, hardLimit));
  grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                grid->rowCount(), 0, 1, grid->columnCount());
}

std::unique_ptr<QMessageBox> MakeBox(QMessageBox::Icon icon, QWidget* owner, const QString& text,
                                     QMessageBox::StandardButtons buttons) {
  auto box =
      std::make_unique<QMessageBox>(icon, ApplicationTitle(), text, buttons, OwnerOrActive(owner));
  box->setTextFormat(Qt::PlainText);  // paths and messages are shown as they are
  KeepTitleVisible(*box);
  return box;
}

// Runs a file dialog set up by the caller; the chosen files, empty when cancelled.
QStringList RunFileDialog(QFileDialog& dialog) {
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.selectedFiles();
}

// The one file or folder chosen in a dialog, or nothing when cancelled.
std::optional<QString> FirstChosen(QFileDialog& dialog) {
  const QStringList chosen = RunFileDialog(dialog);
  if (chosen.isEmpty()) return std::nullopt;
  return chosen.front();
}

// Existing files of one kind, several at a time; empty when cancelled.
QStringList OpenExistingFiles(QWidget* owner, const char* filter) {
  QFileDialog dialog(owner);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setNameFilter(QString::fromUtf8(filter));
  return RunFileDialog(dialog);
}

}  // namespace

std::unique_ptr<QMessageBox> MakeInfoBox(QWidget* owner, const QString& text) {
  auto box = MakeBox(QMessageBox::Information, owner, text, QMessageBox::Ok);
  box->setDefaultButton(QMessageBox::Ok);
  return box;
}

std::unique_ptr<QMessageBox> MakeQuestionBox(QWidget* owner, const QString& text) {
  auto box = MakeBox(QMessageBox::Question, owner, text, QMessageBox::Yes | QMessageBox::No);
  box->setDefaultButton(QMessageBox::No);
  box->setEscapeButton(QMessageBox::No);
  return box;
}

std::unique_ptr<QMessageBox> MakeErrorBox(QWidget* owner, const QString& message) {
  auto box =
      MakeBox(QMessageBox::Critical, owner,
              message.isEmpty() ? ErrorMessage(std::exception_ptr()) : message, QMessageBox::Ok);
  box->setDefaultButton(QMessageBox::Ok);
  return box;
}

QString ErrorMessage(std::exception_ptr error) {
  static const char* const kUnknown = "操作失败，原因不明。";
  QString message;
  try {
    if (error) std::rethrow_exception(error);
  } catch (const eFileError& e) {
    message = FileErrorText(e);
  } catch (const std::bad_alloc&) {
    message = QStringLiteral("内存不足，操作未完成。");
  } catch (const std::exception& e) {
    message = QString::fromUtf8(e.what());
  } catch (...) {
  }
  return message.trimmed().isEmpty() ? QString::fromUtf8(kUnknown) : message;
}

void ShowRunSummary(TDialogs& dialogs, QWidget* owner, const TRunReport& report,
                    const QString& failureHeading) {
  for (const TSummaryBox& box : RunSummary(report, failureHeading)) {
    if (box.Error)
      dialogs.ShowError(owner, box.Text);
    else
      dialogs.ShowInfo(owner, box.Text);
  }
}

void TQtDialogs::ShowInfo(QWidget* owner, const QString& text) {
  MakeInfoBox(owner, text)->exec();
}

bool TQtDialogs::AskYesNo(QWidget* owner, const QString& text) {
  return MakeQuestionBox(owner, text)->exec() == QMessageBox::Yes;
}

void TQtDialogs::ShowError(QWidget* owner, const QString& message) {
  MakeErrorBox(owner, message)->exec();
}

std::optional<QString> TQtDialogs::SelectFolder(QWidget* parent, const QString& title) {
  // Every opening starts at the top of the user's folders, never at the folder
  // chosen last time (which Qt would otherwise remember).
  QFileDialog dialog(OwnerOrActive(parent), title, QDir::homePath());
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  return FirstChosen(dialog);
}

QStringList TQtDialogs::OpenMp3Files(QWidget* parent) {
  return OpenExistingFiles(OwnerOrActive(parent), kMp3FileFilter);
}

QStringList TQtDialogs::OpenPlaylistFiles(QWidget* parent) {
  return OpenExistingFiles(OwnerOrActive(parent), kPlaylistFileFilter);
}

std::optional<QString> TQtDialogs::SavePlaylistFile(QWidget* parent) {
  QFileDialog dialog(OwnerOrActive(parent));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(QString::fromUtf8(kPlaylistFileFilter));
  dialog.setDefaultSuffix("m3u");  // overwriting is confirmed: Qt's default
  return FirstChosen(dialog);
}

std::optional<QString> TQtDialogs::OpenCoverFile(QWidget* parent) {
  QFileDialog dialog(OwnerOrActive(parent));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilter(QString::fromUtf8(kCoverFileFilter));
  return FirstChosen(dialog);
}

std::optional<QString> TQtDialogs::SaveCoverFile(QWidget* parent) {
  QFileDialog dialog(OwnerOrActive(parent));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  return FirstChosen(dialog);
}

bool TQtDialogs::AskSelectAll(QWidget* parent) {
  return TSelectInfoForm::AskSelectAll(OwnerOrActive(parent));
}
