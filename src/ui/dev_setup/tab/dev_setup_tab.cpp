/*
 * Puts the developer-setup tab together and keeps it in line with its inputs and the install
 * queue. The constructor makes the fixed parts once; after that setInputs(), setSnapshot() and the
 * queue's change signal all lead to rebuild(), which updates texts, chips, sections and cards in
 * place. Cards are kept in a hash by tool id and handed to the sections anew on each rebuild, so a
 * tool keeps its card while it stays in the snapshot. Clicks travel the other way, through the
 * callbacks in m_actions, each of which may be left empty.
 */
#include "ui/dev_setup/tab/dev_setup_tab.h"

#include "ui/dev_setup/tab/dev_setup_model.h"
#include "ui/dev_setup/tab/dev_setup_project_chips.h"
#include "ui/dev_setup/tab/setup_tool_card.h"
#include "ui/dev_setup/tab/tool_category_section.h"
#include "ui/l10n/app_localizations.h"
#include "ui/pictures/material_icons.h"
#include "ui/theme/app_colors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui {

namespace {

constexpr int kHeaderGap = 20;
constexpr int kFilterGap = 10;
constexpr int kSectionsGap = 24;

// Plain text format matters because the filter hint contains a project's name: markup in a name is
// shown as typed and not interpreted.
QLabel *plainLabel(const QString &objectName, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

DevSetupTab::DevSetupTab(DevSetupTabActions actions, tooling::ToolInstallQueueService *queue, QWidget *parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
    , m_queue(queue)
{
    setObjectName(QStringLiteral("local-dev-setup-tab"));
    const AppLocalizations &t = AppLocalizations::of(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // 1. The last check and "Re-check tools".
    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(12);
    m_lastChecked = plainLabel(QStringLiteral("local-dev-setup-last-checked"), this);
    m_lastChecked->setProperty("corvaneRole", QStringLiteral("secondary"));
    header->addWidget(m_lastChecked, 1, Qt::AlignVCenter);
    m_recheck = new QPushButton(t.local_tool_check_refresh_action(), this);
    m_recheck->setObjectName(QStringLiteral("local-dev-setup-recheck-tools"));
    m_recheck->setIconSize(QSize(18, 18));
    // m_recheckInk starts as an invalid colour, so this first call differs from the theme's ink
    // and draws the icon.
    paintRecheckIcon();
    header->addWidget(m_recheck, 0, Qt::AlignVCenter);
    connect(m_recheck, &QPushButton::clicked, this, [this] {
        // Pressed once, it stays off until the window has run the check and rebuilt the tab.
        m_recheck->setEnabled(false);
        if (m_actions.requestToolCheck)
            m_actions.requestToolCheck();
    });
    column->addLayout(header);

    // 2. The project filter.
    m_filter = new QWidget(this);
    m_filter->setObjectName(QStringLiteral("local-dev-setup-project-filter"));
    auto *filterColumn = new QVBoxLayout(m_filter);
    filterColumn->setContentsMargins(0, kHeaderGap, 0, 0);
    filterColumn->setSpacing(kFilterGap);
    QLabel *filterTitle = plainLabel(QStringLiteral("local-dev-setup-project-filter-title"), m_filter);
    filterTitle->setText(t.local_dev_setup_project_filter_title());
    QFont titleFont = filterTitle->font();
    titleFont.setPixelSize(13);
    titleFont.setWeight(QFont::Bold);
    filterTitle->setFont(titleFont);
    filterColumn->addWidget(filterTitle);
    // The callback goes through m_actions at the time of the click. The chip row does not change
    // the filter itself; the window has to send it back through setInputs().
    m_chips = new DevSetupProjectChips(
        [this](std::optional<QString> id) {
            if (m_actions.setProjectFilter)
                m_actions.setProjectFilter(std::move(id));
        },
        m_filter);
    filterColumn->addWidget(m_chips);
    m_filterHint = plainLabel(QStringLiteral("local-dev-setup-project-filter-hint"), m_filter);
    m_filterHint->setProperty("corvaneRole", QStringLiteral("secondary"));
    m_filterHint->setWordWrap(true);
    filterColumn->addWidget(m_filterHint);
    column->addWidget(m_filter);
    column->addSpacing(kSectionsGap);

    // 3. The seven sections; every one but the first keeps its space above, shown or not.
    bool first = true;
    for (const DevSetupSection &section : devSetupSections()) {
        auto *view = new ToolCategorySection(section, !first, this);
        first = false;
        // A section starts hidden because it has no cards yet; rebuild() shows it once it has
        // some.
        view->hide();
        column->addWidget(view);
        m_sections << view;
    }
    // Takes up the spare height, so the sections stay together at the top when few are shown.
    column->addStretch(1);

    if (m_queue)
        connect(m_queue, &tooling::ToolInstallQueueService::changed, this, &DevSetupTab::rebuild);
    // Has to come last: rebuild() uses the labels, chips and sections made above. With the default
    // inputs it leaves the filter and the sections hidden.
    rebuild();
}

DevSetupTab::~DevSetupTab() = default;

// Replaces everything at once, the project filter included, so the caller has to pass the values
// it wants to keep.
void DevSetupTab::setInputs(DevSetupTabInputs inputs)
{
    m_inputs = std::move(inputs);
    rebuild();
}

// Swaps the tools and projects but keeps the filter, the time of the last check and the icon URLs
// from the last setInputs().
void DevSetupTab::setSnapshot(core::DeveloperWorkspaceSnapshot snapshot)
{
    m_inputs.snapshot = std::move(snapshot);
    rebuild();
}

void DevSetupTab::paintRecheckIcon()
{
    // The icon is a pixmap in one colour: a theme of another brightness needs it drawn again.
    const QColor ink = AppColors::of(this).textPrimary;
    if (ink == m_recheckInk)
        return;
    m_recheckInk = ink;
    m_recheck->setIcon(QIcon(paintMaterialIcon(QStringLiteral("refresh_rounded"), 18, ink, 2.0)));
}

// The colours are looked up through the widget, so a new parent is treated like a new palette or
// style. paintRecheckIcon() returns early if the ink is still the same.
void DevSetupTab::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange ||
        event->type() == QEvent::ParentChange)
        paintRecheckIcon();
}

// The QPointer turns null when the queue is destroyed, so the tab then behaves as if it had been
// given none.
tooling::ToolInstallTaskPtr DevSetupTab::installTaskFor(const core::DeveloperToolStatus &status) const
{
    return m_queue ? m_queue->activeTaskFor(status.executable) : nullptr;
}

SetupToolCard *DevSetupTab::takeCard(const QString &toolId)
{
    // Reusing the card keeps its focus and pictures across rebuilds.
    if (SetupToolCard *card = m_cards.value(toolId))
        return card;
    SetupToolCard::Actions actions;
    // The handlers hold no status of their own: the card passes the one it shows at the moment of
    // the click, so a reused card does not act on old data.
    actions.install = [this](const core::DeveloperToolStatus &status) {
        if (m_actions.installTool)
            m_actions.installTool(status);
    };
    actions.settings = [this](const core::DeveloperToolStatus &status) {
        if (m_actions.showToolSettings)
            m_actions.showToolSettings(status);
    };
    auto *card = new SetupToolCard(std::move(actions), this);
    // A parentless-looking card would otherwise appear at the tab's corner before a section places
    // it.
    card->hide();
    m_cards.insert(toolId, card);
    return card;
}

void DevSetupTab::rebuild()
{
    ++m_rebuildCount;
    const AppLocalizations &t = AppLocalizations::of(this);
    const core::DeveloperWorkspaceSnapshot &snapshot = m_inputs.snapshot;

    // Without a saved time the label is emptied but stays in the header, where its stretch keeps
    // the button at the right.
    m_lastChecked->setText(m_inputs.toolStatusesSavedAt
                               ? t.local_tool_check_last_checked(devSetupLastCheckedTime(*m_inputs.toolStatusesSavedAt))
                               : QString());
    // Follows the input on each rebuild, which is also what turns the button on again after a
    // click has disabled it.
    m_recheck->setEnabled(!m_inputs.toolCheckRequired);

    // With no projects the whole block goes and the chips are left as they were, ready to be
    // compared when projects return.
    m_filter->setVisible(!snapshot.projects.isEmpty());
    if (!snapshot.projects.isEmpty()) {
        m_chips->setProjects(snapshot.projects, m_inputs.projectIconUrls, m_inputs.projectFilter);
        // The hint needs a project that is really in the snapshot, so a filter with an unknown id
        // hides it.
        const std::optional<core::WorkspaceProject> selected =
            devSetupSelectedProject(snapshot, m_inputs.projectFilter);
        m_filterHint->setText(selected ? t.local_dev_setup_project_filter_hint(selected->name) : QString());
        m_filterHint->setVisible(selected.has_value());
    }

    // Spans all sections, not one: it guards against a tool being placed twice and tells the
    // clean-up below which cards are in use.
    QSet<QString> shown;
    for (ToolCategorySection *view : std::as_const(m_sections)) {
        QList<SetupToolCard *> cards;
        for (const core::DeveloperToolStatus &tool :
             devSetupSectionTools(snapshot, view->section(), m_inputs.projectFilter)) {
            // A second status with the same id would share a card; the first one wins.
            if (shown.contains(tool.executable))
                continue;
            shown.insert(tool.executable);
            SetupToolCard *card = takeCard(tool.executable);
            // Called for unchanged tools as well; the card compares what it is given and returns
            // early, which keeps frequent queue changes cheap.
            card->setTool(tool, installTaskFor(tool));
            cards << card;
        }
        // The section takes the new list before its visibility is set. A filter that leaves it no
        // tools hides it, heading and all.
        view->setCards(cards);
        view->setVisible(!cards.isEmpty());
    }
    // Cards of tools that left the snapshot go; those only filtered out wait hidden.
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (shown.contains(it.key())) {
            ++it;
            continue;
        }
        if (!snapshot.toolByExecutable(it.key())) {
            delete it.value();
            // erase() returns the next entry, so this branch must not advance the iterator as the
            // others do.
            it = m_cards.erase(it);
            continue;
        }
        it.value()->hide();
        ++it;
    }
}

// Finds cards hidden by the filter too; null means the tool has no card yet or has left the
// snapshot.
SetupToolCard *DevSetupTab::cardFor(const QString &toolId) const
{
    return m_cards.value(toolId);
}

QStringList DevSetupTab::shownToolIds(const QString &sectionIdentifier) const
{
    QStringList ids;
    for (ToolCategorySection *view : m_sections) {
        // isHidden() tells whether the section itself was hidden. isVisible() would also be false
        // while the tab or its window is not on screen.
        if (view->section().identifier != sectionIdentifier || view->isHidden())
            continue;
        for (SetupToolCard *card : view->cards())
            ids << card->tool().executable;
    }
    return ids;
}

} // namespace ui
