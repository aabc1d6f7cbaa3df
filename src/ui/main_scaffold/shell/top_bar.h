#pragma once

#include <QWidget>

#include <functional>

namespace ui {

class DownloadsToolbarButton;
class ShellSearchTrigger;
class ShellUtilityButton;

// The bar above the main window's content: the search trigger over the remaining width, the
// downloads button and the help button.
class TopBar : public QWidget
{
    Q_OBJECT

public:
    TopBar(std::function<void()> onSearch, std::function<void()> onHelp, std::function<void()> onDownloads,
           QWidget *parent = nullptr);

    // The install queue's queued and running tasks, and whether any task has failed.
    void setQueueState(int activeCount, bool anyFailed);

    ShellSearchTrigger *searchTrigger() const { return m_search; }
    DownloadsToolbarButton *downloadsButton() const { return m_downloads; }
    ShellUtilityButton *helpButton() const { return m_help; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ShellSearchTrigger *m_search;
    DownloadsToolbarButton *m_downloads;
    ShellUtilityButton *m_help;
};

} // namespace ui
