/*
 * A log line prefix, shared inline by whoever includes it.
 */
#pragma once

#include <QString>

namespace tooling::editor_trust_texts {

inline const QString failedFor = QStringLiteral("[EditorTrustSettings] failed for ");

} // namespace tooling::editor_trust_texts
