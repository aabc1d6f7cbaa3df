/*
 * Shows the installed versions of one developer tool in a modal card, or a box saying there are
 * none. The widget is built once from the status and version list it is given and does not follow
 * later changes. Its close button only emits closeRequested; openManagedVersionsDialog puts the
 * widget into a host, adjusts the card and connects that signal to the dialog's handle.
 * showManagedVersionsDialog finds the host through the root navigator and turns the whole run into
 * an awaitable task.
 */
#include "ui/dev_setup/managed_versions/managed_versions_dialog.h"

#include "ui/dev_setup/dialog_parts/dialog_result.h"
#include "ui/dev_setup/dialog_parts/tool_dialog_title.h"
#include "ui/kit/flow_layout.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/local_client_messages.h"
#include "ui/shell/dialog_column.h"
#include "ui/shell/navigator.h"
#include "ui/theme/app_colors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui {

namespace {

// The card is given kInset on each side in openManagedVersionsDialog, so the column gets what
// remains of kMaxWidth. Both places must use the same inset for the total to hold.
constexpr int kColumnWidth = ManagedVersionsDialog::kMaxWidth - 2 * ManagedVersionsDialog::kInset;

// A plain-text label on a rounded surfaceMuted box outlined in border, painted with the
// palette in effect so that it follows the theme.
class MutedBoxLabel : public QLabel
{
public:
    MutedBoxLabel(const QString &text, qreal radius, QWidget *parent = nullptr)
        : QLabel(parent)
        , m_radius(radius)
    {
        setTextFormat(Qt::PlainText);
        setText(text);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        {
            // The inner scope ends this painter before QLabel::paintEvent opens its own, since a
            // widget can have only one active painter at a time. The box comes first so that the
            // text lands on top of it.
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            const AppColorPalette &colors = AppColors::of(this);
            painter.setPen(QPen(colors.border, 1));
            painter.setBrush(colors.surfaceMuted);
            // A pen one pixel wide is centred on its path, so the path is moved in by half a
            // pixel. For a width of 100 it runs from 0.5 to 99.5 and the outline fills whole
            // pixels at both edges instead of being cut off.
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
        }
        QLabel::paintEvent(event);
    }

private:
    qreal m_radius;
};

QLabel *plainLabel(const QString &objectName, const QString &text)
{
    auto *label = new QLabel;
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setText(text);
    return label;
}

// A pixelSize of 0 keeps the size the label already has.
void setWeight(QLabel *label, QFont::Weight weight, int pixelSize = 0)
{
    QFont font = label->font();
    font.setWeight(weight);
    if (pixelSize > 0)
        font.setPixelSize(pixelSize);
    label->setFont(font);
}

// Makes one pill per list entry, in the order given; duplicates are neither merged nor sorted. An
// empty list does not get here, because the constructor shows emptyBox instead.
QWidget *versionPills(const QStringList &versions)
{
    auto *pills = new QWidget;
    pills->setObjectName(QStringLiteral("local-tool-versions-list"));
    auto *flow = new FlowLayout(10, 10, pills);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const QString &version : versions) {
        auto *pill = new MutedBoxLabel(version, 14);
        pill->setObjectName(QStringLiteral("local-tool-versions-version"));
        // The margins move only the text inwards. The box is painted over the label's full rect,
        // so they act as padding inside the outline.
        pill->setContentsMargins(12, 10, 12, 10);
        setWeight(pill, QFont::ExtraBold);
        flow->addWidget(pill);
    }
    return pills;
}

QWidget *emptyBox(const AppLocalizations &t)
{
    auto *box = new MutedBoxLabel(t.local_tool_versions_empty(), 16);
    box->setObjectName(QStringLiteral("local-tool-versions-empty"));
    box->setWordWrap(true);
    box->setContentsMargins(14, 14, 14, 14);
    setWeight(box, QFont::Bold);
    return box;
}

} // namespace

// The version list is read only during construction and not kept. Child widgets are mostly made
// without a parent and get one when their layout is installed or they are added to it.
ManagedVersionsDialog::ManagedVersionsDialog(const AppLocalizations &t, const core::DeveloperToolStatus &status,
                                             const QStringList &versions, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("local-tool-versions"));
    auto *column = new DialogColumn(kColumnWidth);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    layout->addWidget(new ToolDialogTitle(status, t.local_tool_versions_title(status.name), 28, 22, this));
    layout->addSpacing(8);

    QLabel *hint = plainLabel(QStringLiteral("local-tool-versions-hint"),
                              LocalClientMessages::localizedToolInstallHint(t, status));
    setWeight(hint, QFont::Bold, 14);
    // QLabel has no line height; a little room above and below stands in for it.
    hint->setContentsMargins(0, 2, 0, 2);
    layout->addWidget(hint);
    layout->addSpacing(8);

    // The heading and the body below test the same list, so the "none installed" text always goes
    // with the empty box and the other heading with the pills.
    QLabel *heading = plainLabel(QStringLiteral("local-tool-versions-heading"),
                                 versions.isEmpty() ? t.local_tool_versions_none_installed()
                                                    : t.local_tool_versions_installed_heading());
    heading->setProperty("corvaneRole", QStringLiteral("secondary"));
    layout->addWidget(heading);
    layout->addSpacing(16);

    layout->addWidget(versions.isEmpty() ? emptyBox(t) : versionPills(versions));
    layout->addSpacing(16);

    auto *close = new QPushButton(t.corvane_action_close());
    close->setObjectName(QStringLiteral("local-tool-versions-close"));
    close->setAccessibleName(t.corvane_action_close());
    close->setProperty("corvaneButton", QStringLiteral("filled"));
    close->setCursor(Qt::PointingHandCursor);
    close->setMinimumHeight(36);
    layout->addWidget(close, 0, Qt::AlignRight);
    // The widget does not close itself; whoever shows it has to act on the signal, as
    // openManagedVersionsDialog does.
    connect(close, &QPushButton::clicked, this, [this] { Q_EMIT closeRequested(); });

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(column);
}

// Returns the host's handle, through which the caller can follow or close the dialog.
DialogHandle *openManagedVersionsDialog(DialogHost &host, core::DeveloperToolStatus status, QStringList versions)
{
    // The content has no parent yet, so the localizations are looked up from the host's parent.
    auto *content = new ManagedVersionsDialog(AppLocalizations::of(host.parent()), status, versions);
    DialogOptions options;
    options.identifier = QStringLiteral("local-tool-versions-dialog");
    DialogHandle *handle = host.showDialog(content, options);
    if (QWidget *card = handle->card()) {
        // The box has its own inset and a larger corner than other dialogs.
        if (card->layout()) {
            const int inset = ManagedVersionsDialog::kInset;
            card->layout()->setContentsMargins(inset, inset, inset, inset);
        }
        // The selector matches only frames carrying the card property, so other frames inside the
        // dialog keep their own corners.
        card->setStyleSheet(QStringLiteral("QFrame[corvaneDialogCard=\"true\"] { border-radius: 24px; }"));
    }
    const QPointer<DialogHandle> guard(handle);
    // The handle is also the connection's context, so the connection goes away when the handle is
    // destroyed.
    QObject::connect(content, &ManagedVersionsDialog::closeRequested, handle, [guard] {
        if (guard)
            guard->close();
    });
    return handle;
}

// Status and versions are taken by value so that they live in the coroutine's own frame and do not
// depend on the caller's variables. Without a navigator or a dialog host the task finishes at once
// and nothing is shown.
QCoro::Task<void> showManagedVersionsDialog(core::DeveloperToolStatus status, QStringList versions)
{
    Navigator *navigator = rootNavigatorKey.currentState();
    if (!navigator || !navigator->dialogHost())
        co_return;
    DialogHandle *handle = openManagedVersionsDialog(*navigator->dialogHost(), std::move(status), std::move(versions));
    const QPointer<DialogHandle> guard(handle);
    QCoro::Task<QVariant> closing = dialogResult(guard);
    // Suspends until the dialog's result arrives; the value itself is dropped, as callers only
    // learn that the dialog is done.
    co_await std::move(closing);
}

} // namespace ui
