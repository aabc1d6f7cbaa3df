/*
 * Builds the screen shown during launch and a plain themed background for other content. The
 * launch body stacks logo, name, caption, spinner and status line once, in its constructor;
 * afterwards setStatus changes the text, and change events renew the status colour. Both widgets
 * fill themselves with the theme's background when they paint.
 */
#include "ui/brand/local_client_shell.h"

#include "ui/brand/brand_texts.h"
#include "ui/brand/corvane_brand.h"
#include "ui/kit/centered_column.h"
#include "ui/kit/circular_spinner.h"
#include "ui/kit/eliding_label.h"
#include "ui/theme/app_colors.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace ui {

namespace {
constexpr int kColumnMaxWidth = 400;
constexpr int kSideMargin = 32;
constexpr int kStatusBoxHeight = 44;
} // namespace

LocalClientShellBackground::LocalClientShellBackground(QWidget *child, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
{
    setObjectName(QStringLiteral("localClientShellBackground"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Adding the child to the layout makes this widget its parent, and so its owner. With a null
    // child just the background remains.
    if (m_child)
        layout->addWidget(m_child);
}

void LocalClientShellBackground::paintEvent(QPaintEvent *)
{
    // The colour is looked up on each paint and not stored, so a repaint is enough after a theme
    // change.
    QPainter(this).fillRect(rect(), AppColors::of(this).background);
}

LocalClientLaunchBody::LocalClientLaunchBody(const QString &status, QWidget *parent)
    : QWidget(parent)
    , m_status(new ElidingLabel(QString(), 2))
{
    setObjectName(QStringLiteral("localClientLaunchBody"));
    // The parts are made without a parent; layout->addWidget places them under content, which owns
    // them from then on.
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The layout counts the 120 square alone. The glow's rings reach up to 39.6 beyond it, so they
    // overlap the gap of 28 below.
    auto *logo = new CorvaneLogoMark(120, true);
    logo->setObjectName(QStringLiteral("localClientLaunchLogo"));
    layout->addWidget(logo, 0, Qt::AlignHCenter);
    layout->addSpacing(28);

    auto *name = new QLabel(corvaneBrandFullName());
    name->setObjectName(QStringLiteral("localClientLaunchName"));
    name->setTextFormat(Qt::PlainText);
    name->setAlignment(Qt::AlignHCenter);
    QFont nameFont = name->font();
    nameFont.setPixelSize(24);
    nameFont.setWeight(QFont::ExtraBold);
    name->setFont(nameFont);
    layout->addWidget(name);
    layout->addSpacing(6);

    auto *caption = new QLabel(brand_texts::caption);
    caption->setObjectName(QStringLiteral("localClientLaunchCaption"));
    caption->setTextFormat(Qt::PlainText);
    caption->setAlignment(Qt::AlignHCenter);
    caption->setProperty("corvaneRole", QStringLiteral("muted"));
    QFont captionFont = caption->font();
    captionFont.setPixelSize(13);
    captionFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    caption->setFont(captionFont);
    layout->addWidget(caption);
    layout->addSpacing(32);

    auto *spinner = new CircularSpinner(28);
    spinner->setObjectName(QStringLiteral("localClientLaunchSpinner"));
    layout->addWidget(spinner, 0, Qt::AlignHCenter);
    layout->addSpacing(16);

    // A fixed box, so a longer or shorter status never moves the parts above it; what does not
    // fit in two lines ends with an ellipsis.
    m_status->setObjectName(QStringLiteral("localClientLaunchStatus"));
    // Aligned to the top, so a status of one line stays close to the spinner and its first line
    // does not move when a second one appears.
    m_status->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_status->setFixedHeight(kStatusBoxHeight);
    layout->addWidget(m_status);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // This stretch and the equal one after the column share the spare height, which keeps the
    // column in the vertical middle.
    outer->addStretch(1);
    auto *column = new CenteredColumn(content, kColumnMaxWidth, QMargins(kSideMargin, 0, kSideMargin, 0));
    column->setObjectName(QStringLiteral("localClientLaunchColumn"));
    outer->addWidget(column);
    outer->addStretch(1);
    setStatus(status);
    // A first colour from the parent known now; changeEvent sets it again when the body moves to
    // another parent.
    m_status->setColor(AppColors::of(this).textSecondary);
}

void LocalClientLaunchBody::setStatus(const QString &status)
{
    // Outer white space is dropped, so "  Loading\n" is shown as "Loading" and a text of blanks
    // becomes empty.
    const QString trimmed = status.trimmed();
    m_status->setText(trimmed);
    // Kept in the layout while empty: the box holds its place.
    m_status->setVisible(true);
}

QString LocalClientLaunchBody::status() const
{
    return m_status->text();
}

void LocalClientLaunchBody::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The secondary colour of the theme in effect, also after a change of brightness.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange ||
        event->type() == QEvent::ParentChange)
        m_status->setColor(AppColors::of(this).textSecondary);
}

void LocalClientLaunchBody::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), AppColors::of(this).background);
}

} // namespace ui
