#pragma once

#include <QString>

namespace core::settings_names {

// The build settings' names, as cmake/BuildSettings.cmake lists them: the compiled-in values,
// the readers and the tests' overrides all look a setting up by its name.
inline const QString homepageBaseUrl = QStringLiteral("HOMEPAGE_BASE_URL");
inline const QString frontendUrl = QStringLiteral("FRONTEND_URL");
inline const QString gitApiBaseUrl = QStringLiteral("GIT_API_BASE_URL");
inline const QString gatewayLocalPort = QStringLiteral("REMOTE_DEVELOPMENT_GATEWAY_LOCAL_PORT");
inline const QString extensionVsixUrl = QStringLiteral("APPLICATION_CORVANE_VSCODE_VSIX_URL");
inline const QString backendBaseUrl = QStringLiteral("BACKEND_BASE_URL");
inline const QString crashReportDsn = QStringLiteral("CRASH_REPORT_DSN");
inline const QString gatewayBaseDomain = QStringLiteral("REMOTE_DEVELOPMENT_GATEWAY_BASE_DOMAIN");

} // namespace core::settings_names
