#pragma once

#include <QString>

namespace tooling {

// Lines that the Git Bash scripts write into the user's start-up files and that the app looks
// for when it decides whether a tool's PATH entry is in place.
struct ShellConfigTexts
{
    static inline const QString asdfMarker = QStringLiteral("# asdf shims (Application Corvane)");
    static inline const QString asdfDataDirShims = QStringLiteral("${ASDF_DATA_DIR:-$HOME/.asdf}/shims");
    static inline const QString asdfHomeShims = QStringLiteral(".asdf/shims");
    static inline const QString asdfEnvShims = QStringLiteral("$ASDF_DATA_DIR/shims");
};

} // namespace tooling
