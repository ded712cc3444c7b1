// The window's Chinese wording of file errors, from what the error carries.

#include <gtest/gtest.h>

#include <cerrno>

#include "ui/AppUtils.h"
#include "ui/ErrorUtils.h"

namespace {

struct TErrorCase {
  const char* Name;
  eFileError Error;
  const char* Text;  // UTF-8
};

void PrintTo(const TErrorCase& c, std::ostream* os) {
  *os << c.Name;
}

class FileErrorText_ : public testing::TestWithParam<TErrorCase> {};

TEST_P(FileErrorText_, NamesTheFileAndSaysWhyInChinese) {
  const TErrorCase& c = GetParam();
  EXPECT_EQ(FileErrorText(c.Error).toStdString(), c.Text);
}

const std::string kSong = "/音乐/歌.mp3";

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

TEST(FileErrorText, ShowsAGbkNameAsChinese) {
  const std::string gbk = "/m/\xB8\xE8.mp3";  // 歌 in GBK
  const eFileError error = SystemError(gbk, TFileOp::Open, "cannot open", ENOENT);
  EXPECT_EQ(FileErrorText(error).toStdString(), "无法打开文件 /m/歌.mp3：文件不存在");
}

TEST(DisplayPath, DecodesNamesThatAreNotUtf8AsGbkWhenTheyAre) {
  EXPECT_EQ(DisplayPath("/音乐/a.mp3").toStdString(), "/音乐/a.mp3");
  EXPECT_EQ(DisplayPath("/\xD2\xF4\xC0\xD6/a.mp3").toStdString(), "/音乐/a.mp3");
  // Neither UTF-8 nor GBK: shown somehow, never empty.
  EXPECT_FALSE(DisplayPath("/a\xFF\xFF.mp3").isEmpty());
}

TEST(LeftOutText, CountsTheItemsNotAdded) {
  EXPECT_EQ(LeftOutText(3).toStdString(), "有 3 项未添加（出错的一项及其后的各项）。");
}

}  // namespace
