#pragma once
// The window's wording of failures: a Chinese sentence that names the file and
// says what failed and why, made from what the error carries (the operation,
// the system's error number or the program's own reason) rather than from its
// English text. The model and the command line keep their English messages.

#include <QString>

#include "util/FileIO.h"

// "无法打开文件 /音乐/a.mp3：文件不存在": what failed, the file (shown as
// DisplayPath shows paths), and the reason. A reason without a sentence of its
// own gives a general one with the English detail after it.
QString FileErrorText(const eFileError& error);

// The reason part alone: the sentence for a system error number (`op` tells a
// folder from a file where that matters) or for one of the program's own
// reasons; empty when there is none for them.
QString FileErrorReason(TFileOp op, int errorNumber, TFileFault fault);

// How many items a run of adding files left out when it stopped at a failing
// one (the failing item counted): the sentence the error box adds.
QString LeftOutText(int count);
