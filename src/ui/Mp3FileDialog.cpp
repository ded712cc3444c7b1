/*
 * Lists one folder at a time in a table model that it fills itself from ListFolder. Each row keeps
 * its raw path bytes and a folder flag in item roles, so names stay usable whatever their
 * encoding. ShowFolder is the one place where the shown folder changes: it cleans the path, reads
 * the folder, filters and sorts the entries, refills the model, and only then updates FFolder and
 * the box. A failed read therefore leaves the previous listing in place. GoUp, OpenRow, GoToTyped
 * and accept all change folders through it, and OpenRow, GoToTyped and accept fill FChosen before
 * closing the dialog.
 */
#include "ui/Mp3FileDialog.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>
#include <algorithm>
#include <filesystem>

#include "ui/AppUtils.h"
#include "ui/DialogUtils.h"
#include "ui/ErrorUtils.h"
#include "util/FileUtils.h"

namespace {

// These roles sit on the name column. The path is kept as a QByteArray so that bytes that are not
// valid UTF-8 pass through QVariant untouched, and PathOf reads them back exactly.
constexpr int kPathRole = Qt::UserRole + 1;    // the path's bytes
constexpr int kFolderRole = Qt::UserRole + 2;  // whether the row is a folder

// The path without a "/" at its end (but "/" itself), and without "." or
// ".." steps.
std::string CleanFolder(const std::string& folder) {
  // lexically_normal works on the text alone, without touching the file system: "/a/./b/../c/"
  // becomes "/a/c/", and the loop then drops the trailing slash. An input that normalizes to empty
  // is shown as "/".
  std::string clean = std::filesystem::path(folder).lexically_normal().string();
  while (clean.size() > 1 && clean.back() == '/') clean.pop_back();
  return clean.empty() ? std::string("/") : clean;
}

// The root's slash is not doubled: Child("/", "music") is "/music", while Child("/home", "music")
// is "/home/music".
std::string Child(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

}  // namespace

TMp3FileDialog::TMp3FileDialog(const std::string& folder, QWidget* parent)
    : QDialog(parent),
      FFolderBox(new QLineEdit),
      FUp(new QToolButton),
      FList(new QTreeView),
      FModel(new QStandardItemModel(this)),
      FError(new QLabel),
      FOpen(new QPushButton(QStringLiteral("打开(&O)"))) {
  setObjectName("Mp3FileDialog");
  setWindowTitle(QStringLiteral("添加文件"));
  resize(680, 440);

  auto* lookIn = new QLabel(QStringLiteral("查找范围(&L)："));
  lookIn->setBuddy(FFolderBox);
  FFolderBox->setObjectName("edtFolder");
  FUp->setObjectName("btnUp");
  FUp->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
  FUp->setToolTip(QStringLiteral("上一级目录 (Backspace)"));
  FUp->setAutoRaise(true);

  FModel->setHorizontalHeaderLabels({QStringLiteral("名称"), QStringLiteral("大小"),
                                     QStringLiteral("类型"), QStringLiteral("修改日期")});
  FList->setObjectName("lstFiles");
  FList->setModel(FModel);
  FList->setRootIsDecorated(false);
  FList->setItemsExpandable(false);
  FList->setUniformRowHeights(true);
  FList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  FList->setSelectionBehavior(QAbstractItemView::SelectRows);
  FList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FList->header()->setStretchLastSection(false);
  FList->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  for (int column = 1; column < 4; ++column)
    FList->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);

  FError->setObjectName("lblError");
  FError->setWordWrap(true);
  FError->setStyleSheet(QStringLiteral("color: #b00000;"));
  FError->hide();

  auto* kind = new QLabel(QStringLiteral("文件类型：") + QString::fromUtf8(kMp3FileFilter));
  auto* buttons = new QDialogButtonBox;
  FOpen->setObjectName("btnOpen");
  FOpen->setDefault(true);
  buttons->addButton(FOpen, QDialogButtonBox::AcceptRole);
  buttons->addButton(QDialogButtonBox::Cancel);

  auto* grid = new QGridLayout(this);
  grid->addWidget(lookIn, 0, 0);
  grid->addWidget(FFolderBox, 0, 1);
  grid->addWidget(FUp, 0, 2);
  grid->addWidget(FList, 1, 0, 1, 3);
  grid->addWidget(FError, 2, 0, 1, 3);
  grid->addWidget(kind, 3, 0, 1, 2);
  grid->addWidget(buttons, 3, 2);
  grid->setColumnStretch(1, 1);

  connect(FUp, &QToolButton::clicked, this, &TMp3FileDialog::GoUp);
  connect(FList, &QTreeView::doubleClicked, this, &TMp3FileDialog::OpenRow);
  connect(buttons, &QDialogButtonBox::accepted, this, &TMp3FileDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &TMp3FileDialog::reject);

  // When the home folder cannot be read either, the list stays empty, FFolder stays empty and the
  // error label says why.
  if (!ShowFolder(folder)) ShowFolder(ToFsPath(QDir::homePath()));
  FList->setFocus();
}

bool TMp3FileDialog::ShowFolder(const std::string& wanted) {
  const std::string folder = CleanFolder(wanted);
  std::vector<TFolderEntry> entries;
  try {
    // ListFolder reports failure by throwing eFileError. Returning here, before the model, FFolder
    // or the box is touched, keeps the earlier listing on screen.
    entries = ListFolder(folder);
  } catch (const eFileError& e) {
    FError->setText(FileErrorText(e));
    FError->show();
    return false;
  }
  FError->hide();
  // Folders first, then the MP3 files, each in name order; hidden names left out.
  const QCollator collator = NameCollator();
  struct TRow {
    const TFolderEntry* Entry;
    QString Name;
    QCollatorSortKey Key;
  };
  std::vector<TRow> rows;
  for (const TFolderEntry& e : entries) {
    // An empty name is skipped along with hidden ones. Folders are always kept, files only with
    // the ".mp3" extension.
    if (e.Name.empty() || e.Name.front() == '.') continue;
    if (!e.IsFolder && !HasFileExt(e.Name, ".mp3")) continue;
    const QString name = DisplayPath(e.Name);
    // Rows point into entries, which lives unchanged until the model is filled below.
    rows.push_back({&e, name, collator.sortKey(name)});
  }
  // Folders sort before files. Within each group the key decides, and stable_sort keeps the
  // listing's order for names whose keys compare equal.
  std::stable_sort(rows.begin(), rows.end(), [](const TRow& a, const TRow& b) {
    if (a.Entry->IsFolder != b.Entry->IsFolder) return a.Entry->IsFolder;
    return a.Key.compare(b.Key) < 0;
  });
  // Reached only after a successful read, so the old rows are replaced only by a real new listing.
  FModel->removeRows(0, FModel->rowCount());
  const QIcon folderIcon = style()->standardIcon(QStyle::SP_DirIcon);
  const QIcon fileIcon = style()->standardIcon(QStyle::SP_FileIcon);
  for (const TRow& r : rows) {
    const TFolderEntry& e = *r.Entry;
    auto* name = new QStandardItem(e.IsFolder ? folderIcon : fileIcon, r.Name);
    const std::string path = Child(folder, e.Name);
    // The role holds the full path (folder plus raw name), not the displayed text, so opening a
    // row never depends on how its name was decoded.
    name->setData(QByteArray(path.data(), static_cast<qsizetype>(path.size())), kPathRole);
    name->setData(e.IsFolder, kFolderRole);
    auto* size =
        new QStandardItem(e.IsFolder ? QString() : FileSizeText(static_cast<qint64>(e.Size)));
    size->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* type =
        new QStandardItem(e.IsFolder ? QStringLiteral("文件夹") : QStringLiteral("MP3 文件"));
    // Modified is a count of seconds since the epoch.
    auto* time = new QStandardItem(FileTimeText(QDateTime::fromSecsSinceEpoch(e.Modified)));
    FModel->appendRow({name, size, type, time});
  }
  FFolder = folder;
  FFolderBox->setText(DisplayPath(folder));
  // Selecting the first row gives Enter something to act on at once. An empty folder leaves no
  // current row.
  if (FModel->rowCount() > 0) FList->setCurrentIndex(FModel->index(0, 0));
  return true;
}

std::string TMp3FileDialog::PathOf(int row) const {
  const QByteArray bytes = FModel->item(row, 0)->data(kPathRole).toByteArray();
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

bool TMp3FileDialog::IsFolderRow(int row) const {
  return FModel->item(row, 0)->data(kFolderRole).toBool();
}

void TMp3FileDialog::GoUp() {
  if (FFolder == "/") return;
  const std::string from = FFolder;
  // parent_path of "/home/music" is "/home", and of "/music" is "/". The root returns early above
  // because it has no parent. If the parent cannot be read, the old folder stays and nothing is
  // selected.
  if (!ShowFolder(std::filesystem::path(FFolder).parent_path().string())) return;
  // The folder left stays in sight.
  for (int row = 0; row < FModel->rowCount(); ++row)
    if (PathOf(row) == from) FList->setCurrentIndex(FModel->index(row, 0));
}

void TMp3FileDialog::OpenRow(const QModelIndex& index) {
  if (!index.isValid()) return;
  if (IsFolderRow(index.row())) {
    ShowFolder(PathOf(index.row()));
    return;
  }
  // A double click on a file takes that file alone, whatever else is selected.
  FChosen = {PathOf(index.row())};
  QDialog::accept();
}

bool TMp3FileDialog::GoToTyped() {
  const QString typed = FFolderBox->text().trimmed();
  // False only when the box is empty or still shows the current folder, so accept goes on to the
  // list. Any other text is handled here and yields true, even when it names nothing.
  if (typed.isEmpty() || typed == DisplayPath(FFolder)) return false;
  QString expanded = typed;
  // Only a leading "~" alone or followed by "/" is expanded: "~/music" becomes the home path plus
  // "/music", while "~user" is left as typed.
  if (expanded == "~" || expanded.startsWith("~/")) expanded.replace(0, 1, QDir::homePath());
  const std::string path = ToFsPath(expanded);
  if (IsFolder(path)) {
    ShowFolder(path);
  } else if (HasFileExt(path, ".mp3") && QFileInfo(expanded).isFile()) {
    FChosen = {path};
    QDialog::accept();
  } else {
    FError->setText(QStringLiteral("找不到目录或MP3文件 %1").arg(typed));
    FError->show();
  }
  return true;
}

void TMp3FileDialog::accept() {
  // Enter in the folder box first tries the typed text. Only when GoToTyped declines does Enter
  // act on the list's selection.
  if (FFolderBox->hasFocus() && GoToTyped()) return;
  QModelIndexList rows = FList->selectionModel()->selectedRows(0);
  // selectedRows follows the order of selecting, so sorting by row gives ChosenFiles the list's
  // order.
  std::sort(rows.begin(), rows.end(),
            [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  // Only a lone selected folder is opened. When several rows are selected, folders among them are
  // ignored and only files are taken.
  if (rows.size() == 1 && IsFolderRow(rows.front().row())) {
    ShowFolder(PathOf(rows.front().row()));
    FList->setFocus();
    return;
  }
  std::vector<std::string> files;
  for (const QModelIndex& index : rows)
    if (!IsFolderRow(index.row())) files.push_back(PathOf(index.row()));
  // With nothing selected, or only folders, the dialog stays open.
  if (files.empty()) return;
  FChosen = std::move(files);
  QDialog::accept();
}

void TMp3FileDialog::keyPressEvent(QKeyEvent* event) {
  // Backspace goes up only when the folder box lacks focus, so it still deletes text there. Alt+Up
  // goes up from anywhere, but only with no other modifier held.
  const bool backspace = event->key() == Qt::Key_Backspace && !FFolderBox->hasFocus();
  const bool altUp = event->key() == Qt::Key_Up && event->modifiers() == Qt::AltModifier;
  if (backspace || altUp) {
    GoUp();
    return;
  }
  QDialog::keyPressEvent(event);
}
