/*
 * Keeps a brightness in memory, storing a new value before announcing it so that listeners who ask
 * again read the new one.
 */
#pragma once

#include "ui/theme/brightness_provider.h"

// A brightness that stays what the test says.
class FixedBrightness : public ui::BrightnessProvider
{
public:
    explicit FixedBrightness(ui::Brightness value = ui::Brightness::light)
        : m_value(value)
    {
    }
    ui::Brightness brightness() const override { return m_value; }
    void set(ui::Brightness value)
    {
        m_value = value;
        Q_EMIT changed();
    }

private:
    ui::Brightness m_value;
};
