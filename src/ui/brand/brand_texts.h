#pragma once

#include "core/core_texts.h"

#include <QString>

namespace ui {

// The brand's texts, the same in every language (its pictures: ui/pictures/brand_pictures.h).
struct BrandTexts
{
    static inline const QString &fullName = core::CoreTexts::completionTitle;
    static inline const QString caption = QStringLiteral("Corvane App");
};

} // namespace ui
