#pragma once
// TMp3FileDialog: the dialog in which the user chooses the MP3 files to add.
// It lists folders and files itself, so that files whose names are GBK bytes
// (written by older systems) are listed too, and shown in Chinese: Qt's file
// dialog leaves out every name that is not UTF-8.
//
// Folders come first, then the ".mp3" files, each in name order (pinyin,
// numbers by value); names starting with "." are hidden. Enter or a double
// click opens a folder or takes the chosen files; Backspace goes up a folder;
// a folder (or a file) can also be typed into the box at the top.

#include <QDialog>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QModelIndex;
class QPushButton;
class QStandardItemModel;
class QToolButton;
class QTreeView;

class TMp3FileDialog : public QDialog {
  Q_OBJECT

 public:
  // Shows `folder`, or the home folder when it cannot be read.
  explicit TMp3FileDialog(const std::string& folder, QWidget* parent = nullptr);

  // The folder shown (the file system's bytes).
  const std::string& Folder() const { return FFolder; }
  // Shows another folder; false when it cannot be read (the dialog then says
  // why, and keeps showing the folder it showed).
  bool ShowFolder(const std::string& folder);
  // The files chosen, in the list's order, once the dialog was accepted.
  const std::vector<std::string>& ChosenFiles() const { return FChosen; }

  QTreeView* List() const { return FList; }
  QLineEdit* FolderBox() const { return FFolderBox; }
  QLabel* ErrorLabel() const { return FError; }

 public slots:
  // Takes the chosen files; with a folder chosen alone, or typed in the box,
  // opens it instead.
  void accept() override;
  void GoUp();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Opens a folder or takes a file: Enter or a double click on a row.
  void OpenRow(const QModelIndex& index);
  // The path of a row, and whether it is a folder.
  std::string PathOf(int row) const;
  bool IsFolderRow(int row) const;
  // Goes to the folder or file typed in the box; false when the box holds
  // the folder shown.
  bool GoToTyped();

  QLineEdit* FFolderBox;
  QToolButton* FUp;
  QTreeView* FList;
  QStandardItemModel* FModel;
  QLabel* FError;
  QPushButton* FOpen;
  std::string FFolder;
  std::vector<std::string> FChosen;
};
