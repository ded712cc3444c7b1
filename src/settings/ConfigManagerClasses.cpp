#include "settings/ConfigManagerClasses.h"

#include <QHeaderView>
#include <algorithm>

#include "settings/RegistryUtils.h"

void TConfigManager::LoadColumnWidths(const QString& section, QHeaderView& header,
                                      const QStringList& columnNames,
                                      const QList<int>& designWidths) const {
  const int count = std::min<qsizetype>(header.count(), columnNames.size());
  for (int column = 0; column < count; ++column) {
    const int stored = ReadRegInteger(section, columnNames[column],
                                      designWidths.value(column, kDefaultRegInteger));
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
