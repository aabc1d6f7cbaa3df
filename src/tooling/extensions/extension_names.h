#pragma once

#include "tooling/catalog/catalog_texts.h"

#include <QString>

// The editor extension's stored and sent names: its id in the editors' extension lists, the
// editor command of code-server, and the file and folder names of a downloaded VSIX.
namespace tooling::extension_names {

inline const QString applicationCorvaneExtensionId = QStringLiteral("brisvale.application-corvane");
inline const QString &codeServerEditorCli = catalog_texts::codeServerExecutablePath;
inline const QString vsixTempFolderPrefix = QStringLiteral("application-corvane-vsix-");
inline const QString vsixFileName = QStringLiteral("application-corvane.vsix");

} // namespace tooling::extension_names
