#pragma once
// The program's message boxes, folder picker and file dialogs.
//
// Every window reaches them through a TDialogs it is given (the main window
// takes one in its constructor): the program passes a TQtDialogs, tests pass a
// fake that answers at once. All boxes carry ApplicationTitle() as caption,
// whatever the owner window's own caption is.

#include <QString>
#include <QStringList>
#include <exception>
#include <memory>
#include <optional>

class QMessageBox;
class QWidget;
struct TRunReport;

// File dialog filters, written the Qt way.
inline constexpr char kMp3FileFilter[] = "MP3文件 (*.mp3)";
inline constexpr char kPlaylistFileFilter[] = "Mp3列表文件 (*.m3u)";
inline constexpr char kCoverFileFilter[] = "封面文件 (*.jpg *.jpeg *.png)";
// Title of the folder picker of the add-folder command.
inline constexpr char kSelectFolderTitle[] = "选择目录";

class TDialogs {
 public:
  virtual ~TDialogs() = default;

  // A notice with an information icon and an OK button. `owner` may be null:
  // the box then belongs to the application's active window.
  virtual void ShowInfo(QWidget* owner, const QString& text) = 0;

  // A question with a question icon and the buttons Yes and No, No being the
  // default (Enter answers No). True exactly when the user chose Yes; closing
  // the box any other way gives false.
  virtual bool AskYesNo(QWidget* owner, const QString& text) = 0;

  // The top-level error report: a critical icon, an OK button and `message`
  // (which names the file and the reason). An empty message is replaced by a
  // general sentence, so the box never comes up blank.
  virtual void ShowError(QWidget* owner, const QString& message) = 0;

  // The folder picker: only folders, no folder preselected (nothing is
  // remembered between calls), `title` as the dialog's title. The chosen
  // folder, or nothing when the user cancelled.
  virtual std::optional<QString> SelectFolder(QWidget* parent, const QString& title) = 0;

  // Open dialog for MP3 files (filter kMp3FileFilter): several files may be
  // chosen, only existing ones. Empty when cancelled.
  virtual QStringList OpenMp3Files(QWidget* parent) = 0;

  // Open dialog for playlists (filter kPlaylistFileFilter), as OpenMp3Files.
  virtual QStringList OpenPlaylistFiles(QWidget* parent) = 0;

  // Save dialog for a playlist (filter kPlaylistFileFilter): ".m3u" is added to
  // a name typed without an extension, and overwriting an existing file is
  // confirmed first. Nothing when cancelled.
  virtual std::optional<QString> SavePlaylistFile(QWidget* parent) = 0;

  // Open dialog for one cover picture (filter kCoverFileFilter), an existing
  // file. Nothing when cancelled.
  virtual std::optional<QString> OpenCoverFile(QWidget* parent) = 0;

  // Save dialog for a cover picture: no filter and no default extension (the
  // picture keeps its own format whatever the name says); overwriting an
  // existing file is confirmed first. Nothing when cancelled.
  virtual std::optional<QString> SaveCoverFile(QWidget* parent) = 0;

  // Asked when a batch run starts without any checked file: true when the
  // user chose to check every file, false to cancel.
  virtual bool AskSelectAll(QWidget* parent) = 0;
};

// The real dialogs: QMessageBox and QFileDialog, modal.
class TQtDialogs final : public TDialogs {
 public:
  void ShowInfo(QWidget* owner, const QString& text) override;
  bool AskYesNo(QWidget* owner, const QString& text) override;
  void ShowError(QWidget* owner, const QString& message) override;
  std::optional<QString> SelectFolder(QWidget* parent, const QString& title) override;
  QStringList OpenMp3Files(QWidget* parent) override;
  QStringList OpenPlaylistFiles(QWidget* parent) override;
  std::optional<QString> SavePlaylistFile(QWidget* parent) override;
  std::optional<QString> OpenCoverFile(QWidget* parent) override;
  std::optional<QString> SaveCoverFile(QWidget* parent) override;
  bool AskSelectAll(QWidget* parent) override;
};

// The boxes TQtDialogs shows, built but not shown, so their settings can be
// checked without a modal loop.
std::unique_ptr<QMessageBox> MakeInfoBox(QWidget* owner, const QString& text);
std::unique_ptr<QMessageBox> MakeQuestionBox(QWidget* owner, const QString& text);
std::unique_ptr<QMessageBox> MakeErrorBox(QWidget* owner, const QString& message);

// The message of an escaped exception as the user sees it: the Chinese
// sentence of a file error (FileErrorText), what() of another std::exception
// read as UTF-8, a general sentence for anything else or for an empty message.
QString ErrorMessage(std::exception_ptr error);

// Shows the boxes that end a run over many files (RunSummary), one after
// another: the failures under `failureHeading`, then the notes.
void ShowRunSummary(TDialogs& dialogs, QWidget* owner, const TRunReport& report,
                    const QString& failureHeading);

// Runs `command`; an exception escaping it ends the command and is reported
// through dialogs.ShowError. The program goes on. Returns false when an error
// was reported.
template <typename F>
bool RunGuarded(TDialogs& dialogs, QWidget* owner, F&& command) {
  try {
    command();
    return true;
  } catch (...) {
    dialogs.ShowError(owner, ErrorMessage(std::current_exception()));
    return false;
  }
}
