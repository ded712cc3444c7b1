#include "settings/RegistryUtils.h"

#include <QSettings>
#include <QVariant>

int ReadRegInteger(const QString& section, const QString& name) {
  QSettings settings(kSettingsOrganization, kSettingsApplication);
  if (settings.status() != QSettings::NoError) return kDefaultRegInteger;
  settings.beginGroup(section);
  const QVariant value = settings.value(name);
  if (!value.isValid()) return kDefaultRegInteger;
  // Stored as text in the user's configuration file: anything that is not a
  // whole number within int range counts as missing.
  bool ok = false;
  const int number = value.toString().trimmed().toInt(&ok);
  return ok ? number : kDefaultRegInteger;
}

void WriteRegInteger(const QString& section, const QString& name, int value) {
  QSettings settings(kSettingsOrganization, kSettingsApplication);
  settings.beginGroup(section);
  settings.setValue(name, value);
  settings.endGroup();
  settings.sync();  // a store that cannot be written is left as it is
}
