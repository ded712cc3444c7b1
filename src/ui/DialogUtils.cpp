#include "ui/DialogUtils.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <new>
#include <stdexcept>

#include "ui/AppUtils.h"
#include "ui/ErrorUtils.h"
#include "ui/Mp3FileDialog.h"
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
// The widest a message box grows on its screen (qmessagebox.cpp, updateSize).
int WidestBox(const QMessageBox& box) {
  const QScreen* screen = box.screen() ? box.screen() : QGuiApplication::primaryScreen();
  const int width = screen ? screen->availableGeometry().width() : 1024;
  return width <= 1024 ? width : std::min(width - 480, 1000);
}

void KeepTitleVisible(QMessageBox& box) {
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (!grid) return;
  const QFont caption = QApplication::font("QMdiSubWindowTitleBar");
  int width = QFontMetrics(caption).horizontalAdvance(box.windowTitle()) + kCaptionRoom;
  const QFontMetrics metrics(box.font());
  int longest = 0;
  for (const QString& line : box.text().split('\n'))
    longest = std::max(longest, metrics.horizontalAdvance(line));
  width = std::max(width, std::min(longest + kTextRoom, WidestBox(box)));
  grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                grid->rowCount(), 0, 1, grid->columnCount());
}

// Room in a box beside its text: the icon, the margins and the spacing.
constexpr int kBoxRoom = 110;

// Qt's box breaks a long line wherever its script allows, in the middle of a
// file's name too. A text with lines wider than the widest box is shown
// instead by a label of its own, broken at "/" or blanks into lines that fit,
// and in a scrolling area when it is taller than half the screen. Qt's label
// stays, hidden: the box's text stays as it was given.
void LayOutText(QMessageBox& box, const QString& text) {
  auto* label = box.findChild<QLabel*>("qt_msgbox_label");
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (!label || !grid) return;
  const QScreen* screen = box.screen() ? box.screen() : QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
  const int width = WidestBox(box) - kBoxRoom;
  const QFontMetrics metrics(label->font());
  const QString shown = BreakLinesForBox(text, metrics, width);
  const int tallest = area.height() / 2;
  const bool tall = metrics.lineSpacing() * (shown.count(QLatin1Char('\n')) + 1) > tallest;
  if (shown == text && !tall) return;
  auto* lines = new QLabel(shown);
  lines->setObjectName("lblText");
  lines->setTextFormat(Qt::PlainText);
  lines->setTextInteractionFlags(label->textInteractionFlags());
  lines->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  QWidget* place = lines;
  if (tall) {
    auto* scroll = new QScrollArea;
    scroll->setObjectName("scrText");
    scroll->setWidgetResizable(true);
    scroll->setWidget(lines);
    scroll->setMinimumSize(width + scroll->verticalScrollBar()->sizeHint().width() + 8, tallest);
    place = scroll;
  }
  int row = 0, column = 0, rows = 0, columns = 0;
  grid->getItemPosition(grid->indexOf(label), &row, &column, &rows, &columns);
  label->hide();
  grid->addWidget(place, row, column, rows, columns);
}

std::unique_ptr<QMessageBox> MakeBox(QMessageBox::Icon icon, QWidget* owner, const QString& text,
                                     QMessageBox::StandardButtons buttons) {
  auto box =
      std::make_unique<QMessageBox>(icon, ApplicationTitle(), text, buttons, OwnerOrActive(owner));
  box->setTextFormat(Qt::PlainText);  // paths and messages are shown as they are
  KeepTitleVisible(*box);
  LayOutText(*box, text);
  return box;
}

// Qt's file dialogs take the size, type and date of a file from the system's
// locale ("1 bytes", "Folder", "13 Dec 2026"): these columns are shown as the
// rest of the window shows them.
class TChineseFileColumns final : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;
  QVariant data(const QModelIndex& index, int role) const override {
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (!files || role != Qt::DisplayRole || !index.isValid())
      return QIdentityProxyModel::data(index, role);
    const QModelIndex source = mapToSource(index);
    switch (index.column()) {
      case 1:
        return files->isDir(source) ? QString() : FileSizeText(files->size(source));
      case 2:
        if (files->isDir(source)) return QStringLiteral("文件夹");
        break;
      case 3:
        return FileTimeText(files->lastModified(source));
    }
    return QIdentityProxyModel::data(index, role);
  }
};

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
  PrepareFileDialog(dialog);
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

std::unique_ptr<QMessageBox> MakeSaveQuestionBox(QWidget* owner, const QString& text) {
  auto box = MakeBox(QMessageBox::Question, owner, text,
                     QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  box->setDefaultButton(QMessageBox::Yes);
  box->setEscapeButton(QMessageBox::Cancel);
  return box;
}

std::unique_ptr<QMessageBox> MakeErrorBox(QWidget* owner, const QString& message) {
  auto box =
      MakeBox(QMessageBox::Critical, owner,
              message.isEmpty() ? ErrorMessage(std::exception_ptr()) : message, QMessageBox::Ok);
  box->setDefaultButton(QMessageBox::Ok);
  return box;
}

QString BreakLinesForBox(const QString& text, const QFontMetrics& metrics, int width) {
  QStringList lines;
  for (QString rest : text.split(QLatin1Char('\n'))) {
    while (rest.size() > 1 && metrics.horizontalAdvance(rest) > width) {
      // The longest beginning that fits (one character at least).
      qsizetype low = 1, high = rest.size();
      while (low < high) {
        const qsizetype middle = (low + high + 1) / 2;
        if (metrics.horizontalAdvance(rest.left(middle)) <= width)
          low = middle;
        else
          high = middle - 1;
      }
      qsizetype fit = low;
      if (fit < rest.size() && rest.at(fit).isLowSurrogate() && fit > 1) --fit;
      // After the last blank, or the last "/" inside a path, that fits.
      qsizetype cut = 0;
      for (qsizetype i = fit; i > 1 && cut == 0; --i) {
        const QChar before = rest.at(i - 1);
        if (before.isSpace() || (before == QLatin1Char('/') && !rest.at(i - 2).isSpace())) cut = i;
      }
      if (cut == 0) {
        QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, rest);
        breaks.setPosition(fit);
        if (!breaks.isAtBoundary()) breaks.toPreviousBoundary();
        cut = breaks.position() > 0 ? breaks.position() : fit;
      }
      lines << rest.left(cut);
      rest = rest.mid(cut);
    }
    lines << rest;
  }
  return lines.join(QLatin1Char('\n'));
}

void PrepareFileDialog(QFileDialog& dialog) {
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setProxyModel(new TChineseFileColumns(&dialog));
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

TDialogs::TSaveAnswer TQtDialogs::AskSaveChanges(QWidget* owner, const QString& text) {
  switch (MakeSaveQuestionBox(owner, text)->exec()) {
    case QMessageBox::Yes:
      return TSaveAnswer::Save;
    case QMessageBox::No:
      return TSaveAnswer::Discard;
    default:
      return TSaveAnswer::Cancel;
  }
}

void TQtDialogs::ShowError(QWidget* owner, const QString& message) {
  MakeErrorBox(owner, message)->exec();
}

std::optional<QString> TQtDialogs::SelectFolder(QWidget* parent, const QString& title) {
  // Every opening starts at the top of the user's folders, never at the folder
  // chosen last time (which Qt would otherwise remember).
  QFileDialog dialog(OwnerOrActive(parent), title, QDir::homePath());
  PrepareFileDialog(dialog);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  return FirstChosen(dialog);
}

std::vector<std::string> TQtDialogs::OpenMp3Files(QWidget* parent) {
  TMp3FileDialog dialog(FMp3Folder.empty() ? ToFsPath(QDir::homePath()) : FMp3Folder,
                        OwnerOrActive(parent));
  if (dialog.exec() != QDialog::Accepted) return {};
  FMp3Folder = dialog.Folder();
  return dialog.ChosenFiles();
}

QStringList TQtDialogs::OpenPlaylistFiles(QWidget* parent) {
  return OpenExistingFiles(OwnerOrActive(parent), kPlaylistFileFilter);
}

std::optional<QString> TQtDialogs::SavePlaylistFile(QWidget* parent) {
  QFileDialog dialog(OwnerOrActive(parent));
  PrepareFileDialog(dialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(QString::fromUtf8(kPlaylistFileFilter));
  dialog.setDefaultSuffix("m3u");  // overwriting is confirmed: Qt's default
  return FirstChosen(dialog);
}

std::optional<QString> TQtDialogs::OpenCoverFile(QWidget* parent) {
  QFileDialog dialog(OwnerOrActive(parent));
  PrepareFileDialog(dialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilter(QString::fromUtf8(kCoverFileFilter));
  return FirstChosen(dialog);
}

std::optional<QString> TQtDialogs::SaveCoverFile(QWidget* parent) {
  QFileDialog dialog(OwnerOrActive(parent));
  PrepareFileDialog(dialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  return FirstChosen(dialog);
}

bool TQtDialogs::AskSelectAll(QWidget* parent) {
  return TSelectInfoForm::AskSelectAll(OwnerOrActive(parent));
}
