/*
 * Builds the widgets for switching remote development on and off, choosing its network access, and
 * showing progress or asking for confirmation. State enters through constructor arguments and is
 * turned at once into texts, enabled flags and copied callbacks; nothing here applies new inputs
 * to a finished card, so a changed state needs a new card. Clicks on the cards leave through those
 * callbacks, while the two dialog bodies emit signals and leave closing to their receiver. An
 * empty access callback carries meaning: the disabled card passes one to the selector to lock it.
 * Custom-painted parts look up their colours on each paint, whereas button icons are painted once
 * with the colour of that moment.
 */
#include "ui/remote_development/remote_development_views.h"

#include "ui/dev_setup/dialog_parts/dialog_close_icon_button.h"
#include "ui/kit/circular_spinner.h"
#include "ui/l10n/app_localizations.h"
#include "ui/main_scaffold/shell/shell_painting.h"
#include "ui/pictures/material_icons.h"
#include "ui/shell/dialog_column.h"
#include "ui/theme/app_colors.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui {

using remote::RemoteDevelopmentNetworkAccess;

namespace {

constexpr int kButtonIconSize = 18;
constexpr int kCardPadding = 20;
// Subtracted twice from a dialog's width to get the width of its content column.
constexpr int kDialogPadding = 24;
constexpr int kOptionHeight = 64;
constexpr int kOptionIconSize = 22;
constexpr int kRadioSize = 20;

// Works on its own copy of the colour, so a palette entry passed in keeps its opacity. Alpha runs
// from 0.0 (invisible) to 1.0 (opaque).
QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

// Forces plain text because QLabel otherwise detects rich text by itself: an error message
// containing "<b>" would be rendered as markup instead of being shown literally. Wrapping is on by
// default so that long translations grow downwards rather than widening the card.
QLabel *plainLabel(const QString &text, QWidget *parent, bool wrap = true)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    return label;
}

// Starts from the label's own font and changes just size and weight, so the inherited family is
// kept.
QLabel *titleLabel(const QString &text, int pixelSize, QWidget *parent)
{
    QLabel *label = plainLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::ExtraBold);
    label->setFont(font);
    return label;
}

// The colour is baked into the pixmap here. A caller whose colour depends on the enabled state has
// to pick it before the call, as the control card does for its open button.
void setIcon(QPushButton *button, const QString &icon, const QColor &color)
{
    button->setIcon(QIcon(paintMaterialIcon(icon, kButtonIconSize, color, 2.0)));
    button->setIconSize(QSize(kButtonIconSize, kButtonIconSize));
}

struct AccessLook
{
    QString icon;
    QString label;
    QString hint;
};

// The cloud case leaves the switch and shares the final return, so the function has a result on
// every path. Without a default label, compilers that check enum switches can still warn when a
// new access value is not handled; until then such a value would look like cloud.
AccessLook lookOf(const AppLocalizations &t, RemoteDevelopmentNetworkAccess access)
{
    switch (access) {
    case RemoteDevelopmentNetworkAccess::localhost:
        return {QStringLiteral("laptop"), t.local_remote_development_network_localhost(),
                t.local_remote_development_network_localhost_hint()};
    case RemoteDevelopmentNetworkAccess::allInterfaces:
        return {QStringLiteral("lan"), t.local_remote_development_network_all_interfaces(),
                t.local_remote_development_network_all_interfaces_hint()};
    case RemoteDevelopmentNetworkAccess::cloud:
        break;
    }
    return {QStringLiteral("cloud"), t.local_remote_development_network_cloud(),
            t.local_remote_development_network_cloud_hint()};
}

} // namespace

// Resolves the tone against the palette that applies to the given widget, so callers store a tone
// rather than a colour. Success uses the return after the switch, which also covers a value
// outside the listed ones.
QColor remoteDevelopmentToneColor(const QWidget *widget, RemoteDevelopmentTone tone)
{
    const AppColorPalette &colors = AppColors::of(widget);
    switch (tone) {
    case RemoteDevelopmentTone::primary:
        return colors.primary;
    case RemoteDevelopmentTone::warning:
        return colors.warning;
    case RemoteDevelopmentTone::success:
        break;
    }
    return colors.success;
}

// ---- tinted tile ----

TintedIconTile::TintedIconTile(QString icon, RemoteDevelopmentTone tone, int size, QWidget *parent)
    : QWidget(parent)
    , m_icon(std::move(icon))
    , m_tone(tone)
    , m_size(size)
{
    setFixedSize(size, size);
}

// All proportions follow from the tile's size. At 48 the corner radius is 13.44 and the icon is 24
// wide, placed at (48 - 24) / 2 = 12 from the left and top; at 56 the icon is 28 wide at offset
// 14. The background is the icon's colour at 14 percent opacity, so both change together with the
// tone.
void TintedIconTile::paintEvent(QPaintEvent *)
{
    const QColor color = remoteDevelopmentToneColor(this, m_tone);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(color, 0.14));
    painter.drawRoundedRect(QRectF(rect()), m_size * 0.28, m_size * 0.28);
    const qreal icon = m_size * 0.5;
    drawShellIcon(painter, this, m_icon, QRectF((m_size - icon) / 2.0, (m_size - icon) / 2.0, icon, icon), color);
}

// ---- control card ----

RemoteDevelopmentControlCard::RemoteDevelopmentControlCard(const RemoteDevelopmentControlInputs &inputs,
                                                           QWidget *parent)
    : QFrame(parent)
{
    // Localizations are looked up through the parent, or through the card itself when it has none.
    // The texts are read once, so these labels keep the language they were built with.
    const AppLocalizations &t = AppLocalizations::of(parent ? static_cast<QObject *>(parent) : this);
    setObjectName(QStringLiteral("local-remote-dev-control-card"));
    setProperty("corvaneBox", QStringLiteral("panel"));

    m_main = new QBoxLayout(QBoxLayout::LeftToRight, this);
    m_main->setContentsMargins(horizontalPadding, kCardPadding, horizontalPadding, kCardPadding);
    m_main->setSpacing(16);

    auto *status = new QHBoxLayout;
    status->setSpacing(14);
    m_tile = new TintedIconTile(QStringLiteral("hub"), inputs.tone, 48, this);
    m_tile->setObjectName(QStringLiteral("local-remote-dev-status-tile"));
    status->addWidget(m_tile, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    QLabel *title = titleLabel(inputs.title, 17, this);
    title->setObjectName(QStringLiteral("local-remote-dev-status-title"));
    texts->addWidget(title);
    QLabel *subtitle = plainLabel(inputs.subtitle, this);
    subtitle->setObjectName(QStringLiteral("local-remote-dev-status-subtitle"));
    subtitle->setProperty("corvaneRole",
                          inputs.subtitleIsError ? QStringLiteral("danger") : QStringLiteral("secondary"));
    // Lets the user select and copy the subtitle, which may hold an error text.
    subtitle->setTextInteractionFlags(Qt::TextSelectableByMouse);
    texts->addWidget(subtitle);
    // The overview error gets its own line only if it adds something: an empty one is skipped, and
    // one equal to the subtitle would show the same message twice.
    if (!inputs.overviewError.isEmpty() && inputs.overviewError != inputs.subtitle) {
        QLabel *error = plainLabel(inputs.overviewError, this);
        error->setObjectName(QStringLiteral("local-remote-dev-overview-error"));
        error->setProperty("corvaneRole", QStringLiteral("danger"));
        texts->addWidget(error);
    }
    status->addLayout(texts, 1);
    m_main->addLayout(status, 1);

    // Created without a parent because it becomes a nested layout of m_main further down. Both are
    // direction-switchable box layouts so that layOut can turn them from a row into a column
    // without recreating the buttons.
    m_buttons = new QBoxLayout(QBoxLayout::LeftToRight);
    m_open = new QPushButton(t.local_remote_development_open_overview(), this);
    m_open->setObjectName(QStringLiteral("local-remote-dev-open-overview"));
    m_open->setAccessibleName(m_open->text());
    m_open->setEnabled(inputs.overviewAvailable);
    // Uses the same condition as setEnabled above, so the icon is muted exactly when the button
    // cannot be clicked.
    setIcon(m_open, QStringLiteral("open_in_browser"),
            inputs.overviewAvailable ? AppColors::of(this).textPrimary : AppColors::of(this).textMuted);
    m_open->setMinimumHeight(40);
    m_open->setCursor(Qt::PointingHandCursor);
    // Copies the callback, since the inputs are held by reference and need not outlive the
    // constructor. The check matters because calling an empty std::function throws. With the card
    // as context object, the connection ends when the card is destroyed.
    connect(m_open, &QPushButton::clicked, this, [open = inputs.openOverview] {
        if (open)
            open();
    });
    m_disable = new QPushButton(t.local_remote_development_deactivate(), this);
    // The start button of the disabled card and the confirm button of the local network dialog
    // carry this same object name, so a lookup by name must begin at the right card or dialog to
    // find the intended button.
    m_disable->setObjectName(QStringLiteral("local-remote-dev-activate"));
    m_disable->setAccessibleName(m_disable->text());
    m_disable->setProperty("corvaneButton", QStringLiteral("warning"));
    // Blocked while an operation runs, so that a second change cannot be started from this button
    // in the meantime.
    m_disable->setEnabled(!inputs.busy);
    setIcon(m_disable, QStringLiteral("power_settings_new"), Qt::white);
    m_disable->setMinimumHeight(40);
    m_disable->setCursor(Qt::PointingHandCursor);
    connect(m_disable, &QPushButton::clicked, this, [disable = inputs.disable] {
        if (disable)
            disable();
    });
    m_buttons->addWidget(m_open);
    m_buttons->addWidget(m_disable);
    m_main->addLayout(m_buttons);
    // Has to come last: layOut uses both box layouts, and setting the alignment finds m_buttons
    // only after it was added to m_main. It also gives m_stacked the value that resizeEvent
    // compares with.
    layOut(false);
}

// Applies one of two arrangements and records it in m_stacked. In the row, the buttons sit beside
// the texts and are centred vertically; when stacked, the alignment is cleared so the button
// layout fills the full width below the texts.
void RemoteDevelopmentControlCard::layOut(bool stacked)
{
    m_stacked = stacked;
    m_main->setDirection(stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    m_buttons->setDirection(stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    m_buttons->setSpacing(stacked ? 10 : 12);
    m_main->setAlignment(m_buttons, stacked ? Qt::Alignment() : Qt::AlignVCenter);
}

// Decides by the width left between the side paddings, the same paddings the constructor sets as
// margins; changing one without the other would move the switching point. The arrangement is
// touched only when the answer differs from m_stacked, which avoids invalidating the layout on
// every resize step.
void RemoteDevelopmentControlCard::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    const bool stacked = stackedForInnerWidth(width() - 2 * horizontalPadding);
    if (stacked != m_stacked)
        layOut(stacked);
}

// ---- network access ----

NetworkAccessOption::NetworkAccessOption(RemoteDevelopmentNetworkAccess access, bool selected, bool tappable,
                                         QWidget *parent)
    : QAbstractButton(parent)
    , m_access(access)
    , m_selected(selected)
{
    // The label and hint are kept for painting and for assistive technology. The icon name is
    // looked up again in paintEvent.
    const AccessLook look = lookOf(AppLocalizations::of(parent ? static_cast<QObject *>(parent) : this), access);
    m_label = look.label;
    m_hint = look.hint;
    setObjectName(identifierFor(access));
    // The texts are painted by hand and there are no child labels, so a screen reader learns them
    // only through the accessible name and description.
    setAccessibleName(m_label);
    setAccessibleDescription(m_hint);
    setCheckable(true);
    // Exposes the selection as the button's checked state. The painting reads m_selected instead,
    // so a click that toggles the checked state does not by itself change how the option looks.
    setChecked(selected);
    // An option that cannot be tapped still shows the current choice, but takes no clicks, no
    // keyboard focus and no hand cursor.
    setEnabled(tappable);
    setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(tappable ? Qt::TabFocus : Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Gives each access value a stable object name that does not depend on the language, so a tile can
// be found by its value rather than by its text.
QString NetworkAccessOption::identifierFor(RemoteDevelopmentNetworkAccess access)
{
    // Only the localhost tile has a designed identifier; the others follow its form.
    switch (access) {
    case RemoteDevelopmentNetworkAccess::localhost:
        return QStringLiteral("local-remote-dev-network-localhost");
    case RemoteDevelopmentNetworkAccess::allInterfaces:
        return QStringLiteral("local-remote-dev-network-all-interfaces");
    case RemoteDevelopmentNetworkAccess::cloud:
        break;
    }
    return QStringLiteral("local-remote-dev-network-cloud");
}

// The height is binding because the vertical size policy is fixed; the width is just a preference,
// as the option expands to the space it gets.
QSize NetworkAccessOption::sizeHint() const
{
    return {320, kOptionHeight};
}

void NetworkAccessOption::paintEvent(QPaintEvent *)
{
    const AppColorPalette &colors = AppColors::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its path, so insetting by half a pixel puts a one-pixel border fully
    // inside the widget instead of cutting half of it off at the edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(m_selected ? colors.primary : colors.border, m_selected ? 1.6 : 1.0));
    painter.setBrush(m_selected ? withAlpha(colors.primary, 0.06) : colors.surface);
    painter.drawRoundedRect(box, 12, 12);
    // Hover adds a faint tint over the finished box, with the pen off so the border is not stroked
    // twice. Selected and disabled options get none, since the tint suggests that a click would
    // choose something.
    if (isEnabled() && underMouse() && !m_selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(colors.primary, 0.04));
        painter.drawRoundedRect(box, 12, 12);
    }

    const qreal iconLeft = 16;
    const QColor iconColor = m_selected ? colors.primary : colors.textSecondary;
    drawShellIcon(painter, this, lookOf(AppLocalizations::of(this), m_access).icon,
                  QRectF(iconLeft, (height() - kOptionIconSize) / 2.0, kOptionIconSize, kOptionIconSize), iconColor);

    // The text takes what the icon and the radio mark leave over. It starts at 16 + 22 + 14 = 52
    // and ends 16 + 20 + 12 = 48 before the right edge, so an option 320 wide has 220 for text.
    const qreal textLeft = iconLeft + kOptionIconSize + 14;
    const qreal textRight = width() - 16 - kRadioSize - 12;
    QFont labelFont = font();
    labelFont.setWeight(QFont::DemiBold);
    labelFont.setPixelSize(14);
    QFont hintFont = font();
    hintFont.setPixelSize(12);
    const QFontMetrics labelMetrics(labelFont);
    const QFontMetrics hintMetrics(hintFont);
    // Label, a gap of 2 and hint are centred as one block. With font heights of 17 and 15 the
    // block is 34 high and starts at (64 - 34) / 2 = 15.
    const qreal block = labelMetrics.height() + 2 + hintMetrics.height();
    const qreal top = (height() - block) / 2.0;
    painter.setFont(labelFont);
    painter.setPen(colors.textPrimary);
    // Both texts are shortened with an ellipsis rather than wrapped, because the fixed height has
    // room for exactly one line each.
    painter.drawText(QRectF(textLeft, top, textRight - textLeft, labelMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     labelMetrics.elidedText(m_label, Qt::ElideRight, int(textRight - textLeft)));
    painter.setFont(hintFont);
    painter.setPen(colors.textSecondary);
    painter.drawText(QRectF(textLeft, top + labelMetrics.height() + 2, textRight - textLeft, hintMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     hintMetrics.elidedText(m_hint, Qt::ElideRight, int(textRight - textLeft)));

    drawShellIcon(painter, this,
                  m_selected ? QStringLiteral("radio_button_checked") : QStringLiteral("radio_button_unchecked"),
                  QRectF(width() - 16 - kRadioSize, (height() - kRadioSize) / 2.0, kRadioSize, kRadioSize),
                  m_selected ? colors.primary : colors.borderStrong);
}

// An empty change callback locks the selector, so there is no separate flag that could contradict
// it. Locked, it shows the current access alone with a lock and an explanation; otherwise it
// offers the three values and reports a click through the callback.
NetworkAccessSelector::NetworkAccessSelector(RemoteDevelopmentNetworkAccess current,
                                             std::function<void(RemoteDevelopmentNetworkAccess)> change,
                                             QWidget *parent)
    : QWidget(parent)
    , m_locked(!change)
{
    const AppLocalizations &t = AppLocalizations::of(parent ? static_cast<QObject *>(parent) : this);
    setObjectName(QStringLiteral("local-remote-dev-network-access"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto *caption = new QHBoxLayout;
    caption->setSpacing(6);
    // Wrapping is off so the caption stays on one line next to the lock; the stretch added after
    // them keeps both at the left.
    QLabel *label = plainLabel(t.local_remote_development_network_access_label(), this, false);
    QFont captionFont = label->font();
    captionFont.setWeight(QFont::DemiBold);
    label->setFont(captionFont);
    caption->addWidget(label);
    if (m_locked) {
        auto *lock = new QLabel(this);
        lock->setObjectName(QStringLiteral("local-remote-dev-network-locked"));
        lock->setPixmap(paintMaterialIcon(QStringLiteral("lock"), 16, AppColors::of(this).textSecondary, 2.0));
        caption->addWidget(lock);
    }
    caption->addStretch(1);
    layout->addLayout(caption);

    if (m_locked) {
        layout->addWidget(new NetworkAccessOption(current, true, false, this));
        QLabel *hint = plainLabel(t.local_remote_development_network_access_locked_hint(), this);
        hint->setObjectName(QStringLiteral("local-remote-dev-network-locked-hint"));
        hint->setProperty("corvaneRole", QStringLiteral("secondary"));
        layout->addWidget(hint);
        // Leaves before any option is connected, which is why the click handlers below can call
        // the callback without checking it for emptiness.
        return;
    }
    for (const RemoteDevelopmentNetworkAccess access :
         {RemoteDevelopmentNetworkAccess::localhost, RemoteDevelopmentNetworkAccess::allInterfaces,
          RemoteDevelopmentNetworkAccess::cloud}) {
        auto *option = new NetworkAccessOption(access, access == current, true, this);
        // Each option holds its own copy of the callback together with its access value. A click
        // on the current option is reported as well, so the receiver must cope with being given
        // the value already in force.
        connect(option, &QAbstractButton::clicked, this, [change, access] { change(access); });
        layout->addWidget(option);
    }
}

// ---- disabled state ----

RemoteDevelopmentDisabledCard::RemoteDevelopmentDisabledCard(const RemoteDevelopmentDisabledInputs &inputs,
                                                             QWidget *parent)
    : QFrame(parent)
{
    const AppLocalizations &t = AppLocalizations::of(parent ? static_cast<QObject *>(parent) : this);
    setObjectName(QStringLiteral("local-remote-dev-disabled-card"));
    setProperty("corvaneBox", QStringLiteral("panel"));
    setMaximumWidth(maxWidth);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 28, 28, 28);
    // Automatic spacing is off because the gaps differ: 16 below the tile, 8 between title and
    // body, and 20 before the next block.
    layout->setSpacing(0);

    auto *tile = new TintedIconTile(QStringLiteral("devices"), RemoteDevelopmentTone::primary, 56, this);
    layout->addWidget(tile, 0, Qt::AlignHCenter);
    layout->addSpacing(16);
    QLabel *title = titleLabel(t.local_remote_development_disabled_title(), 18, this);
    title->setObjectName(QStringLiteral("local-remote-dev-disabled-title"));
    title->setAlignment(Qt::AlignHCenter);
    layout->addWidget(title);
    layout->addSpacing(8);
    QLabel *body = plainLabel(t.local_remote_development_inactive_body(), this);
    body->setAlignment(Qt::AlignHCenter);
    body->setProperty("corvaneRole", QStringLiteral("secondary"));
    layout->addWidget(body);
    layout->addSpacing(20);

    // Outside local mode the card has no selector, and the start button follows the body text
    // directly.
    if (inputs.localMode) {
        // Locked unless the start is offered and nothing runs that the change would cut off.
        std::function<void(RemoteDevelopmentNetworkAccess)> change;
        // Copying the callback is what unlocks the selector. If the card is busy, the access is
        // not changeable, or the given callback is itself empty, change stays empty and the
        // selector shows one locked option.
        if (!inputs.busy && inputs.changeable)
            change = inputs.changeAccess;
        m_selector = new NetworkAccessSelector(inputs.access, change, this);
        layout->addWidget(m_selector);
        layout->addSpacing(20);
    }

    auto *start = new QPushButton(t.local_remote_development_start(), this);
    start->setObjectName(QStringLiteral("local-remote-dev-activate"));
    start->setAccessibleName(start->text());
    start->setProperty("corvaneButton", QStringLiteral("filled"));
    // Depends on busy alone: with an access that is not changeable, the selector is locked while
    // starting remains possible.
    start->setEnabled(!inputs.busy);
    setIcon(start, QStringLiteral("play_arrow"), Qt::white);
    start->setMinimumHeight(44);
    start->setCursor(Qt::PointingHandCursor);
    connect(start, &QPushButton::clicked, this, [begin = inputs.start] {
        if (begin)
            begin();
    });
    layout->addWidget(start);
}

// ---- loading dialog ----

RemoteDevelopmentLoadingDialog::RemoteDevelopmentLoadingDialog(const QString &title, const QString &subtitle,
                                                               QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("local-remote-dev-loading"));
    // The content is 420 - 2 * 24 = 372 wide. The column has no parent yet; adding it to the outer
    // layout at the end makes this widget its owner.
    auto *column = new DialogColumn(420 - 2 * kDialogPadding);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    QLabel *heading = titleLabel(title, 18, column);
    heading->setObjectName(QStringLiteral("local-remote-dev-loading-title"));
    header->addWidget(heading, 1);
    // Asks for cancellation and does nothing more: the dialog stays open until the receiver of the
    // signal closes it. The button is created without a parent and becomes a child of the column
    // when the header is added to the column's layout.
    auto *close = new DialogCloseIconButton([this] { Q_EMIT cancelRequested(); });
    close->setObjectName(QStringLiteral("local-remote-dev-loading-close"));
    header->addWidget(close, 0, Qt::AlignTop);
    layout->addLayout(header);
    layout->addSpacing(8);
    QLabel *body = plainLabel(subtitle, column);
    body->setProperty("corvaneRole", QStringLiteral("secondary"));
    layout->addWidget(body);
    layout->addSpacing(20);
    auto *spinner = new CircularSpinner(32, std::nullopt, {}, column);
    spinner->setObjectName(QStringLiteral("local-remote-dev-loading-spinner"));
    layout->addWidget(spinner, 0, Qt::AlignHCenter);
    layout->addSpacing(8);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(column);
}

// ---- local network confirmation ----

LocalNetworkActivationConfirmDialog::LocalNetworkActivationConfirmDialog(const AppLocalizations &t, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("local-remote-dev-local-network-confirm"));
    auto *column = new DialogColumn(maxWidth - 2 * kDialogPadding);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->addWidget(new TintedIconTile(QStringLiteral("lan"), RemoteDevelopmentTone::warning, 48, column), 0,
                      Qt::AlignTop);
    header->addStretch(1);
    // Closing counts as a refusal and is reported as false, so a caller waiting for the answer
    // also gets one when the user dismisses the question here.
    auto *close = new DialogCloseIconButton([this] { Q_EMIT answered(false); });
    close->setObjectName(QStringLiteral("local-remote-dev-local-network-confirm-close"));
    header->addWidget(close, 0, Qt::AlignTop);
    layout->addLayout(header);
    layout->addSpacing(16);

    QLabel *title = titleLabel(t.local_remote_development_local_network_confirm_title(), 18, column);
    layout->addWidget(title);
    layout->addSpacing(8);
    QLabel *message = plainLabel(t.local_remote_development_local_network_confirm_message(), column);
    message->setProperty("corvaneRole", QStringLiteral("secondary"));
    layout->addWidget(message);
    layout->addSpacing(20);
    auto *enable = new QPushButton(t.local_remote_development_activate(), column);
    enable->setObjectName(QStringLiteral("local-remote-dev-activate"));
    enable->setAccessibleName(enable->text());
    enable->setProperty("corvaneButton", QStringLiteral("filled"));
    setIcon(enable, QStringLiteral("play_arrow"), Qt::white);
    enable->setMinimumHeight(44);
    enable->setCursor(Qt::PointingHandCursor);
    // The only place that reports consent. Nothing is switched on by this widget; the receiver
    // acts on the answer and closes the dialog.
    connect(enable, &QPushButton::clicked, this, [this] { Q_EMIT answered(true); });
    layout->addWidget(enable);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(column);
}

} // namespace ui
