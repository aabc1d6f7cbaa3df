#pragma once

#include "ui/kit/reduced_motion.h"

#include <QAbstractButton>

#include <chrono>
#include <functional>

class QHBoxLayout;
class QVariantAnimation;

namespace ui {

class ElidingLabel;

struct SidebarNavButtonOptions
{
    // How long the selected look takes to come in; leaving it is always at once.
    std::chrono::milliseconds selectDuration{150};
    bool reducedMotion = systemPrefersReducedMotion();
};

// One section of the sidebar: icon and label (the label as tooltip in the compact form), with
// the selected look blending in as the selection value goes from 0 to 1.
class SidebarNavButton : public QAbstractButton
{
    Q_OBJECT

public:
    using Options = SidebarNavButtonOptions;

    // An identifier that is empty after trimming leaves the button without one.
    SidebarNavButton(QString icon, QString label, bool selected, std::function<void()> onTap, bool compact,
                     QString identifier = {}, Options options = {}, QWidget *parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }
    QString label() const { return m_label; }
    // 0 plain, 1 selected; between the two while the selection animates in.
    qreal selectionValue() const { return m_t; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    // The selection belongs to the sidebar: a click reports the tap and changes nothing here.
    void nextCheckState() override { }

private:
    void applyForm();
    void setSelectionValue(qreal t);

    QString m_icon;
    QString m_label;
    bool m_selected;
    bool m_compact;
    Options m_options;
    qreal m_t;
    QHBoxLayout *m_row;
    QWidget *m_iconSlot;
    ElidingLabel *m_text;
    QVariantAnimation *m_animation;
};

} // namespace ui
