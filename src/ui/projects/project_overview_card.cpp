/*
 * Draws one project as a card with icon, name, up to two description lines and two buttons, and
 * reports presses on them with the project they concern. setInputs is the entry for data: it
 * ignores equal inputs, otherwise updates the children and calls invalidate, which drops the
 * cached layouts and places the buttons anew. Measuring, button placement and painting all read
 * layouts made by computeLayout, so they agree on the same lines. Hovering drives a value from 0
 * to 1 that paintEvent and listeners of hoverChanged follow.
 */
#include "ui/projects/project_overview_card.h"

#include "ui/kit/plain_tool_tip.h"
#include "ui/kit/rounded_box.h"
#include "ui/l10n/app_localizations.h"
#include "ui/pictures/material_icons.h"
#include "ui/pictures/project_icons.h"
#include "ui/pictures/tool_pictures.h"
#include "ui/theme/app_colors.h"

#include <QApplication>
#include <QEasingCurve>
#include <QEvent>
#include <QPainter>
#include <QTextLayout>
#include <QVariantAnimation>

namespace ui {

namespace {

constexpr int kPadding = 16;
constexpr int kIconSize = 46;
constexpr int kTopGap = 12;
constexpr int kRowGap = 12;
constexpr int kButtonHeight = 38;
constexpr int kButtonGap = 12;
constexpr int kOpenIconSize = 18;
constexpr int kButtonRadius = 6;
constexpr int kButtonPadding = 12;
constexpr int kHoverMs = 180;

// Starts from the application's font, not the widget's, so measuring and painting get the same
// font whatever a style sheet sets on the card.
QFont sizedFont(int pixelSize, QFont::Weight weight)
{
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QFont buttonFont()
{
    return sizedFont(13, QFont::DemiBold);
}

QFont nameFont()
{
    return sizedFont(22, QFont::ExtraBold);
}

QFont descriptionFont()
{
    return sizedFont(13, QFont::Normal);
}

// Plain text over at most maxLines lines, wrapped at words (anywhere in a word longer than a
// line), the last line cut with an ellipsis when the rest does not fit.
QStringList wrappedLines(const QString &text, const QFont &font, int width, int maxLines)
{
    QStringList lines;
    // QTextLayout would have no usable width here. The empty list also makes the card skip the
    // description when painting.
    if (text.isEmpty() || width <= 0 || maxLines <= 0)
        return lines;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const QFontMetrics metrics(font);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // On the last permitted line everything left is taken, not just this line's share, so the
        // ellipsis appears exactly when text is missing. With maxLines 2, the first pass adds a
        // plain line and the second ends the loop here.
        if (lines.size() == maxLines - 1) {
            // simplified() turns line breaks in the remainder into spaces, because it is drawn as
            // a single line.
            const QString rest = text.mid(line.textStart()).simplified();
            lines << metrics.elidedText(rest, Qt::ElideRight, width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

// Decides whether setInputs may skip its work. A project field that an action relies on has to be
// compared here, or a change in it alone would leave the card acting on the old project.
bool sameCard(const ProjectCardInputs &a, const ProjectCardInputs &b)
{
    const core::WorkspaceProject &p = a.project;
    const core::WorkspaceProject &q = b.project;
    // The card shows only some of these, but its actions act on the whole project.
    return p.id == q.id && p.name == q.name && p.slug == q.slug && p.description == q.description &&
        p.health == q.health && p.localPath == q.localPath && p.repositories == q.repositories &&
        p.accessLevel == q.accessLevel && p.gitlabGroupPath == q.gitlabGroupPath && a.iconUrl == b.iconUrl &&
        a.defaultTool == b.defaultTool;
}

} // namespace

ProjectCardButton::ProjectCardButton(Look look, QWidget *parent)
    : QPushButton(parent)
    , m_look(look)
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void ProjectCardButton::setPicture(const QPixmap &picture)
{
    m_picture = picture;
    update();
}

// Paints the button completely, without the base class. Picture and label are centred together as
// one block.
void ProjectCardButton::paintEvent(QPaintEvent *)
{
    const AppColorPalette &colors = AppColors::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool hot = underMouse() || hasFocus();
    QColor ink = colors.textPrimary;
    if (m_look == Look::filled) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(isDown() ? colors.primary.darker(115) : (hot ? colors.primary.darker(108) : colors.primary));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kButtonRadius, kButtonRadius);
        ink = Qt::white;
    } else {
        paintRoundedBox(painter, rect(), kButtonRadius, isDown() ? colors.surfaceMuted : colors.surface,
                        hot ? colors.borderStrong : colors.border);
    }

    const QFont font = buttonFont();
    // An empty picture takes no room, and the 6 px gap goes with it. A button of 138 px with a
    // picture leaves 138 - 24 - 24 = 90 px for the label, without one 114.
    const int pictureWidth = m_picture.isNull() ? 0 : kOpenIconSize + 6;
    const int room = std::max(0, width() - 2 * kButtonPadding - pictureWidth);
    // Shaping the label costs more than drawing it; it changes only with the text, the width or
    // the application's font.
    if (m_label.text != text() || m_label.room != room || m_label.font != font) {
        // Text, room and font are stored along with the result, as they are the key that the next
        // paint compares.
        const QFontMetrics metrics(font);
        m_label.text = text();
        m_label.room = room;
        m_label.font = font;
        m_label.shown = metrics.elidedText(m_label.text, Qt::ElideRight, room);
        m_label.width = metrics.horizontalAdvance(m_label.shown);
    }
    const QString &label = m_label.shown;
    const int contentWidth = pictureWidth + m_label.width;
    // In a button of 138 px, a label of 40 px makes a block of 64, so the picture starts at 37 and
    // the text at 61.
    int x = (width() - contentWidth) / 2;
    if (!m_picture.isNull()) {
        // The target rectangle fixes the size at 18 px, whatever the pixmap's own resolution.
        painter.drawPixmap(QRect(x, (height() - kOpenIconSize) / 2, kOpenIconSize, kOpenIconSize), m_picture);
        x += pictureWidth;
    }
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, label);
}

ProjectOpenButton::ProjectOpenButton(QWidget *parent)
    : ProjectCardButton(Look::filled, parent)
{
}

// Shows the tool's picture, or a play icon when the path is empty or its asset yields no pixmap.
void ProjectOpenButton::setToolAsset(const QString &assetPath)
{
    // The flag tells "not set yet" from "set to an empty path". Without it a first call with an
    // empty path would match the initial value and leave the button without its play icon.
    if (m_hasAsset && assetPath == m_asset)
        return;
    m_asset = assetPath;
    m_hasAsset = true;
    const qreal ratio = 2.0;
    QPixmap picture = assetPath.isEmpty() ? QPixmap() : assetPicture(assetPath, kOpenIconSize, ratio);
    m_showsPicture = !picture.isNull();
    if (!m_showsPicture)
        picture = paintMaterialIcon(QStringLiteral("play_arrow"), kOpenIconSize, Qt::white, ratio);
    setPicture(picture);
}

ProjectOverviewCard::ProjectOverviewCard(Actions actions, bool reducedMotion, QWidget *parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
    , m_reducedMotion(reducedMotion)
    , m_animation(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_Hover);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Tells layouts to ask heightForWidth; without it they would use the height that sizeHint
    // gives for 320 px at other widths too.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_animation->setDuration(kHoverMs);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    // Each step repaints the card itself; the signal lets others who draw along with the hover
    // state keep pace.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_hover = value.toReal();
        update();
        Q_EMIT hoverChanged();
    });

    m_more = new ProjectCardButton(ProjectCardButton::Look::outlined, this);
    m_open = new ProjectOpenButton(this);

    // Reads the project at the moment of the click, so later inputs need no new connection. Before
    // the first setInputs a click does nothing.
    connect(m_more, &QPushButton::clicked, this, [this] {
        if (m_actions.details && m_filled)
            m_actions.details(m_inputs.project);
    });
    connect(m_open, &QPushButton::clicked, this, [this] {
        if (m_actions.open && m_filled)
            m_actions.open(m_inputs.project);
    });
}

// Returns whether anything changed. Must be called before the card has content: until then both
// buttons are without text and action.
bool ProjectOverviewCard::setInputs(const ProjectCardInputs &inputs)
{
    if (m_filled && sameCard(m_inputs, inputs))
        return false;
    const bool first = !m_filled;
    // Compared before m_inputs is overwritten below; afterwards the old slug is lost.
    const bool slugChanged = first || m_inputs.project.slug != inputs.project.slug;
    m_inputs = inputs;
    m_filled = true;
    const core::WorkspaceProject &project = m_inputs.project;
    const AppLocalizations &t = AppLocalizations::of(this);

    if (slugChanged) {
        const QString id = QStringLiteral("local-project-") + project.slug;
        setObjectName(id);
        m_more->setObjectName(id + QStringLiteral("-details"));
        m_open->setObjectName(id + QStringLiteral("-open"));
    }
    // These texts do not depend on the project, so they are set once, with the first inputs.
    if (first) {
        m_more->setText(t.corvane_sidebar_section_more());
        m_more->setPicture(
            paintMaterialIcon(QStringLiteral("more_horiz"), kOpenIconSize, AppColors::of(this).textPrimary, 2.0));
        m_open->setText(t.local_action_open());
        m_more->setAccessibleName(m_more->text());
        m_open->setAccessibleName(m_open->text());
    }
    m_open->setToolAsset(m_inputs.defaultTool.iconAssetPath);

    // Covers the three values the icon tile is built from. A change of description or health, for
    // example, leaves the key alone and keeps the tile that is already there.
    const QString iconKey = m_inputs.iconUrl.value_or(QString()) + u'|' + project.name + u'|' + project.slug;
    if (iconKey != m_iconKey) {
        m_iconKey = iconKey;
        // The tile gets its data through its constructor, so a change means a new tile.
        delete m_icon;
        m_icon = new ProjectIconTile(ProjectIconTile::Project{project.name, project.slug},
                                     m_inputs.iconUrl.value_or(QString()), kIconSize, this);
        m_icon->move(kPadding, kPadding);
        // A child added to a parent that is already visible stays hidden until it is shown.
        m_icon->show();
    }
    setAccessibleName(project.name);
    setToolTip(plainToolTip(project.name));
    // Comes last, since the new layout is computed from the m_inputs stored above.
    invalidate();
    return true;
}

// For changes that keep the width but alter texts or fonts, which the width-keyed caches cannot
// notice.
void ProjectOverviewCard::invalidate()
{
    // No laid-out width is -1, so both caches miss on their next use. This has to precede
    // placeButtons, which would otherwise read the old layout.
    m_layout.width = -1;
    m_measured.width = -1;
    updateGeometry();
    placeButtons();
    update();
}

void ProjectOverviewCard::placeButtons()
{
    // A card that has not been given a size yet is placed by its first resizeEvent.
    if (width() <= 0)
        return;
    const Layout &layout = layoutFor(width());
    // At the bottom: a card in a row with a taller one is stretched to the row's height.
    const int top = std::max(layout.buttonsTop, height() - kPadding - kButtonHeight);
    // At 320 px each button gets (320 - 32 - 12) / 2 = 138 px. At 321 px the division rounds down,
    // and the second button takes the odd pixel because its width is what remains.
    m_more->setGeometry(kPadding, top, (width() - 2 * kPadding - kButtonGap) / 2, kButtonHeight);
    // QRect::right() is the last pixel inside, hence the + 1: 16 + 138 gives 153, and the second
    // button starts at 166.
    const int openLeft = m_more->geometry().right() + 1 + kButtonGap;
    m_open->setGeometry(openLeft, top, width() - kPadding - openLeft, kButtonHeight);
}

// The single source of the card's texts and height for a width. It reads only m_inputs and the
// fonts, so a result stays good until invalidate. paintEvent steps through the same distances:
// name height, 4 px, then one line spacing per line; change both together.
ProjectOverviewCard::Layout ProjectOverviewCard::computeLayout(int width) const
{
    Layout layout;
    layout.width = width;
    const int textLeft = kPadding + kIconSize + kTopGap;
    const int textWidth = std::max(0, width - textLeft - kPadding);
    const core::WorkspaceProject &project = m_inputs.project;
    int y = kPadding;
    layout.name = QFontMetrics(nameFont()).elidedText(project.name, Qt::ElideRight, textWidth);
    y += QFontMetrics(nameFont()).height();
    const QString description = project.description.trimmed();
    if (!description.isEmpty()) {
        layout.description = wrappedLines(description, descriptionFont(), textWidth, 2);
        y += 4 + int(layout.description.size()) * QFontMetrics(descriptionFont()).lineSpacing();
    }
    // The text block may be lower than the icon, which then sets the height: 16 + 46 = 62, so the
    // buttons start at 74 and the card is 74 + 38 + 16 = 128 px high.
    y = std::max(y, kPadding + kIconSize);
    layout.buttonsTop = y + kRowGap;
    layout.height = layout.buttonsTop + kButtonHeight + kPadding;
    return layout;
}

// Keeps the layout for the card's own width. When the card is resized to a width that was just
// measured, that result is taken over instead of computed again. The reference is overwritten by a
// call with another width.
const ProjectOverviewCard::Layout &ProjectOverviewCard::layoutFor(int width) const
{
    if (m_layout.width != width)
        m_layout = width == m_measured.width ? m_measured : computeLayout(width);
    return m_layout;
}

QString ProjectOverviewCard::shownName() const
{
    return layoutFor(width()).name;
}

QStringList ProjectOverviewCard::shownDescription() const
{
    return layoutFor(width()).description;
}

int ProjectOverviewCard::heightForWidth(int width) const
{
    // Layouts ask for other widths than the card's own in between (a scroll bar coming and
    // going): those answers are kept apart, so neither width is laid out again and again.
    if (width == m_layout.width || width == this->width())
        return layoutFor(width).height;
    // Held in m_measured so that a trial width does not push out the layout that painting needs.
    if (width != m_measured.width)
        m_measured = computeLayout(width);
    return m_measured.height;
}

QSize ProjectOverviewCard::sizeHint() const
{
    return {320, heightForWidth(320)};
}

void ProjectOverviewCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The layout depends on the width alone and is kept per width; only the buttons move.
    placeButtons();
}

// The cached lines were broken and shortened with the old font's widths, so they are dropped.
void ProjectOverviewCard::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        invalidate();
}

void ProjectOverviewCard::paintEvent(QPaintEvent *event)
{
    const AppColorPalette &colors = AppColors::of(this);
    const Layout &layout = layoutFor(width());
    // Often only a strip of the card is repainted (a neighbour's shadow, a dialog's text over
    // it): texts it does not reach are not laid out for nothing. A few pixels of room, as a
    // glyph's antialiasing may reach past its line's box.
    const QRegion dirty = event->region();
    const auto reaches = [&dirty](const QRect &box) { return dirty.intersects(box.adjusted(-4, -4, 4, 4)); };
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Opaque: the grid leaves the middle of the card's shadow to this fill.
    paintRoundedBox(painter, rect(), kRadius, colors.panel, m_hover > 0.5 ? colors.borderStrong : colors.border);

    // The same left edge and width as in computeLayout; at 320 px the text starts at 74 and has
    // 230 px. Other values would cut or misplace lines already broken for that width.
    const int textLeft = kPadding + kIconSize + kTopGap;
    const int textWidth = std::max(0, width() - textLeft - kPadding);
    int y = kPadding;
    const QFontMetrics nameMetrics(nameFont());
    const QRect nameBox(textLeft, y, textWidth, nameMetrics.height());
    if (reaches(nameBox)) {
        painter.setFont(nameFont());
        painter.setPen(colors.textPrimary);
        painter.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter, layout.name);
    }
    // Advances even when the name was skipped, as the description's position depends on it; the
    // loop below does the same for each line.
    y += nameMetrics.height();
    if (!layout.description.isEmpty()) {
        y += 4;
        painter.setFont(descriptionFont());
        painter.setPen(colors.textSecondary);
        const QFontMetrics metrics(descriptionFont());
        for (const QString &line : layout.description) {
            const QRect lineBox(textLeft, y, textWidth, metrics.lineSpacing());
            if (reaches(lineBox))
                painter.drawText(lineBox, Qt::AlignLeft | Qt::AlignVCenter, line);
            y += metrics.lineSpacing();
        }
    }
}

void ProjectOverviewCard::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    setHovered(true);
}

void ProjectOverviewCard::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    setHovered(false);
}

// Starts the border's change, or jumps to its end under reduced motion. Repeated calls with the
// same state leave a running animation alone.
void ProjectOverviewCard::setHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    const qreal target = hovered ? 1.0 : 0.0;
    // A running animation would go on overwriting m_hover.
    m_animation->stop();
    if (m_reducedMotion) {
        m_hover = target;
        update();
        Q_EMIT hoverChanged();
        return;
    }
    // Starts from the present value, so leaving the card at 0.6 runs from 0.6 back to 0 without a
    // jump to 1 first.
    m_animation->setStartValue(m_hover);
    m_animation->setEndValue(target);
    m_animation->start();
}

} // namespace ui
