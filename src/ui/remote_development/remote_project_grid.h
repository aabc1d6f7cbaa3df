#pragma once

#include <QList>
#include <QWidget>

class QGridLayout;

namespace ui {

// The project cards in rows: 3 columns from 1000 logical pixels on, 2 from 640, else 1, all of
// one width, 12 pixels apart both ways, in the order they were added.
class RemoteProjectGrid : public QWidget
{
    Q_OBJECT

public:
    static constexpr int spacing = 12;

    explicit RemoteProjectGrid(QWidget *parent = nullptr);
    void addCard(QWidget *card);
    int columns() const { return m_columns; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange(int columns);

    QGridLayout *m_grid;
    QList<QWidget *> m_cards;
    int m_columns = 0;
};

} // namespace ui
