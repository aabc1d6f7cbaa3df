#pragma once

#include <QString>

class QLabel;
class QLayout;
class QVBoxLayout;
class QWidget;

namespace ui {

class FlowLayout;

// The content of a small dialog's card, laid out the way those dialogs share: a header row with
// the title (bold 18 px, wrapping) between an optional picture and an optional close button, the
// body text under it, any further content, and the buttons at the bottom on the right, wrapping
// under each other when the card is narrow. The parts are added top to bottom, each with the gap
// above it.
class DialogCardLayout
{
public:
    // The dialog host pads its card by this much on every side.
    static constexpr int kCardPadding = 24;

    struct Header
    {
        QString title;
        // The title label's identifier; empty for none.
        QString titleIdentifier;
        // Before the title, at its top (a warning picture); null for none.
        QWidget *leading = nullptr;
        // After the title, at its top (the close icon); null for none.
        QWidget *close = nullptr;
        int spacing = 8;
    };

    // Lays the dialog's content out for a card cardWidth wide.
    DialogCardLayout(QWidget *dialog, int cardWidth);

    QLabel *addHeader(const Header &header);
    // Secondary, wrapping plain text; an empty identifier leaves the label without one.
    QLabel *addBody(const QString &text, const QString &identifier, int gapAbove);
    void addLayout(QLayout *layout, int gapAbove);
    // The row to add the buttons to, in reading order.
    FlowLayout *addButtons(int gapAbove);

private:
    QVBoxLayout *m_column;
};

} // namespace ui
