#pragma once

#include <QString>

namespace tooling::catalog_names {

// The executable path of an installed code-server: it runs as a Docker image, so no file names
// it. The extension manager recognises this exact value and runs the editor's command in a
// container; tool status caches keep it.
inline const QString codeServerExecutablePath = QStringLiteral("docker:code-server");

} // namespace tooling::catalog_names
