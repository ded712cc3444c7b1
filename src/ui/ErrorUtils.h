#pragma once
// The window's wording of failures: a Chinese sentence that names the file and
// says what failed and why, made from what the error carries (the operation,
// the system's error number or the program's own reason) rather than from its
// English text. The model and the command line keep their English messages.

#include <QString>
#include <vector>

#include "util/FileIO.h"
#include "workflow/RecordRun.h"

// "无法打开文件 /音乐/a.mp3：文件不存在": what failed, the file (shown as
// DisplayPath shows paths), and the reason. A reason without a sentence of its
// own gives a general one with the English detail after it.
QString FileErrorText(const eFileError& error);

// The reason part alone: the sentence for a system error number (`op` tells a
// folder from a file where that matters) or for one of the program's own
// reasons; empty when there is none for them.
QString FileErrorReason(TFileOp op, int errorNumber, TFileFault fault);

// ---- The summaries of runs over many files ------------------------------------

// The line that names a failed file and says why: the sentence of its file
// error (with the file in front when the error names another file, such as
// its lyric file), or a general sentence with the English detail after it.
QString OutcomeText(const TFileOutcome& outcome);

// The boxes that end a run, in the order they are shown: the failures under
// `failureHeading` (a critical box), then the files without a lyric file (an
// information box), folder by folder. A run stopped on request says so first: "已停止：已处理
// 553/2000 个文件", in the first box, or in a box of its own. Each box names
// the first `shown` files, then how many more there are.
struct TSummaryBox {
  bool Error;  // a critical box; else an information box
  QString Text;
};
std::vector<TSummaryBox> RunSummary(const TRunReport& report, const QString& failureHeading,
                                    size_t shown = 15);

// The box that ends an add that skipped items: how many files (folders,
// playlists) were not added, then each with its reason, the first `shown` of
// them, then how many more there are.
QString AddSummary(const TRunReport& report, size_t shown = 15);
