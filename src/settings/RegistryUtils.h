#pragma once
// One integer setting under the product's settings, by section and name.
// The store is the user's settings of organization "VelmoraSoft", application
// "Tools/Quellon" (on Linux ~/.config/VelmoraSoft/Tools/Quellon.conf; on
// Windows the registry key HKEY_CURRENT_USER\Software\VelmoraSoft\Tools\Quellon).
// Each call opens the store on its own; nothing is kept between calls.

#include <QString>

inline constexpr char kSettingsOrganization[] = "VelmoraSoft";
inline constexpr char kSettingsApplication[] = "Tools/Quellon";

// The value given when a setting is missing or unusable.
inline constexpr int kDefaultRegInteger = 64;

// The integer stored as `name` in `section`; `whenMissing` when it is
// missing, is not a whole number, does not fit an int, or the store cannot be
// read. Like the first opening of a registry key, the first read creates the
// user's settings file (holding the empty section) when there is none yet.
int ReadRegInteger(const QString& section, const QString& name,
                   int whenMissing = kDefaultRegInteger);

// Stores `value` as `name` in `section`. A store that refuses the write is
// ignored silently: losing a column width must never stop the program.
void WriteRegInteger(const QString& section, const QString& name, int value);

// The text stored as `name` in `section`; empty when it is missing or the
// store cannot be read.
QString ReadRegString(const QString& section, const QString& name);
// Stores `value` as `name` in `section`; an empty value removes the setting.
// A store that refuses the write is ignored, as for WriteRegInteger.
void WriteRegString(const QString& section, const QString& name, const QString& value);
