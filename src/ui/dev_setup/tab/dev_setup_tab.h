#pragma once

#include "core/models/workspace_models.h"
#include "tooling/install_queue/tool_install_queue_service.h"

#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace ui {

class DevSetupProjectChips;
class SetupToolCard;
class ToolCategorySection;

// What the tab asks its window to do; the window runs the tool flows behind them.
struct DevSetupTabActions
{
    // A card's action (install, update, configure, start, or why it is locked).
    std::function<void(const core::DeveloperToolStatus &)> installTool;
    // A card's settings button.
    std::function<void(const core::DeveloperToolStatus &)> showToolSettings;
    // "Re-check tools": the window shows the full tool check until it ends.
    std::function<void()> requestToolCheck;
    // A project chip: its id, or none for all projects.
    std::function<void(std::optional<QString>)> setProjectFilter;
};

// Everything the tab shows, as the window holds it.
struct DevSetupTabInputs
{
    core::DeveloperWorkspaceSnapshot snapshot;
    std::optional<QString> projectFilter;
    // When the tool statuses were last stored or read from the cache.
    std::optional<QDateTime> toolStatusesSavedAt;
    bool toolCheckRequired = false;
    // Project id → the project's icon URL; an id without an entry has none.
    QHash<QString, QString> projectIconUrls;
};

// The developer-setup section: the last check with "Re-check tools", the project filter and
// the tools in their seven sections. The tab is kept while the window lives and rebuilt from
// its inputs and the install queue: cards, chips and sections are reused, so a rebuild only
// changes what differs and the scroll position and focus stay.
class DevSetupTab : public QWidget
{
    Q_OBJECT

public:
    // A null queue: no card ever shows a task.
    DevSetupTab(DevSetupTabActions actions, tooling::ToolInstallQueueService *queue, QWidget *parent = nullptr);
    ~DevSetupTab() override;

    void setInputs(DevSetupTabInputs inputs);
    void setSnapshot(core::DeveloperWorkspaceSnapshot snapshot);
    const DevSetupTabInputs &inputs() const { return m_inputs; }

    // Brings every part in line with the inputs and the queue; it runs on every queue change.
    void rebuild();

    // For tests and the benchmark.
    SetupToolCard *cardFor(const QString &toolId) const;
    // The tool ids a section shows, in order; empty for a hidden section.
    QStringList shownToolIds(const QString &sectionIdentifier) const;
    DevSetupProjectChips *projectChips() const { return m_chips; }
    int rebuildCount() const { return m_rebuildCount; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void paintRecheckIcon();
    tooling::ToolInstallTaskPtr installTaskFor(const core::DeveloperToolStatus &status) const;
    SetupToolCard *takeCard(const QString &toolId);

    DevSetupTabActions m_actions;
    QPointer<tooling::ToolInstallQueueService> m_queue;
    DevSetupTabInputs m_inputs;
    int m_rebuildCount = 0;

    QLabel *m_lastChecked;
    QPushButton *m_recheck;
    QColor m_recheckInk;
    QWidget *m_filter;
    DevSetupProjectChips *m_chips;
    QLabel *m_filterHint;
    QList<ToolCategorySection *> m_sections;
    QHash<QString, SetupToolCard *> m_cards;
};

} // namespace ui
