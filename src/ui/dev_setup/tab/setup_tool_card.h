#pragma once

#include "core/models/workspace_models.h"
#include "tooling/install_queue/tool_install_queue_service.h"
#include "ui/dev_setup/tab/dev_setup_model.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QToolButton;

namespace ui {

class AssetOrIcon;
class CircularSpinner;
class ElidingLabel;
class Pill;

// The bar under a card: a filled box with an icon and a one-line label, which shrinks to fit
// its width. Disabled, it is the same box without an action.
class SetupToolActionButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit SetupToolActionButton(QWidget *parent = nullptr);

    // The icon and the text colour come from the palette of the widget when painting.
    void setContent(SetupToolActionState state, const QString &icon, const QString &label);
    SetupToolActionState state() const { return m_state; }
    QString iconName() const { return m_icon; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SetupToolActionState m_state = SetupToolActionState::installOrStart;
    QString m_icon;
};

// "Queued", "Starting…" or "Installing…" in place of the action while a task of the tool waits
// or runs.
class SetupQueueStatusBadge : public QWidget
{
    Q_OBJECT

public:
    explicit SetupQueueStatusBadge(QWidget *parent = nullptr);

    void setStatus(const QString &label, bool running);
    QString label() const { return m_label; }
    bool isRunning() const { return m_running; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QFont labelFont() const;
    int contentLeft() const;
    void placeSpinner();

    QString m_label;
    CircularSpinner *m_spinner = nullptr;
    bool m_running = false;
};

// One tool of the tab: its picture and name, its settings button, and at the bottom the one
// action that fits its state, its installed badge, or its task's badge. A card is kept for its
// tool across rebuilds; setTool changes only what differs.
class SetupToolCard : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kHeight = 116;

    struct Actions
    {
        std::function<void(const core::DeveloperToolStatus &)> install;
        std::function<void(const core::DeveloperToolStatus &)> settings;
    };

    SetupToolCard(Actions actions, QWidget *parent = nullptr);

    void setTool(const core::DeveloperToolStatus &status, const tooling::ToolInstallTaskPtr &task);
    const core::DeveloperToolStatus &tool() const { return m_status; }

    SetupToolActionButton *actionButton() const { return m_action; }
    Pill *installedBadge() const { return m_installed; }
    SetupQueueStatusBadge *queueBadge() const { return m_queue; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyPictures();
    void applyBottom(const std::optional<tooling::ToolInstallTaskStatus> &taskStatus);

    Actions m_actions;
    core::DeveloperToolStatus m_status;
    bool m_hasStatus = false;
    std::optional<tooling::ToolInstallTaskStatus> m_taskStatus;
    tooling::ToolInstallTaskKind m_taskKind = tooling::ToolInstallTaskKind::install;
    QString m_pictureKey;
    QColor m_settingsInk;

    QHBoxLayout *m_top;
    AssetOrIcon *m_picture = nullptr;
    ElidingLabel *m_name;
    QToolButton *m_settings;
    SetupToolActionButton *m_action;
    QWidget *m_installedRow;
    Pill *m_installed;
    SetupQueueStatusBadge *m_queue;
};

} // namespace ui
