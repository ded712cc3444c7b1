#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Mp3Builder.h"
#include "util/FileIO.h"
#include "util/Playlist.h"

namespace {

using namespace std::string_literals;
using TPaths = std::vector<std::string>;

std::string Name(const char* name) {
  return name;
}

struct TExtInfCase {
  const char* Name;
  TPlaylistEntry Entry;
  std::string Line;
};
void PrintTo(const TExtInfCase& c, std::ostream* os) {
  *os << c.Name;
}

class ExtInfLineTest : public ::testing::TestWithParam<TExtInfCase> {};

TEST_P(ExtInfLineTest, Forms) {
  EXPECT_EQ(ExtInfLine(GetParam().Entry), GetParam().Line);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExtInfLineTest,
    ::testing::Values(
        TExtInfCase{"ArtistAndTitle", {200, "A", "T", "/m/x.mp3"}, "#EXTINF:200,A - T"},
        TExtInfCase{"TitleOnly", {200, "", "T", "/m/x.mp3"}, "#EXTINF:200, - T"},
        TExtInfCase{"ArtistOnly", {200, "A", "", "/m/x.mp3"}, "#EXTINF:200,A - "},
        TExtInfCase{"NameWhenBothEmpty", {0, "", "", "/m/short.mp3"}, "#EXTINF:0,short.mp3"},
        TExtInfCase{"NameCutTo30Bytes",
                    {200, "", "", "/m/abcdefghijklmnopqrstuvwxyz0123456789.mp3"},
                    "#EXTINF:200,abcdefghijklmnopqrstuvwxyz0123"},
        // 10 ASCII bytes, then 3-byte characters: the 7th would end at byte 31.
        TExtInfCase{"CutNeverSplitsACharacter",
                    {5, "", "", "/m/0123456789一二三四五六七八.mp3"},
                    "#EXTINF:5,0123456789一二三四五六"},
        TExtInfCase{"CutOnExactBoundary",
                    {5, "", "", "/m/012345678901一二三四五六七八.mp3"},
                    "#EXTINF:5,012345678901一二三四五六"},
        TExtInfCase{
            "LineBreaksInTagsBecomeSpaces", {7, "A\r\nB", "T\n", "/x.mp3"}, "#EXTINF:7,A  B - T "},
        TExtInfCase{"Chinese", {215, "歌手", "歌名", "/音乐/x.mp3"}, "#EXTINF:215,歌手 - 歌名"},
        TExtInfCase{"LongPlayTime", {90000, "A", "T", "/x.mp3"}, "#EXTINF:90000,A - T"}),
    [](const auto& info) { return Name(info.param.Name); });

TEST(BuildM3U, HeaderEntriesAndCrLfEverywhere) {
  EXPECT_EQ(BuildM3U({}), "#EXTM3U\r\n");
  EXPECT_EQ(BuildM3U({{200, "A", "T", "/m/a.mp3"}, {3, "", "", "/m/歌.mp3"}}),
            "#EXTM3U\r\n"
            "#EXTINF:200,A - T\r\n"
            "/m/a.mp3\r\n"
            "#EXTINF:3,歌.mp3\r\n"
            "/m/歌.mp3\r\n");
}

struct TParseCase {
  const char* Name;
  std::string Bytes;
  TPaths Paths;
};
void PrintTo(const TParseCase& c, std::ostream* os) {
  *os << c.Name;
}

class ParseM3UTest : public ::testing::TestWithParam<TParseCase> {};

TEST_P(ParseM3UTest, Paths) {
  EXPECT_EQ(ParseM3U(GetParam().Bytes), GetParam().Paths);
}

INSTANTIATE_TEST_SUITE_P(
    Header, ParseM3UTest,
    ::testing::Values(
        TParseCase{"EmptyFile", "", {}}, TParseCase{"OnlyHeader", "#EXTM3U\r\n", {}},
        TParseCase{"HeaderWithoutLineEnd", "#EXTM3U", {}},
        TParseCase{"EmptyFirstLine", "\r\n#EXTM3U\r\n#EXTINF:1\r\n/a.mp3\r\n", {}},
        TParseCase{"SmallLetters", "#extm3u\r\n#EXTINF:1\r\n/a.mp3\r\n", {}},
        TParseCase{"TrailingSpace", "#EXTM3U \r\n#EXTINF:1\r\n/a.mp3\r\n", {}},
        // Many players and editors write one; the header is still the first line.
        TParseCase{"ByteOrderMark", "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:1\r\n/a.mp3\r\n", {"/a.mp3"}},
        TParseCase{
            "ByteOrderMarkTwice", "\xEF\xBB\xBF\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:1\r\n/a.mp3\r\n", {}},
        TParseCase{"NoHeader", "#EXTINF:1\r\n/a.mp3\r\n", {}}),
    [](const auto& info) { return Name(info.param.Name); });

INSTANTIATE_TEST_SUITE_P(
    LineEnds, ParseM3UTest,
    ::testing::Values(
        TParseCase{"CrLf",
                   "#EXTM3U\r\n#EXTINF:1,a\r\n/a.mp3\r\n#EXTINF:2,b\r\n/b.mp3\r\n",
                   {"/a.mp3", "/b.mp3"}},
        TParseCase{
            "Lf", "#EXTM3U\n#EXTINF:1,a\n/a.mp3\n#EXTINF:2,b\n/b.mp3\n", {"/a.mp3", "/b.mp3"}},
        TParseCase{
            "Cr", "#EXTM3U\r#EXTINF:1,a\r/a.mp3\r#EXTINF:2,b\r/b.mp3\r", {"/a.mp3", "/b.mp3"}},
        TParseCase{
            "Mixed", "#EXTM3U\n#EXTINF:1,a\r/a.mp3\r\n#EXTINF:2,b\n/b.mp3", {"/a.mp3", "/b.mp3"}},
        TParseCase{"LastLineWithoutLineEnd", "#EXTM3U\r\n#EXTINF:1\r\n/a.mp3", {"/a.mp3"}}),
    [](const auto& info) { return Name(info.param.Name); });

INSTANTIATE_TEST_SUITE_P(
    Entries, ParseM3UTest,
    ::testing::Values(
        TParseCase{"SpacesAroundPath", "#EXTM3U\r\n#EXTINF:1\r\n  /a b.mp3 \t\r\n", {"/a b.mp3"}},
        TParseCase{"EmptyLineBeforePath", "#EXTM3U\r\n#EXTINF:1\r\n\r\n/a.mp3\r\n", {"/a.mp3"}},
        TParseCase{"RelativePathEndsTheImport",
                   "#EXTM3U\r\n#EXTINF:1\r\n/a.mp3\r\n#EXTINF:2\r\nmusic/b.mp3\r\n"
                   "#EXTINF:3\r\n/c.mp3\r\n",
                   {"/a.mp3"}},
        TParseCase{"ParentPathEndsTheImport",
                   "#EXTM3U\r\n#EXTINF:1\r\n../b.mp3\r\n#EXTINF:1\r\n/c.mp3\r\n",
                   {}},
        // Handed on as it stands: opening it fails and names it.
        TParseCase{"WindowsDrivePathIsTaken",
                   "#EXTM3U\r\n#EXTINF:1\r\nC:\\m\\a.mp3\r\n#EXTINF:1\r\n/b.mp3\r\n",
                   {"C:\\m\\a.mp3", "/b.mp3"}},
        TParseCase{
            "WebAddressIsTakenAsItStands",
            "#EXTM3U\r\n#EXTINF:1\r\n/a.mp3\r\n#EXTINF:1\r\nhttp://radio.example/live.mp3\r\n"
            "#EXTINF:1\r\n/b.mp3\r\n",
            {"/a.mp3", "http://radio.example/live.mp3", "/b.mp3"}},
        TParseCase{"FileAddressIsALocalPath",
                   "#EXTM3U\r\n#EXTINF:1\r\nfile:///m/%E9%9F%B3%20a%25.mp3\r\n"
                   "#EXTINF:1\r\nfile://localhost/m/b.mp3\r\n",
                   {"/m/音 a%.mp3", "/m/b.mp3"}},
        // Decoded bytes are a name like any other: UTF-8, else GBK; "%00" would
        // cut the name short at the system's interface, so it stays as it is.
        TParseCase{"FileAddressBytesAreDecodedLikeAPath",
                   "#EXTM3U\r\n#EXTINF:1\r\nfile:///m/%D6%D0.mp3\r\n"
                   "#EXTINF:1\r\nfile:///m/a%00b.mp3\r\n",
                   {"/m/中.mp3", "/m/a%00b.mp3"}},
        TParseCase{
            "EntryWithoutPathEndsTheImport", "#EXTM3U\r\n#EXTINF:1\r\n#EXTINF:2\r\n/b.mp3\r\n", {}},
        TParseCase{"PathWithoutExtInfNotImported",
                   "#EXTM3U\r\n/lonely.mp3\r\n#EXTINF:1\r\n/a.mp3\r\n",
                   {"/a.mp3"}},
        TParseCase{"OtherCommentsBeforeFirstEntry",
                   "#EXTM3U\r\n#PLAYLIST:x\r\n#EXTINF:1\r\n/a.mp3\r\n",
                   {"/a.mp3"}},
        // An extra line makes one path of two lines; opening it fails later.
        TParseCase{"ExtraLineJoinsThePath",
                   "#EXTM3U\r\n#EXTINF:1\r\n/x.jpg\r\n/a.mp3\r\n",
                   {"/x.jpg\r\n/a.mp3"}},
        // An "#EXTINF:" inside a path line opens no entry: entries never overlap.
        TParseCase{"ExtInfInsideAPathLine",
                   "#EXTM3U\r\n#EXTINF:1\r\n/#EXTINF:\r\n/x#EXTINF:y\r\n#EXTINF:2\r\n/b.mp3\r\n",
                   {"/#EXTINF:\r\n/x#EXTINF:y", "/b.mp3"}},
        TParseCase{"ExtInfInsideTheInfoLine",
                   "#EXTM3U\r\n#EXTINF:1,a #EXTINF: b\r\n/a.mp3\r\n",
                   {"/a.mp3"}},
        TParseCase{"AnyExtensionAccepted", "#EXTM3U\r\n#EXTINF:1\r\n/a.ogg\r\n", {"/a.ogg"}},
        TParseCase{
            "HtmlInPath", "#EXTM3U\r\n#EXTINF:1\r\n<b>/a&nbsp;&gt;b.mp3</b>\r\n", {"/a>b.mp3"}},
        TParseCase{"NulEndsTheText",
                   "#EXTM3U\r\n#EXTINF:1\r\n/a.mp3\r\n\0#EXTINF:2\r\n/b.mp3\r\n"s,
                   {"/a.mp3"}},
        TParseCase{"Utf8Chinese",
                   "#EXTM3U\r\n#EXTINF:1,歌手 - 歌名\r\n/音乐/歌曲.mp3\r\n",
                   {"/音乐/歌曲.mp3"}},
        // Each path is decoded on its own: a GBK one beside UTF-8 ones.
        TParseCase{"GbkPathAmongUtf8Paths",
                   "#EXTM3U\r\n#EXTINF:1\r\n/\xD2\xF4\xC0\xD6.mp3\r\n#EXTINF:2\r\n/歌曲.mp3\r\n",
                   {"/音乐.mp3", "/歌曲.mp3"}},
        // 音乐 in GBK, half of it escaped: the address's bytes are decoded once.
        TParseCase{"FileAddressWithGbkBytesAndEscapes",
                   "#EXTM3U\r\n#EXTINF:1\r\nfile:///\xD2\xF4%C0%D6.mp3\r\n",
                   {"/音乐.mp3"}},
        // "音乐/歌曲" in GBK: not valid UTF-8, so the file is read as GBK.
        TParseCase{"GbkChinese",
                   "#EXTM3U\r\n#EXTINF:1\r\n/\xD2\xF4\xC0\xD6/\xB8\xE8\xC7\xFA.mp3\r\n",
                   {"/音乐/歌曲.mp3"}}),
    [](const auto& info) { return Name(info.param.Name); });

struct TRelativeCase {
  const char* Name;
  std::string Entry;
  std::string Path;
};
void PrintTo(const TRelativeCase& c, std::ostream* os) {
  *os << c.Name;
}

class RelativePathTest : public ::testing::TestWithParam<TRelativeCase> {};

// Relative paths are resolved against the playlist's own folder.
TEST_P(RelativePathTest, ResolvedAgainstThePlaylistsFolder) {
  const std::string bytes = "#EXTM3U\n#EXTINF:1\n/first.mp3\n#EXTINF:1\n" + GetParam().Entry + "\n";
  const auto exists = [](const std::string& p) { return p == "/list/folder/odd\\name.mp3"; };
  EXPECT_EQ(ParseM3U(bytes, exists, "/list/folder"), (TPaths{"/first.mp3", GetParam().Path}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RelativePathTest,
    ::testing::Values(TRelativeCase{"InTheFolder", "a.mp3", "/list/folder/a.mp3"},
                      TRelativeCase{"SubFolder", "music/a.mp3", "/list/folder/music/a.mp3"},
                      TRelativeCase{"Dot", "./a.mp3", "/list/folder/a.mp3"},
                      TRelativeCase{"Parent", "../b.mp3", "/list/b.mp3"},
                      TRelativeCase{"ParentsBeyondTheRoot", "../../../c.mp3", "/c.mp3"},
                      TRelativeCase{"WindowsSeparators", "..\\music\\a.mp3", "/list/music/a.mp3"},
                      TRelativeCase{"BackslashInAnExistingName", "odd\\name.mp3",
                                    "/list/folder/odd\\name.mp3"},
                      TRelativeCase{"Chinese", "音乐/歌.mp3", "/list/folder/音乐/歌.mp3"}),
    [](const auto& info) { return Name(info.param.Name); });

struct TGbkNameCase {
  const char* Name;
  std::string Entry;
  std::string Existing;  // the one name a file has ("" for none)
  std::string Path;
};
void PrintTo(const TGbkNameCase& c, std::ostream* os) {
  *os << c.Name;
}

class GbkRelativeNameTest : public ::testing::TestWithParam<TGbkNameCase> {};

// A relative name that is not UTF-8 (GBK, from a playlist made on Chinese
// Windows) is kept as it stands only when the playlist's folder holds a file
// of that name; the working folder has no say.
TEST_P(GbkRelativeNameTest, IsLookedForInThePlaylistsFolder) {
  const TGbkNameCase& c = GetParam();
  std::vector<std::string> asked;
  const auto exists = [&](const std::string& p) {
    asked.push_back(p);
    return p == c.Existing;
  };
  const std::string bytes = "#EXTM3U\r\n#EXTINF:1,a\r\n" + c.Entry + "\r\n";
  EXPECT_EQ(ParseM3U(bytes, exists, "/list/folder"), TPaths{c.Path});
  for (const std::string& name : asked) EXPECT_EQ(name.front(), '/') << name;
}

const std::string kCeShi = "\xB2\xE2\xCA\xD4.mp3";  // 测试.mp3 in GBK
const std::string kYinYue = "\xD2\xF4\xC0\xD6";     // 音乐

INSTANTIATE_TEST_SUITE_P(
    Cases, GbkRelativeNameTest,
    ::testing::Values(
        TGbkNameCase{"BesideThePlaylist", kCeShi, "/list/folder/" + kCeShi,
                     "/list/folder/" + kCeShi},
        TGbkNameCase{"NowhereIsDecoded", kCeShi, "", "/list/folder/测试.mp3"},
        TGbkNameCase{"OnlyInTheWorkingFolderIsDecoded", kCeShi, kCeShi, "/list/folder/测试.mp3"},
        TGbkNameCase{"InAFolderAboveWithWindowsSeparators", "..\\" + kYinYue + "\\" + kCeShi,
                     "/list/" + kYinYue + "/" + kCeShi, "/list/" + kYinYue + "/" + kCeShi},
        // The second byte of this double-byte character is "\": it stays.
        TGbkNameCase{"ABackslashInsideACharacter", "\x81\x5C\\" + kCeShi,
                     "/list/folder/\x81\x5C/" + kCeShi, "/list/folder/\x81\x5C/" + kCeShi}),
    [](const auto& info) { return Name(info.param.Name); });

TEST(Playlist, HeaderAndWebAddresses) {
  EXPECT_TRUE(HasM3UHeader("#EXTM3U\r\n"));
  EXPECT_TRUE(HasM3UHeader("\xEF\xBB\xBF#EXTM3U\n#EXTINF:1\n/a.mp3"));
  EXPECT_TRUE(HasM3UHeader("#EXTM3U"));
  EXPECT_FALSE(HasM3UHeader(""));
  EXPECT_FALSE(HasM3UHeader("#extm3u\r\n"));
  EXPECT_FALSE(HasM3UHeader("#EXTM3U \r\n"));
  EXPECT_FALSE(HasM3UHeader("#EXTM3U8\r\n"));
  EXPECT_TRUE(IsWebAddress("http://a/b.mp3"));
  EXPECT_TRUE(IsWebAddress("rtsp+tcp://a/b"));
  EXPECT_FALSE(IsWebAddress("/m/http://x.mp3"));
  EXPECT_FALSE(IsWebAddress("C:\\m\\a.mp3"));
  EXPECT_FALSE(IsWebAddress("://x"));
}

TEST(Playlist, ExportedListImportsInTheSameOrder) {
  const std::vector<TPlaylistEntry> entries = {{200, "A", "T", "/m/z.mp3"},
                                               {1, "", "", "/m/音乐 #1 %20.mp3"},
                                               {3, "歌手", "", "/m/a.mp3"},
                                               {90000, "", "", "/m/last.mp3"}};
  TPaths expected;
  for (const TPlaylistEntry& e : entries) expected.push_back(e.Path);
  EXPECT_EQ(ParseM3U(BuildM3U(entries)), expected);
}

TEST(Playlist, NameThatIsNotUtf8ComesBackAsItStands) {
  // A file whose name is GBK bytes (copied from an old archive) is exported as
  // those bytes and found again under them; a UTF-8 name beside it stays.
  TScopedTempDir dir;
  const std::string raw = dir.Write("\xD6\xD0.mp3", "x");
  const std::string utf8 = dir.Write("中文.mp3", "x");
  const std::string list = dir.Path() + "/mixed.m3u";
  WriteM3UFile(list, {{1, "", "", raw}, {2, "", "", utf8}});
  EXPECT_EQ(ReadM3UFile(list), (TPaths{raw, utf8}));
  // Without the file, the same bytes are taken for GBK text.
  EXPECT_EQ(ParseM3U(ReadWholeFile(list))[0], dir.Path() + "/中.mp3");
}

TEST(Playlist, HostilePlaylistCostsNoMoreThanItsSize) {
  // Path lines that each hold "#EXTINF:" once opened an entry apiece, each
  // running on to the end of the file: output that grew with the square of
  // the input. Now the first entry takes them all as its one path.
  std::string bytes = "#EXTM3U\r\n#EXTINF:1\r\n";
  for (int i = 0; i < 20000; ++i) bytes += "/#EXTINF:\r\n";
  bytes += "#EXTINF:2\r\n/last.mp3\r\n";
  const TPaths paths = ParseM3U(bytes);
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[1], "/last.mp3");
  EXPECT_LT(paths[0].size(), bytes.size());
}

TEST(Playlist, HostileNamesComeBackAsTheyAre) {
  // Spaces, quotes, a leading "-", HTML-like text, "#" and a name that is not
  // UTF-8: each file is found again under its own name.
  TScopedTempDir dir;
  TPaths files;
  for (const char* name : {" spaced  name .mp3", "it's \"quoted\".mp3", "-leading.mp3",
                           "<b>bold<i> &gt; &nbsp;.mp3", "#EXTINF:1,x.mp3", "\xFF\xFE.mp3"})
    files.push_back(dir.Write(name, "x"));
  std::vector<TPlaylistEntry> entries;
  for (const std::string& f : files) entries.push_back({1, "", "", f});
  const std::string list = dir.Path() + "/hostile.m3u";
  WriteM3UFile(list, entries);
  TPaths read = ReadM3UFile(list);
  EXPECT_EQ(read, files);
}

TEST(Playlist, PathWithALineBreakIsRefusedBeforeWriting) {
  TScopedTempDir dir;
  const std::string list = dir.Write("old.m3u", "#EXTM3U\r\n");
  for (const char* name : {"/m/two\nlines.mp3", "/m/cr\r.mp3"}) {
    try {
      WriteM3UFile(list, {{1, "", "", "/m/a.mp3"}, {2, "", "", name}});
      ADD_FAILURE() << "no error for " << name;
    } catch (const eFileError& e) {
      EXPECT_EQ(e.Path(), list);
      EXPECT_NE(std::string(e.what()).find("line break"), std::string::npos) << e.what();
    }
    EXPECT_EQ(ReadWholeFile(list), "#EXTM3U\r\n");
  }
}

TEST(Playlist, FilesWrittenAndRead) {
  TScopedTempDir dir;
  const std::string path = dir.Path() + "/列表.m3u";
  WriteM3UFile(path, {{10, "A", "T", "/m/一.mp3"}});
  EXPECT_EQ(ReadWholeFile(path), "#EXTM3U\r\n#EXTINF:10,A - T\r\n/m/一.mp3\r\n");
  EXPECT_EQ(ReadM3UFile(path), TPaths{"/m/一.mp3"});

  const std::string empty = dir.Write("empty.m3u", "");
  EXPECT_TRUE(ReadM3UFile(empty).empty());

  // Relative entries of a file are found beside it, a GBK name too.
  const std::string relative = dir.Write("rel.m3u", "#EXTM3U\n#EXTINF:1\n一.mp3\n");
  EXPECT_EQ(ReadM3UFile(relative), TPaths{dir.Path() + "/一.mp3"});
  const std::string gbk = dir.Write(kCeShi, "x");
  const std::string gbkList = dir.Write("gbk.m3u", "#EXTM3U\r\n#EXTINF:1,a\r\n" + kCeShi + "\r\n");
  EXPECT_EQ(ReadM3UFile(gbkList), TPaths{gbk});

  const std::string missing = dir.Path() + "/missing.m3u";
  try {
    ReadM3UFile(missing);
    ADD_FAILURE() << "no error";
  } catch (const eFileError& e) {
    EXPECT_EQ(e.Path(), missing);
    EXPECT_NE(std::string(e.what()).find("No such file"), std::string::npos) << e.what();
  }
}

}  // namespace
