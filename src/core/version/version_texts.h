#pragma once

#include <QString>

namespace core::version_texts {

// The version check's log lines that others look for.
inline const QString logCheckFailed = QStringLiteral("[AppVersionCheck] Version check failed");

} // namespace core::version_texts
