/*
 * Builds a fixed-size modal dialog with a painted information symbol, a wrapping message and two
 * buttons. AskSelectAll creates the dialog on its own stack, runs it with exec, and returns true
 * only when the dialog was accepted. The select-all button accepts and the cancel button rejects.
 * KeptTogether prepares the message so that the wrapping label cannot split a bracketed button
 * name across two lines.
 */
#include "ui/SelectInfoFrm.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

#include "ui/FormUtils.h"

QString KeptTogether(const QString& text) {
  // WORD JOINER between the characters: a line is never broken there.
  static const QChar kJoiner(0x2060);
  QString kept;
  bool inside = false;
  // Outside the brackets the characters are copied unchanged. Inside, a joiner goes before every
  // character except another 【. So "【全选】" becomes 【, joiner, 全, joiner, 选, joiner, 】, and the
  // joiner before 】 keeps the closing bracket on the same line.
  for (QChar c : text) {
    if (inside && c != QChar(u'【')) kept += kJoiner;
    kept += c;
    if (c == QChar(u'【')) inside = true;
    if (c == QChar(u'】')) inside = false;
  }
  return kept;
}

QPixmap InformationPicture(int size) {
  QPixmap picture(size, size);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal s = size;
  // The gradient centre sits above and left of the middle, so the disc is light at the upper left
  // and darkens toward the rim. For size 96 the centre is (36.48, 30.72), the radius 57.6 and the
  // outline 2 pixels wide.
  QRadialGradient disc(QPointF(s * 0.38, s * 0.32), s * 0.6);
  disc.setColorAt(0, QColor(96, 160, 240));
  disc.setColorAt(1, QColor(28, 84, 178));
  p.setPen(QPen(QColor(20, 60, 140), s / 48));
  p.setBrush(disc);
  p.drawEllipse(QRectF(s * 0.04, s * 0.04, s * 0.92, s * 0.92));
  // The white dot and bar are drawn without a pen, so they get no dark outline.
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawEllipse(QRectF(s * 0.43, s * 0.2, s * 0.14, s * 0.14));  // the dot of the "i"
  p.drawRoundedRect(QRectF(s * 0.435, s * 0.4, s * 0.13, s * 0.4), s * 0.03, s * 0.03);
  return picture;
}

TSelectInfoForm::TSelectInfoForm(QWidget* parent)
    : QDialog(parent),
      FImage(new QLabel(this)),
      FInfo(new QLabel(this)),
      FSelectAll(new QPushButton(this)),
      FCancel(new QPushButton(this)) {
  SetFormFont(*this);
  setWindowTitle(QStringLiteral("批处理信息"));
  // Every child below is placed with absolute geometry inside these 381 x 170 pixels, so changing
  // the size means moving the children too.
  setFixedSize(381, 170);

  FImage->setObjectName("cxImage1");
  FImage->setGeometry(16, 16, 97, 97);
  FImage->setAlignment(Qt::AlignCenter);
  // The picture takes no input; it stays enabled, as a disabled label shows
  // its picture grey.
  FImage->setPixmap(InformationPicture(96));

  FInfo->setObjectName("lblInfo");
  QFont font = FInfo->font();
  font.setPointSize(9);
  FInfo->setFont(font);
  FInfo->setWordWrap(true);
  FInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  FInfo->setGeometry(129, 16, 216, 81);
  FInfo->setText(KeptTogether(QStringLiteral(
      "您尚未勾选任何Mp3文件。如果您需要批处理全部Mp3文件，请点击【全选】，否则，点击【取消】")));

  FSelectAll->setObjectName("btnSelectAll");
  QFont bold(QStringList{"Tahoma", "DejaVu Sans"});
  bold.setPointSize(10);
  bold.setBold(true);
  FSelectAll->setFont(bold);
  FSelectAll->setText(QStringLiteral("全选(&A)"));
  FSelectAll->setGeometry(95, 130, 86, 26);
  FSelectAll->setDefault(true);  // Enter

  FCancel->setObjectName("btnCancel");
  FCancel->setText(QStringLiteral("取消(&C)"));
  FCancel->setGeometry(197, 130, 86, 26);

  connect(FSelectAll, &QPushButton::clicked, this, &TSelectInfoForm::btnSelectAllClick);
  connect(FCancel, &QPushButton::clicked, this, &TSelectInfoForm::btnCancelClick);
}

bool TSelectInfoForm::AskSelectAll(QWidget* parent) {
  // The dialog lives only for this call; exec blocks until it is closed by a button, Esc or the
  // close box.
  TSelectInfoForm form(parent);
  return form.exec() == QDialog::Accepted;
}

void TSelectInfoForm::btnSelectAllClick() {
  accept();
}

void TSelectInfoForm::btnCancelClick() {
  reject();  // Esc and the close box reject as well
}
