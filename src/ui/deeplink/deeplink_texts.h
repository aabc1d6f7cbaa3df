#pragma once

#include <QString>

namespace ui::deeplink_texts {

// The main window's log lines about open-project links.
inline const QString logSelectOrganizationFailed =
    QStringLiteral("[MainWindow] Switching to the linked project's organization failed");
inline const QString logOpenProjectFailed = QStringLiteral("[MainWindow] Opening the linked project failed");

} // namespace ui::deeplink_texts
