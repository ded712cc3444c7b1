#include "settings/RegistryUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QVariant>

namespace {

// Makes the user's settings file, holding the empty section, when there is
// none yet. (The registry has no file; its key appears with the first value.)
void CreateStore(const QString& section) {
#ifndef Q_OS_WIN
  const QString file = QSettings(kSettingsOrganization, kSettingsApplication).fileName();
  if (file.isEmpty() || QFileInfo::exists(file)) return;
  QDir().mkpath(QFileInfo(file).absolutePath());
  QFile store(file);
  if (store.open(QIODevice::WriteOnly | QIODevice::NewOnly))
    store.write("[" + section.toUtf8() + "]\n");
#else
  Q_UNUSED(section);
#endif
}

}  // namespace

int ReadRegInteger(const QString& section, const QString& name, int whenMissing) {
  CreateStore(section);
  QSettings settings(kSettingsOrganization, kSettingsApplication);
  if (settings.status() != QSettings::NoError) return whenMissing;
  settings.beginGroup(section);
  const QVariant value = settings.value(name);
  if (!value.isValid()) return whenMissing;
  // Stored as text in the user's configuration file: anything that is not a
  // whole number within int range counts as missing.
  bool ok = false;
  const int number = value.toString().trimmed().toInt(&ok);
  return ok ? number : whenMissing;
}

void WriteRegInteger(const QString& section, const QString& name, int value) {
  QSettings settings(kSettingsOrganization, kSettingsApplication);
  settings.beginGroup(section);
  settings.setValue(name, value);
  settings.endGroup();
  settings.sync();  // a store that cannot be written is left as it is
}

QString ReadRegString(const QString& section, const QString& name) {
  QSettings settings(kSettingsOrganization, kSettingsApplication);
  if (settings.status() != QSettings::NoError) return {};
  settings.beginGroup(section);
  return settings.value(name).toString();
}

void WriteRegString(const QString& section, const QString& name, const QString& value) {
  QSettings settings(kSettingsOrganization, kSettingsApplication);
  settings.beginGroup(section);
  if (value.isEmpty())
    settings.remove(name);
  else
    settings.setValue(name, value);
  settings.endGroup();
  settings.sync();
}
