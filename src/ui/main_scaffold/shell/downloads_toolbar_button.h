#pragma once

#include <QAbstractButton>
#include <QString>

#include <functional>
#include <optional>

namespace ui {

class Pill;

struct DownloadsBadge
{
    QString text;
    // The warning colour instead of the primary one.
    bool warning = false;
    bool operator==(const DownloadsBadge &) const = default;
};

// The badge over the downloads button: the number of queued and running tasks while there are
// any; with none but a failed task still in the queue a "!" in the warning colour; else none.
std::optional<DownloadsBadge> downloadsBadge(int activeCount, bool anyFailed);

// The top bar's button to the install queue, with the badge at its top right corner.
class DownloadsToolbarButton : public QAbstractButton
{
    Q_OBJECT

public:
    DownloadsToolbarButton(std::function<void()> onTap, int activeCount, bool anyFailed, QString tooltip,
                           QWidget *parent = nullptr);

    void setQueueState(int activeCount, bool anyFailed);
    // The badge as shown; none while it is hidden.
    std::optional<DownloadsBadge> badge() const { return m_badge; }
    Pill *badgePill() const { return m_pill; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refreshBadge();
    QRectF bodyRect() const;

    int m_activeCount = 0;
    bool m_anyFailed = false;
    std::optional<DownloadsBadge> m_badge;
    Pill *m_pill;
};

} // namespace ui
