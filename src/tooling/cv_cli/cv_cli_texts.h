/*
 * Supplies the wording that the cv client's status, install steps and version check use. Texts
 * shared with other tools are references to the common constants, so screens that match on them
 * see the same string. The rest belongs to this client alone.
 */
#pragma once

#include "tooling/common/tooling_texts.h"

#include <QString>

namespace tooling::cv_cli_texts {

// The command-line client's own texts: its status forms, the log line of its version check and
// what the install and shell steps are called.
inline const QString name = QStringLiteral("Application Corvane CLI");
// Doubles as the status's info text until an update or a missing PATH entry replaces it.
inline const QString installHint =
    QStringLiteral("Startet lokale Dev-Server (cv run-local), listet Geräte und validiert Commits");
inline const QString installLabel = QStringLiteral("cv CLI installieren");
inline const QString updateLabel = QStringLiteral("cv CLI aktualisieren");
inline const QString &configureLabel = tooling_texts::toolConfigureLabel;
inline const QString &notFound = tooling_texts::toolStatusNotFound;
inline const QString &installed = tooling_texts::toolStatusInstalled;
inline const QString &shellPathMissing = tooling_texts::toolStatusShellPathMissing;
inline const QString shellPathMissingInfo = QStringLiteral(
    "Die cv CLI ist installiert, aber ihr Verzeichnis fehlt in der PATH-Konfiguration der Standard-Shell "
    "(bash/zsh). Die Application Corvane trägt den Eintrag nach.");
// The prefix already contains the opening bracket; the arrow goes between the two versions and the
// suffix closes the bracket.
inline const QString &updateAvailablePrefix = tooling_texts::toolStatusUpdatePrefix;
inline const QString updateAvailableArrow = QStringLiteral(" → ");
inline const QString updateAvailableSuffix = QStringLiteral(")");
inline const QString updateInfo =
    QStringLiteral("Eine neuere Version der cv CLI ist verfügbar. Die Installation aktualisiert die CLI auf die "
                   "neueste Version.");
inline const QString shellStepLabel = QStringLiteral("cv CLI in der Standard-Shell einrichten");
inline const QString installing = QStringLiteral("cv CLI wird installiert...");

// Goes to the log together with the caught exception, not into a tool status.
inline const QString logCheckFailed = QStringLiteral("[CvCliVersionCheck] Version check failed");

} // namespace tooling::cv_cli_texts
