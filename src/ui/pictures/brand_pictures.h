#pragma once

#include <QPixmap>
#include <QSize>
#include <QSizeF>
#include <QString>

namespace ui {

// The brand's pictures, by the asset paths the screens name.
inline const QString kBrandLogoAsset = QStringLiteral("assets/branding/application_corvane_logo.png");
inline const QString kBrandLockupDeAsset = QStringLiteral("assets/branding/application_corvane_lockup_de.png");
inline const QString kBrandLockupEnAsset = QStringLiteral("assets/branding/application_corvane_lockup_en.png");
inline const QString kBrandLockupDeOnDarkAsset =
    QStringLiteral("assets/branding/application_corvane_lockup_de_on_dark.png");
inline const QString kBrandLockupEnOnDarkAsset =
    QStringLiteral("assets/branding/application_corvane_lockup_en_on_dark.png");

bool isBrandAsset(const QString &assetPath);

// Width over height of a brand picture: 1 for the logo, wider for a lockup; 0 for other paths.
qreal brandPictureAspect(const QString &assetPath);

// The brand picture drawn to fit the box (logical pixels) and centred in it, transparent
// around it: the image file under the assets root when one is there, else the app's own
// drawing. A null pixmap for a path that is no brand picture.
QPixmap brandPicture(const QString &assetPath, const QSize &box, qreal devicePixelRatio = 1.0);

} // namespace ui
