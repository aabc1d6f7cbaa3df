#pragma once

#include "core/models/workspace_models.h"
#include "remote/code_server/code_server_instance.h"
#include "ui/kit/hover_card.h"

#include <QString>

#include <functional>
#include <optional>

class QPushButton;
class QToolButton;

namespace ui {

// Whether a project must be cloned before its editor can start: a blank or missing folder
// always; a folder holding one of its Git repositories never; otherwise its health decides.
// The existence test is synchronous: one stat per card.
bool remoteProjectNeedsClone(const core::WorkspaceProject &project);

// How many cards stand side by side in a list of this width.
int remoteProjectColumnsForWidth(int width);

// One project of the remote-development list: icon, name, whether it still needs cloning or
// its description, a button that opens the running editor, and one action (clone, start or
// stop the code server). Built from its inputs; the list makes new cards on every change.
class RemoteProjectCard : public HoverCard
{
    Q_OBJECT

public:
    struct Actions
    {
        std::function<void()> clone;
        std::function<void()> start;
        std::function<void()> stop;
        std::function<void()> open;
    };

    RemoteProjectCard(const core::WorkspaceProject &project, std::optional<QString> iconUrl,
                      std::optional<remote::CodeServerInstance> instance, Actions actions, QWidget *parent = nullptr);

    bool isRunning() const { return m_running; }
    bool showsClone() const { return m_showsClone; }
    QPushButton *actionButton() const { return m_action; }
    QToolButton *openButton() const { return m_open; }

    static QString identifierFor(const QString &projectId);
    // Room for the shadow on each side: half the gap between two cards' bodies, so that cards
    // laid edge to edge stand 12 pixels apart.
    static HoverCardOptions cardOptions();

private:
    bool m_running = false;
    bool m_showsClone = false;
    QPushButton *m_action = nullptr;
    QToolButton *m_open = nullptr;
};

} // namespace ui
