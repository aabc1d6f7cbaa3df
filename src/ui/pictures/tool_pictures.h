#pragma once

#include "core/models/workspace_models.h"

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <optional>

namespace ui {

// The Material icon of a tool, by exact id; any other id shows the installed or the missing mark.
QString toolIconForExecutable(const QString &id, bool installedFallback = true);
// The picture delivered with the app ("assets/tech-icons/…"), by exact id; none for other ids.
std::optional<QString> toolAssetPathForExecutable(const QString &id);
QString toolIcon(const core::DeveloperToolStatus &status);
std::optional<QString> toolAssetPath(const core::DeveloperToolStatus &status);

// The picture of an asset path at size × size, untinted: the image file under the assets root
// when one is there, else the app's own badge for that asset drawn in code. A null pixmap for
// a path the app has no picture for.
QPixmap assetPicture(const QString &assetPath, int size, qreal devicePixelRatio = 1.0);
// The folder that holds "assets/…": the executable's folder.
QString assetsRoot();

// An asset image when a path is given, otherwise the icon at the given size and colour.
class AssetOrIcon : public QWidget
{
    Q_OBJECT

public:
    AssetOrIcon(std::optional<QString> assetPath, QString icon, int size, QColor color, QWidget *parent = nullptr);

    QSize sizeHint() const override { return {m_size, m_size}; }
    bool showsAsset() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<QString> m_assetPath;
    QString m_icon;
    int m_size;
    QColor m_color;
};

} // namespace ui
