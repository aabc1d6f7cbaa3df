#pragma once

#include <QString>

#include <optional>

namespace ui {

struct ReducedMotionOptions
{
    // "1", "true", "yes" or "on" ask for reduced motion, "0", "false", "no" or "off" for full
    // motion, whatever the system says; any other value is ignored.
    QString overrideVariable = QStringLiteral("CORVANE_REDUCED_MOTION");
};

// Whether animations should jump to their end instead of moving: the override variable when it
// holds a recognised value, else the system's setting (on Windows, client-area animations
// switched off), else false. Every animated widget of the kit takes this as its default and
// reads it once, when it is made.
bool systemPrefersReducedMotion(const ReducedMotionOptions &options = {});

// The platform side: true when the system asks for reduced motion, none where it has no such
// setting.
std::optional<bool> readSystemReducedMotion();

} // namespace ui
