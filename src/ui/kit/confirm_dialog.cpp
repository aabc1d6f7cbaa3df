/*
 * Builds a confirmation dialog from labels and two buttons, shows it through the dialog host and
 * turns however it ends into one bool. Both buttons only close the handle with a result; the
 * answer is taken from the handle's finished or destroyed signal, so a button press and a
 * dismissal share one path. The awaitable form runs the callback form and passes its answer
 * through a relay signal.
 */
#include "ui/kit/confirm_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <QCoroSignal>

#include <memory>

namespace ui {

namespace {

QPushButton *makeButton(const QString &label, const char *look, const QString &identifier, QWidget *parent)
{
    auto *button = new QPushButton(label, parent);
    button->setProperty("corvaneButton", QString::fromLatin1(look));
    button->setObjectName(identifier);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Carries the one result of a dialog to an awaiting task.
class ConfirmRelay : public QObject
{
    Q_OBJECT

Q_SIGNALS:
    // Awaited by confirmDialog(). A Q_OBJECT class declared in a source file needs the .moc
    // include at the end of that file.
    void settled(bool confirmed);
};

} // namespace

DialogHandle *showConfirmDialog(DialogHost &host, ConfirmDialogOptions options, QObject *context,
                                std::function<void(bool)> onResult)
{
    auto *content = new QWidget;
    // The default maxWidth of 440 leaves 392 for the content; the floor of 0 avoids a negative
    // maximum.
    content->setMaximumWidth(qMax(0, options.maxWidth - 48));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *title = new QLabel(options.title, content);
    // Plain text keeps markup characters in a caller's string, such as a name containing <b>, from
    // being rendered as formatting.
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    title->setProperty("corvaneRole", QStringLiteral("title"));
    title->setObjectName(options.identifier + QStringLiteral("-title"));
    column->addWidget(title);
    if (!options.body.isEmpty()) {
        auto *body = new QLabel(options.body, content);
        body->setTextFormat(Qt::PlainText);
        body->setWordWrap(true);
        body->setProperty("corvaneRole", QStringLiteral("secondary"));
        body->setObjectName(options.identifier + QStringLiteral("-body"));
        column->addWidget(body);
    }
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    // The stretch takes the spare width and pushes both buttons to the trailing edge.
    buttons->addStretch(1);
    QPushButton *cancel =
        makeButton(options.cancelLabel, "text", options.identifier + QStringLiteral("-cancel"), content);
    QPushButton *confirm = makeButton(options.confirmLabel, options.tone == ConfirmTone::warning ? "warning" : "filled",
                                      options.identifier + QStringLiteral("-confirm"), content);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    column->addLayout(buttons);

    DialogOptions dialog;
    dialog.identifier = options.identifier;
    DialogHandle *handle = host.showDialog(content, dialog);
    // With the handle as context, the connection ends when the handle is destroyed, so the
    // captured pointer is not used after that.
    QObject::connect(cancel, &QPushButton::clicked, handle, [handle] { handle->close(false); });
    QObject::connect(confirm, &QPushButton::clicked, handle, [handle] { handle->close(true); });
    // Puts the keyboard on the confirming button, so Space there confirms.
    confirm->setFocus(Qt::OtherFocusReason);

    // Exactly one answer: from the result, or false when the handle goes without one (the
    // window and its dialogs were destroyed first).
    auto answered = std::make_shared<bool>(false);
    // Both connections below hold copies of deliver, so the flag and the callback are shared
    // between them. The flag is set before the callback runs, so a handle destroyed during the
    // callback cannot answer again.
    auto callback = std::make_shared<std::function<void(bool)>>(std::move(onResult));
    QPointer<QObject> guard(context);
    const auto deliver = [answered, callback, guard](bool confirmed) {
        if (*answered)
            return;
        *answered = true;
        if (guard && *callback)
            (*callback)(confirmed);
    };
    // Only a real bool true confirms. A dismissal that carries no value has another type and gives
    // false, and a string "true" is not converted.
    QObject::connect(handle, &DialogHandle::finished, context, [deliver](const QVariant &result) {
        deliver(result.typeId() == QMetaType::Bool && result.toBool());
    });
    // After a normal finish this finds the flag set and does nothing.
    QObject::connect(handle, &QObject::destroyed, context, [deliver] { deliver(false); });
    return handle;
}

// Host and options are taken by value because a coroutine's reference parameters could dangle once
// it suspends.
QCoro::Task<bool> confirmDialog(QPointer<DialogHost> host, ConfirmDialogOptions options)
{
    if (!host)
        co_return false;
    // The relay lives in the coroutine frame and is also the context: if the task is destroyed
    // while waiting, the relay goes with it and a late answer reaches nobody.
    auto relay = std::make_unique<ConfirmRelay>();
    ConfirmRelay *target = relay.get();
    showConfirmDialog(*host, std::move(options), target,
                      [target](bool confirmed) { Q_EMIT target->settled(confirmed); });
    // The await connects to the signal only here, so the answer must come after
    // showConfirmDialog() has returned; an earlier emission would be lost.
    const bool confirmed = co_await qCoro(target, &ConfirmRelay::settled);
    co_return confirmed;
}

} // namespace ui

#include "confirm_dialog.moc"
