#pragma once

#include <QString>

namespace ui::kit_texts {

// The kit's log texts. %1: the refused link's scheme (never the link itself: a link from the
// backend may carry a token in its query).
inline const QString linkRefusedLog = QStringLiteral("[LinkOpener] Refused to open a link with the scheme \"%1\"");
inline const QString linkWithoutHostLog = QStringLiteral("[LinkOpener] Refused to open a link without a host");
inline const QString linkWithUserInfoLog = QStringLiteral("[LinkOpener] Refused to open a link with user information");
inline const QString linkOpenFailedLog = QStringLiteral("[LinkOpener] The system could not open a link");

} // namespace ui::kit_texts
