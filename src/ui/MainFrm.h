#pragma once
// TMainForm: the program's one main window. It holds the file list with its
// record cache, and wires together the pieces that live in it: the commands
// of its menus and tool bar (one table of actions), the list filler (the ways
// files enter the list), the splitter, the three pages and the preview.
//
// Every command runs through one guarded path: an exception that escapes it
// ends the command and is shown in the error box; the program goes on.

#include <QMainWindow>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/Mp3Cache.h"
#include "settings/ConfigManagerClasses.h"
#include "ui/WaitingFrm.h"
#include "util/FileIO.h"

class QAction;
class QLabel;
class QMenu;
class QTabWidget;
class QToolBar;
class TAudioPreview;
class TDialogs;
class TEncodingRepairer;
class TListFiller;
class TMainSplitter;
class TMp3ListModel;
class TMp3ListView;
class TBatchEditorPage;
class TFileRenamerPage;
class TSingleEditorPage;
class TWaitingPanel;

class TMainForm : public QMainWindow {
  Q_OBJECT

 public:
  // FormCreate: builds the window, sets its font and texts, loads the column
  // widths and the window's place, size and page area height as stored, and
  // fills the record cache. `dialogs` answers every question the
  // window asks; it must outlive the window.
  explicit TMainForm(TDialogs& dialogs, QWidget* parent = nullptr);
  // FormDestroy: frees the record cache and stores the column widths, and
  // the window's place and size and its page area's height.
  ~TMainForm() override;

  // The record of a file from the cache, built on a miss (throws eFileError).
  TMp3& GetMp3(const std::string& path);
  // Writes the list, in its current order, as an extended M3U playlist. Every
  // record is looked up before anything is written.
  void ExportM3U(const std::string& fileName);
  // Items dropped on the window (or named on the command line), added in
  // order by the list filler (TListFiller::AddPaths) as a guarded command: an
  // error ends the handling, is reported, and the items after it are not added.
  void WMDropFiles(const std::vector<std::string>& paths);

  // Loads the single-file editor from the focused row's record (after a batch
  // run); an error of GetMp3 passes to the caller.
  void ShowFocusedFile();

  TMp3ListView* Mp3List() const { return FMp3List; }
  TMp3ListModel* Mp3ListModel() const { return FModel; }
  TListFiller* ListFiller() const { return FListFiller.get(); }
  TMainSplitter* WorkSplitter() const { return FSplitter; }
  QTabWidget* MainPages() const { return FMainPages; }
  TSingleEditorPage* SingleEditor() const { return FMp3TagEditorPage; }
  TBatchEditorPage* BatchEditor() const { return FUltraTagEditorPage; }
  TFileRenamerPage* FileRenamer() const { return FFileRenamerPage; }
  TWaitingPanel* WaitingPanel() const { return FWaitingPanel; }
  TEncodingRepairer* Repairer() const { return FRepairer.get(); }

  // The number of checked rows.
  int CheckedCount() const;
  // Runs `work` over the rows checked when it starts, in list order
  // (TRecordRun), with the waiting panel shown and the commands that change
  // the list disabled. A file is counted, and its row shown anew from its
  // record, as soon as its work is done; files written anew are flushed to
  // disk a group at a time after that. A file that fails, whether or not its
  // record was cached, also one that cannot be read any more, is a failure of
  // its row and the run goes on. Esc on the panel, or closing the window,
  // stops the run after the current file. Returns what became of each file.
  TRunReport RunOverCheckedRows(const TRowWork& work);
  const TMp3Cache& Mp3Cache() const { return FMp3Cache; }

  // Whether the window holds a preview player (from starting a preview until
  // it is stopped or has played to its end).
  bool Playing() const;
  // Stops and frees a running preview, as pressing the preview action does;
  // nothing when no preview runs. Whoever is about to write the previewed
  // file calls it first.
  void StopPreview();

  // The handlers of the actions, one per row of the window's action table.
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
  // Repairs the legacy text of the checked files after a review; undoes the
  // last such repair.
  void RepairEncodingActionExecute();
  void UndoRepairActionExecute();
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
  class TCheckedRun;

  // Walk the action table: make the actions and connect their handlers;
  // place them in the menus and on the tool bar.
  void CreateActions();
  void CreateMenus();
  void CreateToolBar();
  void CreateWorkArea();
  void CreateStatusBar();
  void SetUITexts();
  void PlaceWindow();
  // The action of the table's row with that name.
  QAction& Action(const char* name) const;
  template <typename F>
  void Guarded(F&& command);
  void ShowCounts();
  void CreateSingleEditorPage();
  void CreateRunPages();
  void CreateRepairer();
  // Enables or disables what changes the rows: the actions that add, remove
  // or clear, the run buttons and sorting.
  void EnableListChanges(bool enable);
  // The path of the focused row, if a row is focused.
  std::optional<std::string> FocusedPath() const;
  // Tells the single-file editor when the focused row is another file now.
  void FocusedRowMayHaveChanged();
  // MainPagesPageChanging: each page's inner pages work only while it is shown.
  void MainPagesPageChanging(int index);

  TDialogs& FDialogs;
  TTempFolder FCovers;  // before the cache: the records' covers live in it
  TMp3Cache FMp3Cache;
  TConfigManager FConfigManager;

  TMp3ListModel* FModel = nullptr;
  TMp3ListView* FMp3List = nullptr;
  std::unique_ptr<TListFiller> FListFiller;
  TMainSplitter* FSplitter = nullptr;
  QTabWidget* FMainPages = nullptr;
  TFileRenamerPage* FFileRenamerPage = nullptr;
  TSingleEditorPage* FMp3TagEditorPage = nullptr;
  TBatchEditorPage* FUltraTagEditorPage = nullptr;
  TWaitingPanel* FWaitingPanel = nullptr;
  std::unique_ptr<TAudioPreview> FPreview;
  std::unique_ptr<TEncodingRepairer> FRepairer;
  // A run over the checked rows is under way; the user asked it to stop.
  bool FRunning = false;
  bool FStopRun = false;
  QLabel* FCounts = nullptr;
  // The file the single-file editor was last loaded for (empty: none).
  std::string FEditorPath;
  // The question about the editor's typed work is open; the user chose to
  // keep it, and its row is about to be focused again.
  bool FAskingToLeaveEditor = false;
  bool FRefocusingEditorRow = false;
  // The user called the last run off at that question: the editor is not
  // reloaded after it.
  bool FRunCalledOff = false;

  // The actions, in the order of the action table, and the menus of the
  // menu bar, in their order.
  std::vector<QAction*> FActions;
  std::vector<QMenu*> FMenus;

  // Closing was confirmed during a long run: the run stops at its next file
  // and the window closes after it.
  bool FCloseConfirmed = false;
  // A command that failed left the playlist not exported, for its error box.
  // Cleared by the guarded path.
  bool FNotExported = false;
};
