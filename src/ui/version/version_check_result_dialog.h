#pragma once

#include "core/update/app_update_models.h"
#include "core/version/app_version_models.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;

namespace ui {

class AppLocalizations;
class DialogHandle;
class Navigator;
struct VersionCheckResultDialogOptions;
class RoundedProgressBar;

struct VersionCheckResultDialogOptions
{
    // Starts an installation; empty: the registry's AppUpdateService.
    std::function<core::AppUpdateSession(const core::RemoteAppUpdateAsset &)> install;
};

// What the version check found, with the download page and, when the app can install the
// update itself, the installation with its live progress. Closing it stops a download that
// still runs.
class VersionCheckResultDialog : public QWidget
{
    Q_OBJECT

public:
    using Options = VersionCheckResultDialogOptions;

    explicit VersionCheckResultDialog(core::AppVersionCheckResult result, Options options = {},
                                      QWidget *parent = nullptr);
    ~VersionCheckResultDialog() override;

    const std::optional<core::AppUpdateProgress> &lastProgress() const { return m_last; }
    bool isBusy() const;
    // The text under the bar for an event.
    static QString progressLabel(const AppLocalizations &t, const core::AppUpdateProgress &progress);

Q_SIGNALS:
    void closeRequested();

private:
    friend DialogHandle *showVersionCheckResultDialog(Navigator &, core::AppVersionCheckResult,
                                                      VersionCheckResultDialogOptions);
    void startUpdateInstall();
    void openDownloadPage();
    void onProgress(const core::AppUpdateProgress &event);
    void refresh();

    core::AppVersionCheckResult m_result;
    Options m_options;
    std::optional<core::AppUpdateSession> m_session;
    // Each installation's listener carries its number; the stream cannot be left, so events
    // of an earlier installation are recognised and dropped.
    std::shared_ptr<int> m_generation = std::make_shared<int>(0);
    std::optional<core::AppUpdateProgress> m_last;

    QWidget *m_progressArea = nullptr;
    RoundedProgressBar *m_bar = nullptr;
    QLabel *m_progressLabel = nullptr;
    QPushButton *m_download = nullptr;
    QPushButton *m_install = nullptr;
};

// Shows the dialog over the current route; the handle's finished() comes when it closed.
DialogHandle *showVersionCheckResultDialog(Navigator &navigator, core::AppVersionCheckResult result,
                                           VersionCheckResultDialogOptions options = {});

} // namespace ui
