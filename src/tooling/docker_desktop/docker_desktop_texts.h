/*
 * Holds the German lines shown to the user while Docker Desktop is brought up, as inline constants
 * that the ensure step passes unchanged to its line callback.
 */
#pragma once

#include <QString>

namespace tooling::docker_desktop_texts {

// The lines of the Docker Desktop step.
inline const QString ready = QStringLiteral("Docker ist bereit.");
inline const QString starting = QStringLiteral(
    "Starte Docker Desktop. Falls ein Fenster mit Lizenz, WSL oder einer anderen Bestätigung erscheint, bitte dort "
    "fortfahren.");
inline const QString startFailed =
    QStringLiteral("Docker Desktop konnte nicht gestartet werden. Bitte manuell starten.");
// Sent with the confirm action's id, at most once in a run.
inline const QString confirmPrompt = QStringLiteral(
    "Bitte in Docker Desktop die Einrichtung bestätigen. Die Corvane App wartet danach automatisch weiter.");
inline const QString notAnswering = QStringLiteral(
    "Docker Desktop wurde gestartet, antwortet aber noch nicht. Bitte Initialisierung in Docker Desktop abschließen "
    "und erneut versuchen.");
// Goes with exit code 127.
inline const QString cliNotFound = QStringLiteral("Docker CLI nicht gefunden. Bitte Docker Desktop installieren.");
// Goes with exit code 1: a client was found, but no Docker Desktop program.
inline const QString notRunning =
    QStringLiteral("Docker Desktop läuft nicht. Bitte Docker Desktop installieren und erneut versuchen.");

} // namespace tooling::docker_desktop_texts
