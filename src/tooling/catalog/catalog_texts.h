/*
 * Holds the German wording that the tool catalog puts into its statuses: short version labels,
 * install labels, hints and longer info texts, grouped by tool. Words shared with other code are
 * references to strings in tooling_texts, so a change there shows here too. The others are inline
 * constants, giving one object for the whole program. The inspectors in the catalog choose among
 * them by what they find, and sometimes add versions or counts.
 */
#pragma once

#include "tooling/common/tooling_texts.h"

#include <QString>

namespace tooling::catalog_texts {

// Status texts the screens map to their language, and the catalog's labels and hints. Each is
// defined once; code and tests use the names.

inline const QString &notFound = tooling_texts::toolStatusNotFound;
// Chrome, Docker, the extension and the Android SDK report this word when absent; the generic
// tools, desktop apps, asdf and version managers report notFound.
inline const QString &notInstalled = tooling_texts::toolStatusNotInstalled;
// Also serves as the version label when a tool is present but its version cannot be read.
inline const QString &installedLabel = tooling_texts::toolStatusInstalled;
// The leading blank belongs to the text: "Cursor" plus this suffix gives "Cursor installieren".
inline const QString installSuffix = QStringLiteral(" installieren");
// Replaces the install label of an asdf that is present but lacks its shell path.
inline const QString &configure = tooling_texts::toolConfigureLabel;

// Descriptions of the tools that the generic and the desktop-app inspector look at; each is
// both install hint and info text.
inline const QString claudeDescription = QStringLiteral("KI-Agent für Terminal-Workflows und Code-Aufgaben");
inline const QString codexDescription = QStringLiteral("KI-Agent für Code- und Automatisierungsaufgaben im Terminal");
inline const QString claudeDesktopDescription =
    QStringLiteral("Claude-Desktop-App mit grafischer Code-Oberfläche (macOS und Windows)");
inline const QString codexDesktopDescription =
    QStringLiteral("OpenAI-ChatGPT-Desktop-App mit Codex für parallele Agenten und Worktrees");
inline const QString cursorDescription = QStringLiteral("Editor mit integrierten KI-Entwicklungsfunktionen");
inline const QString antigravityDescription = QStringLiteral("Google Antigravity IDE mit integrierten KI-Agenten");
inline const QString codeDescription = QStringLiteral("Editor für Web-, Backend- und Script-Projekte");
inline const QString ideaDescription = QStringLiteral("IDE für JVM-, Backend- und komplexe Projektstrukturen");

// asdf
inline const QString asdfInstallLabel = QStringLiteral("asdf installieren");
inline const QString asdfHint = QStringLiteral("Verwaltet Tool-Versionen pro Projekt");
// Shown in place of the version although asdf counts as installed.
inline const QString &asdfShellPathMissing = tooling_texts::toolStatusShellPathMissing;
inline const QString asdfShellPathMissingInfo = QStringLiteral(
    "asdf ist installiert, aber der Shims-Pfad fehlt in der Standard-Shell (bash/zsh). Die Application Corvane trägt "
    "die PATH-Zeile aus der asdf Getting-Started-Anleitung in die Shell-Konfiguration ein.");

// FVM and HVM
inline const QString fvmInstallLabel = QStringLiteral("FVM installieren");
inline const QString fvmHint = QStringLiteral(
    "Installiert den Flutter Version Manager (FVM). Flutter-Versionen richtest du später projektbezogen ein.");
inline const QString hvmInstallLabel = QStringLiteral("HVM installieren");
inline const QString hvmHint =
    QStringLiteral("Installiert den Hugo Version Manager (HVM). Hugo-Versionen richtest du später projektbezogen ein.");

// Docker Desktop
inline const QString dockerStatusName = QStringLiteral("Docker Desktop");
inline const QString dockerInstallLabel = QStringLiteral("Docker Desktop installieren");
// Takes the place of the install label when Docker Desktop is on the disk but the daemon does not
// answer.
inline const QString dockerStartLabel = QStringLiteral("Docker Desktop starten");
inline const QString dockerNotStarted = QStringLiteral("Docker Desktop nicht gestartet");
// Used when the docker command exists but neither Docker Desktop nor a running daemon is found;
// Docker is then not marked as installed.
inline const QString dockerCliOnly = QStringLiteral("Nur Docker-CLI installiert");
inline const QString dockerHint = QStringLiteral("Startet lokale Container und Projekt-Services");
// inspectDocker uses this as the info text in every outcome, while dockerHint stays the install
// hint.
inline const QString dockerInfo = QStringLiteral(
    "Installiert Docker Desktop per winget und startet den Docker-Daemon. WSL 2 muss installiert und aktuell sein.");

// Chrome
inline const QString chromeInstallLabel = QStringLiteral("Google Chrome installieren");
inline const QString chromeHint = QStringLiteral("Browser für Flutter-Web, Expo-Web und lokale Web-Entwicklung");

// Code-Server
inline const QString codeServerInstallLabel = QStringLiteral("Code-Server installieren");
// The availability check answers only yes or no, so this label stands for every no, whatever the
// reason behind it.
inline const QString codeServerImageMissing = QStringLiteral("Docker-Image nicht gefunden");
inline const QString codeServerHint = QStringLiteral(
    "Startet VS Code im Browser für die lokale Remote-Entwicklung pro Projekt (unter Windows über Docker)");
inline const QString codeServerInstalledInfo =
    QStringLiteral("Code-Server läuft unter Windows als Docker-Container (codercom/code-server:latest).");
inline const QString codeServerMissingInfo =
    QStringLiteral("Code-Server wird unter Windows als Docker-Container gestartet. Docker Desktop muss installiert und "
                   "gestartet sein.");

// The editor extension
inline const QString extensionName = QStringLiteral("Application Corvane Extension");
inline const QString extensionInstallLabel = QStringLiteral("Extension installieren");
inline const QString extensionUpdateLabel = QStringLiteral("Extension aktualisieren");
// Goes with a disabled install button, as there is no editor to install into.
inline const QString extensionNoEditors = QStringLiteral("Keine Editoren gefunden");
// The catalog appends the version when it is known, as in "In allen Editoren installiert
// (v1.2.0)".
inline const QString extensionInAllEditors = QStringLiteral("In allen Editoren installiert");
// The catalog appends the local version, an arrow, the remote version and the closing bracket.
inline const QString &extensionUpdatePrefix = tooling_texts::toolStatusUpdatePrefix;
// The status reads "<word> (<installed>/<editors>)"; the screens replace only the word.
inline const QString extensionPartlyWord = QStringLiteral("Teilweise installiert");
// Built from extensionPartlyWord, so it must stay below it: these constants are initialised in the
// order they are defined. With two of three editors the catalog makes "Teilweise installiert
// (2/3)" from it.
inline const QString extensionPartlyPrefix = extensionPartlyWord + QStringLiteral(" (");
inline const QString extensionHint = QStringLiteral(
    "VS-Code-Extension für VS Code, Cursor, Antigravity und Code-Server (Projekt-Workflows, Services starten)");
inline const QString extensionNoEditorsInfo =
    QStringLiteral("Installiert die Application-Corvane-Extension in VS Code, Cursor, Antigravity und Code-Server. "
                   "Mindestens ein Editor muss installiert sein.");
inline const QString extensionUpdateInfo = QStringLiteral(
    "Eine neuere Version der Application-Corvane-Extension ist verfügbar. Die Installation aktualisiert die Extension "
    "in allen verfügbaren Editoren (VS Code, Cursor, Antigravity, Code-Server).");
// Serves two outcomes, the extension in all editors and in only some of them.
inline const QString extensionAllInfo =
    QStringLiteral("Installiert oder aktualisiert die Application-Corvane-Extension "
                   "in allen verfügbaren Editoren (VS Code, Cursor, Antigravity, "
                   "Code-Server).");
inline const QString extensionMissingInfo =
    QStringLiteral("Installiert die Application-Corvane-Extension in VS Code, Cursor, Antigravity und Code-Server.");

// Android SDK
inline const QString androidName = QStringLiteral("Android SDK");
inline const QString androidInstallLabel = QStringLiteral("Android SDK installieren");
// Means that adb or sdkmanager was found, but not enough for a usable SDK. A home with platform
// folders alone reads as not installed.
inline const QString androidIncomplete = QStringLiteral("SDK unvollständig");
inline const QString androidHint = QStringLiteral("Android SDK, Emulator und Build-Tools für Flutter- und Expo-Apps");
inline const QString androidInfo = QStringLiteral(
    "Installiert Android Studio (Windows/macOS), Java, SDK-Pakete, Emulator und setzt ANDROID_HOME. Unter Linux werden "
    "die Command Line Tools direkt eingerichtet.");

// Project tool requirements: placeholders for tools a snapshot has no status for.
inline const QString notChecked = QStringLiteral("Nicht geprüft");
// Leaves out the remark on Docker under Windows that codeServerHint has.
inline const QString codeServerPlaceholderHint =
    QStringLiteral("Startet VS Code im Browser für die lokale Remote-Entwicklung pro Projekt");
inline const QString extensionPlaceholderHint =
    QStringLiteral("VS-Code-Extension für Projekt-Workflows in VS Code, Cursor, Antigravity und Code-Server");

// The snapshot
inline const QString organizationSlugRequired =
    QStringLiteral("Organisations-Slug ist für Workspace-Pfade erforderlich.");

} // namespace tooling::catalog_texts
