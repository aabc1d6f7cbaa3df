#pragma once

#include <QString>

namespace remote::config_texts {

// A setting that the key-value store refused to write; names the key, never the value.
inline const QString settingNotStored = QStringLiteral("Einstellung konnte nicht gespeichert werden: ");

} // namespace remote::config_texts
