#pragma once

#include "tooling/install_queue/tool_install_queue_service.h"

#include <QList>
#include <QScrollArea>

class QPushButton;

namespace ui {

class AppLocalizations;
struct AppColorPalette;

// One log line: the entry state's icon and its message, wrapping. A failure is marked in the
// palette's warning colour.
QWidget *makeInstallLogLine(const tooling::ToolInstallLogEntry &entry, const AppColorPalette &colors);

// The outlined toggle over the log: "hide" while it shows, "show (n)" while it does not.
QPushButton *makeInstallLogToggle(const AppLocalizations &localizations, const AppColorPalette &colors, bool visible,
                                  int entries);

// The log in a panel box at most 280 pixels high, scrolling by itself. New entries replace the
// lines without moving the view, except that a view at its end follows the newest line.
class TaskLogBox : public QScrollArea
{
    Q_OBJECT

public:
    static constexpr int kMaxHeight = 280;

    explicit TaskLogBox(QWidget *parent = nullptr);

    void setEntries(const QList<tooling::ToolInstallLogEntry> &entries);
    int lineCount() const { return m_lineCount; }

    QSize sizeHint() const override;

private:
    int m_lineCount = 0;
};

} // namespace ui
