#pragma once

#include <QString>

namespace tooling::shell_config_names {

// Lines that the Git Bash scripts write into the user's start-up files and that the app looks
// for when it decides whether a tool's PATH entry is in place.
inline const QString asdfMarker = QStringLiteral("# asdf shims (Application Corvane)");
inline const QString asdfDataDirShims = QStringLiteral("${ASDF_DATA_DIR:-$HOME/.asdf}/shims");
inline const QString asdfHomeShims = QStringLiteral(".asdf/shims");
inline const QString asdfEnvShims = QStringLiteral("$ASDF_DATA_DIR/shims");

} // namespace tooling::shell_config_names
