// The decision rule of the legacy-text detection over a labelled corpus of
// real names (tests/data/legacy-names.txt): single values, files of three
// fields, album folders and ID3v1 values cut at 30 bytes.
//
// The rule this test holds the detection to:
// - a proposal that is wrong is allowed only at Unclear: never at High, never
//   at Medium (where the user is offered it);
// - genuine Latin-1 is proposed as Windows-1252 (left as it is) or Unclear;
// - EUC-KR and CP1251 text is never proposed as another encoding at High or
//   Medium unless the user names its encoding, and is found when named;
// - of the GBK, Big5, Shift-JIS and UTF-8 values, at least 95% are proposed
//   right at High or Medium in files and albums, and at least 95% at High in
//   albums (what a repair applies by default).

#include <gtest/gtest.h>
#include <iconv.h>

#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "LegacyBytes.h"
#include "util/LegacyText.h"

namespace {

struct TAlbum {
  std::string Label;  // the encoding the tags were written in
  std::string Artist, Album;
  std::vector<std::string> Titles;
};

std::string Trim(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

std::vector<std::string> Split(const std::string& s, char separator) {
  std::vector<std::string> parts;
  std::stringstream in(s);
  for (std::string part; std::getline(in, part, separator);) parts.push_back(Trim(part));
  return parts;
}

std::vector<TAlbum> ReadCorpus() {
  std::ifstream in(LORVANE_LEGACY_NAMES);
  std::vector<TAlbum> albums;
  for (std::string line; std::getline(in, line);) {
    if (Trim(line).empty() || line[0] == '#') continue;
    const std::vector<std::string> fields = Split(line, '|');
    if (fields.size() != 4) throw std::runtime_error("bad corpus line: " + line);
    albums.push_back({fields[0], fields[1], fields[2], Split(fields[3], ';')});
  }
  return albums;
}

std::string Decode(const std::string& bytes, const std::string& label) {
  static const std::map<std::string, const char*> charsets{
      {"gbk", "GB18030"}, {"big5", "CP950"}, {"sjis", "CP932"}, {"utf8", "UTF-8"}};
  iconv_t cd = iconv_open("UTF-8", charsets.at(label));
  std::string out(bytes.size() * 4 + 4, '\0');
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size(), outLeft = out.size();
  char* o = out.data();
  const size_t result = iconv(cd, &in, &inLeft, &o, &outLeft);
  iconv_close(cd);
  if (result == static_cast<size_t>(-1)) return {};
  out.resize(out.size() - outLeft);
  return out;
}

bool IsAsciiText(const std::string& s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

// One value to judge and what it really says.
struct TCase {
  std::string Label;
  TLegacyValue Value;
  std::string Text;  // the right decoding
};

enum class TOutcome { RightHigh, RightMedium, Unclear, LeftLatin1, WrongMedium, WrongHigh };

TOutcome Classify(const TCase& c, const TVerdict& verdict) {
  if (verdict.Ranked.empty()) return TOutcome::Unclear;  // no candidate decodes it
  const TDecoding& top = verdict.Ranked.front();
  const bool latin1Label = c.Label == "cp1252";
  const bool right =
      latin1Label ? top.Encoding == TLegacyEncoding::Windows1252 : top.Text == c.Text;
  if (verdict.Confidence == TConfidence::Unclear)
    return right ? TOutcome::Unclear : TOutcome::Unclear;
  if (right)
    return verdict.Confidence == TConfidence::High ? TOutcome::RightHigh : TOutcome::RightMedium;
  // Windows-1252 on top leaves the value as it is: a miss, not a false repair.
  if (top.Encoding == TLegacyEncoding::Windows1252) return TOutcome::LeftLatin1;
  return verdict.Confidence == TConfidence::High ? TOutcome::WrongHigh : TOutcome::WrongMedium;
}

struct TTally {
  std::map<std::string, std::map<TOutcome, int>> ByLabel;
  std::vector<std::string> Wrong;

  void Add(const TCase& c, const TVerdict& verdict) {
    const TOutcome outcome = Classify(c, verdict);
    ++ByLabel[c.Label][outcome];
    if (outcome == TOutcome::WrongHigh || outcome == TOutcome::WrongMedium)
      Wrong.push_back(c.Label + " \"" + c.Text + "\" proposed as " +
                      std::string(LegacyEncodingName(verdict.Ranked.front().Encoding)) + " \"" +
                      verdict.Ranked.front().Text + "\" at " +
                      (outcome == TOutcome::WrongHigh ? "high" : "medium"));
  }
  int Count(const std::string& label, TOutcome o) const {
    auto it = ByLabel.find(label);
    if (it == ByLabel.end()) return 0;
    auto jt = it->second.find(o);
    return jt == it->second.end() ? 0 : jt->second;
  }
  int Total(const std::string& label) const {
    int n = 0;
    auto it = ByLabel.find(label);
    if (it != ByLabel.end())
      for (auto& [o, k] : it->second) n += k;
    return n;
  }
  double Right(const std::string& label, bool highOnly) const {
    const int right =
        Count(label, TOutcome::RightHigh) + (highOnly ? 0 : Count(label, TOutcome::RightMedium));
    return Total(label) ? static_cast<double>(right) / Total(label) : 1.0;
  }
  void Print(const std::string& title) const {
    std::cout << title << "\n  " << std::left << std::setw(8) << "label"
              << " total  high  medium  unclear  left-as-latin1  wrong-medium  wrong-high\n";
    for (auto& [label, counts] : ByLabel) {
      (void)counts;
      std::cout << "  " << std::setw(8) << label << std::right << std::setw(6) << Total(label)
                << std::setw(6) << Count(label, TOutcome::RightHigh) << std::setw(8)
                << Count(label, TOutcome::RightMedium) << std::setw(9)
                << Count(label, TOutcome::Unclear) << std::setw(16)
                << Count(label, TOutcome::LeftLatin1) << std::setw(14)
                << Count(label, TOutcome::WrongMedium) << std::setw(12)
                << Count(label, TOutcome::WrongHigh) << std::left << "\n";
    }
    for (const std::string& w : Wrong) std::cout << "  WRONG: " << w << "\n";
  }
};

TCase MakeCase(const std::string& label, const std::string& text) {
  return {label, {LegacyBytesOf(label, text), false}, text};
}

// The labels whose values must mostly be found.
const std::vector<std::string> FoundLabels{"gbk", "big5", "sjis", "utf8"};

class LegacyCorpusTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { Albums = new std::vector<TAlbum>(ReadCorpus()); }
  static void TearDownTestSuite() { delete Albums; }

  // Files of an album: title, artist, album, in the order a reader lists them.
  static std::vector<std::vector<TCase>> Files(const TAlbum& a) {
    std::vector<std::vector<TCase>> files;
    for (const std::string& title : a.Titles)
      files.push_back(
          {MakeCase(a.Label, title), MakeCase(a.Label, a.Artist), MakeCase(a.Label, a.Album)});
    return files;
  }

  static void ExpectSound(const TTally& tally, bool named) {
    EXPECT_TRUE(tally.Wrong.empty()) << "false proposals at High or Medium";
    for (const char* label : {"euc-kr", "cp1251"}) {
      if (named) continue;
      EXPECT_EQ(tally.Count(label, TOutcome::RightHigh) + tally.Count(label, TOutcome::RightMedium),
                0)
          << label;
    }
  }

  static std::vector<TAlbum>* Albums;
};

std::vector<TAlbum>* LegacyCorpusTest::Albums = nullptr;

TEST_F(LegacyCorpusTest, SingleValuesAreNeverFalselyRepaired) {
  TTally tally;
  std::set<std::pair<std::string, std::string>> seen;
  for (const TAlbum& a : *Albums) {
    std::vector<std::string> texts = a.Titles;
    texts.push_back(a.Artist);
    texts.push_back(a.Album);
    for (const std::string& text : texts) {
      if (IsAsciiText(text) || !seen.insert({a.Label, text}).second) continue;
      const TCase c = MakeCase(a.Label, text);
      tally.Add(c, JudgeFileValues({c.Value}).front());
    }
  }
  tally.Print("single values, default candidates");
  ExpectSound(tally, false);
  for (const std::string& label : FoundLabels) EXPECT_GE(tally.Right(label, false), 0.70) << label;
}

TEST_F(LegacyCorpusTest, FilesOfThreeFieldsAreFoundTogether) {
  TTally tally;
  for (const TAlbum& a : *Albums) {
    for (const std::vector<TCase>& file : Files(a)) {
      std::vector<TLegacyValue> values;
      for (const TCase& c : file) values.push_back(c.Value);
      const std::vector<TVerdict> verdicts = JudgeFileValues(values);
      for (size_t i = 0; i < file.size(); ++i)
        if (!IsAsciiText(file[i].Text)) tally.Add(file[i], verdicts[i]);
    }
  }
  tally.Print("files of three fields, default candidates");
  ExpectSound(tally, false);
  for (const std::string& label : FoundLabels) EXPECT_GE(tally.Right(label, false), 0.95) << label;
}

TEST_F(LegacyCorpusTest, AlbumFoldersDecideTheirUnclearFiles) {
  TTally tally;
  for (const TAlbum& a : *Albums) {
    const std::vector<std::vector<TCase>> files = Files(a);
    std::vector<std::vector<TVerdict>> verdicts;
    for (const std::vector<TCase>& file : files) {
      std::vector<TLegacyValue> values;
      for (const TCase& c : file) values.push_back(c.Value);
      verdicts.push_back(JudgeFileValues(values));
    }
    PoolFolderVerdicts(verdicts);
    for (size_t f = 0; f < files.size(); ++f)
      for (size_t i = 0; i < files[f].size(); ++i)
        if (!IsAsciiText(files[f][i].Text)) tally.Add(files[f][i], verdicts[f][i]);
  }
  tally.Print("album folders, default candidates");
  ExpectSound(tally, false);
  for (const std::string& label : FoundLabels) {
    EXPECT_GE(tally.Right(label, false), 0.95) << label;
    EXPECT_GE(tally.Right(label, true), 0.95) << label;
  }
}

TEST_F(LegacyCorpusTest, NamedKoreanAndCyrillicAreFound) {
  TTally tally;
  for (const TAlbum& a : *Albums) {
    if (a.Label != "euc-kr" && a.Label != "cp1251" && a.Label != "cp1252") continue;
    TLegacyOptions options;
    options.Candidates = {a.Label == "euc-kr" ? TLegacyEncoding::EucKr : TLegacyEncoding::Cp1251,
                          TLegacyEncoding::Windows1252};
    for (const std::vector<TCase>& file : Files(a)) {
      std::vector<TLegacyValue> values;
      for (const TCase& c : file) values.push_back(c.Value);
      const std::vector<TVerdict> verdicts = JudgeFileValues(values, options);
      for (size_t i = 0; i < file.size(); ++i)
        if (!IsAsciiText(file[i].Text)) tally.Add(file[i], verdicts[i]);
    }
  }
  tally.Print("files, EUC-KR or CP1251 named beside Windows-1252");
  EXPECT_TRUE(tally.Wrong.empty());
  EXPECT_GE(tally.Right("euc-kr", false), 0.95);
  EXPECT_GE(tally.Right("cp1251", false), 0.95);
}

// ID3v1 fields hold 30 bytes: "artist - album - title" cut there, often inside a
// double-byte character, whose lone lead byte must be dropped.
TEST_F(LegacyCorpusTest, CutID3v1ValuesDropTheirHalfCharacter) {
  TTally tally;
  int halves = 0;
  for (const TAlbum& a : *Albums) {
    if (a.Label != "gbk" && a.Label != "big5" && a.Label != "sjis" && a.Label != "utf8") continue;
    for (const std::string& title : a.Titles) {
      const std::string bytes = LegacyBytesOf(a.Label, a.Artist + " - " + a.Album + " - " + title);
      if (bytes.size() <= 30 || IsAsciiText(bytes.substr(0, 30))) continue;
      TCase c{a.Label, {bytes.substr(0, 30), true}, {}};
      // The right text: the 30 bytes, or 29 when the last one is half a character.
      for (size_t keep = 30; keep >= 27 && c.Text.empty(); --keep) {
        c.Text = Decode(bytes.substr(0, keep), a.Label);
        if (!c.Text.empty() && keep < 30) ++halves;
      }
      const TVerdict verdict = JudgeFileValues({c.Value}).front();
      tally.Add(c, verdict);
      if (!verdict.Ranked.empty() && verdict.Ranked.front().Text == c.Text) {
        EXPECT_EQ(verdict.Ranked.front().Cut, c.Text != Decode(c.Value.Bytes, a.Label));
      }
    }
  }
  tally.Print("ID3v1 values cut at 30 bytes");
  EXPECT_GT(halves, 0);
  ExpectSound(tally, false);
  for (const std::string& label : FoundLabels) EXPECT_GE(tally.Right(label, false), 0.80) << label;
}

}  // namespace
