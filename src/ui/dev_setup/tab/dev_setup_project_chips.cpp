/*
 * Draws the project filter as a row of pill buttons and reports which one was clicked.
 * DevSetupProjectChips makes the chips in setProjects() and passes a click on to its callback; a
 * click does not move the highlight itself, which follows when the owner calls setProjects() again
 * with the new selection. A chip paints its own pill and label around a child icon tile, and the
 * size it asks for and the text it draws share one font and one width limit.
 */
#include "ui/dev_setup/tab/dev_setup_project_chips.h"

#include "ui/kit/flow_layout.h"
#include "ui/kit/focus_ring.h"
#include "ui/kit/plain_tool_tip.h"
#include "ui/l10n/app_localizations.h"
#include "ui/pictures/project_icons.h"
#include "ui/theme/app_colors.h"

#include <QPainter>

namespace ui {

namespace {

constexpr int kChipHeight = 32;
// Centred in the chip's height, the tile has (32 - 20) / 2 = 6 pixels above and below, the same as
// the padding to its left.
constexpr int kTileSize = 20;
constexpr int kPaddingLeft = 6;
constexpr int kPaddingRight = 12;
constexpr int kGap = 8;
constexpr int kChipSpacing = 8;

const QString kChipPrefix = QStringLiteral("local-dev-setup-project-filter-");

} // namespace

DevSetupProjectChip::DevSetupProjectChip(const QString &label, const std::optional<core::WorkspaceProject> &project,
                                         const QString &iconUrl, QWidget *parent)
    : QAbstractButton(parent)
{
    // The button keeps the full label as its text; shortening happens only when it is drawn, so
    // the tool tip can show what the pill cuts off.
    setText(label);
    setToolTip(plainToolTip(label));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    std::optional<ProjectIconTile::Project> tileProject;
    if (project)
        tileProject = ProjectIconTile::Project{project->name, project->slug};
    m_tile = new ProjectIconTile(tileProject, iconUrl, kTileSize, this);
    // Lets clicks on the tile reach the button beneath it; otherwise that part of the pill could
    // swallow them.
    m_tile->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_tile->setGeometry(kPaddingLeft, (kChipHeight - kTileSize) / 2, kTileSize, kTileSize);
}

QFont DevSetupProjectChip::labelFont() const
{
    QFont font = this->font();
    font.setPixelSize(13);
    // The weight depends on the selection, so the label's width does too; measuring and painting
    // both have to go through this font.
    font.setWeight(m_selected ? QFont::Bold : QFont::DemiBold);
    return font;
}

QString DevSetupProjectChip::shownText() const
{
    return QFontMetrics(labelFont()).elidedText(text(), Qt::ElideRight, kMaxLabelWidth);
}

void DevSetupProjectChip::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    // The colours mean nothing to assistive tools, so the state is also given as text.
    setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
    // The bolder label of a selected chip can change sizeHint(), so the layout has to ask again;
    // update() alone would repaint at the old width.
    updateGeometry();
    update();
}

QSize DevSetupProjectChip::sizeHint() const
{
    // Caps the label just as shownText() does. A label 100 wide gives 6 + 20 + 8 + 100 + 12 = 146,
    // and the widest chip is 226.
    const int textWidth = std::min(kMaxLabelWidth, QFontMetrics(labelFont()).horizontalAdvance(text()));
    return {kPaddingLeft + kTileSize + kGap + textWidth + kPaddingRight, kChipHeight};
}

void DevSetupProjectChip::paintEvent(QPaintEvent *)
{
    const AppColorPalette &colors = AppColors::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(m_selected ? colors.primary : colors.border, 1));
    painter.setBrush(m_selected ? colors.primarySoft : colors.surfaceMuted);
    // Half a pixel inwards puts the one-pixel outline fully inside the widget instead of cutting
    // it at the edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.setFont(labelFont());
    painter.setPen(m_selected ? colors.primary : colors.textPrimary);
    const int left = kPaddingLeft + kTileSize + kGap;
    // The text may run 2 pixels into the right padding, so a last glyph slightly wider than
    // measured is not clipped.
    painter.drawText(QRect(left, 0, width() - left - kPaddingRight + 2, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     shownText());
    paintFocusRing(painter, this, QRectF(rect()), height() / 2.0);
}

DevSetupProjectChips::DevSetupProjectChips(std::function<void(std::optional<QString>)> select, QWidget *parent)
    : QWidget(parent)
    , m_select(std::move(select))
    , m_flow(new FlowLayout(kChipSpacing, kChipSpacing, this))
{
    m_flow->setContentsMargins(0, 0, 0, 0);
}

void DevSetupProjectChips::setProjects(const QList<core::WorkspaceProject> &projects,
                                       const QHash<QString, QString> &iconUrls, const std::optional<QString> &selected)
{
    // Flattens each project into four strings, so two projects give eight entries and a plain list
    // comparison notices a changed name, slug, icon or order. A project without an icon adds an
    // empty string, which keeps the groups of four aligned.
    QStringList key;
    key.reserve(projects.size() * 4);
    for (const core::WorkspaceProject &project : projects)
        key << project.id << project.name << project.slug << iconUrls.value(project.id);
    // On the first call m_all is still null, which forces a build even for an empty list, whose
    // key would equal the empty m_key.
    if (!m_all || key != m_key) {
        ++m_buildCount;
        m_key = key;
        // takeAt() hands over the layout item but the item does not own its widget, so both are
        // deleted here.
        while (QLayoutItem *item = m_flow->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        m_chips.clear();
        m_ids.clear();
        m_all = new DevSetupProjectChip(AppLocalizations::of(this).local_dev_setup_project_filter_all(), std::nullopt,
                                        QString(), this);
        m_all->setObjectName(kChipPrefix + QStringLiteral("all"));
        connect(m_all, &QAbstractButton::clicked, this, [this] {
            if (m_select)
                m_select(std::nullopt);
        });
        m_flow->addWidget(m_all);
        for (const core::WorkspaceProject &project : projects) {
            auto *chip = new DevSetupProjectChip(project.name, project, iconUrls.value(project.id), this);
            chip->setObjectName(kChipPrefix + project.id);
            // The handler outlives this call, so it keeps its own copy of the id and not a
            // reference into the caller's list.
            const QString id = project.id;
            connect(chip, &QAbstractButton::clicked, this, [this, id] {
                if (m_select)
                    m_select(id);
            });
            m_flow->addWidget(chip);
            m_chips << chip;
            m_ids << project.id;
        }
    }
    // A filter that names no project of the list selects nothing, not even "All projects".
    m_all->setSelected(!selected);
    // m_chips and m_ids are filled together and share their indexes. This runs after a reuse as
    // well as after a build, and setSelected() ignores chips whose state stays the same.
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setSelected(selected && *selected == m_ids[i]);
}

} // namespace ui
