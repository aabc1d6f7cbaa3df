/*
 * Draws one tool as a card with picture, name and settings button on top and one of three bottoms:
 * an action button, an "installed" pill or a badge for a queued or running task. setTool() stores
 * the status with the task's state and, only if something changed, has applyPictures() and
 * applyBottom() bring the parts in line. A task outranks the tool's own state; without one
 * setupToolActionState() chooses. Clicks hand the stored status to the callbacks in Actions. A
 * theme change reaches applyPictures() through changeEvent(), since pixmaps do not follow the
 * palette.
 */
#include "ui/dev_setup/tab/setup_tool_card.h"

#include "ui/dev_setup/install_queue/install_task_status.h"
#include "ui/kit/circular_spinner.h"
#include "ui/kit/eliding_label.h"
#include "ui/kit/focus_ring.h"
#include "ui/kit/pill.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/local_client_messages.h"
#include "ui/main_scaffold/shell/shell_painting.h"
#include "ui/pictures/material_icons.h"
#include "ui/pictures/tool_pictures.h"
#include "ui/theme/app_colors.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace ui {

namespace {

constexpr int kPadding = 12;
constexpr int kPictureSize = 28;
// The button, the badge and the row around the pill share this height, so the card does not shift
// when one replaces another.
constexpr int kBarHeight = 34;
constexpr int kBarRadius = 10;
constexpr int kBarIconSize = 16;
constexpr int kBarFontSize = 13;
// Allows the button's label at most four steps down from 13 before it is cut.
constexpr int kBarMinimumFontSize = 9;
constexpr int kSettingsIconSize = 18;
constexpr int kSpinnerSize = 14;
constexpr qreal kCardRadius = 14;
// The installed badge has colours of its own, outside the palette's named ones.
const QColor kInstalledLightFill(0xE8, 0xF7, 0xF1);
const QColor kInstalledText(0x5A, 0xCB, 0xA8);

// Compares addresses, not colours: it relies on AppColors::of() returning a reference to the very
// object that AppColorPalette::dark() returns.
bool isDark(const QWidget *widget)
{
    return &AppColors::of(widget) == &AppColorPalette::dark();
}

// Works on its own copy, so the palette's colour stays as it was.
QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

// The tool's executable follows, then a part's suffix, as in "local-dev-setup-tool-nvm-settings".
const QString kIdentifierPrefix = QStringLiteral("local-dev-setup-tool-");

} // namespace

// ---- action button ----

SetupToolActionButton::SetupToolActionButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
}

void SetupToolActionButton::setContent(SetupToolActionState state, const QString &icon, const QString &label)
{
    // Leaves out the enabled state, which the card sets separately after this call.
    if (m_state == state && m_icon == icon && text() == label)
        return;
    m_state = state;
    m_icon = icon;
    setText(label);
    setAccessibleName(label);
    // Needed when only the state or the icon differs, since setting the same text does not ask for
    // a repaint.
    update();
}

// The width is a starting point for the layout, because the button expands; the height is binding
// through the fixed vertical policy.
QSize SetupToolActionButton::sizeHint() const
{
    return {120, kBarHeight};
}

void SetupToolActionButton::paintEvent(QPaintEvent *)
{
    const AppColorPalette &colors = AppColors::of(this);
    QColor fill;
    QColor ink;
    switch (m_state) {
    case SetupToolActionState::update:
        fill = colors.primarySoft;
        ink = colors.primary;
        break;
    // Both states ask the user to look into something, so they share the warning colours and
    // differ by icon and label.
    case SetupToolActionState::configureOrStart:
    case SetupToolActionState::locked:
        fill = withAlpha(colors.warning, 0.14);
        ink = colors.warning;
        break;
    case SetupToolActionState::installOrStart:
        fill = colors.primarySoft;
        ink = colors.textPrimary;
        break;
    case SetupToolActionState::installed:
        fill = isDark(this) ? withAlpha(colors.success, 0.12) : kInstalledLightFill;
        ink = kInstalledText;
        break;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    const QRectF box = QRectF(rect());
    painter.drawRoundedRect(box, kBarRadius, kBarRadius);
    // Lays a thin veil of the ink over the fill: 0.06 for hover or keyboard focus, 0.12 while
    // pressed. A disabled bar gets none, so it does not look tappable.
    if (isEnabled() && (underMouse() || hasFocus())) {
        painter.setBrush(withAlpha(ink, isDown() ? 0.12 : 0.06));
        painter.drawRoundedRect(box, kBarRadius, kBarRadius);
    }

    // The label shrinks until icon and label fit; below the smallest size it is cut.
    QFont font = this->font();
    font.setWeight(QFont::Bold);
    // What is left for the label after both paddings, the icon and the gap of 6: a bar 176 wide
    // leaves 176 - 24 - 16 - 6 = 130.
    const int room = width() - 2 * kPadding - kBarIconSize - 6;
    int pixelSize = kBarFontSize;
    font.setPixelSize(pixelSize);
    while (pixelSize > kBarMinimumFontSize && QFontMetrics(font).horizontalAdvance(text()) > room) {
        --pixelSize;
        font.setPixelSize(pixelSize);
    }
    const QFontMetrics metrics(font);
    const QString shown = metrics.elidedText(text(), Qt::ElideRight, std::max(0, room));
    // Measured from the shortened text, so icon and label are centred as they appear. A label 60
    // wide in a bar of 176 makes 82 in total and starts at (176 - 82) / 2 = 47.
    const int contentWidth = kBarIconSize + 6 + metrics.horizontalAdvance(shown);
    const qreal left = (width() - contentWidth) / 2.0;
    drawShellIcon(painter, this, m_icon, QRectF(left, (height() - kBarIconSize) / 2.0, kBarIconSize, kBarIconSize),
                  ink);
    painter.setFont(font);
    painter.setPen(ink);
    // The rectangle may reach past the right edge, which is harmless because the text was already
    // cut to fit.
    painter.drawText(QRectF(left + kBarIconSize + 6, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
    // Drawn last so that the fill and the veil do not cover it.
    paintFocusRing(painter, this, QRectF(rect()), kBarRadius);
}

// ---- queue badge ----

SetupQueueStatusBadge::SetupQueueStatusBadge(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kBarHeight);
}

void SetupQueueStatusBadge::setStatus(const QString &label, bool running)
{
    // A null spinner means no status has been set yet, so the first call goes through even if its
    // values equal the defaults.
    if (m_spinner && label == m_label && running == m_running)
        return;
    m_label = label;
    setAccessibleName(label);
    // A new label alone keeps the running spinner, so its animation does not start over.
    if (!m_spinner || running != m_running) {
        // The spinner's colour is fixed when it is made: a change of state makes a new one.
        delete m_spinner;
        const AppColorPalette &colors = AppColors::of(parentWidget() ? parentWidget() : this);
        m_spinner = new CircularSpinner(kSpinnerSize, running ? colors.primary : colors.textSecondary, {}, this);
        // A child made after its parent is on screen stays hidden until it is shown explicitly.
        m_spinner->show();
    }
    m_running = running;
    // The spinner is in no layout, and a label of another length moves the centre, so it has to be
    // placed again.
    placeSpinner();
    update();
}

// contentLeft() measures with this font and paintEvent() draws with it; with two different fonts
// spinner and text would drift apart.
QFont SetupQueueStatusBadge::labelFont() const
{
    QFont font = this->font();
    font.setPixelSize(kBarFontSize);
    font.setWeight(QFont::Bold);
    return font;
}

// The spinner and the label are centred together; the label is cut when the badge is narrow.
int SetupQueueStatusBadge::contentLeft() const
{
    const QFontMetrics metrics(labelFont());
    // In a badge 176 wide the room is 176 - 24 - 14 - 8 = 130. A label of 60 puts the spinner at
    // (176 - 82) / 2 = 47; a longer one than 130 is counted as 130 and puts it at 12, which is the
    // padding.
    const int room = std::max(0, width() - 2 * kPadding - kSpinnerSize - 8);
    const int textWidth = std::min(room, metrics.horizontalAdvance(m_label));
    return (width() - (kSpinnerSize + 8 + textWidth)) / 2;
}

// Runs on a new status and on each resize; before the first status there is no spinner to move.
void SetupQueueStatusBadge::placeSpinner()
{
    if (m_spinner)
        m_spinner->setGeometry(contentLeft(), (height() - kSpinnerSize) / 2, kSpinnerSize, kSpinnerSize);
}

void SetupQueueStatusBadge::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeSpinner();
}

QSize SetupQueueStatusBadge::sizeHint() const
{
    return {120, kBarHeight};
}

void SetupQueueStatusBadge::paintEvent(QPaintEvent *)
{
    const AppColorPalette &colors = AppColors::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The spinner is a child widget and paints itself on top; only the box and the label are drawn
    // here.
    painter.setBrush(colors.primarySoft);
    painter.drawRoundedRect(QRectF(rect()), kBarRadius, kBarRadius);
    const QFont font = labelFont();
    const QFontMetrics metrics(font);
    const int left = contentLeft() + kSpinnerSize + 8;
    // Cuts the label at the right padding. Since contentLeft() capped its width in the same way, a
    // long label gets the same room in both places.
    const QString shown = metrics.elidedText(m_label, Qt::ElideRight, std::max(0, width() - kPadding - left));
    painter.setFont(font);
    painter.setPen(m_running ? colors.primary : colors.textSecondary);
    painter.drawText(QRect(left, 0, width() - left, height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
}

// ---- card ----

SetupToolCard::SetupToolCard(Actions actions, QWidget *parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
{
    // The height is fixed for every state, and the stretch below the top row pushes the bottom
    // line down to the padding.
    setFixedHeight(kHeight);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(0);

    m_top = new QHBoxLayout;
    m_top->setContentsMargins(0, 0, 0, 0);
    m_top->setSpacing(10);
    // The picture is not made here: applyPictures() inserts it in front of the name once a status
    // is known.
    m_name = new ElidingLabel(QString(), 2, this);
    m_name->setTextStyle(14, QFont::Bold);
    m_top->addWidget(m_name, 1, Qt::AlignVCenter);
    m_settings = new QToolButton(this);
    m_settings->setAutoRaise(true);
    m_settings->setCursor(Qt::PointingHandCursor);
    m_settings->setIconSize(QSize(kSettingsIconSize, kSettingsIconSize));
    m_top->addWidget(m_settings, 0, Qt::AlignTop);
    column->addLayout(m_top);
    column->addStretch(1);

    // The three bottoms all sit in the column from the start; applyBottom() shows one and hides
    // the other two, and hidden widgets take no space.
    m_action = new SetupToolActionButton(this);
    column->addWidget(m_action);
    // The pill is narrower than a bar: this row gives it the common height, and the stretch in
    // front moves it to the right.
    m_installedRow = new QWidget(this);
    auto *installedLayout = new QHBoxLayout(m_installedRow);
    installedLayout->setContentsMargins(0, 0, 0, 0);
    installedLayout->addStretch(1);
    m_installed = new Pill(QString(), PillColors{}, m_installedRow);
    m_installed->setPadding(10, 6);
    m_installed->setTextStyle(12, QFont::Bold);
    m_installed->setIcon(QStringLiteral("check_circle_rounded"));
    installedLayout->addWidget(m_installed);
    m_installedRow->setFixedHeight(kBarHeight);
    column->addWidget(m_installedRow);
    m_queue = new SetupQueueStatusBadge(this);
    column->addWidget(m_queue);

    connect(m_action, &QAbstractButton::clicked, this, [this] {
        // Until setTool() has run, m_status holds no tool, so a click is dropped.
        if (m_actions.install && m_hasStatus)
            m_actions.install(m_status);
    });
    connect(m_settings, &QToolButton::clicked, this, [this] {
        if (m_actions.settings && m_hasStatus)
            m_actions.settings(m_status);
    });
}

QSize SetupToolCard::sizeHint() const
{
    return {200, kHeight};
}

void SetupToolCard::setTool(const core::DeveloperToolStatus &status, const tooling::ToolInstallTaskPtr &task)
{
    // Keeps the task's state as values and not the task itself. The same task object can go from
    // queued to running, which comparing pointers would not reveal.
    const std::optional<tooling::ToolInstallTaskStatus> taskStatus =
        task ? std::optional<tooling::ToolInstallTaskStatus>(task->status()) : std::nullopt;
    // Without a task the kind is a fixed filler, so two calls without one compare as equal.
    const tooling::ToolInstallTaskKind taskKind = task ? task->kind() : tooling::ToolInstallTaskKind::install;
    if (m_hasStatus && m_status == status && m_taskStatus == taskStatus && m_taskKind == taskKind)
        return;
    // Has to be worked out before m_status is overwritten in the next step.
    const bool idChanged = !m_hasStatus || m_status.executable != status.executable;
    m_status = status;
    m_hasStatus = true;
    m_taskStatus = taskStatus;
    m_taskKind = taskKind;
    const AppLocalizations &t = AppLocalizations::of(this);

    // Names and settings texts depend on the tool's id alone, so a mere change of status skips
    // them. applyBottom() may still rename the action button afterwards.
    if (idChanged) {
        const QString id = kIdentifierPrefix + status.executable;
        // Automation finds the parts by these object names; assistive tools read their texts.
        setObjectName(id);
        m_action->setObjectName(id + QStringLiteral("-install"));
        m_installed->setObjectName(id + QStringLiteral("-status-installed"));
        m_queue->setObjectName(id + QStringLiteral("-queue-status"));
        m_settings->setObjectName(id + QStringLiteral("-settings"));
        m_settings->setToolTip(t.local_action_tool_settings_tooltip());
        m_settings->setAccessibleName(t.local_action_tool_settings_tooltip());
    }
    m_name->setText(status.name);
    setAccessibleName(status.name);
    // Both helpers read m_status and m_taskKind, so they come after the assignments.
    applyPictures();
    applyBottom(taskStatus);
}

void SetupToolCard::applyPictures()
{
    const AppColorPalette &colors = AppColors::of(this);
    // Icons are drawn into pixmaps in one colour: they are drawn again for another theme.
    if (m_settingsInk != colors.textSecondary) {
        m_settingsInk = colors.textSecondary;
        m_settings->setIcon(QIcon(paintMaterialIcon(QStringLiteral("settings_outlined"), kSettingsIconSize,
                                                    m_settingsInk, devicePixelRatioF())));
    }
    // A theme or parent change can arrive before the first setTool(); the settings icon can be
    // drawn by then, the tool's picture cannot.
    if (!m_hasStatus)
        return;
    // The icon's colour only shows for a tool without a picture of its own.
    QColor iconColor;
    // A tool neither installed nor updatable stays muted; otherwise the colour tells whether it
    // needs attention.
    if (!m_status.installed && !m_status.hasUpdateAvailable())
        iconColor = colors.textSecondary;
    else
        iconColor = m_status.needsAttention ? colors.warning : colors.success;
    const std::optional<QString> asset = toolAssetPath(m_status);
    const QString icon = toolIcon(m_status);
    // Joins everything the picture depends on, so it is made again only when one of these differs.
    // The colour is part of it even for a tool with its own asset, so a new theme replaces that
    // picture too.
    const QString pictureKey =
        asset.value_or(QString()) + QLatin1Char('|') + icon + QLatin1Char('|') + iconColor.name();
    if (pictureKey != m_pictureKey) {
        m_pictureKey = pictureKey;
        // Not deleted at once: a theme change reaches every widget from a list made before it,
        // this one included.
        if (m_picture) {
            // The old picture lives on until control returns to the event loop. Hiding it frees
            // its place in the row, and clearing its name lets a search by object name find only
            // the new one.
            m_picture->hide();
            m_picture->setObjectName(QString());
            m_picture->deleteLater();
        }
        m_picture = new AssetOrIcon(asset, icon, kPictureSize, iconColor, this);
        m_picture->setObjectName(kIdentifierPrefix + m_status.executable + QStringLiteral("-picture"));
        m_top->insertWidget(0, m_picture, 0, Qt::AlignTop);
    }
}

void SetupToolCard::changeEvent(QEvent *event)
{
    // The base class handles the event first; if the colours turn out to be the same, the ink and
    // the picture key make applyPictures() do nothing further.
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange ||
        event->type() == QEvent::ParentChange)
        applyPictures();
}

void SetupToolCard::applyBottom(const std::optional<tooling::ToolInstallTaskStatus> &taskStatus)
{
    const AppLocalizations &t = AppLocalizations::of(this);
    // A task hides the tool's own state: an installed tool whose update is running shows the
    // badge, not the pill. The early return keeps the code below from showing a second bottom.
    if (taskStatus) {
        const bool running = *taskStatus == tooling::ToolInstallTaskStatus::running;
        QString label = t.local_install_queue_status_queued();
        if (running)
            label = installTaskRunningLabel(t, m_status, m_taskKind);
        m_queue->setStatus(label, running);
        m_action->hide();
        m_installedRow->hide();
        m_queue->show();
        return;
    }
    m_queue->hide();
    const SetupToolActionState state = setupToolActionState(m_status);
    if (state == SetupToolActionState::installed) {
        const AppColorPalette &colors = AppColors::of(this);
        m_installed->setText(t.local_tool_status_installed());
        // The pill takes its colours when this runs, with a translucent fill on the dark palette
        // and a fixed light one otherwise.
        m_installed->setColors(PillColors{isDark(this) ? withAlpha(colors.success, 0.12) : kInstalledLightFill,
                                          Qt::transparent, kInstalledText});
        m_action->hide();
        m_installedRow->show();
        return;
    }
    m_installedRow->hide();
    const QString label = LocalClientMessages::localizedToolInstallLabel(t, m_status);
    // The label's text is the only sign that the action starts the tool, so the play icon depends
    // on both strings coming from the same translation.
    const bool startsTool = label == t.local_action_start();
    switch (state) {
    case SetupToolActionState::update:
        m_action->setContent(state, QStringLiteral("system_update_alt_rounded"), t.local_action_update());
        m_action->setEnabled(true);
        break;
    case SetupToolActionState::configureOrStart:
        m_action->setContent(state, startsTool ? QStringLiteral("play_arrow_rounded") : QStringLiteral("link_rounded"),
                             label);
        // The state itself does not promise that something can be done: without installEnabled the
        // bar stays visible but cannot be tapped.
        m_action->setEnabled(m_status.installEnabled);
        break;
    case SetupToolActionState::installOrStart:
        m_action->setContent(
            state, startsTool ? QStringLiteral("play_arrow_rounded") : QStringLiteral("download_rounded"), label);
        // This state is reached only with installEnabled set, so it needs no further check.
        m_action->setEnabled(true);
        break;
    case SetupToolActionState::locked:
        m_action->setContent(state, QStringLiteral("lock_outline_rounded"),
                             LocalClientMessages::localizedToolVersionLabel(t, m_status));
        // Stays tappable although nothing can be installed: the click goes to the install
        // callback, which is where the reason for the lock is given.
        m_action->setEnabled(true);
        break;
    // Handled by the early return above; listed so that the switch names each state.
    case SetupToolActionState::installed:
        break;
    }
    // Only a tappable bar is a button with the action's identifier; the box without an action
    // is not announced as one.
    const QString id = kIdentifierPrefix + m_status.executable;
    // Replaces the name given in setTool() and has to follow the switch, which decides whether the
    // button is enabled.
    m_action->setObjectName(m_action->isEnabled() ? id + QStringLiteral("-install") : id + QStringLiteral("-action"));
    m_action->setCursor(m_action->isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    m_action->show();
}

void SetupToolCard::paintEvent(QPaintEvent *)
{
    const AppColorPalette &colors = AppColors::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colors.border, 1));
    painter.setBrush(colors.panel);
    // Moving the outline in by half a pixel keeps its full width inside the card, so the edges
    // stay sharp.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius, kCardRadius);
}

} // namespace ui
