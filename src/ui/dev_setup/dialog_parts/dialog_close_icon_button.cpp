/*
 * Paints a round close button by hand and runs a callback on click. Its texts come from the
 * localization scope above it: the constructor tries when it has a parent, and each later parent
 * change tries again.
 */
#include "ui/dev_setup/dialog_parts/dialog_close_icon_button.h"

#include "core/logger.h"
#include "platform/app_error.h"
#include "ui/l10n/app_localizations.h"
#include "ui/pictures/material_icons.h"
#include "ui/theme/app_colors.h"

#include <QEvent>
#include <QPainter>

namespace ui {

namespace {

const QString kNoScopeLog = QStringLiteral(
    "[DialogCloseIconButton] no localization scope above the button; the next parent change tries again: ");

constexpr int kMinSide = 36;
constexpr int kIconSize = 20;

} // namespace

DialogCloseIconButton::DialogCloseIconButton(std::function<void()> onPressed, QWidget *parent)
    : QToolButton(parent)
{
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint when the pointer enters or leaves; the circle in paintEvent depends on it.
    setAttribute(Qt::WA_Hover);
    // An empty callback is allowed and makes the click do nothing; calling it unchecked would
    // throw std::bad_function_call.
    connect(this, &QToolButton::clicked, this, [onPressed = std::move(onPressed)] {
        if (onPressed)
            onPressed();
    });
    // Without a parent there is no scope to ask yet, and the attempt would just add a log line.
    if (parent)
        applyTexts();
}

QSize DialogCloseIconButton::sizeHint() const
{
    return {kMinSide, kMinSide};
}

void DialogCloseIconButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppColorPalette &colors = AppColors::of(this);
    if (underMouse()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors.surfaceMuted);
        painter.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
    }
    // At 36 × 36 the icon of 20 starts at 8, 8, inside a hover circle 32 wide.
    painter.drawPixmap(
        (width() - kIconSize) / 2, (height() - kIconSize) / 2,
        paintMaterialIcon(QStringLiteral("close"), kIconSize, colors.textSecondary, devicePixelRatioF()));
}

void DialogCloseIconButton::changeEvent(QEvent *event)
{
    QToolButton::changeEvent(event);
    // Made before it sits in a localization scope: the tooltip follows once it does.
    if (event->type() == QEvent::ParentChange)
        applyTexts();
}

void DialogCloseIconButton::applyTexts()
{
    try {
        // The lookup comes before both setters, so when it throws, the earlier texts stay as they
        // were.
        const QString close = AppLocalizations::of(this).corvane_action_close();
        setToolTip(close);
        setAccessibleName(close);
    } catch (...) {
        // Built before it sits below the shell: only the tooltip and the accessible name wait,
        // and the next parent change sets them.
        core::BvLogger::info(kNoScopeLog + platform::errorText(std::current_exception()));
    }
}

} // namespace ui
