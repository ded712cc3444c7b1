#pragma once
// Application-wide facts and set-up shared by the program's windows: the
// title, the Chinese translation of Qt's standard texts, the pictures of the
// actions, the help page and the support address, and path conversion.

#include <QIcon>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <string>
#include <string_view>

class QCoreApplication;

// The application title: the main window's caption and every message box's.
// The version comes from the project's VERSION in the top CMakeLists.txt.
inline constexpr char kApplicationTitle[] = "Lorvane " LORVANE_VERSION;

// The title as the application holds it: QGuiApplication's display name once
// one was set (main() sets it with
// QGuiApplication::setApplicationDisplayName(kApplicationTitle)), else
// kApplicationTitle.
QString ApplicationTitle();

// Loads Qt's own Chinese texts (qtbase_zh_CN.qm: "是(&Y)", "否(&N)", "取消", …)
// into `app`, from Qt's translations folder, or failing that from the
// program's installed share/lorvane/translations. The translator is a child of
// `app`. Returns false when no catalogue could be loaded (texts stay English).
bool InstallChineseTranslation(QCoreApplication& app);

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
