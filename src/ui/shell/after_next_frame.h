#pragma once

#include <QWidget>

#include <chrono>
#include <functional>

namespace ui {

// Runs `then` on the event loop once `widget` has been on the display: right after its window's
// next exposure painted it, or on the loop's next turn when the window is exposed already or the
// widget is not shown at all. A window that is shown but never exposed (minimized, or kept off
// the display) gets `longest` before `then` runs anyway. Nothing runs once the widget is gone.
//
// A screen that replaces itself when its work is done would otherwise never be seen when that
// work ends before the window's first paint, as a quick start-up does while the window is still
// being mapped.
void afterNextFrame(QWidget *widget, std::function<void()> then,
                    std::chrono::milliseconds longest = std::chrono::seconds(1));

} // namespace ui
