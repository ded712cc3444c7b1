// Every row of the field tables, through the record and a real file: each
// ID3v2 field written into v2.2 (converted), v2.3 and v2.4 tags, changed,
// cleared and read back; each ID3v1 field read from a tag built elsewhere and
// written back.

#include <gtest/gtest.h>

#include <string>

#include "Mp3Builder.h"
#include "model/GenreNames.h"
#include "model/ID3v1.h"
#include "model/ID3v2Tag.h"
#include "model/Mp3Classes.h"
#include "model/TagFields.h"

namespace {

const std::string kAudio = MpegFrames(TFrameSpec{}, 20);

// A value for the row that only that row holds. URLs keep to Latin-1 (other
// characters are stored percent-encoded); a date frame reads back only its
// first four characters.
std::string ValueFor(const TFrameInfo& info, std::string_view round) {
  if (info.Kind == TFrameKind::Url)
    return "http://example.com/" + std::string(info.Name) + "/" + std::string(round) + "?q=café";
  if (!info.DateId.empty()) return round == "a" ? "二〇二四" : "1999";
  return std::string(info.Name) + " " + std::string(round) + " 中文 ♪";
}

std::vector<const TID3v2Frame*> FramesWithId(const TID3v2Tag& tag, std::string_view id) {
  std::vector<const TID3v2Frame*> found;
  for (const auto& f : tag.Frames)
    if (f.Id == id) found.push_back(&f);
  return found;
}

TID3v2Tag TagOf(const std::string& path) {
  TMemorySource source(ReadFileBytes(path));
  return ReadID3v2Tag(source, TID3v2Load::Everything);
}

// Sets every ID3v2 field to the round's value (empty: clears it), writes the
// tag and checks what a new record reads and which frames the file holds.
void WriteAndCheck(const std::string& path, int version, std::string_view round) {
  TTempFolder covers;
  TMp3 record(path, covers);
  for (const TFrameInfo& info : FrameTable)
    record.SetField(info.Field, round.empty() ? "" : ValueFor(info, round));
  record.WriteID3v2();

  TMp3 again(path, covers);
  const TID3v2Tag tag = TagOf(path);
  EXPECT_EQ(tag.Version, version == 2 ? 3 : version);
  for (const TFrameInfo& info : FrameTable) {
    SCOPED_TRACE(info.Name);
    const std::string expected = round.empty() ? "" : ValueFor(info, round);
    EXPECT_EQ(again.Field(info.Field), expected);
    const bool dated = !info.DateId.empty() && tag.Version >= 4;
    const auto frames = FramesWithId(tag, dated ? info.DateId : info.Id);
    ASSERT_EQ(frames.size(), round.empty() ? 0u : 1u);
    if (frames.empty()) continue;
    const uint16_t discard = tag.Version >= 4 ? 0x2000 : 0x4000;
    EXPECT_EQ(frames[0]->Flags, info.DiscardOnAudioChange ? discard : 0);
  }
}

class FrameTableRows : public testing::TestWithParam<int> {};

TEST_P(FrameTableRows, EveryFieldIsWrittenChangedClearedAndReadBack) {
  const int version = GetParam();
  TScopedTempDir dir;
  // A tag that holds a foreign frame and no field yet.
  const std::string frame = version == 2
                                ? ID3v2Frame(2, "TXX", TextBody(0, std::string("k\0v", 3)))
                                : ID3v2Frame(version, "TXXX", TextBody(0, std::string("k\0v", 3)));
  const std::string path = dir.Write("fields.mp3", ID3v2Tag(version, frame) + kAudio);

  for (std::string_view round : {"a", "b", ""}) {
    SCOPED_TRACE(round.empty() ? "cleared" : round);
    WriteAndCheck(path, version, round);
  }
  const TID3v2Tag tag = TagOf(path);
  ASSERT_EQ(tag.Frames.size(), 1u) << "only the foreign frame is left";
  EXPECT_EQ(tag.Frames[0].Id, "TXXX");
  EXPECT_NE(ReadFileBytes(path).find(kAudio), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Versions, FrameTableRows, testing::Values(2, 3, 4),
                         [](const auto& info) { return "V2" + std::to_string(info.param); });

// The ID3v1 table read against a tag built by independent code, then every
// field written back through the table.
TEST(ID3v1TableRows, EveryFieldIsReadAndWrittenBack) {
  TScopedTempDir dir;
  const std::string path =
      dir.Write("v1.mp3", kAudio + ID3v1Tag("Title " + std::string(GbkZhongWen), "Artist", "Album",
                                            "1987", "Comment", 17));
  const TID3v1Fields built{"Title 中文", "Artist", "Album", "1987", "Comment", "Rock"};
  TTempFolder covers;
  {
    TMp3 record(path, covers);
    for (const TID3v1FieldInfo& info : ID3v1FieldTable) {
      SCOPED_TRACE(info.Name);
      EXPECT_EQ(record.Field(info), built.*info.Member);
      EXPECT_EQ(ID3v1FieldByName(info.Name), &info);
    }
    const TID3v1Fields written{"歌名中文", "歌手", "专辑", "二〇二四", "备注中文", "Jazz"};
    for (const TID3v1FieldInfo& info : ID3v1FieldTable) record.SetField(info, written.*info.Member);
    record.WriteID3v1();
  }
  TMp3 again(path, covers);
  const TID3v1Fields expected{"歌名中文", "歌手", "专辑", "二〇", "备注中文", "Jazz"};
  for (const TID3v1FieldInfo& info : ID3v1FieldTable) {
    SCOPED_TRACE(info.Name);
    EXPECT_EQ(again.Field(info), expected.*info.Member) << "the year holds 4 bytes";
  }
  const std::string tail = ReadFileBytes(path).substr(kAudio.size());
  ASSERT_EQ(tail.size(), ID3v1Size);
  EXPECT_EQ(tail.substr(3, 8), "\xB8\xE8\xC3\xFB\xD6\xD0\xCE\xC4") << "歌名中文 in GBK at offset 3";
  EXPECT_EQ(static_cast<unsigned char>(tail[127]), GenreIndex("Jazz"));
}

}  // namespace
