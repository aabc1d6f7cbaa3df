#pragma once

#include "ui/shell/dialog_host.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace ui {

class AppLocalizations;

// Tells an organization administrator who is not a member of the project that a clone would
// fail for lack of Git access, and offers the project's user management in the web front end.
class ProjectMembershipRequiredDialog : public QWidget
{
    Q_OBJECT

public:
    ProjectMembershipRequiredDialog(const QString &projectName, const AppLocalizations &t, QWidget *parent = nullptr);

Q_SIGNALS:
    // True: manage the project's users.
    void closeRequested(bool manageUsers);
};

// Over the window (a tap outside closes it without a result); null host: the root
// navigator's. True only for the manage-users button.
QCoro::Task<std::optional<bool>> showProjectMembershipDialog(QString projectName, QPointer<DialogHost> host = {});

} // namespace ui
