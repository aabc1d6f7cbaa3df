#pragma once

#include "core/models/workspace_models.h"
#include "ui/main_scaffold/desktop_section.h"

#include <QList>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace ui {

class AppLocalizations;
class EmptyState;

// What a section shows over the snapshot until its own tab takes its place: a panel with the
// section's name and, for projects, the snapshot's rows in brief. Rows are kept and refilled,
// so a rebuild with many projects stays cheap.
class SectionPlaceholder : public QWidget
{
    Q_OBJECT

public:
    SectionPlaceholder(DesktopSection section, QWidget *parent);

    void setSnapshot(const core::DeveloperWorkspaceSnapshot &snapshot);

private:
    struct Row
    {
        QWidget *frame;
        QLabel *title;
        QLabel *detail;
    };
    Row &rowAt(int index);

    DesktopSection m_section;
    EmptyState *m_header = nullptr;
    EmptyState *m_empty = nullptr;
    QVBoxLayout *m_rows = nullptr;
    QList<Row> m_rowWidgets;
};

} // namespace ui
