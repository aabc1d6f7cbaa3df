#pragma once

#include "core/models/workspace_models.h"

#include <QPushButton>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QVariantAnimation;
class QVBoxLayout;

namespace ui {

class ElidingLabel;
class FlowLayout;
class Pill;
class ProjectIconTile;

// What one card shows.
struct ProjectCardInputs
{
    core::WorkspaceProject project;
    std::optional<QString> iconUrl;
    core::ProjectLaunchToolOption defaultTool;
    // Expanded cards also show the folder and the repositories with their clone state.
    bool expanded = false;
};

// The card's Open button: the default tool's picture at 18 px (a play icon without one),
// white text on the primary colour.
class ProjectOpenButton : public QPushButton
{
    Q_OBJECT

public:
    explicit ProjectOpenButton(QWidget *parent = nullptr);
    void setToolAsset(const QString &assetPath);
    bool showsToolPicture() const { return m_showsPicture; }

private:
    QString m_asset;
    bool m_showsPicture = false;
};

// One project of the projects tab: its icon, name and description, its state when it is not
// ready, and More (the details dialog) beside Open (the default tool). Cards are kept across
// rebuilds and refilled; an unchanged card does no work.
class ProjectOverviewCard : public QWidget
{
    Q_OBJECT

public:
    struct Actions
    {
        std::function<void(const core::WorkspaceProject &)> open;
        std::function<void(const core::WorkspaceProject &)> details;
    };

    ProjectOverviewCard(Actions actions, bool reducedMotion, QWidget *parent = nullptr);

    // False when nothing changed.
    bool setInputs(const ProjectCardInputs &inputs);
    const core::WorkspaceProject &project() const { return m_inputs.project; }
    bool isExpanded() const { return m_inputs.expanded; }
    // 0 at rest, 1 while the pointer is over the card.
    qreal hoverProgress() const { return m_hover; }
    bool isHovered() const { return m_hovered; }
    QString healthText() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    static constexpr int kRadius = 14;

Q_SIGNALS:
    void hoverChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void setHovered(bool hovered);
    void refillExpanded();

    Actions m_actions;
    bool m_reducedMotion;
    bool m_filled = false;
    ProjectCardInputs m_inputs;
    bool m_hovered = false;
    qreal m_hover = 0;
    QVariantAnimation *m_animation;

    QHBoxLayout *m_top;
    ProjectIconTile *m_icon = nullptr;
    QString m_iconKey;
    ElidingLabel *m_name;
    ElidingLabel *m_description;
    Pill *m_health;
    QWidget *m_expanded;
    QLabel *m_path;
    QWidget *m_repositories;
    FlowLayout *m_repositoryFlow;
    QPushButton *m_more;
    ProjectOpenButton *m_open;
};

} // namespace ui
