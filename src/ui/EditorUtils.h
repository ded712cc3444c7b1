#pragma once
// Pieces the tag editor pages share: boxes limited to the bytes an ID3v1
// field holds, reading and setting a box's text whatever its kind, the genre
// drop-downs and the cover picture box.

#include <QByteArray>
#include <QPixmap>
#include <QString>
#include <QValidator>
#include <QWidget>
#include <array>
#include <optional>
#include <string>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class TDialogs;

// The captions of the six inner pages of the ID3v2 side, in their order:
// general, comment, professional, lyric, extra, cover.
inline constexpr std::array<const char*, 6> kTag2PageCaptions = {
    "常规信息(&G)", "备注(&C)", "专业信息(&P)", "歌词(&L)", "扩展信息(&I)", "封面"};

// A widget of the given kind and name.
template <typename T>
T* Named(const char* name) {
  auto* widget = new T;
  widget->setObjectName(name);
  return widget;
}
// A memo of the ID3v2 side: a vertical scroll bar always; Tab leaves it.
QPlainTextEdit* MakeMemo(const char* name);
// The ID3v2 track box: at most four digits.
QLineEdit* MakeTrackEdit(const char* name);

// Refuses any edit that would make the text longer than `maxBytes` of GBK,
// which is how an ID3v1 field counts its width (a Chinese character takes two).
class TLegacyBytesValidator : public QValidator {
 public:
  TLegacyBytesValidator(size_t maxBytes, QObject* parent);
  State validate(QString& input, int& position) const override;

 private:
  size_t FMaxBytes;
};

// The text of an edit box, a drop-down or a memo.
QString BoxText(const QWidget* box);
// Sets it (a drop-down through SetGenreText).
void SetBoxText(QWidget* box, const QString& text);

// The genre drop-downs: pick-only, the empty entry first and then the genre
// names in alphabetical order. A text that is not among them (an ID3v2 genre
// may be any text) is shown as one extra entry at the end, which the next
// text replaces.
void FillGenreBox(QComboBox& box);
void SetGenreText(QComboBox& box, const QString& text);

// A cover picture the user chose: its path and its bytes.
struct TChosenCover {
  std::string Path;  // the file system's bytes
  QByteArray Bytes;
};
// Asks for a cover picture (the open dialog of `dialogs`). Nothing when the
// user cancelled, or when the file holds no JPEG or PNG picture: the error
// box then names it, and nothing is put into a tag.
std::optional<TChosenCover> BrowseCover(TDialogs& dialogs, QWidget* owner);

// Whether the bytes hold a JPEG or PNG picture (judged by what they hold, not
// by a file name).
bool IsCoverPicture(const QByteArray& bytes);

// The cover picture box: shows a JPEG or PNG picture scaled to fit, keeping
// its aspect ratio. It keeps the picture's own bytes, so the picture can be
// saved again exactly as it came.
class TCoverImage : public QWidget {
  Q_OBJECT

 public:
  explicit TCoverImage(QWidget* parent = nullptr);
  // Shows the picture held in `bytes`; false (and the box cleared) when they
  // are no JPEG or PNG picture.
  bool LoadPicture(const QByteArray& bytes);
  void Clear();
  bool IsEmpty() const { return FBytes.isEmpty(); }
  const QByteArray& PictureBytes() const { return FBytes; }
  const QPixmap& Picture() const { return FPicture; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QByteArray FBytes;
  QPixmap FPicture;
};
