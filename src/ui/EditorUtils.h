#pragma once
// Pieces the tag editor pages share: boxes limited to the bytes an ID3v1
// field holds, reading and setting a box's text whatever its kind, the genre
// drop-downs and the cover picture box.

#include <QByteArray>
#include <QPixmap>
#include <QString>
#include <QToolButton>
#include <QValidator>
#include <QWidget>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/TagFields.h"
#include "workflow/TagWriter.h"

class QComboBox;
class QKeyEvent;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class TDialogs;

// The captions of the six inner pages of the ID3v2 side, in their order:
// general, comment, professional, lyric, extra, cover.
inline constexpr std::array<const char*, 6> kTag2PageCaptions = {
    "常规信息(&G)", "备注(&C)", "专业信息(&P)", "歌词(&L)", "扩展信息(&I)", "封面"};

// ---- The fields of the editor pages -----------------------------------------------

// A field that an editor page shows: one of the ID3v1 tag's or one of the
// ID3v2 tag's, named by the model's field enums, so that a misspelt field
// does not compile.
class TPageField {
 public:
  constexpr TPageField(TTag1Field field) : FTag1(true), FIndex(static_cast<int>(field)) {}
  constexpr TPageField(TTag2Field field) : FTag1(false), FIndex(static_cast<int>(field)) {}
  constexpr bool IsTag1() const { return FTag1; }
  constexpr TTag1Field Tag1() const { return static_cast<TTag1Field>(FIndex); }  // IsTag1()
  constexpr TTag2Field Tag2() const { return static_cast<TTag2Field>(FIndex); }  // !IsTag1()
  constexpr bool operator==(const TPageField&) const = default;
  // The record's writable field.
  TTagField TagField() const;

 private:
  bool FTag1;
  int FIndex;
};

// The caption of every ID3v2 field that the editor pages show, and the ID3v1
// field that holds the same value: it takes the same caption, and the
// single-file editor's copy buttons pair the two. The words are the
// program's own: "作曲" holds the original artist (TOPE) and "制作" the
// composer (TCOM).
struct TFieldCaption {
  TTag2Field Field;
  const char* Caption;
  std::optional<TTag1Field> Tag1 = std::nullopt;
};
// clang-format off
inline constexpr TFieldCaption kFieldCaptions[] = {
    {TTag2Field::Title2,            "歌名",     TTag1Field::Title},
    {TTag2Field::Artist2,           "歌手",     TTag1Field::Artist},
    {TTag2Field::Album2,            "专辑",     TTag1Field::Album},
    {TTag2Field::Year2,             "年代",     TTag1Field::Year},
    {TTag2Field::Genre2,            "流派",     TTag1Field::Genre},
    {TTag2Field::Comment2,          "备注",     TTag1Field::Comment},
    {TTag2Field::Track2,            "音轨"},
    {TTag2Field::OriginalArtist2,   "作曲"},
    {TTag2Field::OriginalLyricist2, "歌词原创"},
    {TTag2Field::Lyricist2,         "填词"},
    {TTag2Field::Band2,             "演奏"},
    {TTag2Field::Composer2,         "制作"},
    {TTag2Field::Conductor2,        "指挥"},
    {TTag2Field::Lyric2,            "歌词"},
    {TTag2Field::Publisher2,        "发行商"},
    {TTag2Field::Encoder2,          "编码"},
    {TTag2Field::Copyright2,        "版权商"},
    {TTag2Field::CopyrightInfo2,    "版权信息"},
    {TTag2Field::CommercialInfo2,   "商业信息"},
    {TTag2Field::RadioStationName2, "下载站点"},
    {TTag2Field::FileWebpage2,      "网址"},
    {TTag2Field::ArtistWebpage2,    "歌手官网"},
};
// clang-format on

// The row of kFieldCaptions that captions the field; nullptr for a field
// that no editor page shows.
constexpr const TFieldCaption* FieldCaptionRow(TPageField field) {
  for (const TFieldCaption& row : kFieldCaptions)
    if (field.IsTag1() ? row.Tag1 == field.Tag1() : row.Field == field.Tag2()) return &row;
  return nullptr;
}

// The table captions exactly the fields that the record lets an editor set:
// every ID3v2 field with an accessor and every ID3v1 field, each once.
constexpr bool FieldCaptionsCoverTheEditableFields() {
  for (const TFrameInfo& info : FrameTable) {
    int rows = 0;
    for (const TFieldCaption& row : kFieldCaptions) rows += row.Field == info.Field;
    if (rows != (info.HasAccessor ? 1 : 0)) return false;
  }
  for (const TID3v1FieldInfo& info : ID3v1FieldTable) {
    int rows = 0;
    for (const TFieldCaption& row : kFieldCaptions) rows += row.Tag1 == info.Field;
    if (rows != 1) return false;
  }
  return true;
}
static_assert(FieldCaptionsCoverTheEditableFields(),
              "kFieldCaptions must caption each editable field once");

// The caption of a field an editor page shows.
QString FieldCaption(TPageField field);
// The ID3v2 field that holds the same value as an ID3v1 field.
constexpr TTag2Field Tag1Twin(TTag1Field field) {
  return FieldCaptionRow(field)->Field;
}

// Where a field row stands on its page: the ID3v1 group, or one of the inner
// pages of the ID3v2 group (in the order of kTag2PageCaptions).
enum TFieldPlace : int {
  ID3v1Side = -1,
  GeneralPage,
  CommentPage,
  ProfessionalPage,
  LyricPage,
  ExtraPage,
  CoverPage
};

// The kind of a row's value box: a line edit, the ID3v2 track (at most four
// digits), a genre drop-down or a memo.
enum class TBoxKind { Line, Track, Genre, Memo };

// One field row of an editor page: the field, its value box's name and kind,
// and where it stands (the row of its place's grid, and column 0 or 1 of an
// inner page's two columns of boxes). A row of the batch page also has a
// check box (the field is written when ticked) and may have a drop-down
// button that stands for its caption; its track row has no value box of its
// own. Each page walks its table of rows to make, caption, load and write
// back its boxes.
struct TFieldRow {
  TPageField Field;
  const char* Box;
  TBoxKind Kind;
  TFieldPlace Place;
  int Row, Column;
  const char* Check = nullptr;
  const char* MenuButton = nullptr;
};

// The indexes of the rows of `rows` that stand at `place`, in reading order:
// row by row, and left to right within a row. The pages make their boxes in
// this order, which is the order Tab goes through them.
std::vector<size_t> ReadingOrder(std::span<const TFieldRow> rows, TFieldPlace place);

// How many bytes of GBK the row's box may hold: the width of its ID3v1 field
// (a genre, a name from the list, is cut as a text field when copied there);
// 0 (no limit) on the ID3v2 side.
size_t LegacyBoxBytes(const TFieldRow& row);
// The value box of a row, named as the row says: a line edit (that holds at
// most LegacyBoxBytes(row) bytes of GBK on the ID3v1 side), the track box, a
// genre drop-down (for FillGenreBox) or a memo.
QWidget* MakeFieldBox(const TFieldRow& row);

// A widget of the given kind and name.
template <typename T>
T* Named(const char* name) {
  auto* widget = new T;
  widget->setObjectName(name);
  return widget;
}
// A memo of the ID3v2 side: a vertical scroll bar always; Tab leaves it.
QPlainTextEdit* MakeMemo(const char* name);
// The inner pages of an editor page: six tabs side by side that all show, at
// the window's smallest size too: they take less room beside their captions,
// and never hide behind scroll arrows.
void ShowAllTabs(QTabWidget& pages);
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
// names in alphabetical order. On the ID3v2 side a text that is not among them
// (an ID3v2 genre may be any text) is shown as one extra entry at the end,
// which the next text replaces; an ID3v1 box holds the list's names only (the
// tag stores a genre's number), so such a text leaves it empty.
void FillGenreBox(QComboBox& box);
void SetGenreText(QComboBox& box, const QString& text);
// Whether the box is an ID3v1 genre box, which takes the list's names only.
bool IsListOnlyGenreBox(const QComboBox& box);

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
// The extension of the picture's own format: ".png" for PNG bytes, else ".jpg".
std::string PictureExtension(const QByteArray& bytes);

// A drop-down button: its main part does its own command, its arrow opens its
// menu, and so do Alt+Down and F4 when it has the focus, so that the menu is
// reached without a mouse.
class TDropDownButton : public QToolButton {
  Q_OBJECT

 public:
  explicit TDropDownButton(QWidget* parent = nullptr);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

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
