#pragma once

#include "core/models/workspace_models.h"
#include "ui/kit/shimmer.h"
#include "ui/main_scaffold/workspace_pane_state.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QStackedLayout;

namespace ui {

class RoundedProgressBar;

// The content area under the top bar. Its pages are built once; a rebuild swaps the page and
// replaces only the section's content, so the scroll areas keep their offsets.
class WorkspacePane : public QWidget
{
    Q_OBJECT

public:
    struct Actions
    {
        std::function<void()> reload;
        std::function<void()> goToLogin;
        // A section's content, made once when the section is first shown; the pane keeps it.
        std::function<QWidget *(DesktopSection, QWidget *parent)> createSection;
        // Brings a section's content up to the snapshot on every rebuild.
        std::function<void(DesktopSection, QWidget *content, const core::DeveloperWorkspaceSnapshot &)> updateSection;
        // The settings pane's content, made once when the settings are first shown; it follows
        // the session itself, so the pane keeps it (and its state) from then on.
        std::function<QWidget *(QWidget *parent)> settingsContent;
    };

    WorkspacePane(Actions actions, ShimmerScope::Options shimmer, QWidget *parent = nullptr);

    void show(const WorkspacePaneInputs &inputs, const std::optional<core::DeveloperWorkspaceSnapshot> &snapshot,
              const std::optional<QString> &error);
    WorkspacePaneState state() const { return m_state; }
    bool reloadBarShown() const;

private:
    QScrollArea *scrollArea(const QString &key);
    QWidget *buildFailedPage();

    Actions m_actions;
    ShimmerScope::Options m_shimmer;
    WorkspacePaneState m_state = WorkspacePaneState::spinner;
    QStackedLayout *m_pages;
    QScrollArea *m_skeletonPage;
    QWidget *m_spinnerPage;
    QWidget *m_failedPage = nullptr;
    QLabel *m_failedError = nullptr;
    QWidget *m_failedErrorBox = nullptr;
    QWidget *m_contentPage;
    QScrollArea *m_contentScroll;
    QStackedLayout *m_sections = nullptr;
    QHash<int, QWidget *> m_sectionContents;
    RoundedProgressBar *m_reloadBar;
    QScrollArea *m_settingsPage;
    QWidget *m_settingsContent = nullptr;
};

} // namespace ui
