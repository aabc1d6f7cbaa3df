/*
 * Keeps a scroll offset per key and carries it over from one scroll area to the next. keep() makes
 * the area the owner of its key, then follow() wires its two bars: range changes drive the
 * restore, value changes are stored. The closures of a bar share a pending offset and a flag that
 * marks the store's own moves.
 */
#include "ui/kit/scroll_offsets.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <QScrollBar>

#include <memory>

namespace ui {

void ScrollOffsetStore::keep(QAbstractScrollArea *area, const QString &key)
{
    if (!area)
        return;
    m_owners.insert(key, area);
    follow(area, key, Qt::Vertical);
    follow(area, key, Qt::Horizontal);
}

void ScrollOffsetStore::forget(const QString &key)
{
    m_offsets.remove(key);
}

void ScrollOffsetStore::follow(QAbstractScrollArea *area, const QString &key, Qt::Orientation orientation)
{
    QScrollBar *bar = orientation == Qt::Vertical ? area->verticalScrollBar() : area->horizontalScrollBar();
    const auto component = [orientation](QPoint &point) -> int & {
        return orientation == Qt::Vertical ? point.ry() : point.rx();
    };
    auto pending = std::make_shared<Pending>();
    QPoint stored = m_offsets.value(key);
    pending->wanted = component(stored);
    pending->active = pending->wanted > 0;
    auto restoring = std::make_shared<bool>(false);
    const QPointer<QAbstractScrollArea> owner(area);

    const auto apply = [bar, pending, restoring] {
        if (!pending->active)
            return;
        *restoring = true;
        // With 400 wanted and a maximum of 150 the bar goes to 150 and the restore stays pending;
        // once the maximum reaches 400 it completes. The flag keeps the interim 150 from being
        // stored.
        bar->setValue(qMin(pending->wanted, bar->maximum()));
        *restoring = false;
        if (bar->maximum() >= pending->wanted)
            pending->active = false;
    };
    apply();

    connect(bar, &QScrollBar::rangeChanged, this, [apply](int, int) { apply(); });
    connect(bar, &QScrollBar::valueChanged, this, [this, key, owner, bar, pending, restoring, component](int value) {
        if (*restoring || m_owners.value(key) != owner.data())
            return;
        // A value pinned at a maximum smaller than the wanted offset is the range shrinking
        // (content being replaced), not the user: the wanted offset stays.
        if (pending->active && value == bar->maximum() && value < pending->wanted)
            return;
        // With 400 stored and the maximum dropping to 100, the bar is clamped to 100: the restore
        // is armed again for 400 instead of storing 100.
        if (!pending->active && value == bar->maximum() && bar->maximum() < component(m_offsets[key])) {
            pending->wanted = component(m_offsets[key]);
            pending->active = true;
            return;
        }
        pending->active = false;
        component(m_offsets[key]) = value;
    });
    // The stored offset outlives the area, and a newer owner of the key is left in place.
    connect(area, &QObject::destroyed, this, [this, key, area] {
        if (m_owners.value(key) == area)
            m_owners.remove(key);
    });
}

} // namespace ui
