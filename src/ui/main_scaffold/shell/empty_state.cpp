/*
 * A column with a bold 18 px title over a 14 px body in the secondary role, both set as wrapped
 * plain text, where an empty body is hidden.
 */
#include "ui/main_scaffold/shell/empty_state.h"

#include <QLabel>
#include <QVBoxLayout>

namespace ui {

EmptyState::EmptyState(QString title, QString body, QWidget *parent)
    : QWidget(parent)
    , m_title(new QLabel(title, this))
    , m_body(new QLabel(body, this))
{
    setObjectName(QStringLiteral("emptyState"));
    m_title->setObjectName(QStringLiteral("emptyStateTitle"));
    m_body->setObjectName(QStringLiteral("emptyStateBody"));
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(18);
    titleFont.setWeight(QFont::Bold);
    m_title->setFont(titleFont);
    QFont bodyFont = m_body->font();
    bodyFont.setPixelSize(14);
    m_body->setFont(bodyFont);
    m_body->setProperty("corvaneRole", QStringLiteral("secondary"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (QLabel *label : {m_title, m_body}) {
        // Plain text keeps Qt from guessing rich text, so a string holding angle brackets is shown
        // literally.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // Without text interaction the labels neither select text nor act on links.
        label->setTextInteractionFlags(Qt::NoTextInteraction);
        layout->addWidget(label);
    }
    // A title alone stands without the gap of an empty line under it.
    m_body->setVisible(!body.isEmpty());
}

} // namespace ui
