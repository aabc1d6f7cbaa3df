#pragma once

#include <QString>

namespace tooling::editor_trust_texts {

inline const QString kFailedFor = QStringLiteral("[EditorTrustSettings] failed for ");

} // namespace tooling::editor_trust_texts
