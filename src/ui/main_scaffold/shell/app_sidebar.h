#pragma once

#include "ui/main_scaffold/desktop_section.h"
#include "ui/main_scaffold/shell/sidebar_nav_button.h"

#include <QList>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace core {
class AuthSessionService;
}

namespace ui {

class SidebarOrganizationButton;

struct AppSidebarOptions
{
    SidebarNavButton::Options navButton;
};

// The main window's left column: the brand, the organization entry and the four sections.
// The main window gives it its width (widthFor) and tells it the selected section and the
// form; it changes both in place, so a section button's selection animation keeps running.
// It starts on the section the process remembers (persistedMainScaffoldSection), full width.
class AppSidebar : public QWidget
{
    Q_OBJECT

public:
    using Options = AppSidebarOptions;

    AppSidebar(core::AuthSessionService &session, std::function<void(DesktopSection)> onSection,
               std::function<void()> onOrganization, Options options = {}, QWidget *parent = nullptr);

    // Below this window width the sidebar takes its compact form.
    static constexpr int compactBelowWidth = 880;
    static int widthFor(bool compact) { return compact ? 72 : 272; }
    static bool compactForWidth(int availableWidth) { return availableWidth < compactBelowWidth; }

    void setSelectedSection(DesktopSection section);
    DesktopSection selectedSection() const { return m_selected; }
    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }

    SidebarNavButton *navButton(DesktopSection section) const;
    SidebarOrganizationButton *organizationButton() const { return m_organization; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuildBrand();

    core::AuthSessionService &m_session;
    DesktopSection m_selected;
    bool m_compact = false;
    QVBoxLayout *m_layout;
    QWidget *m_brand = nullptr;
    SidebarOrganizationButton *m_organization;
    QVBoxLayout *m_navLayout;
    QList<SidebarNavButton *> m_navButtons;
};

} // namespace ui
