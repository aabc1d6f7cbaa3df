#pragma once

#include "core/models/workspace_models.h"

#include <QAbstractButton>
#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace ui {

class FlowLayout;
class ProjectIconTile;

// One pill of the project filter: the project's icon tile (a folder for all projects) and its
// name on one line.
class DevSetupProjectChip : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr int kMaxLabelWidth = 180;

    DevSetupProjectChip(const QString &label, const std::optional<core::WorkspaceProject> &project,
                        const QString &iconUrl, QWidget *parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QString shownText() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont labelFont() const;

    ProjectIconTile *m_tile;
    bool m_selected = false;
};

// The filter's wrapping row: "All projects" first, then one chip per project in snapshot order.
// The chips are made again only when the projects or their icons change; a new selection only
// repaints two of them.
class DevSetupProjectChips : public QWidget
{
    Q_OBJECT

public:
    explicit DevSetupProjectChips(std::function<void(std::optional<QString>)> select, QWidget *parent = nullptr);

    void setProjects(const QList<core::WorkspaceProject> &projects, const QHash<QString, QString> &iconUrls,
                     const std::optional<QString> &selected);

    DevSetupProjectChip *allChip() const { return m_all; }
    QList<DevSetupProjectChip *> projectChips() const { return m_chips; }
    // How often the chips were made; a benchmark and the tests read it.
    int buildCount() const { return m_buildCount; }

private:
    std::function<void(std::optional<QString>)> m_select;
    FlowLayout *m_flow;
    DevSetupProjectChip *m_all = nullptr;
    QList<DevSetupProjectChip *> m_chips;
    QStringList m_ids;
    QStringList m_key;
    int m_buildCount = 0;
};

} // namespace ui
