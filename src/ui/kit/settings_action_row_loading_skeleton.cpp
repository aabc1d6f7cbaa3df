/*
 * Builds a static arrangement of shimmer boxes inside one scope, so that a single band sweeps
 * across the whole row; the scope starts and stops its animation with its visibility.
 */
#include "ui/kit/settings_action_row_loading_skeleton.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace ui {

SettingsActionRowLoadingSkeleton::SettingsActionRowLoadingSkeleton(ShimmerScope::Options options, QWidget *parent)
    : QWidget(parent)
    , m_scope(new ShimmerScope(options, this))
{
    setObjectName(QStringLiteral("settingsActionRowLoadingSkeleton"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(m_scope);
    row->setContentsMargins(0, 10, 0, 10);
    row->setSpacing(14);
    row->addWidget(new ShimmerBox(40, 40, 10), 0, Qt::AlignVCenter);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(8);
    // The stretches size the boxes without a width: the first line takes 2 of 5 parts of the text
    // column (40%), the second 3 of 5 (60%).
    auto *first = new QHBoxLayout;
    first->addWidget(new ShimmerBox(std::nullopt, 14), 2);
    first->addStretch(3);
    auto *second = new QHBoxLayout;
    second->addWidget(new ShimmerBox(std::nullopt, 12), 3);
    second->addStretch(2);
    lines->addLayout(first);
    lines->addLayout(second);
    row->addLayout(lines, 1);
    row->addWidget(new ShimmerBox(88, 32, 8), 0, Qt::AlignVCenter);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scope);
}

} // namespace ui
