#pragma once

#include "core/models/workspace_models.h"
#include "tooling/catalog/tool_check.h"
#include "ui/kit/reduced_motion.h"

#include <QList>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QVBoxLayout;
class QTimer;

namespace tooling {
class DeveloperWorkspaceService;
}

namespace ui {

class RoundedProgressBar;
class ToolCheckRow;
class ToolCheckHeaderIcon;

struct ToolCheckViewOptions
{
    // How long the finished list stays in view before the statuses are handed on.
    std::chrono::milliseconds completionDelay{700};
    bool reducedMotion = systemPrefersReducedMotion();
};

// The window's content while the developer tools are checked: one row per catalog tool with its
// live status, a bar with the count of finished rows, and the statuses handed to onComplete a
// moment after the check ended. A check that ends without its final event still completes, with
// the rows finished so far, so the window never stays here. onComplete runs at most once, and
// never after the view is gone. Build it below a localization scope.
class ToolCheckView : public QWidget
{
    Q_OBJECT

public:
    using Options = ToolCheckViewOptions;
    using Completion = std::function<void(QList<core::DeveloperToolStatus>)>;

    // Starts the check with the identity at once.
    ToolCheckView(tooling::DeveloperWorkspaceService &service, std::optional<core::GitIdentity> identity,
                  Completion onComplete, Options options = {}, QWidget *parent = nullptr);
    // Follows a check that is already running.
    ToolCheckView(std::shared_ptr<tooling::ToolCheckStream> stream, Completion onComplete, Options options = {},
                  QWidget *parent = nullptr);
    ~ToolCheckView() override;

    int finishedCount() const;
    int totalCount() const { return static_cast<int>(m_items.size()); }
    bool isDone() const { return m_done; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void handleProgress(const tooling::ToolCheckProgress &progress);
    void handleEnd();
    void scheduleCompletion(QList<core::DeveloperToolStatus> statuses);
    void applyRows();

    std::shared_ptr<tooling::ToolCheckStream> m_stream;
    Completion m_onComplete;
    Options m_options;
    QList<tooling::ToolCheckItem> m_items;
    std::optional<tooling::ToolCheckProgress> m_lastProgress;
    bool m_done = false;
    bool m_completionScheduled = false;

    ToolCheckHeaderIcon *m_headerIcon;
    QWidget *m_progressLine;
    RoundedProgressBar *m_bar;
    QLabel *m_countText;
    QVBoxLayout *m_rowsLayout;
    QList<ToolCheckRow *> m_rows;
    QTimer *m_completionTimer;
};

} // namespace ui
