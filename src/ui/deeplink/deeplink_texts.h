#pragma once

#include <QString>

namespace ui {

// The main window's log lines about open-project links.
struct DeepLinkTexts
{
    static inline const QString logSelectOrganizationFailed =
        QStringLiteral("[MainWindow] Switching to the linked project's organization failed");
    static inline const QString logOpenProjectFailed = QStringLiteral("[MainWindow] Opening the linked project failed");
};

} // namespace ui
