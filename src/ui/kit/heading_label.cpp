/*
 * Gives a label the heading role through a factory that Qt asks for accessible interfaces. The
 * first label constructed installs it for the whole application; for other classes it returns
 * null, so Qt looks further.
 */
#include "ui/kit/heading_label.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include <mutex>

namespace ui {

namespace {

class HeadingAccessible : public QAccessibleWidget
{
public:
    explicit HeadingAccessible(QLabel *label)
        : QAccessibleWidget(label, QAccessible::Heading)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        // An accessible name set on the widget wins over the label's text.
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<const QLabel *>(widget())->text();
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface *headingFactory(const QString &className, QObject *object)
{
    // Qt also asks with the names of base classes, so subclasses match too.
    if (className == QLatin1String(HeadingLabel::staticMetaObject.className()) && object->isWidgetType())
        return new HeadingAccessible(static_cast<QLabel *>(object));
    return nullptr;
}

} // namespace

HeadingLabel::HeadingLabel(QWidget *parent)
    : QLabel(parent)
{
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(headingFactory); });
    setTextFormat(Qt::PlainText);
}

} // namespace ui
