#pragma once
// The About box: the program's picture, its title and the rights notice.

#include <QDialog>

class QLabel;
class QPushButton;

class TAboutForm : public QDialog {
  Q_OBJECT

 public:
  // Builds the box with all its texts: caption "关于", the title label showing
  // ApplicationTitle(), the rights notice, and the button "关闭" (which Enter
  // and Esc both press). The form font is set first; the two labels keep
  // fonts of their own.
  explicit TAboutForm(QWidget* parent = nullptr);

  QLabel* lblVersionInfo() const { return FVersionInfo; }
  QLabel* lblCopyrightInfo() const { return FCopyrightInfo; }
  QLabel* Image1() const { return FImage; }
  QPushButton* btnOK() const { return FOK; }

  // Shows a fresh About box modally over `parent` and returns when it closes.
  static void ShowModal(QWidget* parent);

 private slots:
  void btnOKClick();

 private:
  QLabel* FImage;
  QLabel* FVersionInfo;
  QLabel* FCopyrightInfo;
  QPushButton* FOK;
};

// The rights notice shown in the About box.
inline constexpr char kCopyrightNotice[] = "Copyright © 2024 VelmoraSoft 版权所有";
