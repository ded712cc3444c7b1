#include "ui/ErrorUtils.h"

#include <cerrno>

#include "ui/AppUtils.h"

namespace {

// What failed, with a %1 for the path.
QString OperationText(TFileOp op) {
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
    case TFileFault::ChangedSinceRepair:
      return QStringLiteral("修复之后文件又被改动过，已保持现状，未撤销");
    case TFileFault::None:
      break;
  }
  return {};
}

QString SystemText(TFileOp op, int errorNumber) {
  switch (errorNumber) {
    case ENOENT:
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
  if (fault != TFileFault::None) return FaultText(fault);
  return errorNumber != 0 ? SystemText(op, errorNumber) : QString();
}

QString FileErrorText(const eFileError& error) {
  QString reason = FileErrorReason(error.Op(), error.ErrorNumber(), error.Fault());
  if (reason.isEmpty())
    reason = QStringLiteral("出现错误（%1）").arg(QString::fromUtf8(error.Reason()));
  return OperationText(error.Op()).arg(DisplayPath(error.Path())) + QStringLiteral("：") + reason;
}

QString LeftOutText(int count) {
  return QStringLiteral("有 %1 项未添加（出错的一项及其后的各项）。").arg(count);
}
