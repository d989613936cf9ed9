#pragma once

// Small per-sample helpers shared by the engine's stages.

#include <algorithm>
#include <cmath>

namespace enginemath
{
// The rate of the emulated unit's delay memories and of everything around
// them; the host rate is converted to and from it.
inline constexpr double kInternalRate = 32000.0;

inline double finiteOrZero (double x) noexcept
{
    return std::isfinite (x) ? x : 0.0;
}

// Moves value toward target by at most step (a linear ramp).
inline double stepToward (double value, double target, double step) noexcept
{
    if (value < target)
        return std::min (target, value + step);
    if (value > target)
        return std::max (target, value - step);
    return value;
}
} // namespace enginemath
