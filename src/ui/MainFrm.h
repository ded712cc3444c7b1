#pragma once
// TMainForm: the program's one main window. The file list with its record
// cache, the ways files enter the list (chosen files, a folder, a playlist,
// a drop), the list commands, the menus and tool bar, and the page area.
//
// Every command runs through one guarded path: an exception that escapes it
// ends the command and is shown in the error box; the program goes on.

#include <QElapsedTimer>
#include <QMainWindow>
#include <QSplitter>
#include <QSplitterHandle>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/Mp3Cache.h"
#include "settings/ConfigManagerClasses.h"
#include "ui/WaitingFrm.h"
#include "util/FileIO.h"
#include "workflow/RecordReader.h"

class QAction;
class QLabel;
class QMenu;
class QTabWidget;
class QToolBar;
class TDialogs;
class TcmxMP3;
class TMp3ListModel;
class TMp3ListView;
class TBatchEditorPage;
class TFileRenamerPage;
class TSingleEditorPage;
class TWaitingPanel;

// The splitter between the list and the page area. A click on its handle
// (without dragging it) closes the page area; a second click opens it again
// at the height it had.
class TMainSplitter : public QSplitter {
  Q_OBJECT

 public:
  explicit TMainSplitter(QWidget* parent = nullptr);
  // Closes the page area when it is open, opens it when it is closed.
  void TogglePages();
  bool PagesClosed() const;

 protected:
  QSplitterHandle* createHandle() override;

 private:
  int FPagesHeight = 279;  // the height to open the page area at
};

class TMainForm : public QMainWindow {
  Q_OBJECT

 public:
  // FormCreate: builds the window, sets its font and texts, loads the column
  // widths and fills the record cache. `dialogs` answers every question the
  // window asks; it must outlive the window.
  explicit TMainForm(TDialogs& dialogs, QWidget* parent = nullptr);
  // FormDestroy: frees the record cache and stores the column widths.
  ~TMainForm() override;

  // The record of a file from the cache, built on a miss (throws eFileError).
  TMp3& GetMp3(const std::string& path);
  // Appends a row for the record unless a row with its path exists.
  void AddMp3ToList(const TMp3& record);
  // GetMp3 (an error passes on), then AddMp3ToList (an error is ignored).
  void AddMp3File(const std::string& path);
  // Adds the MP3 files lying directly in `folder`, in name order; stops at the
  // first file whose record cannot be built.
  void AddMp3Dir(const std::string& folder);
  // Adds the MP3 files of `folder` and of every folder below it: each folder's
  // files in name order, then its folders in name order, each with what lies
  // below it. Links to folders are not followed. Stops as AddMp3Dir does.
  void AddMp3Tree(const std::string& folder);
  // Adds the files in order as AddMp3File does, their records read ahead on
  // reader threads (a file the cache holds is taken from it, as GetMp3
  // does); stops at the first file whose record cannot be built.
  void AddMp3Files(const std::vector<std::string>& paths);
  // Adds the file of one record read ahead: from the cache when it holds the
  // file, else the record read (or its error, which passes on).
  void AddReadRecord(TRecordReader::TResult& read);
  // Adds the entries of an extended M3U playlist; stops at the first entry
  // whose record cannot be built. A file that does not start with the header
  // line gets an information box naming it, and adds nothing.
  void ImportM3U(const std::string& fileName);
  // Writes the list, in its current order, as an extended M3U playlist. Every
  // record is looked up before anything is written.
  void ExportM3U(const std::string& fileName);
  // Items dropped on the window (or named on the command line), in order:
  // folders are added with AddMp3Dir, ".mp3" files as AddMp3File adds them
  // (those between two folders read ahead together), anything else is
  // skipped. An error ends the handling, is reported, and the items after it
  // are not added.
  void WMDropFiles(const std::vector<std::string>& paths);

  // Loads the single-file editor from the focused row's record (after a batch
  // run); an error of GetMp3 passes to the caller.
  void ShowFocusedFile();

  TMp3ListView* Mp3List() const { return FMp3List; }
  TMp3ListModel* Mp3ListModel() const { return FModel; }
  TMainSplitter* WorkSplitter() const { return FSplitter; }
  QTabWidget* MainPages() const { return FMainPages; }
  TSingleEditorPage* SingleEditor() const { return FMp3TagEditorPage; }
  TBatchEditorPage* BatchEditor() const { return FUltraTagEditorPage; }
  TFileRenamerPage* FileRenamer() const { return FFileRenamerPage; }
  TWaitingPanel* WaitingPanel() const { return FWaitingPanel; }

  // The number of checked rows.
  int CheckedCount() const;
  // Runs `work` over the checked rows in list order, with the waiting panel
  // shown and the commands that change the list disabled; each row is shown
  // anew from its record afterwards. A file that cannot be read any more ends
  // the run; so does Esc on the panel, or closing the window, after the
  // current file. Files written anew are flushed to disk a group at a time;
  // their rows are shown anew, and counted, as each is renamed. Returns the
  // files that failed and why.
  std::vector<TFileFailure> RunOverCheckedRows(const TRowWork& work);
  const TMp3Cache& Mp3Cache() const { return FMp3Cache; }

  // Whether the window holds a preview player (from starting a preview until
  // it is stopped or has played to its end).
  bool Playing() const { return FPlaying; }
  // Stops and frees a running preview, as pressing the preview action does;
  // nothing when no preview runs. Whoever is about to write the previewed
  // file calls it first.
  void StopPreview();

  // How many rows wait before the first batch of a long run is shown (each
  // further batch may be twice as large, up to kMaxBatchRows), and how often
  // (ms) the window gets to handle its events meanwhile.
  static constexpr int kBatchRows = 256;
  static constexpr int kMaxBatchRows = 4096;
  static constexpr int kEventsEveryMs = 40;

 public slots:
  void AddFileActionExecute();
  void AddDirActionExecute();
  void AddDirTreeActionExecute();
  void AddListActionExecute();
  void RemoveFileActionExecute();
  void ClearListActionExecute();
  void ExitActionExecute();
  void CheckAllActionExecute();
  void CheckInvertActionExecute();
  void CheckCancelActionExecute();
  // Starts a preview of the focused row's file, or stops the running one.
  void PlayActionExecute();
  void ExportListActionExecute();
  void HomePageActionExecute();
  void SupportActionExecute();
  void AboutActionExecute();

 protected:
  void closeEvent(QCloseEvent* event) override;  // FormCloseQuery
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  QMenu* createPopupMenu() override;  // the bars cannot be hidden

 private:
  class TAddingRun;
  class TCheckedRun;

  void CreateActions();
  void CreateMenus();
  void CreateToolBar();
  void CreateWorkArea();
  void CreateStatusBar();
  void SetUITexts();
  void PlaceWindow();
  void ConnectAction(QAction* action, void (TMainForm::*handler)());
  template <typename F>
  void Guarded(F&& command);
  void AddPaths(const std::vector<std::string>& paths);
  // Adds each item with `add`, in order, letting the window breathe after
  // each. When one fails, the items after it are counted into FLeftOut as the
  // error passes on.
  template <typename F>
  void AddEach(const std::vector<std::string>& items, F&& add);
  // Notes that a run stopped with `after` items after the failing one left out.
  void NoteLeftOut(size_t after);
  // After each file of a long run: shows the waiting rows and lets the window
  // handle its events now and then.
  void AfterFileAdded();
  void ShowCounts();
  void CreateSingleEditorPage();
  void CreateRunPages();
  // A row of a run is done: shown anew from its record (when given) and
  // counted in the waiting panel.
  void FinishRunRow(int row, const TMp3* record, int& done);
  // Enables or disables what changes the rows: adding, removing, clearing,
  // the run buttons and sorting.
  void EnableListChanges(bool enable);
  // The path of the focused row, if a row is focused.
  std::optional<std::string> FocusedPath() const;
  // Tells the single-file editor when the focused row is another file now.
  void FocusedRowMayHaveChanged();
  // MainPagesPageChanging: each page's inner pages work only while it is shown.
  void MainPagesPageChanging(int index);
  // The preview action's picture and tooltip: what pressing it does now.
  void ShowPreviewState();
  // The player has played to its end and stopped (`error`: what stopping raised).
  void PreviewEnded(std::exception_ptr error);
  // Stops and frees a held player without telling anyone (closing the window).
  void ReleasePlayer() noexcept;

  TDialogs& FDialogs;
  TTempFolder FCovers;  // before the cache: the records' covers live in it
  TMp3Cache FMp3Cache;
  TConfigManager FConfigManager;

  TMp3ListModel* FModel = nullptr;
  TMp3ListView* FMp3List = nullptr;
  TMainSplitter* FSplitter = nullptr;
  QTabWidget* FMainPages = nullptr;
  TFileRenamerPage* FFileRenamerPage = nullptr;
  TSingleEditorPage* FMp3TagEditorPage = nullptr;
  TBatchEditorPage* FUltraTagEditorPage = nullptr;
  TWaitingPanel* FWaitingPanel = nullptr;
  // A run over the checked rows is under way; the user asked it to stop.
  bool FRunning = false;
  bool FStopRun = false;
  QToolBar* FToolBar = nullptr;
  QMenu* FAddFileMenu = nullptr;
  QLabel* FCounts = nullptr;
  // The file the single-file editor was last loaded for (empty: none).
  std::string FEditorPath;

  QMenu* barFile = nullptr;
  QMenu* barEdit = nullptr;
  QMenu* barExport = nullptr;
  QMenu* barHelp = nullptr;
  QAction* AddFileAction = nullptr;
  QAction* AddDirAction = nullptr;
  QAction* AddDirTreeAction = nullptr;
  QAction* AddListAction = nullptr;
  QAction* RemoveFileAction = nullptr;
  QAction* ClearListAction = nullptr;
  QAction* ExitAction = nullptr;
  QAction* CheckAllAction = nullptr;
  QAction* CheckInvertAction = nullptr;
  QAction* CheckCancelAction = nullptr;
  QAction* PlayAction = nullptr;
  QAction* ExportListAction = nullptr;
  QAction* HomePageAction = nullptr;
  QAction* SupportAction = nullptr;
  QAction* AboutAction = nullptr;

  // Long runs of adding files: how deeply they nest, when the window last
  // handled its events, and whether closing was confirmed during one (the run
  // then stops and the window closes after it).
  int FAddingDepth = 0;
  int FBatchRows = kBatchRows;  // rows of the current run's next batch
  QElapsedTimer FSinceEvents;
  bool FCloseConfirmed = false;
  // What a command that failed left undone, for its error box: how many items
  // a run of adding files left out (the failing one counted), or that the
  // playlist was not exported. Cleared by the guarded path.
  std::optional<int> FLeftOut;
  bool FNotExported = false;

  // The preview: whether a player is held, and the player.
  bool FPlaying = false;
  std::unique_ptr<TcmxMP3> FPlayer;
};
