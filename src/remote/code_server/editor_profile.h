#pragma once

#include "platform/ordered_json.h"

#include <QByteArray>
#include <QString>

namespace remote {

// The files of one project's editor profile, as pure functions of their inputs.

// The folder name of a project's user data and workspace file: the slug, with "-" and the
// key source when that differs; runs of other characters than A-Z a-z 0-9 _ . - become one
// "-"; "project" when nothing is left.
QString safeProjectStorageName(const QString &keySource, const QString &slug);

// The last non-blank segment of the project folder path, else the slug.
QString workspaceDisplayName(const QString &projectPath, const QString &slug);

// The settings written into the editor's "User/settings.json" and the workspace file.
platform::OrderedJson workspaceSettings();

// "User/settings.json": two-space JSON with a final line break.
QByteArray settingsFileContent();

// "coder.json": the previous content when it is a JSON object (else an empty one) with
// "query" set to {"folder": editorFolder}; two-space JSON with a final line break.
QByteArray coderJsonContent(const QByteArray &previous, const QString &editorFolder);

// The ".code-workspace" file: one folder and the settings; two-space JSON, no final line break.
QByteArray workspaceFileContent(const QString &displayName, const QString &projectPath);

} // namespace remote
