#pragma once

#include "core/models/workspace_models.h"
#include "ui/l10n/app_localizations.h"

#include <QString>

#include <chrono>

namespace ui {

// The tool services describe each tool in German. These operations recognise those texts and
// return the wording of the screen's table; a text no rule knows is shown as the service wrote
// it. Every operation is total: nothing here throws or fails on an unknown value.
namespace LocalClientMessages {

QString localizedToolVersionLabel(const AppLocalizations &table, const core::DeveloperToolStatus &status);
QString localizedToolInstallLabel(const AppLocalizations &table, const core::DeveloperToolStatus &status);
bool toolIsStartAction(const AppLocalizations &table, const core::DeveloperToolStatus &status);
QString localizedToolInstallHint(const AppLocalizations &table, const core::DeveloperToolStatus &status);
QString localizedToolInfoText(const AppLocalizations &table, const core::DeveloperToolStatus &status);

// How long a token stays valid; the remaining time in whole microseconds.
QString tokenValidityLabel(const AppLocalizations &table, std::chrono::microseconds remaining);

QString roleLabel(const AppLocalizations &table, const QString &role);
QString organizationProjectLine(const AppLocalizations &table, const QString &role, qint64 projectCount);

QString openInTerminalLabel(const AppLocalizations &table);
QString openInFileManagerLabel(const AppLocalizations &table);
QString openInTerminalFailureMessage(const AppLocalizations &table);
QString openInFileManagerFailureMessage(const AppLocalizations &table);
QString workspaceRootOpenFailureMessage(const AppLocalizations &table);

} // namespace LocalClientMessages
} // namespace ui
