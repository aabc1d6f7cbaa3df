#pragma once

#include <QHash>
#include <QObject>
#include <QPoint>
#include <QString>

class QAbstractScrollArea;

namespace ui {

// Where the scroll areas of a screen stood, by key ("workspace_main_scroll", …): a view that
// rebuilds its scroll area from its state finds it where the user left it. The store lives as
// long as the screen (or longer); the areas come and go.
class ScrollOffsetStore : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Follows the area's scroll bars under the key from now on, and brings it back to the
    // offset last stored under that key as soon as its content is large enough (a freshly
    // built area grows as its content is laid out). A key follows one area at a time: the
    // newest one.
    void keep(QAbstractScrollArea *area, const QString &key);

    QPoint offset(const QString &key) const { return m_offsets.value(key); }
    bool contains(const QString &key) const { return m_offsets.contains(key); }
    void forget(const QString &key);

private:
    struct Pending
    {
        int wanted = 0;
        bool active = false;
    };
    void follow(QAbstractScrollArea *area, const QString &key, Qt::Orientation orientation);

    QHash<QString, QPoint> m_offsets;
    // The area that currently owns each key; an older area of the same key no longer writes.
    QHash<QString, QAbstractScrollArea *> m_owners;
};

} // namespace ui
