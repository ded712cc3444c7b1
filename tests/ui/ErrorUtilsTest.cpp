// The window's Chinese wording of file errors, from what the error carries.

#include <gtest/gtest.h>

#include <QStringList>
#include <cerrno>
#include <new>
#include <stdexcept>

#include "ui/AppUtils.h"
#include "ui/ErrorUtils.h"

namespace {

// One case of the parameterised test: the label that names the instance, the error to word, and
// the exact window text expected for it.
struct TErrorCase {
  const char* Name;
  eFileError Error;
  const char* Text;  // UTF-8
};

// GoogleTest prints a parameter with PrintTo in its messages; printing only Name shows a failing
// case by its label rather than as raw bytes of the struct.
void PrintTo(const TErrorCase& c, std::ostream* os) {
  *os << c.Name;
}

// The fixture's name differs from the FileErrorText suite of the plain TEST below, since
// GoogleTest does not let one suite name serve both kinds of test.
class FileErrorText_ : public testing::TestWithParam<TErrorCase> {};

// toStdString gives UTF-8, so each expected text is compared as written in the case, byte for
// byte.
TEST_P(FileErrorText_, NamesTheFileAndSaysWhyInChinese) {
  const TErrorCase& c = GetParam();
  EXPECT_EQ(FileErrorText(c.Error).toStdString(), c.Text);
}

// A path with Chinese folder and file names, so every case also checks that the path comes back
// unchanged inside the Chinese sentence.
const std::string kSong = "/音乐/歌.mp3";

// The cases cover errno values with a sentence of their own, TFileFault kinds, reasons with no
// sentence (a general one with the English reason in parentheses, for an unmapped errno its system
// message too), and an error with no operation, worded with "处理". The lambda names each instance
// by its label, e.g. Reasons/FileErrorText_.NamesTheFileAndSaysWhyInChinese/disk_full.
INSTANTIATE_TEST_SUITE_P(
    Reasons, FileErrorText_,
    testing::Values(
        TErrorCase{"missing", SystemError(kSong, TFileOp::Open, "cannot open for reading", ENOENT),
                   "无法打开文件 /音乐/歌.mp3：文件不存在"},
        TErrorCase{"no_permission",
                   SystemError(kSong, TFileOp::Open, "cannot open for writing", EACCES),
                   "无法打开文件 /音乐/歌.mp3：没有权限"},
        TErrorCase{"disk_full", SystemError(kSong, TFileOp::Write, "cannot write", ENOSPC),
                   "无法写入文件 /音乐/歌.mp3：磁盘已满"},
        TErrorCase{"read_only_disk", SystemError(kSong, TFileOp::Write, "cannot write", EROFS),
                   "无法写入文件 /音乐/歌.mp3：磁盘是只读的"},
        TErrorCase{"missing_folder",
                   SystemError("/音乐", TFileOp::List, "cannot list the folder", ENOENT),
                   "无法读取目录 /音乐：目录不存在"},
        TErrorCase{"rename_taken", SystemError(kSong, TFileOp::Rename, "cannot be renamed", EEXIST),
                   "无法重命名文件 /音乐/歌.mp3：同名文件已存在"},
        TErrorCase{"not_mp3",
                   eFileError(kSong, "is not an MP3 file", TFileOp::Read, 0, TFileFault::NotMp3),
                   "无法读取文件 /音乐/歌.mp3：不是MP3文件"},
        TErrorCase{"too_large",
                   eFileError(kSong, "files of 2 GiB and more are not supported", TFileOp::Open, 0,
                              TFileFault::TooLarge),
                   "无法打开文件 /音乐/歌.mp3：文件超过2 GiB，不支持"},
        TErrorCase{
            "folder",
            eFileError(kSong, "is a folder, not a file", TFileOp::Open, 0, TFileFault::IsFolder),
            "无法打开文件 /音乐/歌.mp3：这是一个目录，不是文件"},
        TErrorCase{"web_address",
                   eFileError("http://example.com/a.mp3", "is a web address", TFileOp::Open, 0,
                              TFileFault::WebAddress),
                   "无法打开文件 http://example.com/a.mp3：这是网址，不是本机上的文件"},
        // Reasons without a sentence of their own: a general one, the English after it.
        TErrorCase{"model_reason",
                   eFileError(kSong, "has an ID3v2.5 tag, which this program cannot rewrite",
                              TFileOp::Write),
                   "无法写入文件 /音乐/歌.mp3：出现错误（has an ID3v2.5 tag, which this program "
                   "cannot rewrite）"},
        TErrorCase{"unmapped_errno", SystemError(kSong, TFileOp::Read, "cannot read", EPROTO),
                   "无法读取文件 /音乐/歌.mp3：出现错误（cannot read: Protocol error）"},
        TErrorCase{"no_operation", eFileError(kSong, "something odd"),
                   "无法处理文件 /音乐/歌.mp3：出现错误（something odd）"},
        // The renamer's refusals and the writers' own reasons have sentences too.
        TErrorCase{"empty_name",
                   eFileError(kSong, "the mask gives an empty name", TFileOp::Rename, 0,
                              TFileFault::EmptyName),
                   "无法重命名文件 /音乐/歌.mp3：按文件名格式得到的文件名是空的，文件名未改动"},
        TErrorCase{"line_break_in_name",
                   eFileError(kSong, "the new name holds a control character", TFileOp::Rename, 0,
                              TFileFault::NameHasControl),
                   "无法重命名文件 /音乐/歌.mp3：新文件名中含有换行符等控制字符，文件名未改动"},
        TErrorCase{"name_too_long",
                   eFileError(kSong, "the new name is longer than 255 bytes", TFileOp::Rename, 0,
                              TFileFault::NameTooLong),
                   "无法重命名文件 /音乐/歌.mp3：新文件名超过255字节，文件名未改动"},
        TErrorCase{
            "another_format",
            eFileError(kSong, "is FLAC, not MP3", TFileOp::Write, 0, TFileFault::ForeignFormat),
            "无法写入文件 /音乐/歌.mp3：这是其他格式的音频文件，不是MP3文件，标签未改动"}),
    [](const testing::TestParamInfo<TErrorCase>& info) { return std::string(info.param.Name); });

// A path whose bytes are not UTF-8 must still show readable in the error sentence, not as
// replacement characters.
TEST(FileErrorText, ShowsAGbkNameAsChinese) {
  const std::string gbk = "/m/\xB8\xE8.mp3";  // 歌 in GBK
  const eFileError error = SystemError(gbk, TFileOp::Open, "cannot open", ENOENT);
  EXPECT_EQ(FileErrorText(error).toStdString(), "无法打开文件 /m/歌.mp3：文件不存在");
}

TEST(DisplayPath, DecodesNamesThatAreNotUtf8AsGbkWhenTheyAre) {
  EXPECT_EQ(DisplayPath("/音乐/a.mp3").toStdString(), "/音乐/a.mp3");
  // The path here is not valid UTF-8, yet it must give the same text as the UTF-8 path above.
  EXPECT_EQ(DisplayPath("/\xD2\xF4\xC0\xD6/a.mp3").toStdString(), "/音乐/a.mp3");
  // Neither UTF-8 nor GBK: shown somehow, never empty.
  EXPECT_FALSE(DisplayPath("/a\xFF\xFF.mp3").isEmpty());
}

// ---- The summaries that end a run --------------------------------------------------

TFileOutcome Failed(const std::string& file, std::exception_ptr error,
                    TItemKind item = TItemKind::File) {
  // Builds a failed outcome; the item kind defaults to a file, and only the AddSummary test passes
  // a folder or a playlist, to check its counts by kind.
  TFileOutcome o;
  o.Kind = TFileOutcome::Failed;
  o.Item = item;
  o.FileName = file;
  o.Error = error;
  return o;
}

// The note's English third field appears in no expected summary, so the tests show that summaries
// word a missing lyric file themselves.
TFileOutcome MissingLyrics(const std::string& file, const std::string& lyricFile) {
  TFileOutcome o;
  o.Kind = TFileOutcome::Noted;
  o.FileName = file;
  o.Notes.push_back({TNoteKind::LyricFileMissing, lyricFile, "(English)"});
  return o;
}

// Leaves Kind at its default; the summaries below treat such rows as successes, which appear in no
// box.
TFileOutcome Done(const std::string& file) {
  TFileOutcome o;
  o.FileName = file;
  return o;
}

// ENOENT on opening, which the window words as "文件不存在".
std::exception_ptr Missing(const std::string& file) {
  return std::make_exception_ptr(SystemError(file, TFileOp::Open, "cannot open", ENOENT));
}

// Flattens the boxes into prefixed strings so that one comparison checks the boxes' order, whether
// each is an error, and their text.
std::vector<std::string> Texts(const std::vector<TSummaryBox>& boxes) {
  std::vector<std::string> texts;
  for (const TSummaryBox& box : boxes)
    texts.push_back((box.Error ? "error: " : "info: ") + box.Text.toStdString());
  return texts;
}

// Expected: one error box naming failures in the order of the outcomes, then one info box of
// missing lyrics grouped by folder; EIO, a bare runtime_error and bad_alloc each get their own
// wording.
TEST(RunSummary, FailuresComeFirstAndMissingLyricsApartEveryReasonInChinese) {
  TRunReport report;
  report.Outcomes = {
      Done("/m/ok.mp3"),
      MissingLyrics("/m/a.mp3", "/m/a.lrc"),
      Failed("/m/gone.mp3", Missing("/m/gone.mp3")),
      // An error of another file than the one of the row puts the row's file first.
      Failed("/m/b.mp3",
             std::make_exception_ptr(SystemError("/m/b.lrc", TFileOp::Read, "cannot read", EIO))),
      Failed("/m/c.mp3", std::make_exception_ptr(std::runtime_error("out of luck"))),
      Failed("/m/d.mp3", std::make_exception_ptr(std::bad_alloc())),
      MissingLyrics("/m/e.mp3", "/lyrics/e.lrc"),
      MissingLyrics("/n/f.mp3", "/n/f.lrc"),
  };
  // Total equals the outcome count and the run is not stopped, so no progress line is expected.
  report.Total = report.Outcomes.size();
  EXPECT_EQ(Texts(RunSummary(report, QStringLiteral("以下文件未能全部处理："))),
            (std::vector<std::string>{"error: 以下文件未能全部处理：\n"
                                      "无法打开文件 /m/gone.mp3：文件不存在\n"
                                      "/m/b.mp3：无法读取文件 /m/b.lrc：磁盘读写出错\n"
                                      "无法处理文件 /m/c.mp3：出现错误（out of luck）\n"
                                      "无法处理文件 /m/d.mp3：内存不足",
                                      // Folder by folder; a lyric file not beside
                                      // its MP3 file is named.
                                      "info: 以下文件没有找到歌词文件，歌词未改动：\n"
                                      "/m：\n"
                                      "    a.mp3\n"
                                      "    e.mp3（找不到 /lyrics/e.lrc）\n"
                                      "/n：\n"
                                      "    f.mp3"}));
}

// A stop after 553 of 2000 files: with no failure the progress line stands alone in an info box;
// with one failure it heads a single error box, a blank line before the failure list.
TEST(RunSummary, AStoppedRunSaysHowFarItGotInItsFirstBox) {
  TRunReport report;
  report.Total = 2000;
  report.Stopped = true;
  report.Outcomes.assign(553, Done("/m/x.mp3"));
  EXPECT_EQ(Texts(RunSummary(report, QStringLiteral("以下文件未能重命名："))),
            std::vector<std::string>{"info: 已停止：已处理 553/2000 个文件"});
  report.Outcomes[7] = Failed("/m/gone.mp3", Missing("/m/gone.mp3"));
  EXPECT_EQ(Texts(RunSummary(report, QStringLiteral("以下文件未能重命名："))),
            std::vector<std::string>{"error: 已停止：已处理 553/2000 个文件\n\n"
                                     "以下文件未能重命名：\n"
                                     "无法打开文件 /m/gone.mp3：文件不存在"});
  // A finished run with only successes yields no box at all, so nothing is shown.
  report.Stopped = false;
  report.Outcomes.assign(3, Done("/m/x.mp3"));
  EXPECT_TRUE(RunSummary(report, QStringLiteral("以下文件未能重命名：")).empty());
}

// However many files fail, the box holds the header, 15 named failures and a count of the rest: 17
// lines.
TEST(RunSummary, AFewFilesAreNamedThenHowManyMore) {
  // The same box for 20 failures as for 20,000, but for the count.
  for (const size_t count : {size_t{20}, size_t{20000}}) {
    TRunReport report;
    for (size_t i = 0; i < count; ++i) {
      const std::string file = "/m/" + std::to_string(i) + ".mp3";
      report.Outcomes.push_back(Failed(file, Missing(file)));
    }
    report.Total = count;
    const std::vector<TSummaryBox> boxes =
        RunSummary(report, QStringLiteral("以下文件未能全部处理："));
    ASSERT_EQ(boxes.size(), 1u);
    const QStringList lines = boxes[0].Text.split('\n');
    ASSERT_EQ(lines.size(), 17);
    EXPECT_EQ(lines[15].toStdString(), "无法打开文件 /m/14.mp3：文件不存在");
    // The rest are counted, not named: 20 failures leave 5, 20000 leave 19985.
    EXPECT_EQ(lines[16].toStdString(), "……另有 " + std::to_string(count - 15) + " 个文件");
  }
}

// Eighteen failures: 16 files, one folder and one playlist, and the success adds to no count.
TEST(AddSummary, CountsWhatWasNotAddedByKindAndSaysWhy) {
  TRunReport report;
  report.Outcomes.push_back(Done("/m/ok.mp3"));
  for (int i = 0; i < 16; ++i) {
    const std::string file = "/m/" + std::to_string(i) + ".mp3";
    report.Outcomes.push_back(Failed(file, Missing(file)));
  }
  report.Outcomes.push_back(Failed(
      "/m/locked",
      std::make_exception_ptr(SystemError("/m/locked", TFileOp::List, "cannot list", EACCES)),
      TItemKind::Folder));
  report.Outcomes.push_back(Failed("/m/list.m3u", Missing("/m/list.m3u"), TItemKind::Playlist));
  const QStringList lines = AddSummary(report).split('\n');
  ASSERT_EQ(lines.size(), 17);
  EXPECT_EQ(lines[0].toStdString(), "有 16 个文件、1 个目录、1 个播放列表未添加：");
  EXPECT_EQ(lines[1].toStdString(), "无法打开文件 /m/0.mp3：文件不存在");
  // The 18 failures less the 15 named leave 3; they are called items because a folder and a
  // playlist are among them.
  EXPECT_EQ(lines[16].toStdString(), "……另有 3 项") << "a folder is among them";
  // Only the success and two failures stay: below the limit every failure is named, no count line
  // follows, and the header names files alone.
  report.Outcomes.resize(3);
  EXPECT_EQ(AddSummary(report).toStdString(),
            "有 2 个文件未添加：\n无法打开文件 /m/0.mp3：文件不存在\n"
            "无法打开文件 /m/1.mp3：文件不存在");
}

}  // namespace
