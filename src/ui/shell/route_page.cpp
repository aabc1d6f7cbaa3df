#include "ui/shell/route_page.h"

#include "ui/l10n/app_localizations.h"

#include <QLabel>
#include <QVBoxLayout>

namespace ui {

RoutePage::RoutePage(QWidget *parent, Title title)
    : QWidget(parent)
    , m_title(std::move(title))
    , m_heading(new QLabel(this))
{
    setObjectName(QStringLiteral("corvaneRoutePage"));
    setAttribute(Qt::WA_StyledBackground);
    m_heading->setTextFormat(Qt::PlainText);
    m_heading->setProperty("corvaneRole", QStringLiteral("title"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->addWidget(m_heading);
    layout->addStretch();
    // Built as a child of the route host, so the shell's table is already above it.
    m_heading->setText(m_title(AppLocalizations::of(this)));
}

} // namespace ui
