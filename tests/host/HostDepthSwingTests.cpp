// The DEPTH line's figure against the module itself: a steady sine through
// the delay while the VCO sweeps, its pitch measured from the zero
// crossings of the echo; the peak-to-peak swing in cents is what the panel
// prints for the same setting.

#include "host/HostEchoSupport.h"

namespace
{
using namespace hostecho;

// Frequency of x between its rising zero crossings, averaged over windows
// of `periods` periods: (time of the window's centre, Hz) pairs.
std::vector<double> windowFrequencies (const std::vector<float>& x, size_t from, double rate, int periods)
{
    std::vector<double> crossings;
    for (size_t i = std::max<size_t> (from, 1); i < x.size(); ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
            crossings.push_back ((double) (i - 1) + (double) x[i - 1] / (double) (x[i - 1] - x[i]));
    std::vector<double> hz;
    for (size_t k = 0; k + (size_t) periods < crossings.size(); ++k)
        hz.push_back (periods * rate / (crossings[k + (size_t) periods] - crossings[k]));
    return hz;
}

// MODERN, triangle, depth 0.5, 1 Hz, a 100 ms tap: the panel's DEPTH line
// reads 347 cents (the delay's slope of 0.1 lies below its slew limit).
TEST (HostDepthSwing, TheModernSwingMatchesTheDepthLine)
{
    constexpr double kDepthLineCents = 347.0;
    Rig rig;
    ASSERT_TRUE (rig.open (48000.0, 1, Taps::aAlone));
    rig.set ("Delay A", stepNorm (stepOf (100)));
    rig.set ("LFO Shape", choiceNorm (1, 4));
    rig.set ("LFO Rate", (float) std::pow ((1.0 - 0.1) / 255.9, 0.25));
    // LFO Depth's range: (81^p - 1) / 80.
    rig.set ("LFO Depth", (float) (std::log (1.0 + 0.5 * 80.0) / std::log (81.0)));
    rig.silence (0.5);

    const double seconds = 3.5;
    const auto input = sine (1000.0, 0.25, (size_t) (seconds * rig.rate), rig.rate);
    const auto out = rig.render (input);
    // Skip the first second: the memory fills and the controls settle.
    const auto hz = windowFrequencies (out.left, (size_t) rig.rate, rig.rate, 8);
    ASSERT_GT (hz.size(), 1000u);
    const double highest = *std::max_element (hz.begin(), hz.end());
    const double lowest = *std::min_element (hz.begin(), hz.end());
    EXPECT_NEAR (highest, 1100.0, 2.0);
    EXPECT_NEAR (lowest, 900.0, 2.0);
    EXPECT_NEAR (1200.0 * std::log2 (highest / lowest), kDepthLineCents, 3.0);
}
} // namespace
