#pragma once

#include "tooling/common/tooling_texts.h"

#include <QString>

namespace tooling {

// The command-line client's own texts: its status forms, the log line of its version check and
// what the install and shell steps are called.
struct CvCliTexts
{
    static inline const QString toolId = QStringLiteral("cv");
    static inline const QString name = QStringLiteral("Application Corvane CLI");
    static inline const QString installHint =
        QStringLiteral("Startet lokale Dev-Server (cv run-local), listet Geräte und validiert Commits");
    static inline const QString installLabel = QStringLiteral("cv CLI installieren");
    static inline const QString updateLabel = QStringLiteral("cv CLI aktualisieren");
    static inline const QString &configureLabel = kToolConfigureLabel;
    static inline const QString &notFound = kToolStatusNotFound;
    static inline const QString &installed = kToolStatusInstalled;
    static inline const QString &shellPathMissing = kToolStatusShellPathMissing;
    static inline const QString shellPathMissingInfo = QStringLiteral(
        "Die cv CLI ist installiert, aber ihr Verzeichnis fehlt in der PATH-Konfiguration der Standard-Shell "
        "(bash/zsh). Die Application Corvane trägt den Eintrag nach.");
    static inline const QString &updateAvailablePrefix = kToolStatusUpdatePrefix;
    static inline const QString updateAvailableArrow = QStringLiteral(" → ");
    static inline const QString updateAvailableSuffix = QStringLiteral(")");
    static inline const QString updateInfo =
        QStringLiteral("Eine neuere Version der cv CLI ist verfügbar. Die Installation aktualisiert die CLI auf die "
                       "neueste Version.");
    static inline const QString shellStepLabel = QStringLiteral("cv CLI in der Standard-Shell einrichten");
    static inline const QString installing = QStringLiteral("cv CLI wird installiert...");

    static inline const QString metadataUpdate = QStringLiteral("cv_update");
    static inline const QString metadataLocalVersion = QStringLiteral("cv_local_version");
    static inline const QString metadataRemoteVersion = QStringLiteral("cv_remote_version");

    static inline const QString logCheckFailed = QStringLiteral("[CvCliVersionCheck] Version check failed");

    // Start-up file lines that mean the client's folder is on PATH.
    static inline const QString marker = QStringLiteral("# cv CLI (Application Corvane)");
    static inline const QString legacyMarker = QStringLiteral("# added by Application Corvane local client");

    // The variable through which the install script learns the manifest's address.
    static inline const QString manifestUrlVariable = QStringLiteral("CV_CLI_MANIFEST_URL");
};

} // namespace tooling
