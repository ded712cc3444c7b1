#pragma once
// Application-wide facts and set-up shared by the program's windows: the
// title, the Chinese translation of Qt's standard texts, the pictures of the
// actions, the help page and the support address, and path conversion.

#include <QCollator>
#include <QIcon>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <string>
#include <string_view>
#include <vector>

class QCoreApplication;
class QDateTime;

// The application title: the main window's caption and every message box's.
// The version comes from the project's VERSION in the top CMakeLists.txt.
inline constexpr char kApplicationTitle[] = "Lorvane " LORVANE_VERSION;

// The title as the application holds it: the one SetApplicationTitle gave the
// application object, else kApplicationTitle.
QString ApplicationTitle();
// Gives the application object its title (main() gives it kApplicationTitle).
// It is kept apart from Qt's display name, which the window system would
// append to the caption of every dialog ("关于 — Lorvane 3.10").
void SetApplicationTitle(const QString& title);

// Loads Qt's own Chinese texts (qtbase_zh_CN.qm: "是(&Y)", "否(&N)", "取消", …)
// into `app`, from Qt's translations folder, or failing that from the
// program's installed share/lorvane/translations, and makes Simplified Chinese
// the default locale (dates, sizes and the descriptions of file types in Qt's
// dialogs), whatever the system's locale is. The translator is a child of
// `app`. Returns false when no catalogue could be loaded (texts stay English).
bool InstallChineseTranslation(QCoreApplication& app);
// The locale the window speaks: Simplified Chinese (China).
QLocale ChineseLocale();
// The order in which the window lists names (files, titles, artists, …) for a
// Chinese reader: Chinese by pinyin, numbers by their value ("专辑2" before
// "专辑10"), letters as a dictionary orders them.
QCollator NameCollator();
// Sorts paths by their file names in that order (names that are not UTF-8 as
// DisplayPath shows them); equal names keep the order of their bytes.
void SortByName(std::vector<std::string>& paths);

// A file's size as the window's file lists show it: "980 字节", "12.1 kB",
// "4.4 MB".
QString FileSizeText(qint64 bytes);
// A time of last change as they show it: "2026/12/13 02:09".
QString FileTimeText(const QDateTime& time);

// The pictures of the actions, drawn as SVG in the program's resources, so one
// picture serves the 32×32 tool bar and the 16×16 menus.
enum class TActionPicture {
  AddFile,
  AddFolder,
  AddFolderTree,
  AddPlaylist,
  Remove,
  Clear,
  CheckAll,
  CheckInvert,
  CheckNone,
  Play,
  Stop,
  Export,
  Help,
  RepairText,
  UndoRepair,
};
QIcon ActionIcon(TActionPicture picture);
// The program's own icon (also installed for the desktop).
QIcon ApplicationIcon();
// Makes sure the program's compiled-in resources (":/icons/…") are registered.
// ActionIcon and ApplicationIcon call it; call it before using ":/" paths
// directly.
void InitLorvaneResources();

// The places where the help page may lie, best first: the installed page
// beside the program (<bin>/../share/lorvane/help/index.html), the page of the
// source tree (when run from a build folder), the page under the configured
// install prefix.
QStringList HelpPageCandidates();
// The first of `candidates` that exists as a file; empty when none does.
QString FindHelpPage(const QStringList& candidates);
// file:// URL of FindHelpPage(HelpPageCandidates()); when no page exists, the
// URL of the first candidate (opening it then fails quietly).
QUrl HelpPageUrl();
// The support address: "mailto:…".
QUrl SupportMailUrl();

// A caption without its accelerator marks, for tooltips: "清空(&C)" gives
// "清空", "添加Mp3列表文件&m3u" "添加Mp3列表文件m3u", "关于(&A)..." "关于",
// "修复编码(&E)…" "修复编码";
// "&&" stands for "&".
QString PlainCaption(const QString& caption);

// Paths: the program's model works with the file system's byte strings, Qt
// with QString. These convert between the two the way Qt names files.
std::string ToFsPath(const QString& path);
QString FromFsPath(std::string_view path);
// A path as the window shows it: UTF-8 names as they are; a name that is not
// UTF-8 decoded as GBK, the legacy code page of these files, when its bytes
// are GBK; anything else the way Qt names files. Only for showing: the program
// keeps the bytes.
QString DisplayPath(std::string_view path);
