#pragma once

#include <QPointer>

namespace ui {

// A process-wide handle on one widget of the shell (its navigator, its snack-bar host), for
// code that has no screen of its own. currentState() is null while that widget does not exist.
template <typename T>
class GlobalKey
{
public:
    T *currentState() const { return m_state.data(); }
    void attach(T *state) { m_state = state; }
    void detach(T *state)
    {
        if (m_state == state)
            m_state = nullptr;
    }

private:
    QPointer<T> m_state;
};

} // namespace ui
