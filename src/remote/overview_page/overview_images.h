#pragma once

#include <QString>

namespace remote::overview {

// The page's pictures as PNG data URIs, drawn once. Empty for a badge key without a picture.
QString pageIconDataUri();
QString osBadgeDataUri(const QString &osKey);

// The button icons on a 24 × 24 grid, drawn in the text colour ("stop", "open", "clone",
// "play").
QString buttonIconSvg(const QString &name);

} // namespace remote::overview
