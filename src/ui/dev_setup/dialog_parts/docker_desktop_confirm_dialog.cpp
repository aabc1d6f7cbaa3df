#include "ui/dev_setup/dialog_parts/docker_desktop_confirm_dialog.h"

#include "ui/dev_setup/dialog_parts/dialog_close_icon_button.h"
#include "ui/dev_setup/dialog_parts/dialog_result.h"
#include "ui/kit/flow_layout.h"
#include "ui/l10n/app_localizations.h"
#include "ui/shell/dialog_column.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui {

namespace {

constexpr int kMaxWidth = 480;
constexpr int kCardPadding = 24;

} // namespace

DockerDesktopConfirmDialog::DockerDesktopConfirmDialog(const AppLocalizations &t, DockerDesktopRevealer reveal,
                                                       QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("local-docker-desktop-confirm"));
    auto *column = new DialogColumn(kMaxWidth - 2 * kCardPadding);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *title = new QLabel(t.local_docker_desktop_confirm_title());
    title->setObjectName(QStringLiteral("local-docker-desktop-confirm-title"));
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    QFont titleFont = title->font();
    titleFont.setPixelSize(18);
    titleFont.setWeight(QFont::ExtraBold);
    title->setFont(titleFont);
    header->addWidget(title, 1);
    auto *close = new DialogCloseIconButton([this] { Q_EMIT closeRequested(); });
    close->setObjectName(QStringLiteral("local-docker-desktop-confirm-close"));
    header->addWidget(close, 0, Qt::AlignTop);
    layout->addLayout(header);
    layout->addSpacing(12);

    auto *body = new QLabel(t.local_docker_desktop_confirm_body());
    body->setObjectName(QStringLiteral("local-docker-desktop-confirm-body"));
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    body->setProperty("corvaneRole", QStringLiteral("secondary"));
    layout->addWidget(body);
    layout->addSpacing(20);

    // Right-aligned, and wrapping under each other when the card is narrow.
    auto *buttons = new QWidget;
    auto *flow = new FlowLayout(8, 8, buttons);
    flow->setContentsMargins(0, 0, 0, 0);
    flow->setRowAlignment(Qt::AlignRight);
    auto *gotIt = new QPushButton(t.local_docker_desktop_confirm_continue());
    gotIt->setObjectName(QStringLiteral("local-docker-desktop-confirm-continue"));
    gotIt->setAccessibleName(t.local_docker_desktop_confirm_continue());
    gotIt->setProperty("corvaneButton", QStringLiteral("text"));
    gotIt->setCursor(Qt::PointingHandCursor);
    gotIt->setMinimumHeight(36);
    flow->addWidget(gotIt);
    flow->addWidget(makeOpenDockerDesktopButton(t, std::move(reveal)));
    layout->addWidget(buttons);
    connect(gotIt, &QPushButton::clicked, this, [this] { Q_EMIT closeRequested(); });

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(column);
}

QCoro::Task<void> showDockerDesktopConfirmDialog(QPointer<DialogHost> host, DockerDesktopRevealer reveal)
{
    if (!host)
        co_return;
    auto *content = new DockerDesktopConfirmDialog(AppLocalizations::of(host->parent()), std::move(reveal));
    DialogOptions options;
    options.identifier = QStringLiteral("local-docker-desktop-confirm-dialog");
    DialogHandle *handle = host->showDialog(content, options);
    QObject::connect(content, &DockerDesktopConfirmDialog::closeRequested, handle, [handle] { handle->close(); });
    co_await dialogResult(QPointer<DialogHandle>(handle));
}

} // namespace ui
