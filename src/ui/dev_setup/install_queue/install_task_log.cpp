/*
 * Builds the log view of one install task: a line widget per entry, a button that shows or hides
 * the log, and a scrolling box that holds the lines. TaskLogBox::setEntries takes a full snapshot
 * and rebuilds every line instead of appending, so it has to carry the scroll position over by
 * itself. The position is read before the old content goes and is put back once the new content
 * has been laid out. The box reports its height through sizeHint, which follows the wrapped lines
 * up to kMaxHeight.
 */
#include "ui/dev_setup/install_queue/install_task_log.h"

#include "ui/l10n/app_localizations.h"
#include "ui/pictures/material_icons.h"
#include "ui/theme/app_colors.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace ui {

namespace {

constexpr int kIconSize = 16;
constexpr int kLineGap = 8;
constexpr int kBoxPadding = 12;

struct LineLook
{
    QString icon;
    QColor color;
};

// Cancelled leaves the switch and takes the final return, which also covers a value outside the
// enum. There is no default label, so compilers that check enum switches can point out a newly
// added state.
LineLook lineLook(core::DeveloperToolInstallState state, const AppColorPalette &colors)
{
    switch (state) {
    case core::DeveloperToolInstallState::running:
        return {QStringLiteral("keyboard_control"), colors.primary};
    case core::DeveloperToolInstallState::success:
        return {QStringLiteral("check_circle"), colors.success};
    case core::DeveloperToolInstallState::failure:
        return {QStringLiteral("error"), colors.warning};
    case core::DeveloperToolInstallState::cancelled:
        break;
    }
    return {QStringLiteral("cancel"), colors.textSecondary};
}

} // namespace

// The widget is returned without a parent; the layout that receives it, in setEntries, gives it
// one and with that its owner.
QWidget *makeInstallLogLine(const tooling::ToolInstallLogEntry &entry, const AppColorPalette &colors)
{
    auto *line = new QWidget;
    line->setObjectName(QStringLiteral("installLogLine"));
    line->setProperty("logState", core::valueName(entry.state));
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    const LineLook look = lineLook(entry.state, colors);
    auto *icon = new QLabel;
    icon->setObjectName(QStringLiteral("installLogLineIcon"));
    icon->setFixedSize(kIconSize, kIconSize);
    icon->setPixmap(paintMaterialIcon(look.icon, kIconSize, look.color, line->devicePixelRatioF()));
    // Aligned to the top so that the icon stays beside the first row when a long message wraps
    // over several.
    layout->addWidget(icon, 0, Qt::AlignTop);
    auto *message = new QLabel(entry.message);
    message->setObjectName(QStringLiteral("installLogLineMessage"));
    // Tool output may contain angle brackets or tags. Plain text shows them literally, where
    // QLabel's automatic detection could render them as markup.
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    message->setProperty("corvaneRole", QStringLiteral("secondary"));
    QFont font = message->font();
    font.setPixelSize(12);
    message->setFont(font);
    layout->addWidget(message, 1);
    return line;
}

// Text and icon are fixed when the button is made, so a change of visibility or of the entry count
// needs a new button or an explicit update. The count is used only while the log is hidden.
QPushButton *makeInstallLogToggle(const AppLocalizations &localizations, const AppColorPalette &colors, bool visible,
                                  int entries)
{
    auto *toggle = new QPushButton(visible ? localizations.local_install_log_hide()
                                           : localizations.local_install_log_show(entries));
    toggle->setObjectName(QStringLiteral("installLogToggle"));
    toggle->setAccessibleName(toggle->text());
    toggle->setCursor(Qt::PointingHandCursor);
    toggle->setIcon(QIcon(paintMaterialIcon(visible ? QStringLiteral("expand_less") : QStringLiteral("expand_more"), 18,
                                            colors.textPrimary)));
    toggle->setIconSize(QSize(18, 18));
    return toggle;
}

TaskLogBox::TaskLogBox(QWidget *parent)
    : QScrollArea(parent)
{
    setObjectName(QStringLiteral("installLogBox"));
    setProperty("corvaneScroll", QStringLiteral("plain"));
    setFrameShape(QFrame::NoFrame);
    // The content is kept at the viewport's width, so messages wrap instead of running past the
    // edge; that is why the horizontal bar can stay off.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMaximumHeight(kMaxHeight);
}

void TaskLogBox::setEntries(const QList<tooling::ToolInstallLogEntry> &entries)
{
    QScrollBar *bar = verticalScrollBar();
    // Both values are read before setWidget, which deletes the old content and may change the bar.
    // A log that does not scroll has value 0 and maximum 0, so it counts as being at its end and
    // will follow the first lines that overflow.
    const bool atEnd = bar->value() >= bar->maximum();
    const int offset = bar->value();

    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("installLogLines"));
    box->setProperty("corvaneBox", QStringLiteral("panel"));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(kBoxPadding, kBoxPadding, kBoxPadding, kBoxPadding);
    layout->setSpacing(kLineGap);
    // Parented before the lines are made: they read the palette from above.
    setWidget(box);
    const AppColorPalette &colors = AppColors::of(this);
    for (const tooling::ToolInstallLogEntry &entry : entries)
        layout->addWidget(makeInstallLogLine(entry, colors));
    // Takes up spare height, so that a few short lines stay together at the top instead of
    // spreading out.
    layout->addStretch(1);
    m_lineCount = int(entries.size());
    // Tells the surrounding layout to ask for sizeHint again, as the new lines may need another
    // height.
    updateGeometry();

    // The new content is laid out on the next pass; the range follows it.
    connect(
        bar, &QScrollBar::rangeChanged, box,
        [bar, atEnd, offset](int, int maximum) { bar->setValue(atEnd ? maximum : qMin(offset, maximum)); },
        Qt::SingleShotConnection);
}

// Without content the height is 0. Otherwise it is the content's height capped at kMaxHeight:
// lines needing 90 pixels give 90, lines needing 500 give 280 and scroll.
QSize TaskLogBox::sizeHint() const
{
    const QWidget *content = widget();
    if (!content)
        return {QScrollArea::sizeHint().width(), 0};
    // Wrapped lines are as tall as the width they get.
    const int width = viewport()->width() > 0 ? viewport()->width() : content->sizeHint().width();
    const int height = content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
    return {QScrollArea::sizeHint().width(), qMin(kMaxHeight, height)};
}

} // namespace ui
