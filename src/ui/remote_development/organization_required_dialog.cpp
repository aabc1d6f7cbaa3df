#include "ui/remote_development/organization_required_dialog.h"

#include "ui/l10n/app_localizations.h"
#include "ui/shell/dialog_column.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui {

OrganizationRequiredDialog::OrganizationRequiredDialog(const AppLocalizations &t, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("local-remote-dev-org-required"));
    auto *column = new DialogColumn(440 - 48);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *title = new QLabel(t.local_cloud_remote_development_org_required_title());
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    QFont titleFont = title->font();
    titleFont.setPixelSize(18);
    titleFont.setWeight(QFont::ExtraBold);
    title->setFont(titleFont);
    layout->addWidget(title);
    layout->addSpacing(12);
    auto *body = new QLabel(t.local_cloud_remote_development_org_required_message());
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    body->setProperty("corvaneRole", QStringLiteral("secondary"));
    layout->addWidget(body);
    layout->addSpacing(20);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *close = new QPushButton(t.corvane_action_close());
    close->setObjectName(QStringLiteral("local-remote-dev-org-required-close"));
    close->setAccessibleName(close->text());
    close->setProperty("corvaneButton", QStringLiteral("filled"));
    close->setCursor(Qt::PointingHandCursor);
    connect(close, &QPushButton::clicked, this, [this] { Q_EMIT closeRequested(); });
    row->addWidget(close);
    layout->addLayout(row);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(column);
}

} // namespace ui
