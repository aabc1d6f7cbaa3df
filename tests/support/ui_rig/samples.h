#pragma once

#include "core/version/app_version_models.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPainter>

// Small sample values that screen tests and the pictures share.

// A square PNG in one colour with a light diagonal, as a logo file would be.
inline QByteArray samplePng(const QColor &color, int size = 64)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(color);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(255, 255, 255, 200), qMax(1, size / 8)));
    painter.drawLine(size / 5, size - size / 5, size - size / 5, size / 5);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A version check's result: installed 1.4.2-118, and 1.5.0-131 when an update exists, with a
// Windows installer when `withInstaller`.
inline core::AppVersionCheckResult sampleVersionCheck(bool updateAvailable, bool withInstaller)
{
    core::AppVersionCheckResult check;
    check.currentVersionLabel = QStringLiteral("1.4.2-118");
    check.latestVersionLabel = updateAvailable ? QStringLiteral("1.5.0-131") : check.currentVersionLabel;
    check.updateAvailable = updateAvailable;
    if (withInstaller) {
        core::RemoteAppUpdateAsset asset;
        asset.platform = QStringLiteral("windows");
        asset.arch = QStringLiteral("x64");
        asset.installerType = core::AppUpdateInstallerType::exe;
        asset.fileName = QStringLiteral("CorvaneAppSetup.exe");
        asset.url = QStringLiteral("https://downloads.example.test/CorvaneAppSetup.exe");
        asset.sha256 = QString(64, QLatin1Char('a'));
        asset.sizeBytes = 1000;
        check.asset = asset;
    }
    return check;
}
