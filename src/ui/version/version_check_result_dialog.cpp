/*
 * Builds the dialog for a version check's result and, on request, runs the update's installation
 * inside it. showVersionCheckResultDialog() assembles the widgets and leaves pointers to the
 * changing parts in the content widget. From then on state flows one way: a click starts a
 * session, its progress events land in m_last, and refresh() derives the bar, the text and the
 * enabled buttons from that value. A generation counter separates the running session from earlier
 * ones and from a dialog that is going away.
 */
#include "ui/version/version_check_result_dialog.h"

#include "core/di.h"
#include "core/settings/corvane_homepage.h"
#include "core/update/app_update_service.h"
#include "core/update/update_texts.h"
#include "ui/kit/link_opener.h"
#include "ui/kit/rounded_progress_bar.h"
#include "ui/l10n/app_localizations.h"
#include "ui/pictures/material_icons.h"
#include "ui/shell/dialog_column.h"
#include "ui/shell/dialog_host.h"
#include "ui/shell/navigator.h"
#include "ui/shell/scaffold_messenger.h"
#include "ui/theme/app_colors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace ui {

namespace {

constexpr int kDialogWidth = 480;
constexpr int kCardPadding = 24;

// Plain text is forced because QLabel otherwise detects rich text by itself: a version label
// containing something like "<b>" would be rendered instead of shown. Without a parent the label
// belongs to nobody until a layout with a widget takes it in.
QLabel *plainLabel(const QString &objectName, QWidget *parent = nullptr)
{
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QFont weighted(QFont font, int pixelSize, QFont::Weight weight)
{
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// The muted box behind the two version rows.
class VersionBox : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Looked up at each paint, so a repaint after a theme change uses the new palette without
        // any stored colour to update.
        const AppColorPalette &colors = AppColors::of(this);
        painter.setPen(QPen(colors.border, 1));
        painter.setBrush(colors.surfaceMuted);
        // The pen is centred on the outline, half a pixel to either side. In a box 100 wide the
        // outline runs from 0.5 to 99.5, so the border covers 0 to 100 and is not clipped at the
        // edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

// One row: the label on two fifths of the width, the value right-aligned on three fifths.
QWidget *versionRow(const QString &objectName, const QString &label, const QString &value, bool emphasized)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    QLabel *name = plainLabel(objectName + QStringLiteral("Label"));
    name->setText(label);
    name->setProperty("corvaneRole", QStringLiteral("secondary"));
    name->setWordWrap(true);
    QLabel *text = plainLabel(objectName + QStringLiteral("Value"));
    text->setText(value);
    text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    text->setWordWrap(true);
    text->setFont(weighted(text->font(), 14, emphasized ? QFont::ExtraBold : QFont::Bold));
    text->setProperty("emphasized", emphasized);
    layout->addWidget(name, 2);
    layout->addWidget(text, 3);
    return row;
}

} // namespace

VersionCheckResultDialog::VersionCheckResultDialog(core::AppVersionCheckResult result, Options options, QWidget *parent)
    : QWidget(parent)
    , m_result(std::move(result))
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("versionCheckResultContent"));
}

VersionCheckResultDialog::~VersionCheckResultDialog()
{
    // Stops a download that still runs; from verification on it has no effect. Whatever the
    // stream still delivers finds the listener's generation gone by.
    ++*m_generation;
    // Both checks are needed: there is no session before the first installation, and a session's
    // cancel function may be empty. The counter is raised first because a QPointer to this object
    // is still set while this destructor runs, so an event set off by cancel() is stopped by the
    // generation alone.
    if (m_session && m_session->cancel)
        m_session->cancel();
}

// False before the first start and after a failure, true in between. Installing counts as busy for
// good: only a failed event releases the buttons again.
bool VersionCheckResultDialog::isBusy() const
{
    return m_last && m_last->state != core::AppUpdateState::failed;
}

QString VersionCheckResultDialog::progressLabel(const AppLocalizations &t, const core::AppUpdateProgress &progress)
{
    // There is no separate state for a cancelled download. It arrives as failed and is told apart
    // by its message after the switch.
    switch (progress.state) {
    case core::AppUpdateState::downloading:
        return t.local_update_install_downloading();
    case core::AppUpdateState::verifying:
        return t.local_update_install_verifying();
    case core::AppUpdateState::installing:
        return t.local_update_install_starting();
    case core::AppUpdateState::failed:
        break;
    }
    return progress.message == core::update_texts::cancelled ? t.local_update_install_cancelled()
                                                             : t.local_update_install_failed();
}

void VersionCheckResultDialog::startUpdateInstall()
{
    // Without an asset there is nothing to install, so the install button acts as a second way to
    // the download page. This comes before the busy check, which concerns installations only.
    if (!m_result.asset) {
        openDownloadPage();
        return;
    }
    if (isBusy())
        return;
    std::function<core::AppUpdateSession(const core::RemoteAppUpdateAsset &)> install = m_options.install;
    if (!install)
        install = [](const core::RemoteAppUpdateAsset &asset) {
            return core::di.get<core::AppUpdateService>().install(asset);
        };
    // A new installation replaces the session and leaves the old listener behind.
    const int generation = ++*m_generation;
    m_session = install(*m_result.asset);
    // Set before listening, because an event delivered during listen() would otherwise be
    // overwritten by this starting value. It also makes isBusy() true at once, so the following
    // refresh() disables the buttons before the first real event.
    m_last = core::AppUpdateProgress{core::AppUpdateState::downloading, 0, 0, std::nullopt};
    refresh();
    const QPointer<VersionCheckResultDialog> self(this);
    // The listener can outlive the dialog. A weak pointer lets the counter go with its owner, and
    // a failed lock() then means that nobody is left to update.
    const std::weak_ptr<int> current = m_generation;
    m_session->progress->listen([self, current, generation](const core::AppUpdateProgress &event) {
        const std::shared_ptr<int> live = current.lock();
        if (!self || !live || *live != generation)
            return;
        self->onProgress(event);
    });
}

void VersionCheckResultDialog::onProgress(const core::AppUpdateProgress &event)
{
    m_last = event;
    refresh();
}

void VersionCheckResultDialog::openDownloadPage()
{
    // The address follows the language the app's texts are shown in, which need not be that of the
    // system.
    const QLocale locale(AppLocalizations::of(this).localeName());
    if (openExternalLink(QUrl(core::corvaneSetupAppUrl(locale))))
        return;
    if (ScaffoldMessenger *messenger = rootScaffoldMessengerKey.currentState()) {
        SnackBarRequest request;
        request.text = AppLocalizations::of(this).local_update_available_open_failed();
        messenger->showSnackBar(request);
    }
}

// Safe to repeat, since everything is computed afresh from m_last. The bar and the progress label
// are created together with the progress area, so one null check covers all three; the two buttons
// exist only when an update is available and are checked separately.
void VersionCheckResultDialog::refresh()
{
    if (!m_progressArea)
        return;
    const AppLocalizations &t = AppLocalizations::of(this);
    m_progressArea->setVisible(m_last.has_value());
    if (m_last) {
        const bool failed = m_last->state == core::AppUpdateState::failed;
        // A running bar under the failure would say the update still goes on: a failure holds
        // the bar still, where it stopped or empty.
        m_bar->setValue(failed ? std::optional<qreal>(m_last->progress().value_or(0.0)) : m_last->progress());
        m_progressLabel->setText(progressLabel(t, *m_last));
        m_progressLabel->setProperty("corvaneRole", failed ? QStringLiteral("danger") : QStringLiteral("secondary"));
        // Style rules that select on a dynamic property are not evaluated again when the property
        // changes. Without unpolish and polish the label would keep the look of its previous role,
        // for example after a failure followed by a new attempt.
        m_progressLabel->style()->unpolish(m_progressLabel);
        m_progressLabel->style()->polish(m_progressLabel);
    }
    const bool busy = isBusy();
    if (m_download)
        m_download->setEnabled(!busy);
    if (m_install)
        m_install->setEnabled(!busy);
}

DialogHandle *showVersionCheckResultDialog(Navigator &navigator, core::AppVersionCheckResult result,
                                           VersionCheckResultDialogOptions options)
{
    const AppLocalizations &t = AppLocalizations::of(navigator.routeHost());
    // The result is copied, not moved, because the texts, rows and buttons below still read it.
    // The options are not used again and can be moved.
    auto *content = new VersionCheckResultDialog(result, std::move(options));
    // 480 less a padding of 24 on each side leaves 432 for the column.
    auto *column = new DialogColumn(kDialogWidth - 2 * kCardPadding);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // 1. The title and the close button.
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    QLabel *title = plainLabel(QStringLiteral("versionDialogTitle"));
    title->setText(result.updateAvailable ? t.local_update_available_title()
                                          : t.local_version_check_up_to_date_title());
    title->setWordWrap(true);
    title->setFont(weighted(title->font(), 18, QFont::ExtraBold));
    header->addWidget(title, 1);
    auto *close = new QToolButton;
    close->setObjectName(QStringLiteral("versionDialogClose"));
    close->setAccessibleName(t.corvane_action_close());
    close->setToolTip(t.corvane_action_close());
    close->setAutoRaise(true);
    close->setIcon(
        QIcon(paintMaterialIcon(QStringLiteral("close"), 20, AppColors::of(navigator.routeHost()).textSecondary)));
    close->setIconSize(QSize(20, 20));
    header->addWidget(close, 0, Qt::AlignTop);
    layout->addLayout(header);
    layout->addSpacing(16);

    // 2. The versions.
    auto *box = new VersionBox;
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(14, 12, 14, 12);
    boxLayout->setSpacing(10);
    // The heavier weight marks the version that matters: the installed one when the app is up to
    // date, the latest one when there is an update. Exactly one of the two rows is emphasized.
    boxLayout->addWidget(versionRow(QStringLiteral("versionDialogInstalled"), t.local_version_check_local_label(),
                                    result.currentVersionLabel, !result.updateAvailable));
    boxLayout->addWidget(versionRow(QStringLiteral("versionDialogLatest"), t.local_version_check_latest_label(),
                                    result.latestVersionLabel, result.updateAvailable));
    layout->addWidget(box);
    layout->addSpacing(14);

    // 3. What it means.
    QLabel *body = plainLabel(QStringLiteral("versionDialogBody"));
    body->setWordWrap(true);
    body->setProperty("corvaneRole", QStringLiteral("secondary"));
    // Three outcomes: an update the app can install, an update that can only be downloaded, and no
    // update. The asset is consulted only in the first two.
    if (result.updateAvailable)
        body->setText(result.asset ? t.local_version_check_update_available_body()
                                   : t.local_version_check_update_download_only_body());
    else
        body->setText(t.local_version_check_up_to_date_body());
    layout->addWidget(body);

    // 4. The installation's progress, once one was started.
    content->m_progressArea = new QWidget;
    content->m_progressArea->setObjectName(QStringLiteral("versionDialogProgress"));
    auto *progressLayout = new QVBoxLayout(content->m_progressArea);
    // The gap of 14 above the bar belongs to the area itself, so it disappears when the area is
    // hidden and leaves just the fixed 20 between the text and the buttons.
    progressLayout->setContentsMargins(0, 14, 0, 0);
    progressLayout->setSpacing(8);
    content->m_bar = new RoundedProgressBar;
    content->m_bar->setObjectName(QStringLiteral("versionDialogProgressBar"));
    progressLayout->addWidget(content->m_bar);
    content->m_progressLabel = plainLabel(QStringLiteral("versionDialogProgressLabel"));
    content->m_progressLabel->setWordWrap(true);
    progressLayout->addWidget(content->m_progressLabel);
    layout->addWidget(content->m_progressArea);
    layout->addSpacing(20);

    // 5. The buttons.
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    // In this branch m_download and m_install stay null, which refresh() allows for.
    if (!result.updateAvailable) {
        auto *done = new QPushButton(t.corvane_action_close());
        done->setObjectName(QStringLiteral("versionDialogDone"));
        done->setProperty("corvaneButton", QStringLiteral("filled"));
        buttons->addWidget(done);
        QObject::connect(done, &QPushButton::clicked, content, &VersionCheckResultDialog::closeRequested);
    } else {
        const QColor textColor = AppColors::of(navigator.routeHost()).textPrimary;
        content->m_download = new QPushButton(t.local_update_available_download());
        content->m_download->setObjectName(QStringLiteral("versionDialogDownloadPage"));
        content->m_download->setIcon(QIcon(paintMaterialIcon(QStringLiteral("open_in_new"), 18, textColor)));
        buttons->addWidget(content->m_download);
        QObject::connect(content->m_download, &QPushButton::clicked, content,
                         &VersionCheckResultDialog::openDownloadPage);
        // Label and icon follow the same test of the asset as startUpdateInstall(), so the button
        // announces what its click will do. Change the two together.
        content->m_install =
            new QPushButton(result.asset ? t.local_update_install_button() : t.local_update_available_download());
        content->m_install->setObjectName(QStringLiteral("versionDialogInstall"));
        content->m_install->setProperty("corvaneButton", QStringLiteral("filled"));
        content->m_install->setIcon(QIcon(paintMaterialIcon(
            result.asset ? QStringLiteral("system_update_alt") : QStringLiteral("download"), 18, Qt::white)));
        buttons->addWidget(content->m_install);
        QObject::connect(content->m_install, &QPushButton::clicked, content,
                         &VersionCheckResultDialog::startUpdateInstall);
    }
    layout->addLayout(buttons);

    auto *outer = new QVBoxLayout(content);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(column);

    DialogOptions dialogOptions;
    dialogOptions.identifier = QStringLiteral("versionCheckResultDialog");
    DialogHandle *handle = navigator.showDialog(content, dialogOptions);
    // Nothing has been started, so this first call hides the progress area, which would otherwise
    // show an unused bar.
    content->refresh();
    // The handle is the context of both connections, so they end with it. The guarded pointer adds
    // that a call finding the handle gone does nothing. The close button and the content's
    // closeRequested signal both end in the same close().
    const QPointer<DialogHandle> guard(handle);
    QObject::connect(close, &QToolButton::clicked, handle, [guard] {
        if (guard)
            guard->close();
    });
    QObject::connect(content, &VersionCheckResultDialog::closeRequested, handle, [guard] {
        if (guard)
            guard->close();
    });
    return handle;
}

} // namespace ui
