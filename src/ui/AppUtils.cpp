/*
 * Application-wide helpers: the title kept as a property of the application object, the Simplified
 * Chinese locale, collator and translator, the action pictures looked up by name in compiled-in
 * resources, the help page found among several candidate folders, and conversions between byte
 * paths and QString. Resource registration runs once, on the first call that needs a picture.
 */
#include "ui/AppUtils.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QTranslator>
#include <QVariant>
#include <algorithm>
#include <utility>

#include "util/PathUtils.h"
#include "util/TextCodec.h"

// Where the build put things; set by the build for this file.
#ifndef LORVANE_SOURCE_DIR
#define LORVANE_SOURCE_DIR ""
#endif
#ifndef LORVANE_INSTALL_DATADIR
// The relative data folder used by InstalledDataDir when the build defines none.
#define LORVANE_INSTALL_DATADIR "share"
#endif
#ifndef LORVANE_INSTALL_FULL_DATADIR
// The absolute install folder tried last for the help page when the build defines none.
#define LORVANE_INSTALL_FULL_DATADIR "/usr/local/share"
#endif

// Q_INIT_RESOURCE must be used outside any namespace.
static void InitResourcesOnce() {
  Q_INIT_RESOURCE(lorvane);
}

namespace {

// The application object's property that holds its title.
constexpr char kTitleProperty[] = "lorvaneTitle";

constexpr char kSupportMail[] = "mailto:support@velmorasoft.example?subject=Lorvane";

// The program's data folder beside its binary: <bin>/../share/lorvane.
QString InstalledDataDir() {
  // With the binary in /opt/app/bin and the default "share", this gives /opt/app/share/lorvane,
  // and cleanPath folds the "..".
  return QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../" +
                         QString::fromUtf8(LORVANE_INSTALL_DATADIR) + "/lorvane");
}

const char* PictureName(TActionPicture picture) {
  switch (picture) {
    case TActionPicture::AddFile:
      return "add-file";
    case TActionPicture::AddFolder:
      return "add-folder";
    case TActionPicture::AddFolderTree:
      return "add-folder-tree";
    case TActionPicture::AddPlaylist:
      return "add-playlist";
    case TActionPicture::Remove:
      return "remove";
    case TActionPicture::Clear:
      return "clear";
    case TActionPicture::CheckAll:
      return "check-all";
    case TActionPicture::CheckInvert:
      return "check-invert";
    case TActionPicture::CheckNone:
      return "check-none";
    case TActionPicture::Play:
      return "play";
    case TActionPicture::Stop:
      return "stop";
    case TActionPicture::Export:
      return "export";
    case TActionPicture::Help:
      return "help";
    case TActionPicture::RepairText:
      return "repair-text";
    case TActionPicture::UndoRepair:
      return "undo-repair";
  }
  // Reached only for a value outside the enumerators, which then shows the help picture.
  return "help";
}

}  // namespace

QString ApplicationTitle() {
  const QCoreApplication* app = QCoreApplication::instance();
  // Before the application object exists, or while no title has been set, the compiled-in title is
  // used.
  const QString title = app ? app->property(kTitleProperty).toString() : QString();
  return title.isEmpty() ? QString::fromUtf8(kApplicationTitle) : title;
}

void SetApplicationTitle(const QString& title) {
  if (QCoreApplication* app = QCoreApplication::instance()) app->setProperty(kTitleProperty, title);
}

QLocale ChineseLocale() {
  return QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
}

QCollator NameCollator() {
  QCollator collator(ChineseLocale());
  // Numeric mode compares runs of digits by value, so "2" sorts before "10".
  collator.setNumericMode(true);
  return collator;
}

void SortByName(std::vector<std::string>& paths) {
  const QCollator collator = NameCollator();
  std::vector<std::pair<QCollatorSortKey, size_t>> keys;
  keys.reserve(paths.size());
  for (size_t i = 0; i < paths.size(); ++i)
    keys.emplace_back(collator.sortKey(DisplayPath(ExtractFileName(paths[i]))), i);
  std::stable_sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
    const int order = a.first.compare(b.first);
    // Names that collate equal fall back to comparing the full path bytes, which gives them a
    // fixed order.
    return order != 0 ? order < 0 : paths[a.second] < paths[b.second];
  });
  std::vector<std::string> sorted;
  sorted.reserve(paths.size());
  for (const auto& key : keys) sorted.push_back(std::move(paths[key.second]));
  paths = std::move(sorted);
}

QString FileSizeText(qint64 bytes) {
  // One decimal in 1024-based units, so 12390 bytes give "12.1 kB".
  return ChineseLocale().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

QString FileTimeText(const QDateTime& time) {
  return ChineseLocale().toString(time, QLocale::ShortFormat);
}

bool InstallChineseTranslation(QCoreApplication& app) {
  QLocale::setDefault(ChineseLocale());
  // Parented to app, so the application frees it once installed; when no folder loads it, it is
  // deleted below.
  auto* translator = new QTranslator(&app);
  const QStringList folders = {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
                               InstalledDataDir() + "/translations"};
  for (const QString& folder : folders) {
    // The first folder that holds the catalogue wins, and Qt's own folder is tried first.
    if (translator->load("qtbase_zh_CN", folder)) {
      app.installTranslator(translator);
      return true;
    }
  }
  delete translator;
  return false;
}

void InitLorvaneResources() {
  // A function-local static runs its initializer only once, so later calls do nothing.
  static const bool done = (InitResourcesOnce(), true);
  (void)done;
}

QIcon ActionIcon(TActionPicture picture) {
  InitLorvaneResources();
  return QIcon(QString(":/icons/%1.svg").arg(QLatin1String(PictureName(picture))));
}

QIcon ApplicationIcon() {
  InitLorvaneResources();
  return QIcon(":/lorvane.svg");
}

QStringList HelpPageCandidates() {
  QStringList candidates = {InstalledDataDir() + "/help/index.html"};
  const QString source = QString::fromUtf8(LORVANE_SOURCE_DIR);
  // A source folder is offered only when the build defined one.
  if (!source.isEmpty()) candidates << source + "/docs/help/index.html";
  candidates << QString::fromUtf8(LORVANE_INSTALL_FULL_DATADIR) + "/lorvane/help/index.html";
  return candidates;
}

QString FindHelpPage(const QStringList& candidates) {
  for (const QString& candidate : candidates)
    if (QFileInfo(candidate).isFile()) return QFileInfo(candidate).absoluteFilePath();
  return {};
}

QUrl HelpPageUrl() {
  const QStringList candidates = HelpPageCandidates();
  const QString page = FindHelpPage(candidates);
  // With no page found, the first candidate still gives a well-formed URL.
  return QUrl::fromLocalFile(page.isEmpty() ? candidates.front() : page);
}

QUrl SupportMailUrl() {
  return QUrl(QString::fromUtf8(kSupportMail));
}

std::string ToFsPath(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

QString FromFsPath(std::string_view path) {
  return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

QString DisplayPath(std::string_view path) {
  // UTF-8 is tried first, then GBK, and only then Qt's file-name decoding.
  if (IsValidUtf8(path)) return QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
  if (IsValidGbk(path)) return QString::fromStdString(DecodeGbkOrLatin1(path));
  return FromFsPath(path);
}

QString PlainCaption(const QString& caption) {
  // Matches a bracketed single-letter accelerator with any spaces before it, as in " (&C)"; "(&&)"
  // is not matched because the letter may not be "&".
  static const QRegularExpression accelerator(QStringLiteral("\\s*\\(&[^&)]\\)"));
  QString plain = caption;
  plain.remove(accelerator);
  // "&&" is parked as \x01 so that removing single "&" leaves it alone, then it comes back as one
  // "&": "A&&B" gives "A&B".
  plain.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  plain.remove(QLatin1Char('&'));
  plain.replace(QStringLiteral("\x01"), QStringLiteral("&"));
  // A trailing "..." or "…" is cut before trimming, so "关于(&A)..." becomes "关于..." and then "关于".
  if (plain.endsWith(QStringLiteral("...")))
    plain.chop(3);
  else if (plain.endsWith(QChar(0x2026)))  // "…"
    plain.chop(1);
  return plain.trimmed();
}
