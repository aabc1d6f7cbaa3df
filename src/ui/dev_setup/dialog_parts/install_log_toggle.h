#pragma once

#include <QPushButton>

namespace ui {

class AppLocalizations;

// The outlined button that shows or hides an operation's log: "Hide installation log" with an
// expand-less icon while it is shown, "Show installation log (n)" with an expand-more icon
// while it is hidden. Pressing it only emits clicked(); the owner flips its state.
class InstallLogToggle : public QPushButton
{
    Q_OBJECT

public:
    explicit InstallLogToggle(const AppLocalizations &t, QWidget *parent = nullptr);

    void setLog(bool shown, int entries);
    bool logShown() const { return m_shown; }

private:
    const AppLocalizations &m_t;
    bool m_shown = false;
    int m_entries = -1;
};

} // namespace ui
