#include "ui/kit/plain_tool_tip.h"

#include <QTextDocument>

namespace ui {

QString plainToolTip(const QString &text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    // Escaped, with spaces and line breaks kept as they are; a long text still wraps like any
    // other rich tooltip.
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

} // namespace ui
