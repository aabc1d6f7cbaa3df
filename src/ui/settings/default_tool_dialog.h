#pragma once

#include "core/models/workspace_models.h"

#include <QCoroTask>
#include <QFrame>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <optional>

class QLabel;
class QVariantAnimation;

namespace ui {

// One installed tool in the choice of the default tool: its picture, its label and a badge
// that says whether it is the pending choice.
class DefaultToolOptionTile : public QFrame
{
    Q_OBJECT

public:
    DefaultToolOptionTile(const core::ProjectLaunchToolOption &option, QWidget *parent = nullptr);

    // How long the tile takes to change its look; with reduced motion it changes at once.
    static constexpr std::chrono::milliseconds kChangeDuration{160};

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QString executable() const { return m_executable; }
    QString badgeText() const;

Q_SIGNALS:
    void tapped();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_executable;
    bool m_selected = false;
    // 0 plain, 1 the pending choice; between the two while the change animates.
    qreal m_progress = 0.0;
    QVariantAnimation *m_animation;
    QWidget *m_badge;
    QLabel *m_badgeIcon;
    QLabel *m_badgeText;
};

// The choice of the default tool among the installed ones: the executable of the chosen tool,
// or none when the dialog was cancelled, dismissed or the window went away. Never throws.
QCoro::Task<std::optional<QString>>
showDefaultToolDialog(QPointer<QWidget> context, QList<core::ProjectLaunchToolOption> installed, QString current);

} // namespace ui
