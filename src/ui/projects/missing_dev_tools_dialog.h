#pragma once

#include "core/models/workspace_models.h"
#include "ui/shell/dialog_host.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace ui {

class AppLocalizations;

enum class MissingDevToolsDialogResult { dismissed, openDevSetup, proceedAnyway };

struct MissingDevToolsDialogInputs
{
    // In the caller's order.
    QList<core::DeveloperToolStatus> tools;
    // The tool the project is to be opened with, when that tool itself is missing.
    std::optional<QString> launchToolLabel;
    // Shown only together with the clone flag.
    std::optional<QString> projectName;
    bool forClone = false;
    bool allowProceedAnyway = true;
};

// One missing tool: a warning mark, its name and what to do about it.
class MissingDevToolRow : public QWidget
{
    Q_OBJECT

public:
    MissingDevToolRow(const QString &title, const QString &text, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The tools a project needs that this computer lacks, before the project is opened or cloned:
// go to the developer setup, go ahead anyway, or stop.
class MissingDevToolsDialog : public QWidget
{
    Q_OBJECT

public:
    MissingDevToolsDialog(MissingDevToolsDialogInputs inputs, const AppLocalizations &t, QWidget *parent = nullptr);

Q_SIGNALS:
    void closeRequested(ui::MissingDevToolsDialogResult result);
};

// Over the window (a tap outside closes it without a result); null host: the root
// navigator's. None when closed by a tap outside or when there is no window.
QCoro::Task<std::optional<MissingDevToolsDialogResult>> showMissingDevToolsDialog(MissingDevToolsDialogInputs inputs,
                                                                                  QPointer<DialogHost> host = {});

} // namespace ui
