/*
 * Computes gains, frequencies and other control values from fader positions, and positions back
 * from values. The functions keep no state, and the gain laws share one taper and one
 * loaded-divider formula. A forward law and its inverse must be changed together, because a pair
 * follow goes through both and would otherwise resume from a wrong position.
 */
#include "engine/Tapers.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tapers
{
namespace
{
// Keeps the fractional powers below from a negative base, which would give NaN.
double unit (double p) noexcept { return std::clamp (p, 0.0, 1.0); }
} // namespace

double faderTaper (double x) noexcept
{
    // Written as a negation so that NaN gives 0 too.
    if (! (x >= 0.0))
        return 0.0;
    x = std::min (x, 1.0);
    if (x < 0.25)
        return 0.2 * x;
    // The offsets make the segments meet: 0.05 at 0.25, 0.15 at 0.5 and 0.45 at 0.75.
    if (x < 0.5)
        return 0.05 + 0.4 * (x - 0.25);
    if (x < 0.75)
        return 0.15 + 1.2 * (x - 0.5);
    return 0.45 + 2.2 * (x - 0.75);
}

double faderGainIntoLoad (double position, double loadOhms) noexcept
{
    const double t = faderTaper (position);
    if (t <= 0.0)
        return 0.0;
    // The lower part of the track in parallel with the load. At position 0.5 the taper is 0.15:
    // 3750 ohms beside 4300 give about 2003, and with 21250 above them a gain of about 0.086.
    const double r = 25000.0 * t * loadOhms / (25000.0 * t + loadOhms);
    return r / ((1.0 - t) * 25000.0 + r);
}

double inputMixGain (double p) noexcept { return faderGainIntoLoad (p, 4300.0); }
// Runs from about 0.158 to 5.97.
double inputMasterGain (double p) noexcept { return (25000.0 * faderTaper (p) + 680.0) / 4300.0; }
double recirculationGain (double p) noexcept { return faderGainIntoLoad (p, 22000.0); }
double outputDryGain (double p) noexcept { return faderGainIntoLoad (p, 11000.0) * 10.0; }
double outputLevelGain (double p) noexcept { return faderGainIntoLoad (p, 56000.0) * kOutputLevelMakeUp; }
double outputMasterGain (double p) noexcept { return faderGainIntoLoad (p, 20000.0); }

double outputLevelDecibels (double p) noexcept
{
    const double g = faderGainIntoLoad (p, 56000.0);
    return g > 0.0 ? 20.0 * std::log10 (g) : -std::numeric_limits<double>::infinity();
}

double outputLevelFromDecibels (double decibels) noexcept
{
    return std::pow (10.0, decibels / 20.0) * kOutputLevelMakeUp;
}

double outputLevelPositionFromDecibels (double decibels) noexcept
{
    // Bisection relies on the gain rising with position. Forty halvings leave an interval of about
    // 1e-12; minus infinity ends near 0, and values above 0 dB end near 1.
    const double wanted = std::pow (10.0, decibels / 20.0);
    double lo = 0.0, hi = 1.0;
    for (int i = 0; i < 40; ++i)
    {
        const double mid = 0.5 * (lo + hi);
        if (faderGainIntoLoad (mid, 56000.0) < wanted)
            lo = mid;
        else
            hi = mid;
    }
    return 0.5 * (lo + hi);
}

// The inverses use the reciprocal exponent, 0.4 for 2.5. Position 0.5 gives about 3310 Hz.
double rolloffHz (double p) noexcept { return 800.0 + 14200.0 * std::pow (unit (p), 2.5); }
double rolloffLog2 (double p) noexcept { return std::log2 (rolloffHz (p)); }
double rolloffPositionFromLog2 (double w) noexcept { return std::pow (unit ((std::exp2 (w) - 800.0) / 14200.0), 0.4); }
double rolloffPosition (double hz) noexcept { return std::pow (unit ((hz - 800.0) / 14200.0), 0.4); }
// Here the exponents are 10/3 and 0.3; position 0.5 gives about 216 Hz.
double lowCutHz (double p) noexcept { return 20.0 + 1980.0 * std::pow (unit (p), 10.0 / 3.0); }
double lowCutLog2 (double p) noexcept { return std::log2 (lowCutHz (p)); }
double lowCutPositionFromLog2 (double w) noexcept { return std::pow (unit ((std::exp2 (w) - 20.0) / 1980.0), 0.3); }
double lowCutPosition (double hz) noexcept { return std::pow (unit ((hz - 20.0) / 1980.0), 0.3); }
double hertzFromLog2 (double w) noexcept { return std::exp2 (w); }

double bipolar (double p) noexcept { return 2.0 * p - 1.0; }
double bipolarPosition (double v) noexcept { return (v + 1.0) / 2.0; }
double adjustPercent (double p) noexcept { return 100.0 * p - 50.0; }
double adjustPosition (double v) noexcept { return (50.0 + v) / 100.0; }

double triggerGain (double p) noexcept
{
    const double decibels = 24.0 * p - 12.0;
    return decibels <= -100.0 ? 0.0 : std::pow (10.0, decibels / 20.0);
}

// Takes decibels, not the gain triggerGain() returns: 0 dB gives 0.5.
double triggerGainPosition (double decibels) noexcept { return (12.0 + decibels) / 24.0; }
double lfoDepth (double p) noexcept { return (std::pow (81.0, p) - 1.0) / 80.0; }
// The divisor is the natural logarithm of 81, so depth 1 gives position 1 and depth 0.1 gives 0.5.
double lfoDepthPosition (double v) noexcept { return std::log (80.0 * unit (v) + 1.0) / 4.394449154672439; }
double lfoRateHz (double p) noexcept { return 255.9 * std::pow (p, 4.0) + 0.1; }
// Rates below 0.1 Hz give position 0, those above 256 Hz give 1.
double lfoRatePosition (double hz) noexcept { return std::pow (unit ((hz - 0.1) / 255.9), 0.25); }
double tuneCents (double p) noexcept { return 200.0 * p - 100.0; }
double tunePosition (double v) noexcept { return (100.0 + v) / 200.0; }
double identity (double v) noexcept { return v; }
} // namespace tapers
