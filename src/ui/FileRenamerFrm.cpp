/*
 * Builds the rename page: one group holds the mask, its preview, the track format, the replacement
 * text and the button, and a second group beside it holds the scrolling hint. Each change to the
 * mask's text refreshes the preview through FileNamePreview. The button reads the three settings
 * once and hands RenameMp3 to the window's run over the checked rows, then shows that run's
 * summary. InitFileRenamerPage runs after construction to set the texts and the first choices.
 */
#include "ui/FileRenamerFrm.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/DialogUtils.h"
#include "ui/EditorUtils.h"
#include "workflow/FileNameMask.h"
#include "workflow/FileRenamer.h"

QString RenamerHintText() {
  // Each line pairs a token of the left column with one of the right, set apart by this fixed run
  // of spaces.
  const QString gap(27, ' ');
  return QStringLiteral("%1 - 歌手") + gap + QStringLiteral("%6 - 流派\n\n") +
         QStringLiteral("%2 - 歌名") + gap + QStringLiteral("%7 - 音轨\n\n") +
         QStringLiteral("%3 - 专辑") + gap + QStringLiteral("%8 - 比特率\n\n") +
         QStringLiteral("%4 - 年代") + gap + QStringLiteral("%F - 原文件名\n\n") +
         QStringLiteral("%5 - 备注") + gap + QStringLiteral("%T - 时长\n\n") +
         QStringLiteral(
             "您可以在文件名格式列表框中选择一种默认格式,"
             "也可以使用上面的通配符和任意字符构成文件名格式，"
             "如：%1 - %2.\n如果您担心在文件名中输入了非法字符，还可设置替换字符或字符串");
}

TFileRenamerPage::TFileRenamerPage(TDialogs& dialogs, TRunLinks links, QWidget* parent)
    : QWidget(parent),
      FDialogs(dialogs),
      FLinks(std::move(links)),
      grpFileName(Named<QGroupBox>("grpFileName")),
      lblFileNameMask(Named<QLabel>("lblFileNameMask")),
      cbbFileNameMask(Named<QComboBox>("cbbFileNameMask")),
      lblPreview(Named<QLabel>("lblPreview")),
      edtPreview(Named<QLineEdit>("edtPreview")),
      lblTrackFormat(Named<QLabel>("lblTrackFormat")),
      cbbTrackFormat(Named<QComboBox>("cbbTrackFormat")),
      lblReplace(Named<QLabel>("lblReplace")),
      edtReplace(Named<QLineEdit>("edtReplace")),
      btnRename(Named<QPushButton>("btnRename")),
      grpHint(Named<QGroupBox>("grpHint")),
      lblHint(Named<QLabel>("lblHint")) {
  setObjectName("FileRenamerPage");
  cbbFileNameMask->setEditable(true);
  // Editable without inserting: a typed mask is used as it stands but is never added to the list.
  cbbFileNameMask->setInsertPolicy(QComboBox::NoInsert);
  // A mask is typed as it is meant: "%2" is not completed into "%2 - %1".
  cbbFileNameMask->setCompleter(nullptr);
  cbbFileNameMask->addItems({QStringLiteral("%1 - %2"), QStringLiteral("%2 - %1")});
  edtPreview->setReadOnly(true);
  // The formats are added in the order TrackFormats gives, so the index chosen in
  // InitFileRenamerPage depends on that order.
  for (std::string_view format : TrackFormats)
    cbbTrackFormat->addItem(
        QString::fromUtf8(format.data(), static_cast<qsizetype>(format.size())));
  lblFileNameMask->setBuddy(cbbFileNameMask);
  lblPreview->setBuddy(edtPreview);
  lblTrackFormat->setBuddy(cbbTrackFormat);
  lblReplace->setBuddy(edtReplace);
  lblHint->setWordWrap(true);
  lblHint->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  // The mask and preview span columns 1 and 2; the replacement label spans all three columns, and
  // its edit field takes the first two so the button sits at its right.
  auto* grid = new QGridLayout(grpFileName);
  grid->setVerticalSpacing(6);
  grid->addWidget(lblFileNameMask, 0, 0);
  grid->addWidget(cbbFileNameMask, 0, 1, 1, 2);
  grid->addWidget(lblPreview, 1, 0);
  grid->addWidget(edtPreview, 1, 1, 1, 2);
  grid->addWidget(lblTrackFormat, 2, 0);
  grid->addWidget(cbbTrackFormat, 2, 1, Qt::AlignLeft);
  grid->addWidget(lblReplace, 3, 0, 1, 3);
  grid->addWidget(edtReplace, 4, 0, 1, 2);
  grid->addWidget(btnRename, 4, 2);
  grid->setColumnStretch(1, 1);
  // The empty row 5 takes the extra height, keeping the settings at the top of the group.
  grid->setRowStretch(5, 1);
  // The hint is the tallest thing of the pages: when the page area is made
  // smaller than it, it scrolls rather than holding the area open.
  auto* scroll = Named<QScrollArea>("scrHint");
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setWidget(lblHint);
  scroll->setMinimumHeight(60);
  // With no background filled, the group box's own background shows behind the hint.
  scroll->viewport()->setAutoFillBackground(false);
  lblHint->setAutoFillBackground(false);
  auto* hint = new QVBoxLayout(grpHint);
  hint->addWidget(scroll);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  // Equal stretch factors split the page's width evenly between settings and hint.
  layout->addWidget(grpFileName, 1);
  layout->addWidget(grpHint, 1);

  // currentTextChanged fires on typing as well as on picking an item, so the preview follows each
  // keystroke.
  connect(cbbFileNameMask, &QComboBox::currentTextChanged, this,
          &TFileRenamerPage::cbbFileNameMaskPropertiesChange);
  connect(btnRename, &QPushButton::clicked, this, &TFileRenamerPage::btnRenameClick);
}

void TFileRenamerPage::InitFileRenamerPage() {
  grpFileName->setTitle(QStringLiteral("文件名设置"));
  lblFileNameMask->setText(QStringLiteral("文件名格式(&N)"));
  lblPreview->setText(QStringLiteral("文件名预览(&P)"));
  lblTrackFormat->setText(QStringLiteral("音轨格式化(&T)"));
  lblReplace->setText(QStringLiteral("不可用字符（如： / \\ : * ? < > \" |）替换为(&B)"));
  btnRename->setText(QStringLiteral("重命名(&R)"));
  grpHint->setTitle(QStringLiteral("提示"));
  lblHint->setText(RenamerHintText());
  cbbFileNameMask->setCurrentIndex(0);
  cbbTrackFormat->setCurrentIndex(1);  // "XX"
  // Adding items to the empty combo already made index 0 current before the signal was connected,
  // so setting it again emits nothing and the preview must be filled by this call.
  cbbFileNameMaskPropertiesChange();
}

void TFileRenamerPage::cbbFileNameMaskPropertiesChange() {
  // The mask crosses to the model as UTF-8 through toStdString, and the preview comes back the
  // same way.
  edtPreview->setText(
      QString::fromStdString(FileNamePreview(cbbFileNameMask->currentText().toStdString())));
}

void TFileRenamerPage::btnRenameClick() {
  // With nothing checked the user is told so and no run starts.
  if (FLinks.CheckedCount() == 0) {
    FDialogs.ShowInfo(this, QStringLiteral("请勾选您想要重命名的Mp3文件"));
    return;
  }
  // The settings are read once before the run, so every file in it uses the same mask, format and
  // replacement even if the page is edited meanwhile.
  TRenameSettings settings;
  settings.Mask = cbbFileNameMask->currentText().toStdString();
  settings.TrackFormat = cbbTrackFormat->currentText().toStdString();
  settings.Replacement = edtReplace->text().toStdString();
  const TRunReport report =
      FLinks.RunOverCheckedRows([&](TMp3& record, size_t, std::vector<TRunNote>&, TReplaceGroup&) {
        RenameMp3(record, settings);
      });
  // Files that could not be renamed are listed under this heading, together with any stop count.
  ShowRunSummary(FDialogs, this, report, QStringLiteral("以下文件未能重命名："));
}
