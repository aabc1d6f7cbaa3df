/*
 * Fills a section page from a workspace snapshot. The constructor lays out a header box, an extra
 * empty-state box for projects and a layout for rows; setSnapshot then picks which box shows and
 * writes project names and paths into the rows. Rows are created on demand by rowAt and never
 * removed, so surplus ones are only hidden. Sections other than projects show their title whatever
 * the snapshot holds.
 */
#include "ui/main_scaffold/section_placeholders.h"

#include "ui/l10n/app_localizations.h"
#include "ui/main_scaffold/shell/empty_state.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace ui {

namespace {

// Plain text format keeps a name such as "<b>x</b>" literal. The label has no parent until a
// layout takes it.
QLabel *plain(const QString &text, const QString &role = QString())
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (!role.isEmpty())
        label->setProperty("corvaneRole", role);
    return label;
}

} // namespace

SectionPlaceholder::SectionPlaceholder(DesktopSection section, QWidget *parent)
    : QWidget(parent)
    , m_section(section)
{
    setObjectName(QStringLiteral("workspace-section-placeholder"));
    const AppLocalizations &t = AppLocalizations::of(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    QString title;
    // Only projects gets m_empty; it stays null elsewhere, and the later null checks rely on that.
    switch (section) {
    case DesktopSection::projects:
        title = t.local_tab_projects();
        m_empty = new EmptyState(t.local_empty_no_projects_title(), t.local_empty_no_projects_body(), this);
        break;
    case DesktopSection::remoteDevelopment:
        title = t.local_tab_remote_development();
        break;
    case DesktopSection::devSetup:
        title = t.local_tab_dev_setup();
        break;
    case DesktopSection::settings:
        title = t.local_tab_settings();
        break;
    }
    m_header = new EmptyState(title, QString(), this);
    layout->addWidget(m_header);
    if (m_empty) {
        // Hidden explicitly, so showing the page before the first snapshot reveals the header
        // alone.
        m_empty->hide();
        layout->addWidget(m_empty);
    }
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(8);
    layout->addLayout(m_rows);
}

// Grows the list up to the index: with 2 rows, index 4 creates rows 2, 3 and 4. The returned
// reference points into the list, so a later call that appends may invalidate it.
SectionPlaceholder::Row &SectionPlaceholder::rowAt(int index)
{
    while (m_rowWidgets.size() <= index) {
        auto *frame = new QFrame(this);
        frame->setProperty("corvaneBox", QStringLiteral("panel"));
        auto *layout = new QVBoxLayout(frame);
        layout->setContentsMargins(14, 10, 14, 10);
        layout->setSpacing(2);
        // One line each: a list of many rows must not lay out wrapped text for every row on
        // every change.
        QLabel *title = plain(QString());
        title->setWordWrap(false);
        // The Ignored policy drops the text's width from the layout, so a long name or path is cut
        // off instead of widening the page.
        title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        QLabel *detail = plain(QString(), QStringLiteral("secondary"));
        detail->setWordWrap(false);
        detail->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        layout->addWidget(title);
        layout->addWidget(detail);
        m_rows->addWidget(frame);
        m_rowWidgets.append(Row{frame, title, detail});
    }
    return m_rowWidgets[index];
}

void SectionPlaceholder::setSnapshot(const core::DeveloperWorkspaceSnapshot &snapshot)
{
    const bool projects = m_section == DesktopSection::projects;
    const qsizetype count = projects ? snapshot.projects.size() : 0;
    if (m_empty) {
        // The two boxes exclude each other: no projects shows the empty state, one or more brings
        // the header back.
        m_empty->setVisible(count == 0);
        m_header->setVisible(count > 0);
    }
    for (qsizetype i = 0; i < count; ++i) {
        Row &row = rowAt(int(i));
        const core::WorkspaceProject &project = snapshot.projects.at(i);
        if (row.title->text() != project.name)
            row.title->setText(project.name);
        if (row.detail->text() != project.localPath)
            row.detail->setText(project.localPath);
        row.frame->setVisible(true);
    }
    // Rows left from a longer snapshot: after 5 projects, a snapshot of 3 hides rows 3 and 4 for
    // reuse.
    for (qsizetype i = count; i < m_rowWidgets.size(); ++i)
        m_rowWidgets.at(i).frame->setVisible(false);
}

} // namespace ui
