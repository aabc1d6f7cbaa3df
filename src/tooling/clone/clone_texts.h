#pragma once

#include <QString>

namespace tooling::clone_texts {

inline const QString kSourceMissing = QStringLiteral("local-configuration nicht gefunden – Links werden übersprungen.");
inline const QString kNoEntries = QStringLiteral("Keine Einträge in local-configuration gefunden.");
inline const QString kAbortPrefix = QStringLiteral("Abbruch: ");
inline const QString kAbortSuffix = QStringLiteral(" existiert bereits und ist kein Link.");
inline const QString kOkPrefix = QStringLiteral("OK ");
inline const QString kLinkFailedPrefix = QStringLiteral("Link fehlgeschlagen für ");
inline const QString kObsoleteRemoved = QStringLiteral("Entfernt: veralteter Link ");
inline const QString kObsoleteNotRemovedPrefix = QStringLiteral("Veralteter Link ");
inline const QString kObsoleteNotRemovedSuffix = QStringLiteral(" konnte nicht entfernt werden: ");
inline const QString kDirectoryLinkFailed = QStringLiteral(
    "Verzeichnis-Link konnte nicht erstellt werden. Bitte Windows-Entwicklermodus aktivieren oder die App als "
    "Administrator starten.");
inline const QString kSourceFileMissing = QStringLiteral("Quelldatei für Link nicht gefunden.");

} // namespace tooling::clone_texts
