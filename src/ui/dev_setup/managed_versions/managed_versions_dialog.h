#pragma once

#include "core/models/workspace_models.h"
#include "ui/shell/dialog_host.h"

#include <QCoroTask>
#include <QStringList>
#include <QWidget>

namespace ui {

class AppLocalizations;

// The versions a version manager keeps of one tool: the tool's title and hint, then the
// versions as pills in the order the manager gave them, or a box saying there are none, and
// Close.
class ManagedVersionsDialog : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaxWidth = 520;
    static constexpr int kInset = 20;

    ManagedVersionsDialog(const AppLocalizations &t, const core::DeveloperToolStatus &status,
                          const QStringList &versions, QWidget *parent = nullptr);

Q_SIGNALS:
    void closeRequested();
};

// Shows the dialog over `host` (a tap outside closes it too); the handle's finished() tells
// when it has gone.
DialogHandle *openManagedVersionsDialog(DialogHost &host, core::DeveloperToolStatus status, QStringList versions);

// Shows the dialog over the root navigator and completes when it has closed, however that
// happened; at once when there is no window.
QCoro::Task<void> showManagedVersionsDialog(core::DeveloperToolStatus status, QStringList versions);

} // namespace ui
