/*
 * Shows the session's selected organization, or an entry for having none, as one clickable child
 * that is replaced when its content changes. Each change signal from the session, and each change
 * of form, runs refresh(), which compares a snapshot of what should be shown with what is shown
 * now. A difference rebuilds the child; otherwise only its enabled state is updated. Clicks from
 * whichever child is current go to the same callback. The session is held by reference, so it has
 * to outlive this widget.
 */
#include "ui/main_scaffold/shell/sidebar_organization_button.h"

#include "ui/kit/focus_ring.h"

#include "core/session/auth_session_service.h"
#include "ui/kit/eliding_label.h"
#include "ui/l10n/app_localizations.h"
#include "ui/main_scaffold/shell/shell_painting.h"
#include "ui/main_scaffold/shell/sidebar_nav_button.h"
#include "ui/organization/organization_logo.h"
#include "ui/theme/app_colors.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace ui {

namespace {

// The two states carry different object names, so a lookup by name also tells which entry is on
// show.
const QString kNoOrganizationId = QStringLiteral("sidebar-no-org");
const QString kOrganizationId = QStringLiteral("sidebar-organization-name");

constexpr int kCompactSide = 48;
constexpr int kCompactLogoSize = 40;
constexpr int kFullLogoSize = 36;
constexpr int kChevronSize = 18;
constexpr int kNoOrganizationIconSize = 22;

// Automation finds the entry by its identifier; assistive tools read its text.
void markIdentifier(QWidget *widget, const QString &identifier, const QString &text)
{
    widget->setObjectName(identifier);
    widget->setAccessibleName(text);
}

// The compact "no organization" entry: the icon alone, in the primary colour.
class NoOrganizationIconButton : public QAbstractButton
{
public:
    explicit NoOrganizationIconButton(QWidget *parent)
        : QAbstractButton(parent)
    {
        setFixedSize(kCompactSide, kCompactSide);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal side = kNoOrganizationIconSize;
        // Centres the icon by hand, as there is no layout here: (48 - 22) / 2 = 13 px on each
        // side.
        drawShellIcon(painter, this, QStringLiteral("add_business_outlined"),
                      QRectF((width() - side) / 2, (height() - side) / 2, side, side), AppColors::of(this).primary);
        paintFocusRing(painter, this, QRectF(rect()), 12);
    }
};

// The selected organization as one tap area: the logo alone (compact), or a box with the
// logo, the caption above the name, and the up-down chevron (full).
class OrganizationTapArea : public QAbstractButton
{
public:
    // The compact branch returns early and leaves the caption, name and chevron pointers null.
    // Code that uses them has to check m_compact first, as paintEvent() and refreshColors() do.
    OrganizationTapArea(const core::AuthSessionService &session, const core::UserOrganization &organization,
                        bool compact, QWidget *parent)
        : QAbstractButton(parent)
        , m_compact(compact)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        auto *row = new QHBoxLayout(this);
        if (compact) {
            setFixedSize(kCompactSide, kCompactSide);
            row->setContentsMargins(0, 0, 0, 0);
            auto *logo = new OrganizationLogo(session, organization, kCompactLogoSize, this);
            // The logo covers most of the square, so it has to let the mouse through for the
            // button to be clicked at all.
            logo->setAttribute(Qt::WA_TransparentForMouseEvents);
            row->addWidget(logo, 0, Qt::AlignCenter);
            return;
        }
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        row->setContentsMargins(10, 10, 10, 10);
        row->setSpacing(10);
        auto *logo = new OrganizationLogo(session, organization, kFullLogoSize, this);
        logo->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(logo, 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        m_caption = new ElidingLabel(AppLocalizations::of(this).corvane_sidebar_active_org(), 1, this);
        m_caption->setObjectName(QStringLiteral("sidebarOrganizationCaption"));
        m_caption->setTextStyle(12, QFont::Medium);
        m_name = new ElidingLabel(organization.name, 1, this);
        m_name->setObjectName(QStringLiteral("sidebarOrganizationLabel"));
        m_name->setTextStyle(14, QFont::DemiBold);
        // The labels are transparent to the mouse too, which makes the whole box one tap area.
        for (ElidingLabel *label : {m_caption, m_name}) {
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            texts->addWidget(label);
        }
        row->addLayout(texts, 1);
        // An empty widget that only reserves the chevron's place in the row; paintEvent() draws
        // the icon at its geometry.
        m_chevron = new QWidget(this);
        m_chevron->setFixedSize(kChevronSize, kChevronSize);
        m_chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(m_chevron, 0, Qt::AlignVCenter);
        // The label colours are set by hand, so they need a first value here and a new one in
        // changeEvent().
        refreshColors();
    }

    QSize sizeHint() const override { return layout()->sizeHint(); }
    QSize minimumSizeHint() const override { return layout()->minimumSize(); }

protected:
    void changeEvent(QEvent *event) override
    {
        QAbstractButton::changeEvent(event);
        // Qt does not change the cursor of a disabled widget by itself. The event comes only when
        // the state changes, so buildOrganization() sets the first cursor.
        if (event->type() == QEvent::EnabledChange)
            setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange ||
            event->type() == QEvent::ParentChange)
            refreshColors();
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The compact form is the logo alone, a child of its own.
        if (m_compact) {
            paintFocusRing(painter, this, QRectF(rect()), 12);
            return;
        }
        const AppColorPalette &colors = AppColors::of(this);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        painter.fillPath(box, colors.surface);
        painter.setPen(QPen(colors.border, 1));
        painter.drawPath(box);
        drawShellIcon(painter, this, QStringLiteral("unfold_more_rounded"), QRectF(m_chevron->geometry()),
                      colors.textSecondary);
        paintFocusRing(painter, this, QRectF(rect()), 12);
    }

private:
    // Only the two labels store a colour; the box, border and chevron read the palette at each
    // paint.
    void refreshColors()
    {
        if (m_compact)
            return;
        const AppColorPalette &colors = AppColors::of(this);
        m_caption->setColor(colors.textSecondary);
        m_name->setColor(colors.textPrimary);
    }

    bool m_compact;
    ElidingLabel *m_caption = nullptr;
    ElidingLabel *m_name = nullptr;
    QWidget *m_chevron = nullptr;
};

} // namespace

SidebarOrganizationButton::SidebarOrganizationButton(core::AuthSessionService &session, bool compact,
                                                     std::function<void()> onTap, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_compact(compact)
    , m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("sidebarOrganizationButton"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Connected before the first refresh(), and with this as context, so the connection ends when
    // the widget is destroyed.
    connect(&m_session, &core::AuthSessionService::changed, this, &SidebarOrganizationButton::refresh);
    // Builds the first entry at once, so m_target exists as soon as the constructor is done.
    refresh();
}

void SidebarOrganizationButton::setCompact(bool compact)
{
    if (compact == m_compact)
        return;
    m_compact = compact;
    // The form is part of the snapshot, so this rebuilds the entry even when the organization is
    // the same.
    refresh();
}

void SidebarOrganizationButton::refresh()
{
    const std::optional<core::UserOrganization> organization = m_session.selectedOrganization();
    // Holds just the values that decide how the entry is built. Without an organization the id,
    // name and logo fields keep their defaults, so a switch to none differs from an organization
    // with a real id.
    Shown shown;
    shown.compact = m_compact;
    if (organization) {
        shown.id = organization->id;
        shown.name = organization->name;
        shown.logoUrl = organization->logoUrl;
    }
    // A signal that only reports the session turning busy leaves the snapshot equal, so the child
    // is kept and only enabled or disabled below. A renamed organization or a new logo address
    // does rebuild it. The first call has to find a difference, because m_target is used after
    // this block.
    if (shown != m_shown) {
        m_shown = shown;
        if (m_target) {
            // The session may announce its change from inside this button's own tap: the old
            // entry goes on a later turn, and gives up its identifier now.
            m_target->hide();
            m_target->setObjectName(QString());
            m_target->setAccessibleName(QString());
            m_target->deleteLater();
        }
        // The old entry can still be in the layout until it is deleted, but a hidden widget takes
        // no room there, so the new one has the column to itself.
        m_target = organization ? buildOrganization() : buildNoOrganization();
        // An empty alignment lets the full form fill the width; the compact square is centred
        // instead.
        const Qt::Alignment alignment = m_compact ? Qt::AlignHCenter : Qt::Alignment();
        static_cast<QVBoxLayout *>(layout())->addWidget(m_target, 0, alignment);
        // Connected once for each new child, and gone with it. The callback is looked up at the
        // click, and an empty one makes the click do nothing.
        connect(m_target, &QAbstractButton::clicked, this, [this] {
            if (m_onTap)
                m_onTap();
        });
    }
    // Picking another organization while the session is signing in or refreshing would race
    // it; the entry without one stays open, it is the way to choose one at all.
    m_target->setEnabled(!organization || !m_session.isBusy());
}

QAbstractButton *SidebarOrganizationButton::buildNoOrganization()
{
    const QString text = AppLocalizations::of(this).corvane_sidebar_no_org_selected();
    QAbstractButton *button;
    if (m_compact) {
        button = new NoOrganizationIconButton(this);
        button->setToolTip(text);
    } else {
        // The full form borrows the sidebar's section button, never selected, so that it lines up
        // with the entries of that kind. Its own callback stays empty because refresh() connects
        // the click; passing m_onTap here as well would run it twice for one tap.
        SidebarNavButton::Options options;
        options.reducedMotion = true;
        button =
            new SidebarNavButton(QStringLiteral("add_business_outlined"), text, false, {}, false, {}, options, this);
    }
    // Runs after construction for both forms: the icon button has no text of its own, and the
    // section button was given an empty identifier.
    markIdentifier(button, kNoOrganizationId, text);
    return button;
}

QAbstractButton *SidebarOrganizationButton::buildOrganization()
{
    // Dereferences without a check, so it may be called only while an organization is selected;
    // refresh() tests that just before.
    const core::UserOrganization organization = *m_session.selectedOrganization();
    auto *area = new OrganizationTapArea(m_session, organization, m_compact, this);
    markIdentifier(area, kOrganizationId, organization.name);
    // The accessible name is the organization's name, so the description adds what the caption
    // says on screen, which also serves the compact form, where no caption exists.
    area->setAccessibleDescription(AppLocalizations::of(this).corvane_sidebar_active_org());
    area->setToolTip(AppLocalizations::of(this).corvane_tooltip_switch_org());
    // A new button starts out enabled and gets no enabled-change event for that, so the hand
    // cursor is set here. If refresh() then disables it, changeEvent() turns it into the arrow.
    area->setCursor(Qt::PointingHandCursor);
    return area;
}

} // namespace ui
