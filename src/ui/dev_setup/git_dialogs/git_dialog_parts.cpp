/*
 * Provides small pieces for dialogs: two self-painted widgets, factories for labels, buttons and a
 * progress row, and a text helper against line breaks. The painted widgets read the palette at
 * each paint. The factories name what they make, and apart from plainLabel, which accepts a
 * parent, they return it without one, so it belongs to the caller until a layout or parent takes
 * it.
 */
#include "ui/dev_setup/git_dialogs/git_dialog_parts.h"

#include "ui/kit/circular_spinner.h"
#include "ui/theme/app_colors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace ui::git_dialog_parts {

namespace {

constexpr int kSpinnerSize = 18;

} // namespace

StatusBox::StatusBox(QWidget *parent)
    : QWidget(parent)
{
}

void StatusBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppColorPalette &colors = AppColors::of(this);
    painter.setPen(QPen(colors.border, 1));
    painter.setBrush(colors.panel);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

StatusDot::StatusDot(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(8, 8);
}

void StatusDot::setGood(bool good)
{
    m_good = good;
    update();
}

void StatusDot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppColorPalette &colors = AppColors::of(this);
    // Without a pen the circle fills the 8 by 8 square exactly; an outline would reach past its
    // edge and be cut.
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_good ? colors.success : colors.warning);
    painter.drawEllipse(QRectF(rect()));
}

QLabel *plainLabel(const QString &objectName, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel *titleLabel(const QString &objectName, const QString &text)
{
    QLabel *title = plainLabel(objectName);
    title->setText(text);
    title->setWordWrap(true);
    QFont font = title->font();
    font.setPixelSize(18);
    font.setWeight(QFont::ExtraBold);
    title->setFont(font);
    return title;
}

QPushButton *button(const QString &objectName, const QString &text, const QString &look)
{
    auto *pushButton = new QPushButton(text);
    pushButton->setObjectName(objectName);
    pushButton->setAccessibleName(text);
    // Set before the button is first shown. A style sheet rule that depends on a property does not
    // follow later changes until the style is applied again.
    pushButton->setProperty("corvaneButton", look);
    pushButton->setCursor(Qt::PointingHandCursor);
    return pushButton;
}

// The children's names derive from the row's: a row named x holds xSpinner and, if there is a
// text, xText.
QWidget *checkingRow(const QString &objectName, const QString &text)
{
    auto *row = new QWidget;
    row->setObjectName(objectName);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(10);
    auto *spinner = new CircularSpinner(kSpinnerSize);
    spinner->setObjectName(objectName + QStringLiteral("Spinner"));
    // With no text the spinner stands alone between two equal stretches, which centre it.
    if (text.isEmpty()) {
        layout->addStretch(1);
        layout->addWidget(spinner);
        layout->addStretch(1);
        return row;
    }
    layout->addWidget(spinner);
    QLabel *label = plainLabel(objectName + QStringLiteral("Text"));
    label->setText(text);
    label->setWordWrap(true);
    label->setProperty("corvaneRole", QStringLiteral("secondary"));
    layout->addWidget(label, 1);
    return row;
}

// Puts a word joiner between neighbouring characters so that the text does not wrap inside. "a-b"
// grows from 3 to 5 characters, so the result is for display and no longer equals the original
// when compared.
QString keptTogether(const QString &text)
{
    static const QChar wordJoiner(0x2060);
    QString joined;
    joined.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A low surrogate is the second half of a character that takes two units, and a joiner
        // before it would tear the pair apart. A single emoji of two units thus comes out
        // unchanged.
        if (i > 0 && !text.at(i).isLowSurrogate())
            joined.append(wordJoiner);
        joined.append(text.at(i));
    }
    return joined;
}

} // namespace ui::git_dialog_parts
