/*
 * Reads and writes a header's column widths and a window's place as integers through
 * ReadRegInteger and WriteRegInteger, one value per column name or place field under a section.
 * Loading clamps the widths and rejects a place that is incomplete or not positive; saving writes
 * the values as they are. No state is kept between calls.
 */
#include "settings/ConfigManagerClasses.h"

#include <QHeaderView>
#include <algorithm>
#include <iterator>
#include <limits>

#include "settings/RegistryUtils.h"

void TConfigManager::LoadColumnWidths(const QString& section, QHeaderView& header,
                                      const QStringList& columnNames,
                                      const QList<int>& designWidths) const {
  // Only columns that have both a section and a name are handled: 5 sections and 3 names give
  // columns 0 to 2.
  const int count = std::min<qsizetype>(header.count(), columnNames.size());
  for (int column = 0; column < count; ++column) {
    // A column beyond designWidths falls back to kDefaultRegInteger.
    const int stored = ReadRegInteger(section, columnNames[column],
                                      designWidths.value(column, kDefaultRegInteger));
    // The lower bound is at least 1 even when the header's minimum is 0, and the upper bound is
    // raised to the lower one so that clamp always gets lo <= hi. With a minimum of 20, a stored 0
    // becomes 20 and a stored 50000 becomes 10000.
    const int lowest = std::max(header.minimumSectionSize(), 1);
    header.resizeSection(column, std::clamp(stored, lowest, std::max(lowest, kMaxColumnWidth)));
  }
}

void TConfigManager::SaveColumnWidths(const QString& section, const QHeaderView& header,
                                      const QStringList& columnNames) const {
  const int count = std::min<qsizetype>(header.count(), columnNames.size());
  for (int column = 0; column < count; ++column)
    WriteRegInteger(section, columnNames[column], header.sectionSize(column));
}

namespace {

// The value names of a window's place.
constexpr const char* kPlaceNames[] = {"Left",      "Top",         "Width",      "Height",
                                       "Maximized", "PagesHeight", "PagesClosed"};
// What ReadRegInteger gives for a value that is not there.
constexpr int kMissing = std::numeric_limits<int>::min();

}  // namespace

std::optional<TWindowPlace> TConfigManager::LoadWindowPlace(const QString& section) const {
  int values[std::size(kPlaceNames)];
  for (size_t i = 0; i < std::size(kPlaceNames); ++i) {
    // One missing value discards the whole place; a stored value that equals kMissing also reads
    // as missing.
    values[i] = ReadRegInteger(section, kPlaceNames[i], kMissing);
    if (values[i] == kMissing) return std::nullopt;
  }
  TWindowPlace place;
  // The indexes follow the order of kPlaceNames.
  place.Normal = QRect(values[0], values[1], values[2], values[3]);
  place.Maximized = values[4] != 0;
  place.PagesHeight = values[5];
  place.PagesClosed = values[6] != 0;
  // A Width of 0 in the stored values, for instance, rejects the place.
  if (place.Normal.width() <= 0 || place.Normal.height() <= 0 || place.PagesHeight <= 0)
    return std::nullopt;
  return place;
}

void TConfigManager::SaveWindowPlace(const QString& section, const TWindowPlace& place) const {
  // The order must match kPlaceNames; the bools are stored as 1 or 0.
  const int values[] = {place.Normal.x(),      place.Normal.y(), place.Normal.width(),
                        place.Normal.height(), place.Maximized,  place.PagesHeight,
                        place.PagesClosed};
  for (size_t i = 0; i < std::size(kPlaceNames); ++i)
    WriteRegInteger(section, kPlaceNames[i], values[i]);
}
