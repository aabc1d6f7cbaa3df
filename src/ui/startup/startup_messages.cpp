/*
 * Sets a tool's name between two fixed pieces of status text.
 */
#include "ui/startup/startup_messages.h"

#include "ui/startup/startup_texts.h"

namespace ui {

QString checkingToolText(const QString &name)
{
    return startup_texts::checkingToolBefore + name + startup_texts::checkingToolAfter;
}

} // namespace ui
