/*
 * Lets the user pick one of the installed tools and returns the chosen executable, or nothing if
 * no choice was saved. The coroutine builds the content, shows it through the root navigator and
 * suspends until the dialog delivers its result. A tap on a tile writes the pending choice, which
 * all handlers share, and then redraws every tile from it; Save hands that choice out. Each tile
 * fades between its two looks through a progress value from 0 to 1, which the animation drives and
 * the painting reads. Tiles get their selection only after the dialog is shown, since they look up
 * texts and colours through the window.
 */
#include "ui/settings/default_tool_dialog.h"

#include "ui/dev_setup/dialog_parts/dialog_result.h"
#include "ui/kit/reduced_motion.h"
#include "ui/l10n/app_localizations.h"
#include "ui/pictures/material_icons.h"
#include "ui/pictures/tool_pictures.h"
#include "ui/shell/dialog_column.h"
#include "ui/shell/navigator.h"
#include "ui/theme/app_colors.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace ui {

namespace {

constexpr int kDialogWidth = 460;
constexpr int kCardPadding = 24;
constexpr int kToolPicture = 24;

// Plain text keeps characters such as < or & in a label from being read as markup.
QLabel *plain(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

// The icon and text labels take m_badge as their parent, so the class must declare m_badge before
// them: members are initialised in declaration order.
DefaultToolOptionTile::DefaultToolOptionTile(const core::ProjectLaunchToolOption &option, QWidget *parent)
    : QFrame(parent)
    , m_executable(option.executable)
    , m_animation(new QVariantAnimation(this))
    , m_badge(new QWidget(this))
    , m_badgeIcon(new QLabel(m_badge))
    , m_badgeText(new QLabel(m_badge))
{
    setObjectName(QStringLiteral("local-settings-default-tool-option-") + option.executable);
    setAccessibleName(option.label);
    setCursor(Qt::PointingHandCursor);
    // A QFrame takes no keyboard focus by default; without this the key handler would not be
    // reached by Tab or click.
    setFocusPolicy(Qt::StrongFocus);
    m_animation->setDuration(int(kChangeDuration.count()));
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_progress = value.toReal();
        update();
    });
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 12, 10);
    row->setSpacing(12);
    auto *picture = new QLabel(this);
    picture->setFixedSize(kToolPicture, kToolPicture);
    picture->setPixmap(assetPicture(option.iconAssetPath, kToolPicture, devicePixelRatioF()));
    row->addWidget(picture, 0, Qt::AlignVCenter);
    QLabel *label = plain(option.label, this);
    QFont font = label->font();
    font.setPixelSize(14);
    font.setWeight(QFont::Bold);
    label->setFont(font);
    // The label's width hint is ignored, so a long tool name is cut off instead of widening the
    // tile or squeezing the badge.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(label, 1);
    auto *badge = new QHBoxLayout(m_badge);
    badge->setContentsMargins(8, 4, 10, 4);
    badge->setSpacing(4);
    m_badgeIcon->setFixedSize(14, 14);
    badge->addWidget(m_badgeIcon);
    m_badgeText->setTextFormat(Qt::PlainText);
    QFont small = m_badgeText->font();
    small.setPixelSize(12);
    small.setWeight(QFont::DemiBold);
    m_badgeText->setFont(small);
    badge->addWidget(m_badgeText);
    row->addWidget(m_badge, 0, Qt::AlignVCenter);
    // The badge is filled once the tile sits in the window, whose table and theme it uses.
}

QString DefaultToolOptionTile::badgeText() const
{
    return m_badgeText->text();
}

// Runs for every tile on each tap, changed or not. The badge's text and icon switch at once, while
// the box and the pill's fill fade.
void DefaultToolOptionTile::setSelected(bool selected)
{
    m_selected = selected;
    const AppLocalizations &t = AppLocalizations::of(this);
    const AppColorPalette &colors = AppColors::of(this);
    const QColor foreground = selected ? QColor(Qt::white) : colors.textSecondary;
    m_badgeIcon->setPixmap(
        paintMaterialIcon(selected ? QStringLiteral("check") : QStringLiteral("radio_button_unchecked"), 14, foreground,
                          devicePixelRatioF()));
    m_badgeText->setText(selected ? t.corvane_member_status_active() : t.local_settings_default_tool_select());
    QPalette palette = m_badgeText->palette();
    palette.setColor(QPalette::WindowText, foreground);
    m_badgeText->setPalette(palette);
    m_badgeText->setStyleSheet(QStringLiteral("color: %1;").arg(foreground.name()));
    const qreal target = selected ? 1.0 : 0.0;
    // Stopped before the progress is set directly, or a running fade would overwrite it on its
    // next step.
    m_animation->stop();
    // qFuzzyCompare does not work against zero, so both sides are shifted by 1. A tile already at
    // its target, or not visible, jumps there without a fade.
    if (systemPrefersReducedMotion() || !isVisible() || qFuzzyCompare(m_progress + 1.0, target + 1.0)) {
        m_progress = target;
        update();
        return;
    }
    // Starting from the current progress lets a fade turn round without a jump: a tile deselected
    // at 0.4 goes from 0.4 back to 0.
    m_animation->setStartValue(m_progress);
    m_animation->setEndValue(target);
    m_animation->start();
}

void DefaultToolOptionTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppColorPalette &colors = AppColors::of(this);
    // Blends each channel linearly: 0.2 to 0.8 at half progress gives 0.5. Alpha is not carried
    // over, so the result is opaque.
    const auto mix = [this](const QColor &from, const QColor &to) {
        const qreal t = m_progress;
        return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * t,
                                from.greenF() + (to.greenF() - from.greenF()) * t,
                                from.blueF() + (to.blueF() - from.blueF()) * t);
    };
    // Inset by half of the widest pen, 1.5 pixels when selected, so the widget's edge does not cut
    // the outline.
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    painter.setPen(QPen(mix(colors.border, colors.primary), 1 + 0.5 * m_progress));
    painter.setBrush(mix(colors.surface, colors.primarySoft));
    painter.drawRoundedRect(box, 12, 12);
    // The badge's pill: the primary colour for the pending choice, a muted one for the others.
    const QRectF pill = QRectF(m_badge->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The outline follows m_selected and switches at once; only the fill below follows the
    // progress. The pill is painted by the tile, and the badge's labels draw over it as child
    // widgets.
    painter.setPen(m_selected ? Qt::NoPen : QPen(colors.border, 1));
    painter.setBrush(mix(colors.surfaceMuted, colors.primary));
    painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
}

void DefaultToolOptionTile::mouseReleaseEvent(QMouseEvent *event)
{
    // Letting go outside the tile does not count, so a press can be abandoned by dragging away.
    QFrame::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
}

void DefaultToolOptionTile::keyPressEvent(QKeyEvent *event)
{
    // Key_Enter is the keypad's key. Returning here skips the base handler, which would ignore the
    // event and pass it on to the parent widget.
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Q_EMIT tapped();
        event->accept();
        return;
    }
    QFrame::keyPressEvent(event);
}

// The parameters are taken by value because the coroutine outlives the call: references to the
// caller's objects could dangle after the suspension.
QCoro::Task<std::optional<QString>>
showDefaultToolDialog(QPointer<QWidget> context, QList<core::ProjectLaunchToolOption> installed, QString current)
{
    // With no context, navigator or tool to offer, the answer is the same as for a cancelled
    // dialog.
    Navigator *navigator = rootNavigatorKey.currentState();
    if (!context || !navigator || installed.isEmpty())
        co_return std::nullopt;
    const AppLocalizations &t = AppLocalizations::of(navigator->routeHost());

    // 412 pixels: the dialog's 460 less 24 of padding on either side.
    auto *content = new DialogColumn(kDialogWidth - 2 * kCardPadding);
    content->setObjectName(QStringLiteral("local-settings-default-tool-dialog-content"));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QLabel *title = plain(t.local_settings_default_tool_dialog_title(), content);
    QFont titleFont = title->font();
    titleFont.setPixelSize(18);
    titleFont.setWeight(QFont::ExtraBold);
    title->setFont(titleFont);
    layout->addWidget(title);
    layout->addSpacing(8);
    QLabel *body = plain(t.local_settings_default_tool_dialog_body(), content);
    body->setWordWrap(true);
    body->setProperty("corvaneRole", QStringLiteral("secondary"));
    layout->addWidget(body);
    layout->addSpacing(16);

    // The pending choice lives with the dialog's content; the tiles only redraw from it.
    auto pending = std::make_shared<QString>(current);
    QList<DefaultToolOptionTile *> tiles;
    auto *list = new QVBoxLayout;
    list->setSpacing(10);
    for (const core::ProjectLaunchToolOption &option : installed) {
        auto *tile = new DefaultToolOptionTile(option, content);
        tiles << tile;
        list->addWidget(tile);
    }
    layout->addLayout(list);
    // The shared pointer is captured by value, so the string lives as long as any handler holds
    // it. If the current tool is not among the installed ones, no tile is selected, and Save
    // without a tap returns that tool unchanged.
    const auto redraw = [tiles, pending] {
        for (DefaultToolOptionTile *tile : tiles)
            tile->setSelected(tile->executable() == *pending);
    };
    for (DefaultToolOptionTile *tile : tiles) {
        // With the content as context object, the connection ends when the content is destroyed.
        QObject::connect(tile, &DefaultToolOptionTile::tapped, content, [tile, pending, redraw] {
            *pending = tile->executable();
            redraw();
        });
    }
    layout->addSpacing(20);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto *cancel = new QPushButton(t.corvane_action_cancel(), content);
    cancel->setObjectName(QStringLiteral("local-settings-default-tool-cancel"));
    cancel->setProperty("corvaneButton", QStringLiteral("text"));
    auto *save = new QPushButton(t.corvane_action_save(), content);
    save->setObjectName(QStringLiteral("local-settings-default-tool-save"));
    save->setProperty("corvaneButton", QStringLiteral("filled"));
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    layout->addLayout(buttons);

    DialogOptions options;
    options.identifier = QStringLiteral("local-settings-default-tool-dialog");
    DialogHandle *handle = navigator->showDialog(content, options);
    // Drawn once the tiles sit in the window, so their colours follow its theme.
    redraw();
    // Becomes null once the handle is destroyed, so the handlers can test it before closing.
    const QPointer<DialogHandle> guard(handle);
    QObject::connect(cancel, &QPushButton::clicked, handle, [guard] {
        if (guard)
            guard->close();
    });
    // The choice is read at the click, not when connecting, so it includes the last tap.
    QObject::connect(save, &QPushButton::clicked, handle, [guard, pending] {
        if (guard)
            guard->close(*pending);
    });
    const QVariant result = co_await dialogResult(guard);
    // Tests validity, not emptiness: a saved empty string would still be returned as a choice,
    // apart from no answer.
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.toString();
}

} // namespace ui
