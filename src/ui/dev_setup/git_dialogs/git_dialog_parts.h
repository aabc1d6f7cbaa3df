#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace ui {

// Pieces both Git dialogs are built from.
namespace git_dialog_parts {

// The rounded box of a token's state: `panel` fill, `border` outline.
class StatusBox : public QWidget
{
public:
    explicit StatusBox(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The 8-pixel dot of a token's state: `success` when good, `warning` otherwise.
class StatusDot : public QWidget
{
public:
    explicit StatusDot(QWidget *parent = nullptr);
    void setGood(bool good);
    bool isGood() const { return m_good; }
    QSize sizeHint() const override { return {8, 8}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_good = false;
};

QLabel *plainLabel(const QString &objectName, QWidget *parent = nullptr);
QLabel *titleLabel(const QString &objectName, const QString &text);
QPushButton *button(const QString &objectName, const QString &text, const QString &look);
// A small spinner in `primary` beside a secondary text, or alone and centred when the text is
// empty.
QWidget *checkingRow(const QString &objectName, const QString &text);
// The text with a word joiner between each two characters, so that a line breaks inside it only
// when it alone is wider than the line (a folder path otherwise breaks after "C:").
QString keptTogether(const QString &text);

} // namespace git_dialog_parts

} // namespace ui
