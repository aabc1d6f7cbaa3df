#pragma once

#include "support/ui_rig/ui_rig.h"
#include "ui/shell/app_routes.h"

#include <QList>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

namespace ui {
class CorvaneApp;
}

// One picture: a fresh rig, the shell on `route`, then `prepare` puts the screen into the
// state to show (a dialog opened, a text typed). Every scene is taken in both brightnesses
// and in English and German.
struct Scene
{
    QString name;
    QString route = ui::AppRoutes::home;
    UiRig::Options rig;
    QSize size{1280, 720};
    // Replaces single routes of the app's table (a screen frozen in one state).
    QMap<QString, ui::RouteBuilder> routes;
    std::function<void(UiRig &rig, ui::CorvaneApp &app)> prepare;
    // After the picture, before the rig tears its services down: ends what `prepare` left
    // running that would otherwise resume into them later.
    std::function<void(UiRig &rig, ui::CorvaneApp &app)> finish;
};

// Each screen's file adds its scenes here; a later screen adds a function and one line in
// allScenes().
void addStartupScenes(QList<Scene> &scenes);
void addSignInScenes(QList<Scene> &scenes);
void addOrganizationScenes(QList<Scene> &scenes);
void addVersionScenes(QList<Scene> &scenes);
void addMainWindowScenes(QList<Scene> &scenes);
void addInstallDialogScenes(QList<Scene> &scenes);
void addInstallQueueScenes(QList<Scene> &scenes);
void addGitDialogScenes(QList<Scene> &scenes);
void addDevSetupScenes(QList<Scene> &scenes);
void addManagedVersionsScenes(QList<Scene> &scenes);
void addRemoteDevelopmentScenes(QList<Scene> &scenes);
void addProjectsScenes(QList<Scene> &scenes);
void addSettingsScenes(QList<Scene> &scenes);

inline QList<Scene> allScenes()
{
    QList<Scene> scenes;
    addStartupScenes(scenes);
    addSignInScenes(scenes);
    addOrganizationScenes(scenes);
    addVersionScenes(scenes);
    addMainWindowScenes(scenes);
    addInstallDialogScenes(scenes);
    addInstallQueueScenes(scenes);
    addGitDialogScenes(scenes);
    addDevSetupScenes(scenes);
    addManagedVersionsScenes(scenes);
    addRemoteDevelopmentScenes(scenes);
    addProjectsScenes(scenes);
    addSettingsScenes(scenes);
    return scenes;
}
