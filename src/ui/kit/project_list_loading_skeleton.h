#pragma once

#include "ui/kit/shimmer.h"

#include <QWidget>

namespace ui {

// Placeholder project cards while the project list loads: as many columns as the width holds
// (three from 1000 px, two from 640 px, else one), the cards in a wrapping row 12 px apart,
// all under one shimmer.
class ProjectListLoadingSkeleton : public QWidget
{
    Q_OBJECT

public:
    static constexpr int gap = 12;

    explicit ProjectListLoadingSkeleton(int cards = 4, ShimmerScope::Options options = {}, QWidget *parent = nullptr);

    static int columnsForWidth(int width);
    static qreal cardWidthFor(int width);

    ShimmerScope *scope() const { return m_scope; }
    QList<QWidget *> cards() const { return m_cards; }

private:
    ShimmerScope *m_scope;
    QList<QWidget *> m_cards;
};

} // namespace ui
