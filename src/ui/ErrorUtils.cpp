/*
 * Turns file errors into Chinese sentences and builds the boxes that end a run over many files.
 * FileErrorText puts the operation's sentence, the error's path and a reason together;
 * FileErrorReason prefers the program's own fault to the system error number. OutcomeText rethrows
 * an outcome's stored exception so it can pick a sentence by the exception's type. RunSummary and
 * AddSummary use OfKind to pick outcomes of one kind, then list the first `shown` of them through
 * Listed or NotesText and count the rest.
 */
#include "ui/ErrorUtils.h"

#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <functional>
#include <new>

#include "ui/AppUtils.h"
#include "util/PathUtils.h"

namespace {

// What failed, with a %1 for the path.
QString OperationText(TFileOp op) {
  // Other falls out of the switch, as does any value no case names, and both get the general
  // "无法处理文件" sentence.
  switch (op) {
    case TFileOp::Open:
      return QStringLiteral("无法打开文件 %1");
    case TFileOp::Read:
      return QStringLiteral("无法读取文件 %1");
    case TFileOp::Write:
      return QStringLiteral("无法写入文件 %1");
    case TFileOp::Create:
      return QStringLiteral("无法创建文件 %1");
    case TFileOp::Rename:
      return QStringLiteral("无法重命名文件 %1");
    case TFileOp::List:
      return QStringLiteral("无法读取目录 %1");
    case TFileOp::Other:
      break;
  }
  return QStringLiteral("无法处理文件 %1");
}

QString FaultText(TFileFault fault) {
  switch (fault) {
    case TFileFault::NotAFile:
      return QStringLiteral("不是普通文件");
    case TFileFault::IsFolder:
      return QStringLiteral("这是一个目录，不是文件");
    case TFileFault::TooLarge:
      return QStringLiteral("文件超过2 GiB，不支持");
    case TFileFault::NotMp3:
      return QStringLiteral("不是MP3文件");
    case TFileFault::ChangedMeanwhile:
      return QStringLiteral("文件刚被其他程序改动，本次未作修改");
    case TFileFault::WebAddress:
      return QStringLiteral("这是网址，不是本机上的文件");
    case TFileFault::ID3v1Hidden:
      return QStringLiteral(
          "ID3v2标签的长度超出了文件末尾，ID3v1标签写入后无法读出，"
          "本次未作修改（请先更新或删除ID3v2标签）");
    case TFileFault::ForeignFormat:
      return QStringLiteral("这是其他格式的音频文件，不是MP3文件，标签未改动");
    case TFileFault::NoAudio:
      return QStringLiteral("文件中没有MPEG音频帧，不是MP3文件，未作修改");
    case TFileFault::Damaged:
      return QStringLiteral("文件在标签的中途就结束了，可能已损坏或正被其他程序改动");
    case TFileFault::TagNotRewritable:
      return QStringLiteral("文件的ID3v2标签是本程序无法改写的格式，未作修改");
    case TFileFault::TagTooLarge:
      return QStringLiteral("新的ID3v2标签太大，未作修改");
    case TFileFault::NotAPicture:
      return QStringLiteral("不是JPEG或PNG图片");
    case TFileFault::TooLargeToRead:
      return QStringLiteral("文件太大（1 GiB以上），无法读入");
    case TFileFault::EmptyName:
      return QStringLiteral("按文件名格式得到的文件名是空的，文件名未改动");
    case TFileFault::NameHasSlash:
      return QStringLiteral("新文件名中含有文件名不能含有的字符“/”，文件名未改动");
    case TFileFault::NameHasControl:
      return QStringLiteral("新文件名中含有换行符等控制字符，文件名未改动");
    case TFileFault::NameTooLong:
      return QStringLiteral("新文件名超过255字节，文件名未改动");
    case TFileFault::NoFreeName:
      return QStringLiteral("所有带编号的新文件名都已被占用，文件名未改动");
    case TFileFault::PathHasLineBreak:
      return QStringLiteral("列表中有文件的路径含有换行符，播放列表中无法保存");
    case TFileFault::ChangedSinceRepair:
      return QStringLiteral("修复之后文件又被改动过，已保持现状，未撤销");
    // None gives an empty text, but FileErrorReason only calls this when the fault is not None.
    case TFileFault::None:
      break;
  }
  return {};
}

QString SystemText(TFileOp op, int errorNumber) {
  // An error number not listed here gives an empty text, so FileErrorText falls back to its
  // general sentence with the English detail.
  switch (errorNumber) {
    case ENOENT:
      // Only here does `op` change the wording: a missing folder is named a folder when it was
      // being listed.
      return op == TFileOp::List ? QStringLiteral("目录不存在") : QStringLiteral("文件不存在");
    case ENOTDIR:
      return QStringLiteral("路径中的某一级不是目录");
    case EACCES:
    case EPERM:
      return QStringLiteral("没有权限");
    case ENOSPC:
      return QStringLiteral("磁盘已满");
    case EDQUOT:
      return QStringLiteral("超出了磁盘配额");
    case EROFS:
      return QStringLiteral("磁盘是只读的");
    case EISDIR:
      return QStringLiteral("这是一个目录，不是文件");
    case ENAMETOOLONG:
      return QStringLiteral("文件名太长");
    case EIO:
      return QStringLiteral("磁盘读写出错");
    case EBUSY:
    case ETXTBSY:
      return QStringLiteral("文件正被占用");
    case EEXIST:
      return QStringLiteral("同名文件已存在");
    case EFBIG:
      return QStringLiteral("文件太大");
    case ELOOP:
      return QStringLiteral("符号链接过多或循环");
    case EXDEV:
      return QStringLiteral("不能跨磁盘移动");
    case EMFILE:
    case ENFILE:
      return QStringLiteral("打开的文件太多");
    case ENOMEM:
      return QStringLiteral("内存不足");
    default:
      return {};
  }
}

}  // namespace

QString FileErrorReason(TFileOp op, int errorNumber, TFileFault fault) {
  // A fault of the program's own wins even when an error number is also set; no fault and error
  // number 0 give an empty reason.
  if (fault != TFileFault::None) return FaultText(fault);
  return errorNumber != 0 ? SystemText(op, errorNumber) : QString();
}

QString FileErrorText(const eFileError& error) {
  QString reason = FileErrorReason(error.Op(), error.ErrorNumber(), error.Fault());
  // For example, an error number this file has no sentence for yields "出现错误（…）" holding the
  // error's own English reason.
  if (reason.isEmpty())
    reason = QStringLiteral("出现错误（%1）").arg(QString::fromUtf8(error.Reason()));
  // The %1 is filled with the error's own path, which can differ from the file the outcome is
  // about.
  return OperationText(error.Op()).arg(DisplayPath(error.Path())) + QStringLiteral("：") + reason;
}

// ---- The summaries of runs -------------------------------------------------------

namespace {

// The lines, the first `shown` of them, then how many more there are ("项"
// when any of those is not a file).
QString Listed(const std::vector<const TFileOutcome*>& outcomes,
               const std::function<QString(const TFileOutcome&)>& line, size_t shown) {
  QStringList lines;
  // No more than `shown` lines are listed; with `shown` 0 only the count line remains.
  for (size_t i = 0; i < outcomes.size() && i < shown; ++i) lines << line(*outcomes[i]);
  if (outcomes.size() > shown) {
    // Only the hidden remainder is checked: 20 outcomes with `shown` 15 give "……另有 5 个文件" when
    // those 5 are all files, and "……另有 5 项" when any of them is a folder or playlist.
    const bool files =
        std::all_of(outcomes.begin() + static_cast<std::ptrdiff_t>(shown), outcomes.end(),
                    [](const TFileOutcome* o) { return o->Item == TItemKind::File; });
    lines << (files ? QStringLiteral("……另有 %1 个文件") : QStringLiteral("……另有 %1 项"))
                 .arg(outcomes.size() - shown);
  }
  return lines.join('\n');
}

// The pointers point into report.Outcomes, so they are only good while the report lives and its
// vector is not changed.
std::vector<const TFileOutcome*> OfKind(const TRunReport& report, TFileOutcome::TKind kind) {
  std::vector<const TFileOutcome*> found;
  for (const TFileOutcome& o : report.Outcomes)
    if (o.Kind == kind) found.push_back(&o);
  return found;
}

}  // namespace

QString OutcomeText(const TFileOutcome& outcome) {
  const QString file = DisplayPath(outcome.FileName);
  try {
    // Rethrowing is how the stored exception's type is reached; when Error is null nothing is
    // thrown and the text ends as "原因不明".
    if (outcome.Error) std::rethrow_exception(outcome.Error);
  } catch (const eFileError& e) {
    const QString text = FileErrorText(e);
    // When the error names a different file, such as the lyric file, the MP3 file is put in front
    // so the line still says which row failed.
    return e.Path() == outcome.FileName ? text : file + QStringLiteral("：") + text;
  } catch (const std::bad_alloc&) {
    return QStringLiteral("无法处理文件 %1：内存不足").arg(file);
  } catch (const std::exception& e) {
    return QStringLiteral("无法处理文件 %1：出现错误（%2）").arg(file, QString::fromUtf8(e.what()));
  } catch (...) {
  }
  return QStringLiteral("无法处理文件 %1：原因不明").arg(file);
}

namespace {

QString NotesText(const std::vector<const TFileOutcome*>& noted, size_t shown) {
  // Files of one folder under its name, one a line; the lyric file is named
  // only when it is not the one of the same name beside the MP3 file.
  QStringList lines;
  // A view into the current outcome's FileName; the outcomes outlive the loop, so the view stays
  // good from one line to the next.
  std::string_view folder;
  for (size_t i = 0; i < noted.size() && i < shown; ++i) {
    const TFileOutcome& o = *noted[i];
    // A heading is written whenever the folder differs from the line before, so files of one
    // folder share a heading only when they are next to each other in `noted`.
    if (i == 0 || ExtractFileDir(o.FileName) != folder) {
      folder = ExtractFileDir(o.FileName);
      lines << DisplayPath(folder) + QStringLiteral("：");
    }
    const std::string_view name = ExtractFileName(o.FileName);
    // The MP3 file's path with its extension cut off and ".lrc" added; a note about that file adds
    // nothing, because the box's heading already says so.
    const std::string beside =
        std::string(o.FileName, 0, o.FileName.size() - ExtractFileExt(name).size()) + ".lrc";
    QString line = QStringLiteral("    ") + DisplayPath(name);
    for (const TRunNote& note : o.Notes)
      if (note.Subject != beside)
        line += QStringLiteral("（找不到 %1）").arg(DisplayPath(note.Subject));
    lines << line;
  }
  // Unlike Listed, the remainder is always counted as files, since only file outcomes carry notes
  // here.
  if (noted.size() > shown) lines << QStringLiteral("……另有 %1 个文件").arg(noted.size() - shown);
  return lines.join('\n');
}

}  // namespace

std::vector<TSummaryBox> RunSummary(const TRunReport& report, const QString& failureHeading,
                                    size_t shown) {
  std::vector<TSummaryBox> boxes;
  // Failures come first, so when there are any, the critical box is the one shown first.
  const std::vector<const TFileOutcome*> failed = OfKind(report, TFileOutcome::Failed);
  if (!failed.empty())
    boxes.push_back({true, failureHeading + '\n' + Listed(failed, OutcomeText, shown)});
  const std::vector<const TFileOutcome*> noted = OfKind(report, TFileOutcome::Noted);
  if (!noted.empty())
    boxes.push_back({false, QStringLiteral("以下文件没有找到歌词文件，歌词未改动：\n") +
                                NotesText(noted, shown)});
  // A stopped run puts its count in front of the first box; only when there are no failures and no
  // notes does it get an information box of its own.
  if (report.Stopped) {
    const QString stopped =
        QStringLiteral("已停止：已处理 %1/%2 个文件").arg(report.Done()).arg(report.Total);
    if (boxes.empty())
      boxes.push_back({false, stopped});
    else
      boxes.front().Text = stopped + QStringLiteral("\n\n") + boxes.front().Text;
  }
  return boxes;
}

QString AddSummary(const TRunReport& report, size_t shown) {
  const std::vector<const TFileOutcome*> failed = OfKind(report, TFileOutcome::Failed);
  QStringList counts;
  // The kinds are counted in a fixed order (files, folders, playlists), and a kind with no
  // failures is left out of the heading.
  for (const auto& [kind, unit] :
       {std::pair{TItemKind::File, QStringLiteral("%1 个文件")},
        std::pair{TItemKind::Folder, QStringLiteral("%1 个目录")},
        std::pair{TItemKind::Playlist, QStringLiteral("%1 个播放列表")}}) {
    const auto n = std::count_if(failed.begin(), failed.end(),
                                 [kind = kind](const TFileOutcome* o) { return o->Item == kind; });
    if (n > 0) counts << unit.arg(n);
  }
  // For example, 3 failed files and 1 failed folder give "有 3 个文件、1 个目录未添加：" followed by the
  // listed lines.
  return QStringLiteral("有 %1未添加：\n").arg(counts.join(QStringLiteral("、"))) +
         Listed(failed, OutcomeText, shown);
}
