#pragma once

#include "core/models/workspace_models.h"
#include "ui/projects/project_overview_card.h"

#include <QHash>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

namespace ui {

class CenteredEmptyState;
class EmptyState;

// How many cards stand side by side at an available width, and how wide each is.
struct ProjectGridMetrics
{
    static constexpr int kSpacing = 12;

    int columns = 1;
    double cardWidth = 0;

    static ProjectGridMetrics forWidth(double width);
};

// The height of the box around the no-projects state for a window height.
int emptyProjectsBoxHeight(int windowHeight);

// The cards in rows of the grid's columns; each row as high as its tallest card. Also paints
// the cards' shadows, which grow while the pointer is over a card.
//
// A new set of cards or a new width touches only the cards whose place or visibility changes,
// and repaints only where they were and where they go: a rebuild that leaves the set as it was
// costs no painting, and a project leaving does not repaint the rows above the first card that
// moved.
class ProjectGrid : public QWidget
{
    Q_OBJECT

public:
    explicit ProjectGrid(QWidget *parent = nullptr);

    // True when the cards were laid out again (a different set than before).
    bool setCards(const QList<ProjectOverviewCard *> &cards);
    const QList<ProjectOverviewCard *> &cards() const { return m_cards; }
    ProjectGridMetrics metrics() const { return ProjectGridMetrics::forWidth(width()); }
    // After a card's content changed its height.
    void relayout();
    // Repaints the shadow around one card (its hover state changed).
    void updateShadow(const ProjectOverviewCard *card);

    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Each card's box at the width; returns the height used.
    int place(int width, QList<QRect> *boxes) const;

    QList<ProjectOverviewCard *> m_cards;
    int m_laidOutWidth = -1;
};

struct ProjectsTabInputs
{
    bool hasOrganization = false;
    core::DeveloperWorkspaceSnapshot snapshot;
    // Project id → icon URL; an id without an entry has none.
    QHash<QString, QString> iconUrls;
    core::ProjectLaunchToolOption defaultTool;
};

struct ProjectsTabActions
{
    std::function<void(const core::WorkspaceProject &)> open;
    std::function<void(const core::WorkspaceProject &)> details;
    std::function<void()> createProject;
};

// The projects section: a card per project of the snapshot in its order, or the
// no-organization panel, or the no-projects state with "Create project". Kept while the window
// lives and rebuilt from its inputs: cards are reused by project id.
class ProjectsTab : public QWidget
{
    Q_OBJECT

public:
    ProjectsTab(ProjectsTabActions actions, bool reducedMotion, QWidget *parent = nullptr);

    void setInputs(ProjectsTabInputs inputs);
    const ProjectsTabInputs &inputs() const { return m_inputs; }

    // For tests and the benchmark.
    ProjectOverviewCard *cardFor(const QString &projectId) const;
    // The ids of the cards shown, in order.
    QStringList shownProjectIds() const;
    ProjectGrid *grid() const { return m_grid; }
    int rebuildCount() const { return m_rebuildCount; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void fitEmptyBox();

    ProjectsTabActions m_actions;
    bool m_reducedMotion;
    ProjectsTabInputs m_inputs;
    int m_rebuildCount = 0;
    QList<ProjectOverviewCard *> m_ordered;
    QHash<QString, ProjectOverviewCard *> m_cards;

    QWidget *m_noOrganization;
    QWidget *m_emptyBox;
    CenteredEmptyState *m_empty;
    QWidget *m_list;
    ProjectGrid *m_grid;
};

} // namespace ui
