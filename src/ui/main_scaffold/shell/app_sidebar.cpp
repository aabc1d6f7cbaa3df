/*
 * Lays out the sidebar as one column: the brand, the organization button and a scrolling list with
 * a button for each entry of kItems. A click on a section only calls onSection; the highlight
 * moves when setSelectedSection is called. Switching the compact form replaces the brand widget
 * but keeps the other children and adjusts them. m_navButtons is filled in kItems order, and the
 * code that finds a button by section depends on the two sharing an index.
 */
#include "ui/main_scaffold/shell/app_sidebar.h"

#include "ui/brand/corvane_brand.h"
#include "ui/l10n/app_localizations.h"
#include "ui/main_scaffold/shell/sidebar_organization_button.h"
#include "ui/theme/app_colors.h"

#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ui {

namespace {

// The compact mark stands alone and is larger than the full form's lockup, whose caption
// beside it carries the brand.
constexpr int kCompactBrandSize = 36;
constexpr int kFullBrandHeight = 32;

// The label is a pointer to a member function, so the static table holds no text; the constructor
// calls it on the localization in force.
struct SidebarItem
{
    DesktopSection section;
    const char *icon;
    QString (AppLocalizations::*label)() const;
    const char *identifier;
};

// The order here is both the order on screen and the index into m_navButtons.
const SidebarItem kItems[] = {
    {DesktopSection::projects, "folder_copy_outlined", &AppLocalizations::local_tab_projects, "local-tab-projects"},
    {DesktopSection::remoteDevelopment, "terminal_outlined", &AppLocalizations::local_tab_remote_development,
     "local-tab-remote-development"},
    {DesktopSection::devSetup, "build_circle_outlined", &AppLocalizations::local_tab_dev_setup, "local-tab-dev-setup"},
    {DesktopSection::settings, "settings_outlined", &AppLocalizations::local_tab_settings, "local-tab-settings"},
};

// With the widths from widthFor this leaves 72 - 24 = 48 px for content in the compact form and
// 272 - 32 = 240 px in the full one.
QMargins marginsFor(bool compact)
{
    return compact ? QMargins(12, 20, 12, 16) : QMargins(16, 20, 16, 16);
}

} // namespace

// Building starts in the full form, since m_compact is false here; a narrow window needs a
// setCompact(true) call afterwards.
AppSidebar::AppSidebar(core::AuthSessionService &session, std::function<void(DesktopSection)> onSection,
                       std::function<void()> onOrganization, Options options, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_selected(persistedMainScaffoldSection())
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("shellSidebar"));
    m_layout->setContentsMargins(marginsFor(m_compact));
    m_layout->setSpacing(0);
    // Must come before anything else is added to the layout: with no brand yet, rebuildBrand
    // inserts at index 0.
    rebuildBrand();
    m_layout->addSpacing(20);
    m_organization = new SidebarOrganizationButton(m_session, m_compact, std::move(onOrganization), this);
    m_layout->addWidget(m_organization);
    m_layout->addSpacing(16);

    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("sidebarSections"));
    m_navLayout = new QVBoxLayout(list);
    m_navLayout->setContentsMargins(0, 0, 0, 0);
    m_navLayout->setSpacing(4);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("sidebarScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(list);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    // Has to follow setWidget, which turns background filling on for the widget it receives.
    // Without this the list would cover the sidebar's painted surface.
    list->setAutoFillBackground(false);
    const AppLocalizations &t = AppLocalizations::of(this);
    for (const SidebarItem &item : kItems) {
        const DesktopSection section = item.section;
        // Each button keeps its own copy of onSection, so the function is not moved from here. An
        // empty one makes the click do nothing.
        auto *button = new SidebarNavButton(
            QString::fromLatin1(item.icon), (t.*item.label)(), section == m_selected,
            [onSection, section] {
                if (onSection)
                    onSection(section);
            },
            m_compact, QString::fromLatin1(item.identifier), options.navButton, list);
        // Compact buttons are centred; an empty alignment lets a full one fill the column's width.
        // setCompact has to switch this too.
        m_navLayout->addWidget(button, 0, m_compact ? Qt::AlignHCenter : Qt::Alignment());
        m_navButtons.append(button);
    }
    // Takes the spare height, so the buttons stay together at the top.
    m_navLayout->addStretch(1);
    m_layout->addWidget(scroll, 1);
}

void AppSidebar::setSelectedSection(DesktopSection section)
{
    m_selected = section;
    for (int i = 0; i < m_navButtons.size(); ++i)
        m_navButtons[i]->setSelected(kItems[i].section == section);
}

void AppSidebar::setCompact(bool compact)
{
    if (compact == m_compact)
        return;
    // Stored before rebuildBrand runs, because that method reads m_compact to choose the brand's
    // form.
    m_compact = compact;
    m_layout->setContentsMargins(marginsFor(compact));
    rebuildBrand();
    m_organization->setCompact(compact);
    for (SidebarNavButton *button : std::as_const(m_navButtons)) {
        button->setCompact(compact);
        m_navLayout->setAlignment(button, compact ? Qt::AlignHCenter : Qt::Alignment());
    }
}

// Gives null for a section that has no entry in kItems.
SidebarNavButton *AppSidebar::navButton(DesktopSection section) const
{
    for (int i = 0; i < m_navButtons.size(); ++i) {
        if (kItems[i].section == section)
            return m_navButtons[i];
    }
    return nullptr;
}

void AppSidebar::rebuildBrand()
{
    // The position is read before the old brand leaves the layout, so the new one takes the same
    // place above the spacing and the organization button.
    const int index = m_brand ? m_layout->indexOf(m_brand) : 0;
    if (m_brand) {
        m_layout->removeWidget(m_brand);
        // Deleted at once, so the old and new brand never show together. Both branches below
        // assign m_brand again, which keeps it from dangling.
        delete m_brand;
    }
    if (m_compact) {
        auto *mark = new CorvaneLogoMark(kCompactBrandSize, false, this);
        mark->setObjectName(QStringLiteral("sidebarLogoMark"));
        m_brand = mark;
        m_layout->insertWidget(index, mark, 0, Qt::AlignHCenter);
    } else {
        CorvaneBrandLockup::Options options;
        options.isInline = true;
        options.height = kFullBrandHeight;
        auto *lockup = new CorvaneBrandLockup(options, this);
        lockup->setObjectName(QStringLiteral("sidebarBrandLockup"));
        m_brand = lockup;
        // In line with the section icons below it.
        m_layout->insertWidget(index, lockup);
    }
}

void AppSidebar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const AppColorPalette &colors = AppColors::of(this);
    painter.fillRect(rect(), colors.shellSurface);
    // A one-pixel line along the right edge: at a width of 272 it fills x = 271.
    painter.fillRect(QRect(width() - 1, 0, 1, height()), colors.border);
}

} // namespace ui
