/*
 * Builds and shows the modal About box: a fixed-size dialog holding the application's icon, its
 * title in red, the rights notice in blue and a close button. ShowModal makes a fresh dialog for
 * each showing, so nothing is kept between showings, and the button's click accepts the dialog and
 * so ends exec.
 */
#include "ui/AboutFrm.h"

#include <QLabel>
#include <QPalette>
#include <QPushButton>

#include "ui/AppUtils.h"
#include "ui/FormUtils.h"

namespace {

// The labels' own font: bold, 8 points, in the given colour. Taller than the
// design's 13 pixels where the face needs it, so no line is clipped.
void StyleLabel(QLabel& label, const QColor& colour, int left, int top, int width) {
  QFont font(QStringList{"MS Sans Serif", "Microsoft Sans Serif", "DejaVu Sans"});
  font.setStyleHint(QFont::SansSerif);
  font.setPointSize(8);
  font.setBold(true);
  label.setFont(font);
  QPalette palette = label.palette();
  palette.setColor(QPalette::WindowText, colour);
  label.setPalette(palette);
  // The height follows the chosen face: metrics 15 pixels high give 17, while a face under 11
  // pixels high still gets the design's 13.
  label.setGeometry(left, top, width, std::max(13, label.fontMetrics().height() + 2));
}

}  // namespace

TAboutForm::TAboutForm(QWidget* parent)
    : QDialog(parent),
      FImage(new QLabel(this)),
      FVersionInfo(new QLabel(this)),
      FCopyrightInfo(new QLabel(this)),
      FOK(new QPushButton(this)) {
  SetFormFont(*this);
  setWindowTitle(QString::fromUtf8("关于"));
  setFixedSize(292, 282);

  FImage->setObjectName("Image1");
  FImage->setGeometry(10, 2, 129, 129);
  FImage->setAlignment(Qt::AlignCenter);
  // The 128-pixel picture sits centred in a 129-pixel square label.
  FImage->setPixmap(ApplicationIcon().pixmap(QSize(128, 128)));

  FVersionInfo->setObjectName("lblVersionInfo");
  StyleLabel(*FVersionInfo, Qt::red, 148, 16, 137);
  FVersionInfo->setText(ApplicationTitle());

  FCopyrightInfo->setObjectName("lblCopyrightInfo");
  StyleLabel(*FCopyrightInfo, Qt::blue, 6, 146, 276);
  FCopyrightInfo->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  FCopyrightInfo->setText(QString::fromUtf8(kCopyrightNotice));

  FOK->setObjectName("btnOK");
  FOK->setGeometry(107, 242, 75, 23);
  FOK->setText(QString::fromUtf8("关闭"));
  FOK->setDefault(true);  // Enter presses it; Esc closes the dialog as well
  connect(FOK, &QPushButton::clicked, this, &TAboutForm::btnOKClick);
}

void TAboutForm::ShowModal(QWidget* parent) {
  // The dialog lives on the stack, so it is destroyed as soon as exec returns.
  TAboutForm form(parent);
  form.exec();
}

void TAboutForm::btnOKClick() {
  accept();
}
