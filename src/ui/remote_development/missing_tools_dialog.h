#pragma once

#include "core/models/workspace_models.h"
#include "ui/shell/dialog_host.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

namespace ui {

class AppLocalizations;

// The tools remote development (or one project's editor) still lacks, each with how to get it,
// and the way to the developer setup. There is no going ahead without them: a start would fail.
class RemoteMissingToolsDialog : public QWidget
{
    Q_OBJECT

public:
    static constexpr int maxWidth = 480;
    RemoteMissingToolsDialog(const AppLocalizations &t, const QList<core::DeveloperToolStatus> &tools,
                             QWidget *parent = nullptr);

Q_SIGNALS:
    // True for the developer-setup button, false for the close icon.
    void answered(bool openDevSetup);
};

// Shows it over the window (a tap outside dismisses it); true only when the developer chose to
// open the developer setup.
QCoro::Task<bool> askToOpenDevSetupForMissingTools(QPointer<DialogHost> host, QList<core::DeveloperToolStatus> tools);

} // namespace ui
