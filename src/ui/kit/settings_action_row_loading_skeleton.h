#pragma once

#include "ui/kit/shimmer.h"

#include <QWidget>

namespace ui {

// A placeholder for one action row of the settings while it loads: an icon box, two text
// lines and a small trailing box under a shimmer.
class SettingsActionRowLoadingSkeleton : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsActionRowLoadingSkeleton(ShimmerScope::Options options = {}, QWidget *parent = nullptr);

    ShimmerScope *scope() const { return m_scope; }

private:
    ShimmerScope *m_scope;
};

} // namespace ui
