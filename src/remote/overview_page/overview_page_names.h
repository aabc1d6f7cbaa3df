#pragma once

#include <QString>

namespace remote::overview_page_names {

// The browser storage entry that keeps the chosen page language.
inline const QString languageStorageKey = QStringLiteral("rd-overview-lang");

} // namespace remote::overview_page_names
