/*
 * Builds a card with a title, a message and one close button. The button only emits
 * closeRequested(); the code that shows the card has to connect that signal to the closing of its
 * dialog.
 */
#include "ui/remote_development/organization_required_dialog.h"

#include "ui/kit/dialog_card_layout.h"
#include "ui/kit/flow_layout.h"
#include "ui/l10n/app_localizations.h"

#include <QPushButton>

namespace ui {

OrganizationRequiredDialog::OrganizationRequiredDialog(const AppLocalizations &t, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("local-remote-dev-org-required"));
    DialogCardLayout card(this, 440);
    DialogCardLayout::Header header;
    header.title = t.local_cloud_remote_development_org_required_title();
    card.addHeader(header);
    card.addBody(t.local_cloud_remote_development_org_required_message(), {}, 12);
    FlowLayout *buttons = card.addButtons(20);
    auto *close = new QPushButton(t.corvane_action_close());
    close->setObjectName(QStringLiteral("local-remote-dev-org-required-close"));
    close->setAccessibleName(close->text());
    close->setProperty("corvaneButton", QStringLiteral("filled"));
    close->setCursor(Qt::PointingHandCursor);
    // The widget does not know its dialog handle, so it passes the click on instead of closing
    // anything itself.
    connect(close, &QPushButton::clicked, this, [this] { Q_EMIT closeRequested(); });
    buttons->addWidget(close);
}

} // namespace ui
