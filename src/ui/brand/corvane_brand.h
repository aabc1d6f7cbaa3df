#pragma once

#include "ui/theme/app_colors.h"

#include <QWidget>

#include <optional>

namespace ui {

QString corvaneBrandFullName();

// The lockup picture for a language code and brightness: German for "de", else English; the
// "_on_dark" variant on the dark theme.
QString corvaneBrandLockupAsset(const QString &languageCode, Brightness brightness);
// The same for the locale of the text table and the theme in effect at `context`.
QString corvaneBrandLockupAsset(const QWidget *context);

// The brightness of the theme in effect at `context`.
Brightness brightnessOf(const QWidget *context);

// The logo in a size × size square, with an optional soft glow in the primary colour that
// reaches beyond the square over what lies around it.
class CorvaneLogoMark : public QWidget
{
    Q_OBJECT

public:
    CorvaneLogoMark(qreal size, bool glow, QWidget *parent = nullptr);

    qreal markSize() const { return m_size; }
    bool hasGlow() const { return m_glow; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_size;
    bool m_glow;
};

// The logo with the wordmark: inline as logo and caption in a row, otherwise the lockup
// picture with the caption below it.
class CorvaneBrandLockup : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        bool isInline = false;
        bool centered = false;
        bool showCaption = false;
        std::optional<qreal> height;
    };

    explicit CorvaneBrandLockup(Options options, QWidget *parent = nullptr);

    qreal effectiveHeight() const;
    // The picture shown (not inline): the lockup for the table's language and the brightness.
    QString lockupAsset() const { return m_asset; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void refreshPicture();

    Options m_options;
    QString m_asset;
    QWidget *m_picture = nullptr;
};

// The colours of headings and secondary text on the shell's background.
QColor localClientShellHeadingColor(const QWidget *context);
QColor localClientShellMutedColor(const QWidget *context);

} // namespace ui
