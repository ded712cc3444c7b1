#pragma once
// Keeps the widths of a list's columns between runs.

#include <QList>
#include <QString>
#include <QStringList>

class QHeaderView;

// The section under which the file list's widths are stored.
inline constexpr char kMp3ListSection[] = "Mp3List";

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

  static constexpr int kMaxColumnWidth = 10000;
};
