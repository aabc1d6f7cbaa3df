#pragma once

#include "core/core_texts.h"

#include <QString>

namespace ui::brand_texts {

// The brand's texts, the same in every language (its pictures: ui/pictures/brand_pictures.h).
inline const QString &fullName = core::core_texts::completionTitle;
inline const QString caption = QStringLiteral("Corvane App");

} // namespace ui::brand_texts
