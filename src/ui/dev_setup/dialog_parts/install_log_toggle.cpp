/*
 * Turns the shown flag and the entry count into the button's text, accessible name and icon,
 * redoing only what a change calls for.
 */
#include "ui/dev_setup/dialog_parts/install_log_toggle.h"

#include "ui/l10n/app_localizations.h"
#include "ui/pictures/material_icons.h"
#include "ui/theme/app_colors.h"

namespace ui {

namespace {

constexpr int kIconSize = 18;

} // namespace

// The localizations are kept by reference for later setLog calls, so they must outlive the button.
InstallLogToggle::InstallLogToggle(const AppLocalizations &t, QWidget *parent)
    : QPushButton(parent)
    , m_t(t)
{
    setObjectName(QStringLiteral("local-install-log-toggle"));
    setCursor(Qt::PointingHandCursor);
    setIconSize(QSize(kIconSize, kIconSize));
    setMinimumHeight(36);
    // m_entries starts at -1, so this call gets past the equality test and sets the first text and
    // icon.
    setLog(false, 0);
}

void InstallLogToggle::setLog(bool shown, int entries)
{
    if (shown == m_shown && entries == m_entries)
        return;
    // Going from 3 to 4 entries changes only the text; the icon is not drawn again.
    const bool iconChanged = shown != m_shown || m_entries < 0;
    m_shown = shown;
    m_entries = entries;
    setText(shown ? m_t.local_install_log_hide() : m_t.local_install_log_show(entries));
    setAccessibleName(text());
    if (iconChanged) {
        const QColor ink = parentWidget() ? AppColors::of(this).textPrimary : AppColors::current().textPrimary;
        setIcon(QIcon(paintMaterialIcon(shown ? QStringLiteral("expand_less") : QStringLiteral("expand_more"),
                                        kIconSize, ink, devicePixelRatioF())));
    }
}

} // namespace ui
