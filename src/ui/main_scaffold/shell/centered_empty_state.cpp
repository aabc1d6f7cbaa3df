/*
 * Builds a centred message block in its constructor: an icon circle, a title, a body and an action
 * button stacked between two stretches. The stack goes into a CenteredColumn, which receives the
 * maximum width. The circle reads its colours at every paint, while the button's icon is made
 * once.
 */
#include "ui/main_scaffold/shell/centered_empty_state.h"

#include "ui/kit/centered_column.h"
#include "ui/main_scaffold/shell/shell_painting.h"
#include "ui/pictures/material_icons.h"
#include "ui/theme/app_colors.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui {

namespace {

constexpr int kCircleSize = 64;
constexpr int kIconSize = 30;
constexpr int kButtonIconSize = 18;

// Painted by hand rather than set as a pixmap, so a repaint after a palette change uses the new
// colours.
class IconCircle : public QWidget
{
public:
    IconCircle(QString icon, QWidget *parent)
        : QWidget(parent)
        , m_icon(std::move(icon))
    {
        setObjectName(QStringLiteral("centeredEmptyStateIcon"));
        setFixedSize(kCircleSize, kCircleSize);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppColorPalette &colors = AppColors::current();
        // Without this the default pen would add an outline around the circle.
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors.primarySoft);
        painter.drawEllipse(QRectF(rect()));
        // Centres the icon: (64 - 30) / 2 = 17 px on each side. Dividing by 2.0 keeps the half
        // pixel should the difference become odd.
        const qreal inset = (kCircleSize - kIconSize) / 2.0;
        drawShellIcon(painter, this, m_icon, QRectF(inset, inset, kIconSize, kIconSize), colors.primary);
    }

private:
    QString m_icon;
};

} // namespace

CenteredEmptyState::CenteredEmptyState(QString icon, QString body, QString title, QString actionLabel,
                                       std::function<void()> action, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("centeredEmptyState"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    // No automatic spacing, so the gaps are exactly the ones added by hand: 16 below the circle, 8
    // below the title and 20 above the button.
    column->setSpacing(0);
    // A box taller than the state leaves the room above and below it: the icon, texts and
    // button keep their gaps instead of spreading over the box.
    column->addStretch(1);
    column->addWidget(new IconCircle(std::move(icon), content), 0, Qt::AlignHCenter);
    column->addSpacing(16);

    m_title = new QLabel(title, content);
    m_title->setObjectName(QStringLiteral("centeredEmptyStateTitle"));
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(18);
    titleFont.setWeight(QFont::Bold);
    m_title->setFont(titleFont);
    m_body = new QLabel(body, content);
    m_body->setObjectName(QStringLiteral("centeredEmptyStateBody"));
    m_body->setProperty("corvaneRole", QStringLiteral("secondary"));
    QFont bodyFont = m_body->font();
    bodyFont.setPixelSize(14);
    m_body->setFont(bodyFont);
    // Both texts are shown literally, with no markup read from them, and wrap, so a long one grows
    // downwards within the column's width.
    for (QLabel *label : {m_title, m_body}) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    }
    column->addWidget(m_title);
    column->addSpacing(8);
    column->addWidget(m_body);
    column->addSpacing(20);

    m_button = new QPushButton(actionLabel, content);
    m_button->setObjectName(QStringLiteral("centeredEmptyStateAction"));
    m_button->setProperty("corvaneButton", QStringLiteral("filled"));
    m_button->setCursor(Qt::PointingHandCursor);
    // White is fixed here for the filled button; this icon does not follow the palette as the
    // circle does.
    m_button->setIcon(QIcon(paintMaterialIcon(QStringLiteral("add_rounded"), kButtonIconSize, Qt::white, 2.0)));
    m_button->setIconSize(QSize(kButtonIconSize, kButtonIconSize));
    m_button->setMinimumHeight(40);
    // An empty action stays unconnected, because calling an empty std::function throws. The button
    // is still shown, but a click then does nothing.
    if (action)
        connect(m_button, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
    column->addWidget(m_button, 0, Qt::AlignHCenter);
    // Equal to the stretch at the top, so 100 px of spare height splits into 50 above and 50
    // below.
    column->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new CenteredColumn(content, maxColumnWidth, {}, this));
}

} // namespace ui
