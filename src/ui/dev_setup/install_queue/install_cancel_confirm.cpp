/*
 * Builds a modal question about stopping an installation and turns the way it closes into a bool.
 * The coroutine creates the content without a parent, hands it to the navigator, and then suspends
 * until the dialog has closed. Its three buttons close the handle with true or false; closing in
 * some other way leaves no valid result, which counts as a refusal. The content must be complete
 * before showDialog, and the buttons are wired after it because they need the handle.
 */
#include "ui/dev_setup/install_queue/install_cancel_confirm.h"

#include "ui/dev_setup/install_queue/dialog_result.h"
#include "ui/l10n/app_localizations.h"
#include "ui/pictures/material_icons.h"
#include "ui/shell/dialog_column.h"
#include "ui/shell/dialog_host.h"
#include "ui/shell/navigator.h"
#include "ui/theme/app_colors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace ui {

namespace {

// The content column is narrower than the card by the padding on both sides: 440 - 2 * 24 = 392.
constexpr int kDialogWidth = 440;
constexpr int kCardPadding = 24;
constexpr int kBadgeSize = 56;

// The stop mark above the question: a rounded square tinted in the danger colour.
class StopBadge : public QWidget
{
public:
    explicit StopBadge(QColor danger)
        : m_danger(std::move(danger))
    {
        setFixedSize(kBadgeSize, kBadgeSize);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The alpha is set on copies, so m_danger stays opaque for the icon drawn last.
        QColor fill = m_danger;
        fill.setAlphaF(0.14);
        QColor outline = m_danger;
        outline.setAlphaF(0.28);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        painter.fillPath(box, fill);
        painter.setPen(QPen(outline, 1));
        painter.drawPath(box);
        const QPixmap icon = paintMaterialIcon(QStringLiteral("stop_circle"), 28, m_danger, devicePixelRatioF());
        // Centres the 28 px icon by logical size: (56 - 28) / 2 = 14 px from the left and top. The
        // icon's size appears here and in the call above, and the two must change together.
        painter.drawPixmap(QPoint((width() - 28) / 2, (height() - 28) / 2), icon);
    }

private:
    QColor m_danger;
};

// Plain text matters for the title, which contains the caller's label: markup in it is shown as
// typed instead of being rendered. The label has no parent until a layout takes it.
QLabel *centredLabel(const QString &objectName, const QString &text)
{
    auto *label = new QLabel(text);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

QCoro::Task<bool> confirmInstallCancel(QPointer<QWidget> context, QString label)
{
    // `context` only tells whether the asking side still exists. The dialog itself goes into the
    // window of the root navigator.
    Navigator *navigator = rootNavigatorKey.currentState();
    if (!context || !navigator)
        co_return false;
    // The content has no parent yet, so texts and colours are looked up from the route host.
    const AppLocalizations &t = AppLocalizations::of(navigator->routeHost());
    const AppColorPalette &colors = AppColors::of(navigator->routeHost());

    auto *content = new DialogColumn(kDialogWidth - 2 * kCardPadding);
    content->setObjectName(QStringLiteral("installCancelConfirmContent"));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *closeRow = new QHBoxLayout;
    closeRow->addStretch(1);
    auto *close = new QToolButton;
    close->setObjectName(QStringLiteral("installCancelConfirmClose"));
    close->setAccessibleName(t.corvane_action_close());
    close->setToolTip(t.corvane_action_close());
    close->setAutoRaise(true);
    close->setIcon(QIcon(paintMaterialIcon(QStringLiteral("close"), 20, colors.textSecondary)));
    close->setIconSize(QSize(20, 20));
    closeRow->addWidget(close);
    layout->addLayout(closeRow);

    layout->addWidget(new StopBadge(colors.danger), 0, Qt::AlignHCenter);
    layout->addSpacing(16);
    QLabel *title =
        centredLabel(QStringLiteral("installCancelConfirmTitle"), t.local_install_cancel_confirm_title(label));
    title->setProperty("corvaneRole", QStringLiteral("title"));
    layout->addWidget(title);
    layout->addSpacing(8);
    QLabel *body = centredLabel(QStringLiteral("installCancelConfirmBody"), t.local_install_cancel_confirm_body());
    body->setProperty("corvaneRole", QStringLiteral("secondary"));
    layout->addWidget(body);
    layout->addSpacing(20);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    auto *back = new QPushButton(t.corvane_action_back());
    back->setObjectName(QStringLiteral("installCancelConfirmBack"));
    back->setAccessibleName(back->text());
    auto *confirm = new QPushButton(t.local_install_cancel_confirm_action());
    confirm->setObjectName(QStringLiteral("installCancelConfirmAction"));
    confirm->setAccessibleName(confirm->text());
    // One arg() call fills both places marked %1, so background and border get the same colour.
    confirm->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px solid %1; color: #FFFFFF; }")
                               .arg(colors.danger.name(QColor::HexRgb)));
    // The equal stretch of 1 gives both buttons the same width, whatever the length of their
    // texts.
    for (QPushButton *button : {back, confirm}) {
        button->setCursor(Qt::PointingHandCursor);
        button->setMinimumHeight(40);
        buttons->addWidget(button, 1);
    }
    layout->addLayout(buttons);

    DialogOptions options;
    options.identifier = QStringLiteral("installCancelConfirmDialog");
    DialogHandle *handle = navigator->showDialog(content, options);
    // The handle deletes itself after telling its result. The guard turns a late press into a
    // no-op instead of a call on a deleted handle.
    const QPointer<DialogHandle> guard(handle);
    const auto answer = [guard](bool confirmed) {
        if (guard)
            guard->close(confirmed);
    };
    QObject::connect(close, &QToolButton::clicked, handle, [answer] { answer(false); });
    QObject::connect(back, &QPushButton::clicked, handle, [answer] { answer(false); });
    QObject::connect(confirm, &QPushButton::clicked, handle, [answer] { answer(true); });
    // Focus starts on the refusing button, so a stray press of the space bar does not stop the
    // installation. It is set after showDialog, when the button is part of a window.
    back->setFocus(Qt::OtherFocusReason);

    // From here on the handle and the widgets may be gone, so only the returned value is used.
    const QVariant result = co_await dialogResult(handle);
    // An invalid variant means the dialog closed without an answer or went away with its window,
    // and gives false.
    co_return result.isValid() && result.toBool();
}

} // namespace ui
