#pragma once

#include "core/models/workspace_models.h"

#include <QPushButton>
#include <QWidget>

#include <functional>
#include <optional>

class QVariantAnimation;

namespace ui {

class ProjectIconTile;

// What one card shows.
struct ProjectCardInputs
{
    core::WorkspaceProject project;
    std::optional<QString> iconUrl;
    core::ProjectLaunchToolOption defaultTool;
};

// A card's button, painted by itself: outlined (More) or filled with the primary colour and
// white text (Open), a picture before the centred label. Painted without the style sheet, which
// costs most of a grid's repaint when 400 buttons go through it.
class ProjectCardButton : public QPushButton
{
    Q_OBJECT

public:
    enum class Look { outlined, filled };

    explicit ProjectCardButton(Look look, QWidget *parent = nullptr);
    void setPicture(const QPixmap &picture);
    const QPixmap &picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Label
    {
        QString text;
        int room = -1;
        QFont font;
        QString shown;
        int width = 0;
    };

    Look m_look;
    QPixmap m_picture;
    Label m_label;
};

// The card's Open button: the default tool's picture at 18 px (a play icon without one).
class ProjectOpenButton : public ProjectCardButton
{
    Q_OBJECT

public:
    explicit ProjectOpenButton(QWidget *parent = nullptr);
    void setToolAsset(const QString &assetPath);
    bool showsToolPicture() const { return m_showsPicture; }

private:
    QString m_asset;
    bool m_hasAsset = false;
    bool m_showsPicture = false;
};

// One project of the projects tab: its icon, name and description, and More (the details
// dialog) beside Open (the default tool). Cards are kept across rebuilds and refilled; an
// unchanged card does no work. Texts are painted by the card itself: a grid of 200 cards with a
// handful of child widgets each paints and shows in a fraction of the time.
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
    // 0 at rest, 1 while the pointer is over the card.
    qreal hoverProgress() const { return m_hover; }
    bool isHovered() const { return m_hovered; }
    // What is drawn at the card's current width.
    QString shownName() const;
    QStringList shownDescription() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    static constexpr int kRadius = 14;

Q_SIGNALS:
    void hoverChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Layout
    {
        int width = -1;
        QString name;
        QStringList description;
        int buttonsTop = 0;
        int height = 0;
    };
    const Layout &layoutFor(int width) const;
    Layout computeLayout(int width) const;
    void setHovered(bool hovered);
    void invalidate();
    void placeButtons();

    Actions m_actions;
    bool m_reducedMotion;
    bool m_filled = false;
    ProjectCardInputs m_inputs;
    bool m_hovered = false;
    qreal m_hover = 0;
    QVariantAnimation *m_animation;
    mutable Layout m_layout;
    mutable Layout m_measured;

    ProjectIconTile *m_icon = nullptr;
    QString m_iconKey;
    ProjectCardButton *m_more;
    ProjectOpenButton *m_open;
};

} // namespace ui
