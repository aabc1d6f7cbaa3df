#pragma once

#include <QString>

#include <functional>

class QPushButton;
class QWidget;

namespace ui {

class AppLocalizations;

// Brings Docker Desktop to the front so that the user can finish its own confirmation. Started
// and not awaited: the dialog that offers it stays as it is.
using DockerDesktopRevealer = std::function<void()>;

// Starts DeveloperWorkspaceService::revealDockerDesktopOnWindows of the registry's service;
// nothing when none is registered.
DockerDesktopRevealer defaultDockerDesktopRevealer();

// The filled "Open Docker Desktop" button with its open-in-new icon; pressing it runs reveal
// (the default revealer when empty).
QPushButton *makeOpenDockerDesktopButton(const AppLocalizations &t, DockerDesktopRevealer reveal,
                                         QWidget *parent = nullptr);

} // namespace ui
