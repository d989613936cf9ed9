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

struct SwingCase
{
    const char* name;
    int emulation;
    double depthLineCents;
};

// The peak-to-peak pitch swing of a 1 kHz sine through tap A in cents,
// with a triangle VCO at depth 0.5 and 1 Hz, the tap at 100 ms.
double measuredSwingCents (int emulation, double& highest, double& lowest)
{
    Rig rig;
    if (! rig.open (48000.0, emulation, Taps::aAlone))
        return -1.0;
    rig.set ("Delay A", stepNorm (stepOf (100)));
    rig.set ("LFO Shape", choiceNorm (1, 4));
    rig.set ("LFO Rate", (float) std::pow ((1.0 - 0.1) / 255.9, 0.25));
    // LFO Depth's range: (81^p - 1) / 80.
    rig.set ("LFO Depth", (float) (std::log (1.0 + 0.5 * 80.0) / std::log (81.0)));
    rig.silence (0.5);

    const double seconds = 3.5;
    const auto out = rig.render (sine (1000.0, 0.25, (size_t) (seconds * rig.rate), rig.rate));
    // Skip the first second: the memory fills and the controls settle.
    const auto hz = windowFrequencies (out.left, (size_t) rig.rate, rig.rate, 8);
    if (hz.size() < 1000)
        return -1.0;
    highest = *std::max_element (hz.begin(), hz.end());
    lowest = *std::min_element (hz.begin(), hz.end());
    return 1200.0 * std::log2 (highest / lowest);
}

// The figures the panel's DEPTH line prints for the same settings: MODERN
// swings the delay by +-0.1 per sample (below its slew limit), a pitch from
// 0.9 to 1.1; HARDWARE replays each echo at the clock rate of its read
// time against that of its write time.
TEST (HostDepthSwing, TheMeasuredSwingMatchesTheDepthLine)
{
    const SwingCase cases[] = {
        { "Modern", 1, 347.0 },
        { "Hardware", 0, 299.0 },
    };
    for (const auto& c : cases)
    {
        double highest = 0.0, lowest = 0.0;
        const double cents = measuredSwingCents (c.emulation, highest, lowest);
        ASSERT_GT (cents, 0.0) << c.name;
        EXPECT_NEAR (cents, c.depthLineCents, 3.0) << c.name;
        if (c.emulation == 1)
        {
            EXPECT_NEAR (highest, 1100.0, 2.0);
            EXPECT_NEAR (lowest, 900.0, 2.0);
        }
    }
}
} // namespace
