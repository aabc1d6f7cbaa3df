#include "ui/projects/projects_tab.h"

#include "ui/l10n/app_localizations.h"
#include "ui/main_scaffold/shell/centered_empty_state.h"
#include "ui/main_scaffold/shell/empty_state.h"

#include <QFrame>
#include <QHash>
#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <qdrawutil.h>

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

constexpr int kWideFrom = 1000;
constexpr int kMediumFrom = 640;

// The resting and the hovered shadow: black alpha, offset down, blur.
constexpr qreal kRestAlpha = 0.04;
constexpr qreal kHoverAlpha = 0.08;
constexpr qreal kRestOffset = 5;
constexpr qreal kHoverOffset = 10;
constexpr qreal kRestBlur = 12;
constexpr qreal kHoverBlur = 22;

} // namespace

ProjectGridMetrics ProjectGridMetrics::forWidth(double width)
{
    ProjectGridMetrics metrics;
    metrics.columns = width >= kWideFrom ? 3 : (width >= kMediumFrom ? 2 : 1);
    metrics.cardWidth = std::max(0.0, (width - (metrics.columns - 1) * kSpacing) / metrics.columns);
    return metrics;
}

int emptyProjectsBoxHeight(int windowHeight)
{
    return std::clamp(windowHeight - 220, 280, 560);
}

// ---- grid ----

namespace {

// Where a card's shadow may paint, at rest or hovered: blur around it, offset downwards.
QRect shadowBounds(const QRect &box)
{
    return box.adjusted(-24, -24, 24, 40);
}

} // namespace

ProjectGrid::ProjectGrid(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("local-projects-grid"));
    // Its height is set from its width whenever either changes (relayout), so the layouts
    // around it never ask for the height of a width it will not get.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

bool ProjectGrid::setCards(const QList<ProjectOverviewCard *> &cards)
{
    if (cards == m_cards)
        return false;
    const QSet<const ProjectOverviewCard *> staying(cards.cbegin(), cards.cend());
    QRegion dirty;
    for (ProjectOverviewCard *card : std::as_const(m_cards)) {
        if (!staying.contains(card) && !card->isHidden()) {
            dirty += shadowBounds(card->geometry());
            card->hide();
        }
    }
    m_cards = cards;
    relayout();
    if (!dirty.isEmpty())
        update(dirty);
    return true;
}

int ProjectGrid::place(int width, QList<QRect> *boxes) const
{
    const ProjectGridMetrics metrics = ProjectGridMetrics::forWidth(width);
    const int spacing = ProjectGridMetrics::kSpacing;
    if (boxes) {
        boxes->clear();
        boxes->reserve(m_cards.size());
    }
    int y = 0;
    for (int start = 0; start < m_cards.size(); start += metrics.columns) {
        const int end = std::min<int>(start + metrics.columns, m_cards.size());
        int rowHeight = 0;
        const qsizetype rowStart = boxes ? boxes->size() : 0;
        for (int i = start; i < end; ++i) {
            // Whole pixels, the last column taking what rounding leaves over.
            const int column = i - start;
            const int left = int(std::lround(column * (metrics.cardWidth + spacing)));
            const int right = column == metrics.columns - 1
                ? width
                : int(std::lround(column * (metrics.cardWidth + spacing) + metrics.cardWidth));
            const int cardWidth = std::max(0, right - left);
            rowHeight = std::max(rowHeight, m_cards[i]->heightForWidth(cardWidth));
            if (boxes)
                boxes->append(QRect(left, y, cardWidth, 0));
        }
        if (boxes) {
            for (qsizetype i = rowStart; i < boxes->size(); ++i)
                (*boxes)[i].setHeight(rowHeight);
        }
        y += rowHeight + spacing;
    }
    return m_cards.isEmpty() ? 0 : y - spacing + int(kHoverOffset + kHoverBlur / 2);
}

void ProjectGrid::relayout()
{
    QList<QRect> boxes;
    const int height = place(width(), &boxes);
    m_laidOutWidth = width();
    // A card that keeps its box is left alone: moving, resizing or showing it again would
    // repaint it for nothing. Qt repaints a moved card itself; its shadow is the grid's.
    QRegion dirty;
    for (qsizetype i = 0; i < m_cards.size(); ++i) {
        ProjectOverviewCard *card = m_cards[i];
        const QRect &box = boxes[i];
        const bool hidden = card->isHidden();
        if (!hidden && card->geometry() == box)
            continue;
        if (!hidden)
            dirty += shadowBounds(card->geometry());
        dirty += shadowBounds(box);
        card->setGeometry(box);
        if (hidden)
            card->show();
    }
    if (minimumHeight() != height || maximumHeight() != height)
        setFixedHeight(height);
    if (!dirty.isEmpty())
        update(dirty);
}

void ProjectGrid::updateShadow(const ProjectOverviewCard *card)
{
    update(shadowBounds(card->geometry()));
}

int ProjectGrid::heightForWidth(int width) const
{
    return place(width, nullptr);
}

QSize ProjectGrid::sizeHint() const
{
    return {kWideFrom, height()};
}

void ProjectGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (width() != m_laidOutWidth)
        relayout();
}

// The shadow of a card with the hover progress t (in kShadowSteps steps), as a nine-patch: a
// rounded square just large enough for the corners and one pixel of edge, drawn once and then
// stretched around every card, so 200 cards cost a few small blits rather than blurs.
namespace {

constexpr int kShadowSteps = 8;

struct ShadowPatch
{
    QPixmap pixmap;
    int margin = 0;
    qreal offset = 0;
};

const ShadowPatch &shadowPatch(qreal t, qreal ratio)
{
    static QHash<int, ShadowPatch> cache;
    const int step = int(std::lround(std::clamp(t, 0.0, 1.0) * kShadowSteps));
    const int key = step * 1000 + int(std::lround(ratio * 100));
    const auto found = cache.constFind(key);
    if (found != cache.constEnd())
        return *found;
    const qreal p = qreal(step) / kShadowSteps;
    const qreal alpha = kRestAlpha + (kHoverAlpha - kRestAlpha) * p;
    const qreal blur = kRestBlur + (kHoverBlur - kRestBlur) * p;
    const int radius = ProjectOverviewCard::kRadius;
    ShadowPatch patch;
    patch.margin = int(std::ceil(blur / 2)) + 1;
    patch.offset = kRestOffset + (kHoverOffset - kRestOffset) * p;
    const int side = 2 * (patch.margin + radius) + 1;
    QPixmap pixmap(QSize(side, side) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF body(patch.margin, patch.margin, 2 * radius + 1, 2 * radius + 1);
    // A blur drawn as rings that fade outwards; their alphas add up to the shadow's.
    constexpr int rings = 6;
    for (int i = rings; i >= 1; --i) {
        const qreal spread = blur / 2 * i / rings;
        QColor color(0, 0, 0);
        color.setAlphaF(alpha / rings);
        painter.setBrush(color);
        painter.drawRoundedRect(body.adjusted(-spread, -spread, spread, spread), radius + spread, radius + spread);
    }
    painter.end();
    patch.pixmap = pixmap;
    return *cache.insert(key, patch);
}

} // namespace

// The middle of a shadow's patch is stretched over the whole card, which paints over it
// opaquely, and would cost as much as the rest of the grid's painting: only the four bands
// around it are drawn. The middle lies a radius inside the card on every side, moved down by
// the offset, so it stays inside as long as the offset is less than the radius.
static_assert(kHoverOffset < ProjectOverviewCard::kRadius && kRestOffset < ProjectOverviewCard::kRadius);

void ProjectGrid::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const qreal ratio = devicePixelRatioF();
    const int radius = ProjectOverviewCard::kRadius;
    for (ProjectOverviewCard *card : m_cards) {
        const QRect box = card->geometry();
        if (!event->rect().intersects(shadowBounds(box)))
            continue;
        const ShadowPatch &patch = shadowPatch(card->hoverProgress(), ratio);
        const int edge = patch.margin + radius;
        const QMargins margins(edge, edge, edge, edge);
        const QRect target = box.adjusted(-patch.margin, -patch.margin, patch.margin, patch.margin)
                                 .translated(0, int(std::lround(patch.offset)));
        const QRect middle = target.marginsRemoved(margins);
        if (middle.isEmpty()) {
            qDrawBorderPixmap(&painter, target, margins, patch.pixmap);
            continue;
        }
        const QRect bands[] = {
            QRect(target.left(), target.top(), target.width(), edge),
            QRect(target.left(), middle.bottom() + 1, target.width(), target.bottom() - middle.bottom()),
            QRect(target.left(), middle.top(), edge, middle.height()),
            QRect(middle.right() + 1, middle.top(), target.right() - middle.right(), middle.height()),
        };
        for (const QRect &band : bands) {
            if (!event->rect().intersects(band))
                continue;
            painter.setClipRect(band);
            qDrawBorderPixmap(&painter, target, margins, patch.pixmap);
        }
        painter.setClipping(false);
    }
}

// ---- tab ----

ProjectsTab::ProjectsTab(ProjectsTabActions actions, bool reducedMotion, QWidget *parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
    , m_reducedMotion(reducedMotion)
{
    setObjectName(QStringLiteral("local-projects-tab"));
    const AppLocalizations &t = AppLocalizations::of(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("local-projects-no-organization"));
    panel->setProperty("corvaneBox", QStringLiteral("panel"));
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(20, 18, 20, 18);
    panelLayout->addWidget(
        new EmptyState(t.local_empty_no_organization_title(), t.local_empty_no_organization_body(), panel));
    m_noOrganization = panel;
    layout->addWidget(m_noOrganization);

    m_emptyBox = new QWidget(this);
    m_emptyBox->setObjectName(QStringLiteral("local-projects-empty"));
    auto *emptyLayout = new QVBoxLayout(m_emptyBox);
    emptyLayout->setContentsMargins(0, 0, 0, 0);
    m_empty = new CenteredEmptyState(
        QStringLiteral("folder_open"), t.local_empty_no_projects_body(), t.local_empty_no_projects_title(),
        t.local_empty_no_projects_cta(),
        [this] {
            if (m_actions.createProject)
                m_actions.createProject();
        },
        m_emptyBox);
    m_empty->actionButton()->setObjectName(QStringLiteral("local-projects-create"));
    emptyLayout->addWidget(m_empty, 0, Qt::AlignCenter);
    layout->addWidget(m_emptyBox);

    m_list = new QWidget(this);
    auto *listLayout = new QVBoxLayout(m_list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(14);
    m_grid = new ProjectGrid(m_list);
    listLayout->addWidget(m_grid);
    listLayout->addStretch(1);
    layout->addWidget(m_list);
    layout->addStretch(1);

    rebuild();
}

void ProjectsTab::setInputs(ProjectsTabInputs inputs)
{
    m_inputs = std::move(inputs);
    rebuild();
}

void ProjectsTab::rebuild()
{
    ++m_rebuildCount;
    const bool hasProjects = !m_inputs.snapshot.projects.isEmpty();
    m_noOrganization->setVisible(!m_inputs.hasOrganization);
    m_emptyBox->setVisible(m_inputs.hasOrganization && !hasProjects);
    m_list->setVisible(m_inputs.hasOrganization && hasProjects);
    if (!m_inputs.hasOrganization || !hasProjects) {
        fitEmptyBox();
        m_grid->setCards({});
        return;
    }

    QHash<QString, ProjectOverviewCard *> kept;
    bool refilled = false;
    m_ordered.clear();
    m_ordered.reserve(m_inputs.snapshot.projects.size());
    ProjectOverviewCard::Actions cardActions{m_actions.open, m_actions.details};
    for (const core::WorkspaceProject &project : m_inputs.snapshot.projects) {
        ProjectOverviewCard *card = m_cards.take(project.id);
        if (!card) {
            card = new ProjectOverviewCard(cardActions, m_reducedMotion, m_grid);
            // Hidden until the grid places it, so it never shows at the grid's corner first.
            card->hide();
            connect(card, &ProjectOverviewCard::hoverChanged, m_grid,
                    [grid = m_grid, card] { grid->updateShadow(card); });
        }
        ProjectCardInputs inputs;
        inputs.project = project;
        const auto icon = m_inputs.iconUrls.constFind(project.id);
        if (icon != m_inputs.iconUrls.constEnd())
            inputs.iconUrl = *icon;
        inputs.defaultTool = m_inputs.defaultTool;
        // A refilled card may have a new height (another description).
        refilled |= card->setInputs(inputs);
        kept.insert(project.id, card);
        m_ordered << card;
    }
    // Projects that left the snapshot (another organization, a removed project).
    for (ProjectOverviewCard *gone : std::as_const(m_cards))
        gone->deleteLater();
    m_cards = std::move(kept);
    if (!m_grid->setCards(m_ordered) && refilled)
        m_grid->relayout();
}

void ProjectsTab::fitEmptyBox()
{
    const int height = emptyProjectsBoxHeight(window() ? window()->height() : 720);
    if (m_emptyBox->minimumHeight() != height)
        m_emptyBox->setFixedHeight(height);
}

void ProjectsTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_emptyBox->isVisibleTo(this))
        fitEmptyBox();
}

ProjectOverviewCard *ProjectsTab::cardFor(const QString &projectId) const
{
    return m_cards.value(projectId);
}

QStringList ProjectsTab::shownProjectIds() const
{
    QStringList ids;
    for (ProjectOverviewCard *card : m_grid->cards())
        ids << card->project().id;
    return ids;
}

} // namespace ui
