#pragma once
// Keeps the widths of a list's columns between runs.

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <optional>

class QHeaderView;

// The section under which the file list's widths are stored.
inline constexpr char kMp3ListSection[] = "Mp3List";
// The section under which the main window's place and size are stored.
inline constexpr char kMainFormSection[] = "MainForm";

// Where a window stood and how large it was, and the height of its page area.
struct TWindowPlace {
  // The window without its frame, in screen coordinates, as it is when not
  // maximised.
  QRect Normal;
  bool Maximized = false;
  // The page area's height when it is open, and whether it is closed.
  int PagesHeight = 0;
  bool PagesClosed = false;
};

// Loads and stores the column widths of a list through RegistryUtils. It holds
// no state; the window keeps one for its lifetime.
class TConfigManager {
 public:
  // For each logical column i of `header` that has a name in `columnNames`,
  // sets the section's width to ReadRegInteger(section, columnNames[i]); when
  // nothing usable is stored, to designWidths[i] (64 for a column without
  // one). Widths below the header's minimum section size are raised to it and
  // widths above kMaxColumnWidth are lowered to it, so a damaged setting can
  // never hide or blow up a column.
  void LoadColumnWidths(const QString& section, QHeaderView& header, const QStringList& columnNames,
                        const QList<int>& designWidths = {}) const;

  // For each logical column i of `header` that has a name in `columnNames`,
  // stores the section's current width under that name.
  void SaveColumnWidths(const QString& section, const QHeaderView& header,
                        const QStringList& columnNames) const;

  // The window's place stored in `section`; nothing when none is stored, or
  // a part of it is missing or unusable (a size of zero or below, a page
  // area of zero or below).
  std::optional<TWindowPlace> LoadWindowPlace(const QString& section) const;
  void SaveWindowPlace(const QString& section, const TWindowPlace& place) const;

  static constexpr int kMaxColumnWidth = 10000;
};
