#pragma once

#include "tooling/progress/tool_install_session.h"
#include "ui/dev_setup/dialog_parts/docker_desktop_action.h"
#include "ui/dev_setup/dialog_parts/install_log_box.h"
#include "ui/kit/reduced_motion.h"
#include "ui/shell/dialog_host.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace ui {

class AppLocalizations;
class CircularSpinner;
class DockerDesktopWaitingBanner;
class FittingScrollArea;
class InstallLogToggle;
class InstallProgressHeader;
class InstallProgressStepRow;
class PaletteButton;

struct InstallToolDialogOptions
{
    // Where the dialog opens its own questions (cancel, Docker Desktop); the root navigator's
    // dialogs when unset.
    QPointer<DialogHost> host;
    // "Open Docker Desktop"; the registry's workspace service when empty.
    DockerDesktopRevealer revealDockerDesktop;
    bool reducedMotion = systemPrefersReducedMotion();
    InstallLogBoxOptions log;
};

// The progress of one long tool operation (Git set-up, cloning) while it runs: the latest
// message, the steps with their percentage, the log, Cancel behind a confirmation, and the
// Docker Desktop prompt. Every event sets the state afresh, so the latest one decides. A
// success asks to close with true after the frame that showed it; after a failure or a
// cancellation Close asks to close with false.
//
// A stream that ends without a final event, or with an error, finishes the dialog as failed
// (with a failure line of its own), so it never stays on "Running…".
class InstallToolDialog : public QWidget
{
    Q_OBJECT

public:
    using Options = InstallToolDialogOptions;

    // Listens to the session at once (its events arrive from the event loop, never inside the
    // constructor). `t` must outlive the dialog.
    InstallToolDialog(QString title, tooling::ToolInstallSession session, const AppLocalizations &t,
                      Options options = {}, QWidget *parent = nullptr);
    ~InstallToolDialog() override;

    QString title() const { return m_title; }
    // Every event in arrival order, the end's own failure line included.
    const QList<tooling::ToolInstallProgress> &events() const { return m_events; }
    const QList<tooling::InstallProgressStep> &steps() const { return m_steps; }
    bool isFinished() const { return m_finished; }
    bool hasSucceeded() const { return m_succeeded; }
    bool isLogShown() const { return m_logShown; }
    bool isCancelRequested() const { return m_cancelRequested; }
    bool isWaitingForDockerDesktop() const { return m_waitingForDockerDesktop; }
    bool hasShownDockerPrompt() const { return m_dockerPromptShown; }
    QString message() const;
    QList<InstallProgressStepRow *> stepRows() const { return m_rows; }
    InstallLogBox *logBox() const { return m_log; }

Q_SIGNALS:
    // After an event (or the stream's end) has been applied to the view; the count of events.
    void eventApplied(int eventCount);
    // The dialog's result: true after a success, the succeeded flag (false) from Close.
    void closeRequested(bool succeeded);

private:
    void apply(const tooling::ToolInstallProgress &event);
    void handleEnd(const std::optional<QString> &error);
    void refresh();
    void refreshSteps();
    void syncLog();
    void pressCancel();
    DialogHost *dialogHost() const;

    QString m_title;
    tooling::ToolInstallSession m_session;
    const AppLocalizations &m_t;
    Options m_options;
    bool m_listening = false;

    QList<tooling::ToolInstallProgress> m_events;
    bool m_finished = false;
    bool m_succeeded = false;
    bool m_logShown = false;
    bool m_cancelRequested = false;
    bool m_dockerPromptShown = false;
    bool m_waitingForDockerDesktop = false;
    QList<tooling::InstallProgressStep> m_steps;
    bool m_stepsChanged = false;

    FittingScrollArea *m_scroll;
    QLabel *m_message;
    DockerDesktopWaitingBanner *m_banner;
    QWidget *m_stepsBlock;
    InstallProgressHeader *m_header;
    QVBoxLayout *m_rowsLayout;
    QList<InstallProgressStepRow *> m_rows;
    QWidget *m_loading;
    CircularSpinner *m_spinner;
    InstallLogToggle *m_toggle;
    InstallLogBox *m_log;
    int m_logLines = 0;
    PaletteButton *m_cancel;
    QPushButton *m_main;
};

// Shows the progress of `session` over the window, not dismissible by a tap outside, and
// completes with the dialog's result: true when the operation succeeded (the dialog closed
// itself), false when the user closed it after a failure or a cancellation, none when it was
// removed otherwise (or no window is there). Closing it stops listening; it does not cancel the
// operation.
QCoro::Task<std::optional<bool>> showInstallToolDialog(QString title, tooling::ToolInstallSession session,
                                                       InstallToolDialogOptions options = {});

} // namespace ui
