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
#include <string>
#include <vector>

class QFileDialog;
class QFontMetrics;
class QMessageBox;
class QWidget;
struct TRunReport;

// File dialog filters, written the Qt way (the MP3 one is shown by the dialog
// that lists MP3 files).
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

  // The question before typed work is dropped ("是否保存对“NAME”的修改？"), with
  // the buttons 是 (save; the default button), 否 (drop them) and 取消 (keep
  // them and stay; also Esc and the close box).
  enum class TSaveAnswer { Save, Discard, Cancel };
  virtual TSaveAnswer AskSaveChanges(QWidget* owner, const QString& text) = 0;

  // The top-level error report: a critical icon, an OK button and `message`
  // (which names the file and the reason). An empty message is replaced by a
  // general sentence, so the box never comes up blank.
  virtual void ShowError(QWidget* owner, const QString& message) = 0;

  // The folder picker: only folders, no folder preselected (nothing is
  // remembered between calls), `title` as the dialog's title. The chosen
  // folder, or nothing when the user cancelled.
  virtual std::optional<QString> SelectFolder(QWidget* parent, const QString& title) = 0;

  // Open dialog for MP3 files (TMp3FileDialog): several files may be chosen,
  // only existing ones, also those whose names are not UTF-8; their paths are
  // the file system's bytes. It opens at the folder chosen from last time.
  // Empty when cancelled.
  virtual std::vector<std::string> OpenMp3Files(QWidget* parent) = 0;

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
  TSaveAnswer AskSaveChanges(QWidget* owner, const QString& text) override;
  void ShowError(QWidget* owner, const QString& message) override;
  std::optional<QString> SelectFolder(QWidget* parent, const QString& title) override;
  std::vector<std::string> OpenMp3Files(QWidget* parent) override;
  QStringList OpenPlaylistFiles(QWidget* parent) override;
  std::optional<QString> SavePlaylistFile(QWidget* parent) override;
  std::optional<QString> OpenCoverFile(QWidget* parent) override;
  std::optional<QString> SaveCoverFile(QWidget* parent) override;
  bool AskSelectAll(QWidget* parent) override;

 private:
  // The folder the MP3 files were last chosen in (empty: none yet).
  std::string FMp3Folder;
};

// The boxes TQtDialogs shows, built but not shown, so their settings can be
// checked without a modal loop. A long text is shown broken into lines at "/"
// or blanks (BreakLinesForBox), so that a file's name is not cut in the
// middle, by a label of its own ("lblText"); a text too tall for the screen
// scrolls ("scrText"). The box's text() stays as given.
std::unique_ptr<QMessageBox> MakeInfoBox(QWidget* owner, const QString& text);
std::unique_ptr<QMessageBox> MakeQuestionBox(QWidget* owner, const QString& text);
std::unique_ptr<QMessageBox> MakeSaveQuestionBox(QWidget* owner, const QString& text);
std::unique_ptr<QMessageBox> MakeErrorBox(QWidget* owner, const QString& message);

// `text` with its lines broken so that none is wider than `width` pixels of
// `metrics`: a line that fits stays whole; a longer one is broken after the
// last "/" (of a path, not one that starts it) or blank before the edge, and
// only where there is none, where the script allows a break (between Chinese
// characters), or at the edge itself.
QString BreakLinesForBox(const QString& text, const QFontMetrics& metrics, int width);

// Sets up a Qt file dialog the way the program shows them: Qt's own dialog
// (in Chinese whatever the desktop's language), whose size, type and date
// columns speak Chinese too.
void PrepareFileDialog(QFileDialog& dialog);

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
