#include "engine/Publication.h"

#include <cmath>

void OverloadLamp::update (double peak) noexcept
{
    auto whileAmber = [this, peak]
    {
        if (peak < kAmberOff)
        {
            amber = false;
            red = false;
            return;
        }
        if (red)
        {
            if (peak < kRedOff)
                red = false;
            else
                redSeen = true;
            amberSeen = true;
            return;
        }
        if (peak > kRedOn)
        {
            red = true;
            redSeen = true;
        }
        amberSeen = true;
    };

    if (amber)
    {
        whileAmber();
        return;
    }

    if (peak > kAmberOn)
    {
        amber = true;
        whileAmber();
        return;
    }

    if (red)
    {
        if (peak < kRedOff)
            red = false;
        else
            redSeen = true;
    }
}

namespace metering
{
float headroomDecibels (double peak) noexcept
{
    if (! (peak > 1.0e-6))
        return -120.0f;
    return (float) (20.0 * std::log10 (peak));
}

double decayFor (double seconds, double rate) noexcept
{
    const double samples = seconds * rate;
    return samples > 0.0 ? std::exp (-1.0 / samples) : 0.0;
}
} // namespace metering
