/*
 * Stacks a dialog's content in one vertical column whose width comes from the card width less the
 * padding on both sides. Parts are appended below what is already there, so the order of the calls
 * is the order on screen. The column has no spacing of its own: the gaps are the gapAbove values
 * the callers pass, and the header gets none.
 */
#include "ui/kit/dialog_card_layout.h"

#include "ui/kit/flow_layout.h"
#include "ui/shell/dialog_column.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace ui {

DialogCardLayout::DialogCardLayout(QWidget *dialog, int cardWidth)
{
    // A card 400 wide leaves 400 - 2 * 24 = 352 for the column.
    auto *column = new DialogColumn(cardWidth - 2 * kCardPadding);
    m_column = new QVBoxLayout(column);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // This becomes the dialog's own layout, so the dialog must not have one yet.
    auto *outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(column);
}

QLabel *DialogCardLayout::addHeader(const Header &header)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(header.spacing);
    if (header.leading)
        row->addWidget(header.leading, 0, Qt::AlignTop);
    auto *title = new QLabel(header.title);
    if (!header.titleIdentifier.isEmpty())
        title->setObjectName(header.titleIdentifier);
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    QFont font = title->font();
    font.setPixelSize(18);
    font.setWeight(QFont::ExtraBold);
    title->setFont(font);
    // Stretch 1 gives the title the width the other widgets leave, which pushes the close button
    // to the right edge.
    row->addWidget(title, 1);
    if (header.close)
        row->addWidget(header.close, 0, Qt::AlignTop);
    m_column->addLayout(row);
    return title;
}

QLabel *DialogCardLayout::addBody(const QString &text, const QString &identifier, int gapAbove)
{
    auto *body = new QLabel(text);
    if (!identifier.isEmpty())
        body->setObjectName(identifier);
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    body->setProperty("corvaneRole", QStringLiteral("secondary"));
    m_column->addSpacing(gapAbove);
    m_column->addWidget(body);
    return body;
}

void DialogCardLayout::addLayout(QLayout *layout, int gapAbove)
{
    m_column->addSpacing(gapAbove);
    m_column->addLayout(layout);
}

FlowLayout *DialogCardLayout::addButtons(int gapAbove)
{
    auto *buttons = new QWidget;
    auto *flow = new FlowLayout(8, 8, buttons);
    flow->setContentsMargins(0, 0, 0, 0);
    flow->setRowAlignment(Qt::AlignRight);
    m_column->addSpacing(gapAbove);
    m_column->addWidget(buttons);
    return flow;
}

} // namespace ui
