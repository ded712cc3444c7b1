#pragma once
// Legacy text in tags, found and rewritten as Unicode. A file's values that
// may be legacy text (ID3v1 fields and ID3v2 text under encoding 0 with bytes
// above 0x7F, and Unicode text whose characters all lie below U+0100: legacy
// bytes widened, or UTF-8 encoded twice) are judged together, the files of
// one folder then together (util/LegacyText.h); each value is repaired, kept
// (genuine Latin-1) or left for review. A repair rewrites only the frames of
// the values repaired, each as UTF-16 with a byte-order mark, in the tag's
// own version (2.3 or 2.4); every other frame keeps its bytes. The ID3v1 tag
// is kept byte for byte, rewritten in GBK, or removed, as the options say.
//
// Never touched: URL frames, pictures and every frame not of text, numbers,
// dates and codes (TRCK, TPOS, TYER, TDAT, TLEN, TBPM, TDRC, ...), and frames
// stored compressed, encrypted or grouped.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/Mp3Classes.h"
#include "util/LegacyText.h"

enum class TID3v1Mode {
  Keep,    // the ID3v1 tag stays byte for byte (devices that read only it expect GBK)
  Sync,    // its repaired fields are written anew in GBK, cut on character boundaries
  Remove,  // it is dropped once its values are decided and the ID3v2 tag holds them
};

struct TRepairOptions {
  // The least confidence repaired: High, or Medium (High and Medium).
  TConfidence Accept = TConfidence::High;
  TLegacyOptions Legacy;
  TID3v1Mode ID3v1 = TID3v1Mode::Keep;
};

enum class TRepairAction {
  Repair,  // rewritten as the proposal
  Review,  // left as it is until the user decides
  Keep,    // left as it is: genuine Latin-1, or an ID3v1 tag that is kept
};

// Why a value is kept or left for review, or where a repaired one goes,
// when its verdict does not say: a window words it in its own language.
enum class TRepairNote {
  None,
  NoReading,                 // no candidate encoding reads the bytes
  GenuineLatin1,             // Windows-1252 reads it best: the text is what players show
  OldTag,                    // in an ID3v2.2 tag, rewritten only by converting it
  UnwritableFrame,           // its frame holds text that cannot be written again as it is
  SharesFrame,               // its frame holds a value left for review
  ID3v1Kept,                 // the ID3v1 tag is kept byte for byte (TID3v1Mode::Keep)
  ID3v1RemoveWaits,          // the ID3v1 tag goes only once all its values are decided
  IntoNewTag,                // repaired into a new ID3v2 tag
  GbkAlready,                // the ID3v1 field holds the GBK bytes sync would write
  GbkCannotHold,             // sync: GBK cannot hold the text; the ID3v1 field is kept
  GbkReadsOtherwise,         // sync: its GBK bytes would read as another encoding; kept
  NewTagOnlyCannotHold,      // into the new ID3v2 tag; GBK cannot hold it in the ID3v1 tag
  NewTagOnlyReadsOtherwise,  // into the new ID3v2 tag; its GBK bytes would read otherwise
};

// The English words of a note, as the command line shows them ("" for None).
std::string_view RepairNoteText(TRepairNote note);

// Where a value lies in a file's tags.
struct TValuePlace {
  bool InID3v1 = false;
  size_t Index = 0;   // ID3v1: the row of ID3v1FieldTable; ID3v2: the frame's index in the tag
  size_t String = 0;  // ID3v2: which string of the frame's body (0 the first)
  bool operator==(const TValuePlace&) const = default;
};

struct TRepairValue {
  TValuePlace Place;
  std::string Field;     // "TIT2", "COMM description", "TXXX:Label", "ID3v1 Title", ...
  uint8_t Encoding = 0;  // the encoding byte the value was found under (0 for ID3v1)
  TLegacyValue Value;    // the bytes the engine judges
  // Found as Unicode characters below U+0100, each standing for one byte.
  bool Widened = false;
  std::string Shown;  // what other players show today (the Windows-1252 view), UTF-8
  TVerdict Verdict;
  TRepairAction Action = TRepairAction::Review;
  TRepairNote Why = TRepairNote::None;
  std::string Note;  // RepairNoteText(Why)

  // The proposal, when there is one.
  const TDecoding* Proposal() const {
    return Verdict.Ranked.empty() ? nullptr : &Verdict.Ranked.front();
  }
};

// One file's values and what is decided for them.
struct TFileRepair {
  std::string FileName;
  TFileStamp Stamp;      // the file as read (tells a file named twice)
  int ID3v2Version = 0;  // 0 without an ID3v2 tag
  bool HasID3v1 = false;
  bool ID3v11 = false;  // the ID3v1 tag keeps a track number (its comment has 28 bytes)
  std::vector<TRepairValue> Values;
  // ID3v2 frames holding a string that could not be written again as it is
  // (UTF-16 of an odd length, a lone surrogate): never rewritten.
  std::vector<size_t> UnwritableFrames;

  // The decisions for the file as a whole: a new ID3v2 tag for the values of
  // its ID3v1 tag (it has none; a value left for review goes in as the
  // legacy bytes it is), the ID3v1 tag dropped (--v1 remove), and whether
  // anything is to be written at all.
  bool CreateID3v2 = false;
  bool DropID3v1 = false;
  bool WantsWrite = false;
  // --v1 sync: the ID3v1 fields (rows of ID3v1FieldTable) written anew in
  // GBK. Only those whose GBK bytes a later run reads back as the same text.
  std::vector<size_t> SyncedFields;
};

// Reads the values of a file that may be legacy text; no verdicts yet.
// Throws eFileError (also for a file whose tags cannot be written: another
// audio format, no MPEG audio).
TFileRepair ScanRepairFile(const std::string& fileName);

// Judges the values of the files of one folder (an album) and decides each
// value's action (DecideRepairActions).
void JudgeRepairFolder(std::vector<TFileRepair>& files, const TRepairOptions& options);

// Decides the action of each value from its verdict, and what becomes of
// each file's tags: a value is repaired when its confidence is accepted, kept
// when it is genuine Latin-1, and otherwise left for review; a repair that
// would rewrite a frame holding a value left for review waits too; the ID3v1
// tag follows the options.
void DecideRepairActions(std::vector<TFileRepair>& files, const TRepairOptions& options);

// Plans the file's rewrite from its decisions (a rewrite that changes nothing
// when nothing is to be written). Throws eFileError when the file's values
// are no longer what was judged (changed by another program), or when its
// tags cannot be rewritten.
TTagRewrite PlanRepair(const TFileRepair& file);

// The words of the command line and the journal.
std::string_view ConfidenceName(TConfidence confidence);  // "high", "medium", "unclear"
std::string_view RepairActionName(TRepairAction action);  // "repair", "review", "keep"
