/*
 * Shows the sign-in form or a waiting spinner, depending on the session, and moves on to the home
 * route once the session is authenticated. The screen builds both pages once and then only
 * switches and updates them from rebuild(), which runs at construction and on the session's
 * changed signal. A click on the button starts the sign-in and ignores its return; the result
 * comes back through that same signal. The button and the error banner hold no session logic and
 * show what rebuild() hands them.
 */
#include "ui/auth/auth_screen.h"

#include "core/core_texts.h"
#include "core/di.h"
#include "core/logger.h"
#include "core/session/auth_session_service.h"
#include "platform/app_error.h"
#include "ui/brand/corvane_brand.h"
#include "ui/brand/local_client_shell.h"
#include "ui/kit/centered_column.h"
#include "ui/kit/circular_spinner.h"
#include "ui/l10n/app_localizations.h"
#include "ui/pictures/material_icons.h"
#include "ui/shell/app_routes.h"
#include "ui/shell/navigator.h"
#include "ui/theme/app_colors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedLayout>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace ui {

namespace {

constexpr int kColumnMaxWidth = 400;
// The button's layout margins take 8 of this, leaving 44 pixels, room for two label lines at the
// 14 pixel font that build() sets.
constexpr int kButtonHeight = 52;
constexpr int kBusySpinnerSize = 18;

// The session outlives every screen; the sign-in's outcome arrives as its notification.
QCoro::Task<void> startSignIn(core::AuthSessionService *session)
{
    // Nobody awaits this task, so an exception that left it would go unseen; both handlers turn it
    // into a log entry.
    try {
        co_await session->startSignIn();
    } catch (const std::exception &error) {
        core::BvLogger::error(core::core_texts::logSignInFailed, error);
    } catch (...) {
        core::BvLogger::error(core::core_texts::logSignInFailed, std::current_exception());
    }
}

// Plain text keeps a message with angle brackets from being read as markup, which matters for
// error texts. Without a parent the label is owned by the widget whose layout it is added to.
QLabel *plainLabel(const QString &objectName, const QString &role, QWidget *parent = nullptr)
{
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    if (!role.isEmpty())
        label->setProperty("corvaneRole", role);
    return label;
}

// The registry's session; a screen without one cannot be built.
core::AuthSessionService &registeredSession()
{
    if (!core::di.isRegistered<core::AuthSessionService>())
        throw platform::AppError(QStringLiteral("The session is not registered."));
    return core::di.get<core::AuthSessionService>();
}

} // namespace

// The button's own text stays empty and the child label shows the words, so the accessible name
// has to be set explicitly.
SignInButton::SignInButton(const QString &label, QWidget *parent)
    : QPushButton(parent)
    , m_icon(new QLabel(this))
    , m_spinner(new CircularSpinner(kBusySpinnerSize, QColor(Qt::white), {}, this))
    , m_label(new QLabel(label, this))
{
    setObjectName(QStringLiteral("local-auth-sign-in"));
    setAccessibleName(label);
    setProperty("corvaneButton", QStringLiteral("filled"));
    setFixedHeight(kButtonHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Icon and label are children, so a label longer than a narrow window wraps instead of
    // being cut off.
    m_icon->setObjectName(QStringLiteral("local-auth-sign-in-icon"));
    m_icon->setTextFormat(Qt::PlainText);
    m_icon->setFixedSize(20, 20);
    m_icon->setPixmap(paintMaterialIcon(QStringLiteral("login"), 20, Qt::white, devicePixelRatioF()));
    m_spinner->setObjectName(QStringLiteral("local-auth-sign-in-spinner"));
    m_label->setObjectName(QStringLiteral("local-auth-sign-in-label"));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setProperty("corvaneRole", QStringLiteral("onPrimary"));
    // The children cover the button's face. Letting mouse events pass through them makes a click
    // on icon or text reach the button.
    for (QWidget *part :
         {static_cast<QWidget *>(m_icon), static_cast<QWidget *>(m_spinner), static_cast<QWidget *>(m_label)})
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 4, 12, 4);
    row->setSpacing(8);
    row->addStretch(1);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    row->addWidget(m_spinner, 0, Qt::AlignVCenter);
    row->addWidget(m_label, 0, Qt::AlignVCenter);
    row->addStretch(1);
    // Comes last because it shows and hides the children and polishes the style with the
    // properties set above.
    setBusy(false);
}

QString SignInButton::label() const
{
    return m_label->text();
}

// Wrapping is measured only in resizeEvent(), so set the font before the button is laid out, as
// build() does.
void SignInButton::setLabelFont(const QFont &font)
{
    m_label->setFont(font);
}

void SignInButton::resizeEvent(QResizeEvent *event)
{
    QPushButton::resizeEvent(event);
    // One line while it fits; two rather than a cut-off label on a narrow window.
    const int room = width() - 2 * 12 - 20 - 8;
    // The margins, the 20 pixel icon and the gap are taken off first: a width of 200 leaves 148,
    // so a text 149 wide wraps and one of 148 stays on one line.
    m_label->setWordWrap(m_label->fontMetrics().horizontalAdvance(m_label->text()) > room);
}

void SignInButton::setBusy(bool busy)
{
    m_busy = busy;
    setEnabled(!busy);
    // Busy, it keeps its colour: the spinner says why it does not take a click.
    setProperty("corvaneBusy", busy);
    // A style sheet does not re-evaluate property selectors when a dynamic property changes;
    // polishing again makes the new value count.
    style()->unpolish(this);
    style()->polish(this);
    // The spinner takes the icon's place while busy.
    m_icon->setVisible(!busy);
    m_spinner->setVisible(busy);
}

AuthErrorBanner::AuthErrorBanner(QWidget *parent)
    : QWidget(parent)
    , m_label(plainLabel(QStringLiteral("authErrorMessage"), QStringLiteral("danger")))
{
    setObjectName(QStringLiteral("authErrorBanner"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->addWidget(m_label);
}

void AuthErrorBanner::setMessage(const QString &message)
{
    m_label->setText(message);
}

QString AuthErrorBanner::message() const
{
    return m_label->text();
}

void AuthErrorBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The colour is read on each paint, so a changed theme shows with the next repaint.
    QColor fill = AppColors::of(this).danger;
    QColor outline = fill;
    fill.setAlphaF(0.08f);
    outline.setAlphaF(0.25f);
    QPainterPath box;
    // The one pixel pen is centred on the path. Moving the path in by half a pixel, from 0 to 0.5
    // on the left, makes the line fill whole pixels and stay inside the widget.
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter.fillPath(box, fill);
    painter.setPen(QPen(outline, 1));
    painter.drawPath(box);
}

// The registry lookup runs before the widget is constructed, so a missing session throws with
// nothing built.
AuthScreen::AuthScreen(QWidget *parent)
    : AuthScreen(registeredSession(), parent)
{
}

// build() has to run first, since rebuild() uses the pages, banner and button it creates. The
// direct call to rebuild() is needed because the signal reports only later changes, and the
// session may already be authenticated.
AuthScreen::AuthScreen(core::AuthSessionService &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("authScreen"));
    build();
    connect(&m_session, &core::AuthSessionService::changed, this, &AuthScreen::rebuild);
    rebuild();
}

// The pages are picked by index in rebuild(), so the order of the two addWidget() calls on m_pages
// is fixed: waiting page 0, form page 1. Texts are looked up once, here.
void AuthScreen::build()
{
    const AppLocalizations &t = AppLocalizations::of(this);
    m_pages = new QStackedLayout(this);

    // Signed in: a plain window with a centred spinner until the main window takes over.
    auto *waiting = new QWidget;
    waiting->setObjectName(QStringLiteral("authSignedIn"));
    auto *waitingLayout = new QVBoxLayout(waiting);
    waitingLayout->addWidget(new CircularSpinner(36), 0, Qt::AlignCenter);
    m_pages->addWidget(new LocalClientShellBackground(waiting));

    // Not signed in: the form in a centred, scrollable column.
    // Made below this screen at once: the brand reads the table and the theme from above.
    auto *form = new QWidget(this);
    auto *layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    CorvaneBrandLockup::Options lockupOptions;
    lockupOptions.centered = true;
    lockupOptions.showCaption = true;
    auto *lockup = new CorvaneBrandLockup(lockupOptions, form);
    lockup->setObjectName(QStringLiteral("authBrandLockup"));
    layout->addWidget(lockup);
    layout->addSpacing(32);

    QLabel *title = plainLabel(QStringLiteral("authTitle"), QStringLiteral("heading"));
    title->setText(t.intro_title());
    QFont titleFont = title->font();
    titleFont.setPixelSize(28);
    titleFont.setWeight(QFont::ExtraBold);
    title->setFont(titleFont);
    layout->addWidget(title);
    layout->addSpacing(10);

    QLabel *subtitle = plainLabel(QStringLiteral("authSubtitle"), QStringLiteral("secondary"));
    subtitle->setText(t.local_auth_subtitle());
    QFont subtitleFont = subtitle->font();
    subtitleFont.setPixelSize(15);
    subtitle->setFont(subtitleFont);
    layout->addWidget(subtitle);
    layout->addSpacing(28);

    m_banner = new AuthErrorBanner;
    layout->addWidget(m_banner);
    // A widget rather than layout spacing, because it can be hidden together with the banner and
    // then takes no room.
    m_bannerGap = new QWidget;
    m_bannerGap->setFixedHeight(16);
    layout->addWidget(m_bannerGap);

    m_button = new SignInButton(t.local_auth_sign_in_cta());
    QFont buttonFont = m_button->font();
    buttonFont.setPixelSize(14);
    buttonFont.setWeight(QFont::DemiBold);
    m_button->setLabelFont(buttonFont);
    layout->addWidget(m_button);
    connect(m_button, &QPushButton::clicked, this, [this] {
        // A QCoro task starts running when it is called, and dropping the task object does not
        // cancel it.
        QCoro::Task<void> signingIn = startSignIn(&m_session);
        Q_UNUSED(signingIn);
    });

    auto *centring = new QWidget;
    auto *centringLayout = new QVBoxLayout(centring);
    centringLayout->setContentsMargins(0, 0, 0, 0);
    // The stretches above and below centre the form while the window is taller than it; when it is
    // not, they shrink to nothing and the area scrolls.
    centringLayout->addStretch(1);
    auto *column = new CenteredColumn(form, kColumnMaxWidth, QMargins(32, 24, 32, 24));
    column->setObjectName(QStringLiteral("authColumn"));
    centringLayout->addWidget(column);
    centringLayout->addStretch(1);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("authScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the content grow to the viewport's size, without which the stretches would have no room
    // to share.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(centring);
    scroll->viewport()->setAutoFillBackground(false);
    // Must come after setWidget(), which switches the background fill of its widget on.
    centring->setAutoFillBackground(false);
    m_pages->addWidget(new LocalClientShellBackground(scroll));
}

// When signed in, the form is left as it was and only the page changes. Otherwise a missing error
// message becomes an empty string, which hides both the banner and the gap under it.
void AuthScreen::rebuild()
{
    if (m_session.isAuthenticated()) {
        m_pages->setCurrentIndex(0);
        leaveWhenTopmost();
        return;
    }
    m_pages->setCurrentIndex(1);
    const QString error = m_session.errorMessage().value_or(QString());
    m_banner->setMessage(error);
    m_banner->setVisible(!error.isEmpty());
    m_bannerGap->setVisible(!error.isEmpty());
    m_button->setBusy(m_session.isBusy());
}

// The flag merges several notifications that arrive before the timer fires into one navigation.
void AuthScreen::leaveWhenTopmost()
{
    if (m_leaving)
        return;
    m_leaving = true;
    // The move waits for the event loop, so the route is not replaced in the middle of the
    // constructor or a signal handler. With this screen as context, the call is dropped if the
    // screen is destroyed first.
    QTimer::singleShot(0, this, [this] {
        // Reset before the early returns, so that a later notification can try again.
        m_leaving = false;
        Navigator *navigator = rootNavigatorKey.currentState();
        // Asked again because the session may have ended between the notification and this call.
        if (!navigator || !m_session.isAuthenticated())
            return;
        // The topmost route: this screen is the current one and no dialog lies over it.
        if (navigator->routeHost()->currentScreen() != this || navigator->dialogHost()->openDialogCount() > 0)
            return;
        navigator->pushReplacementNamed(AppRoutes::home);
    });
}

} // namespace ui
