#pragma once

#include <QString>

namespace remote {

// One language's texts of the overview page.
struct OverviewLabels
{
    QString title;
    QString subtitle;
    QString userLabel;
    QString organizationLabel;
    QString hostLabel;
    QString emptyProjects;
    QString start;
    QString clone;
    QString stop;
    QString open;
    // actions
    QString failed;
    QString agentOffline;
    QString missingDependencies;
    QString missingDependenciesTitle;
    QString missingDependenciesBody;
    QString missingDependenciesInstallHint;
    QString cloneInProgressTitle;
    QString cloneInProgressMessage;
    // statuses
    QString running;
    QString starting;
    QString stopped;
    QString error;
    // operating systems
    QString macosName;
    QString windowsName;
    QString linuxName;
    QString otherName;
};

// The page's texts in German, the language it starts in, and in English.
const OverviewLabels &germanOverviewLabels();
const OverviewLabels &englishOverviewLabels();

} // namespace remote
