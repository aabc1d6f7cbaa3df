#pragma once

#include "core/models/auth_models.h"

#include <QFrame>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QHBoxLayout;
class QVBoxLayout;

namespace core {
class AuthSessionService;
}

namespace ui {

class ElidingLabel;
class NetworkImageLoader;

// The initials of one text by the project-initials rule: "CV" when it has no letters or digits.
QString initialsFromUser(const QString &text);

// A titled group of the settings: the title (12 px, weight 800, spaced letters) 10 px above
// its rows.
class SettingsSectionBlock : public QWidget
{
    Q_OBJECT

public:
    SettingsSectionBlock(const QString &identifier, const QString &title, QWidget *parent = nullptr);

    QVBoxLayout *rows() const { return m_rows; }
    QString title() const;

private:
    QLabel *m_title;
    QVBoxLayout *m_rows;
};

// One row of the settings: an optional picture, the title, a subtitle of at most two lines and
// a trailing view; with a tap action the whole row is a button.
class SettingsActionRow : public QFrame
{
    Q_OBJECT

public:
    SettingsActionRow(const QString &identifier, QWidget *parent = nullptr);

    void setImage(const std::optional<QString> &assetPath);
    // Keeps the picture's place while there is no picture, so the title stays in line with
    // the rows around it.
    void setKeepsImagePlace(bool keep);
    // A view of its own in place of the small picture (a logo, an avatar).
    void setLeading(QWidget *view);
    void setTitleStyle(int pixelSize, int weight);
    void setTitle(const QString &title);
    void setSubtitle(const QString &subtitle);
    // Takes the view (none: no trailing view); the one before is deleted.
    void setTrailing(QWidget *view);
    // None: the row does nothing when tapped.
    void setTapAction(std::function<void()> action);

    std::optional<QString> imageAsset() const { return m_asset; }
    QString title() const;
    QString subtitle() const;
    QWidget *trailing() const { return m_trailing; }
    bool isTappable() const { return bool(m_tap); }
    void tap();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QLabel *m_image;
    std::optional<QString> m_asset;
    bool m_keepsImagePlace = false;
    QLabel *m_title;
    ElidingLabel *m_subtitle;
    QHBoxLayout *m_row;
    QPointer<QWidget> m_trailing;
    std::function<void()> m_tap;
    bool m_pressed = false;
};

// The user's picture at 46 × 46: the image behind a resolved avatar URL, or the initials on a
// diagonal gradient from the primary to the accent colour when there is none or it fails.
class SettingsAvatar : public QWidget
{
    Q_OBJECT

public:
    SettingsAvatar(const QString &initials, const QString &resolvedUrl, QWidget *parent = nullptr,
                   NetworkImageLoader *loader = nullptr);

    bool showsImage() const { return !m_image.isNull(); }
    QString initials() const { return m_initials; }
    QSize sizeHint() const override { return {46, 46}; }

Q_SIGNALS:
    void imageResolved(bool loaded);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_initials;
    QImage m_image;
};

} // namespace ui
