/*
 * Provides the widgets the settings are made of: a titled column of rows, a row that can act as a
 * button, and a picture of the user. A caller puts rows into the section's inner layout and fills
 * each row through its setters, which update what is visible at once. Mouse releases and key
 * presses on a row both end in tap(), which runs the stored action. The avatar paints its initials
 * until the loader delivers an image, then repaints with it.
 */
#include "ui/settings/settings_parts.h"

#include "ui/kit/eliding_label.h"
#include "ui/pictures/media_url.h"
#include "ui/pictures/project_icons.h"
#include "ui/pictures/tool_pictures.h"
#include "ui/theme/app_colors.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace ui {

namespace {

constexpr int kImageBox = 40;
constexpr int kImageSize = 22;
constexpr int kAvatarSize = 46;
constexpr qreal kAvatarRadius = 16;

} // namespace

QString initialsFromUser(const QString &text)
{
    // An empty slug leaves the rule to the one text.
    return projectInitials(text, QString());
}

SettingsSectionBlock::SettingsSectionBlock(const QString &identifier, const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_title(new QLabel(title, this))
    , m_rows(new QVBoxLayout)
{
    setObjectName(identifier);
    m_title->setObjectName(identifier + QStringLiteral("-title"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setProperty("corvaneRole", QStringLiteral("secondary"));
    QFont font = m_title->font();
    font.setPixelSize(12);
    font.setWeight(QFont::ExtraBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    m_title->setFont(font);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(m_title);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(10);
    // Nesting gives the inner layout its owner, so widgets added through rows() become children of
    // this block.
    layout->addLayout(m_rows);
}

QString SettingsSectionBlock::title() const
{
    return m_title->text();
}

SettingsActionRow::SettingsActionRow(const QString &identifier, QWidget *parent)
    : QFrame(parent)
    , m_image(new QLabel(this))
    , m_title(new QLabel(this))
    , m_subtitle(new ElidingLabel(QString(), 2, this))
    , m_row(new QHBoxLayout(this))
{
    setObjectName(identifier);
    setAccessibleName(identifier);
    setProperty("corvaneBox", QStringLiteral("panel"));
    // Makes Qt repaint the row when the pointer enters or leaves it, which hover styling depends
    // on.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The 40 px picture box and these vertical margins need 60 px, less than the minimum height of
    // 62 set below, so hiding the picture does not lower the row.
    m_row->setContentsMargins(14, 10, 10, 10);
    // Rows with and without a picture are equally tall.
    setMinimumHeight(kImageBox + 22);
    m_row->setSpacing(14);
    m_image->setFixedSize(kImageBox, kImageBox);
    m_image->setAlignment(Qt::AlignCenter);
    m_image->hide();
    m_row->addWidget(m_image, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    m_title->setTextFormat(Qt::PlainText);
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(14);
    titleFont.setWeight(QFont::Bold);
    m_title->setFont(titleFont);
    // The title's own width is ignored: a long title takes what the row has left and does not
    // force it wider.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_subtitle->setTextStyle(12, QFont::Normal);
    m_subtitle->hide();
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    m_row->addLayout(texts, 1);
}

// The path is remembered even when no picture can be made from it, so imageAsset() tells what was
// asked for and not what is visible. A missing picture hides the box unless its place is kept.
void SettingsActionRow::setImage(const std::optional<QString> &assetPath)
{
    m_asset = assetPath;
    if (!assetPath) {
        m_image->clear();
        m_image->setVisible(m_keepsImagePlace);
        return;
    }
    const qreal ratio = devicePixelRatioF();
    QPixmap picture = assetPicture(*assetPath, kImageSize, ratio);
    m_image->setPixmap(picture);
    m_image->setVisible(!picture.isNull() || m_keepsImagePlace);
}

void SettingsActionRow::setKeepsImagePlace(bool keep)
{
    m_keepsImagePlace = keep;
    // Runs the stored path through setImage() again, because the rule for showing the box lives
    // there.
    setImage(m_asset);
}

// Puts the view before the hidden picture box and forgets the picture. Calling
// setKeepsImagePlace(true) afterwards would show the empty box again beside the view, so that
// choice belongs before this call.
void SettingsActionRow::setLeading(QWidget *view)
{
    m_asset.reset();
    m_image->hide();
    m_row->insertWidget(0, view, 0, Qt::AlignVCenter);
}

void SettingsActionRow::setTitleStyle(int pixelSize, int weight)
{
    QFont font = m_title->font();
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    m_title->setFont(font);
}

void SettingsActionRow::setTitle(const QString &title)
{
    m_title->setText(title);
}

void SettingsActionRow::setSubtitle(const QString &subtitle)
{
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}

QString SettingsActionRow::title() const
{
    return m_title->text();
}

QString SettingsActionRow::subtitle() const
{
    return m_subtitle->text();
}

void SettingsActionRow::setTrailing(QWidget *view)
{
    // Without this check, passing the current view again would delete it and then add the dangling
    // pointer to the layout.
    if (m_trailing == view)
        return;
    // Deletes at once, so code running inside the old view, such as its click handler, must not
    // call this. A view already destroyed elsewhere reads as null here and the delete does
    // nothing.
    delete m_trailing.data();
    m_trailing = view;
    if (view)
        m_row->addWidget(view, 0, Qt::AlignVCenter);
}

// An empty action turns the row back into plain content: the hand cursor and the keyboard focus go
// together with the action.
void SettingsActionRow::setTapAction(std::function<void()> action)
{
    m_tap = std::move(action);
    setCursor(m_tap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(m_tap ? Qt::StrongFocus : Qt::NoFocus);
    setProperty("corvaneTappable", bool(m_tap));
}

void SettingsActionRow::tap()
{
    if (m_tap) {
        // A copy: the action may replace the row's action while it runs.
        const std::function<void()> action = m_tap;
        action();
    }
}

void SettingsActionRow::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    QFrame::mousePressEvent(event);
}

void SettingsActionRow::mouseReleaseEvent(QMouseEvent *event)
{
    // A click needs a left press on this row and a left release inside it. Pressing here and
    // letting go outside does nothing. The action runs last, after the press state is reset and
    // the base class has seen the event.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    QFrame::mouseReleaseEvent(event);
    if (click)
        tap();
}

void SettingsActionRow::keyPressEvent(QKeyEvent *event)
{
    if (m_tap && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        tap();
        event->accept();
        return;
    }
    QFrame::keyPressEvent(event);
}

void SettingsActionRow::showEvent(QShowEvent *event)
{
    // The theme is known once the row sits in the window.
    m_subtitle->setColor(AppColors::of(this).textSecondary);
    QFrame::showEvent(event);
}

SettingsAvatar::SettingsAvatar(const QString &initials, const QString &resolvedUrl, QWidget *parent,
                               NetworkImageLoader *loader)
    : QWidget(parent)
    , m_initials(initials)
{
    setObjectName(QStringLiteral("settings-user-avatar"));
    setFixedSize(kAvatarSize, kAvatarSize);
    // A blank address starts no request, so imageResolved is not emitted and the initials stay.
    if (resolvedUrl.trimmed().isEmpty())
        return;
    loadMediaImage(
        resolvedUrl, kAvatarSize, this,
        [this](const QImage &image) {
            // Stored before showsImage() is asked, so a null image is reported as not loaded and
            // the initials remain.
            m_image = image;
            update();
            Q_EMIT imageResolved(showsImage());
        },
        [this] { Q_EMIT imageResolved(false); }, loader);
}

void SettingsAvatar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(0, 0, width(), height());
    QPainterPath square;
    square.addRoundedRect(box, kAvatarRadius, kAvatarRadius);
    if (!m_image.isNull()) {
        painter.setClipPath(square);
        // Fills the square and cuts off the overhang evenly. A 200 × 100 image becomes 92 × 46 in
        // the 46 px box and is drawn from x = -23, losing 23 px on each side.
        const QSize scaled = m_image.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
        painter.drawImage(QRect(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled),
                          m_image);
        return;
    }
    // The colours are looked up on each paint, so the next repaint after a theme change uses the
    // new ones.
    const AppColorPalette &colors = AppColors::of(this);
    QLinearGradient gradient(box.topLeft(), box.bottomRight());
    gradient.setColorAt(0, colors.primary);
    gradient.setColorAt(1, colors.accent);
    painter.fillPath(square, gradient);
    QFont font = this->font();
    font.setPixelSize(16);
    font.setWeight(QFont::Black);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, m_initials);
}

} // namespace ui
