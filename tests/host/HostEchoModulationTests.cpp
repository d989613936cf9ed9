// Delay times as the outside hears them: DELAY ADJUST and the VCO in both
// emulations, requests beyond the memory window, and synced times at two
// tempos.

#include "host/HostEchoSupport.h"

namespace
{
using namespace hostecho;

// Echo time in ms of a single impulse after a pre-roll that fills the memory
// and lets the controls settle.
double echoMs (Rig& rig, double expectedMs, double preRollSeconds = 0.5)
{
    rig.silence (preRollSeconds);
    const size_t at = 64;
    std::vector<float> input (rig.samples (expectedMs * 1.3 + 40.0) + at, 0.0f);
    input[at] = 0.05f;
    const auto out = rig.render (input);
    size_t best = at;
    for (size_t i = at; i < out.left.size(); ++i)
        if (std::abs (out.left[i]) > std::abs (out.left[best]))
            best = i;
    return ((double) best - (double) at) * 1000.0 / rig.rate;
}

float adjustNorm (double percent) { return (float) ((percent + 50.0) / 100.0); }

// DELAY ADJUST turned up shortens the delay: the time is the step's time
// times 1 - adjust / 100 (x 0.5 at +50, x 1.5 at -50), in both emulations.
TEST (HostEchoModulation, DelayAdjustScalesTheDelay)
{
    for (double rate : { 48000.0, 44100.0 })
        for (int emulation : { 0, 1 })
        {
            Rig rig;
            ASSERT_TRUE (rig.open (rate, emulation));
            rig.set ("Delay A", stepNorm (stepOf (100)));
            rig.set ("Output Mix B", 0.0f);
            for (double adjust : { -50.0, -20.0, 0.0, 25.0, 50.0 })
            {
                rig.set ("Adjust", adjustNorm (adjust));
                const double expected = 100.0 * (1.0 - adjust / 100.0);
                EXPECT_NEAR (echoMs (rig, expected), expected, 0.5)
                    << (emulation == 0 ? "Hardware" : "Modern") << ", adjust " << adjust << ", " << rate << " Hz";
            }
        }
}

// Pulses every 40 ms through a 100 ms delay while a slow full-depth sine VCO
// runs; each pulse's echo time is the delay of that moment.
std::vector<double> delaysUnderVco (Rig& rig, double seconds)
{
    const size_t spacing = rig.samples (40.0);
    const size_t count = (size_t) (seconds * 1000.0 / 40.0);
    std::vector<float> input (spacing * (count + 6), 0.0f);
    for (size_t k = 0; k < count; ++k)
        input[k * spacing] = 0.05f;
    const auto out = rig.render (input);

    // Echo peaks, in order: local maxima above half the largest, at least 15 ms apart.
    const double top = peakIn (out.left, 0, out.left.size());
    std::vector<size_t> peaks;
    const size_t gap = rig.samples (15.0);
    for (size_t i = 1; i + 1 < out.left.size(); ++i)
    {
        const double v = std::abs (out.left[i]);
        if (v < 0.5 * top || v < std::abs (out.left[i - 1]) || v < std::abs (out.left[i + 1]))
            continue;
        if (! peaks.empty() && i - peaks.back() < gap)
        {
            if (v > std::abs (out.left[peaks.back()]))
                peaks.back() = i;
            continue;
        }
        peaks.push_back (i);
    }
    std::vector<double> delays;
    for (size_t k = 0; k < std::min (count, peaks.size()); ++k)
        delays.push_back (((double) peaks[k] - (double) (k * spacing)) * 1000.0 / rig.rate);
    EXPECT_GE (peaks.size(), count) << "every pulse has its echo";
    return delays;
}

TEST (HostEchoModulation, FullDepthSineVcoSwingsModernBothWaysAndHardwareOnlyShorter)
{
    struct Case
    {
        int emulation;
        double low, high;
    };
    for (double rate : { 48000.0, 44100.0 })
        for (const Case c : { Case { 1, 50.0, 150.0 }, Case { 0, 50.0, 100.0 } })
        {
            Rig rig;
            ASSERT_TRUE (rig.open (rate, c.emulation));
            rig.set ("Delay A", stepNorm (stepOf (100)));
            rig.set ("Output Mix B", 0.0f);
            rig.set ("LFO Shape", choiceNorm (3, 4));
            rig.set ("LFO Rate", (float) std::pow ((0.25 - 0.1) / 255.9, 0.25));
            rig.set ("LFO Depth", 1.0f);
            rig.silence (0.5);
            const auto delays = delaysUnderVco (rig, 8.5); // two cycles of 4 s
            ASSERT_FALSE (delays.empty());
            const double low = *std::min_element (delays.begin(), delays.end());
            const double high = *std::max_element (delays.begin(), delays.end());
            const char* name = c.emulation == 0 ? "Hardware" : "Modern";
            EXPECT_NEAR (low, c.low, 1.5) << name << ", " << rate << " Hz";
            EXPECT_NEAR (high, c.high, 1.5) << name << ", " << rate << " Hz";
        }
}

// A request beyond the memory window stops at the window less two cells:
// 8190 cells (255.9375 ms) with the 256 ms memory, 65534 cells with the
// 2048 ms memory.
TEST (HostEchoModulation, RequestsBeyondTheWindowClamp)
{
    struct Case
    {
        const char* name;
        int emulation;
        int ram;
        bool sync;
        int step;
        double adjust;
        double expected;
    };
    const Case cases[] {
        { "256 ms x 1.5, Modern", 1, 0, false, 67, -50.0, 8190.0 / 32.0 },
        { "256 ms x 1.5, Hardware", 0, 0, false, 67, -50.0, 8190.0 / 32.0 },
        { "2048 ms step", 1, 1, false, 67, 0.0, 65534.0 / 32.0 },
        { "1/1 D at 120 bpm, 256 ms memory", 1, 0, true, 67, 0.0, 8190.0 / 32.0 },
        { "1/1 D at 120 bpm, 2048 ms memory", 1, 1, true, 67, 0.0, 65534.0 / 32.0 },
    };
    for (double rate : { 48000.0, 44100.0 })
        for (const auto& c : cases)
        {
            Rig rig;
            ASSERT_TRUE (rig.open (rate, c.emulation));
            rig.plugin->playHead().setTransport (120.0, 0.0, true, rate);
            rig.set ("Output Mix B", 0.0f);
            rig.set ("RAM", (float) c.ram);
            rig.set ("Delay Sync", c.sync ? 1.0f : 0.0f);
            rig.set ("Delay A", stepNorm (c.step));
            rig.set ("Adjust", adjustNorm (c.adjust));
            EXPECT_NEAR (echoMs (rig, c.expected, c.expected / 1000.0 + 0.3), c.expected, 0.5) << c.name << ", " << rate << " Hz";
        }
}

// DELAY SYNC: step s selects the division lround((s - 1) x 18 / 66), step 1
// the shortest ("1/64") and step 67 the longest ("1/1 D"); the time is
// 60000 x beats / tempo, unscaled by RAM (the 2048 ms memory holds them all
// at these tempos).
TEST (HostEchoModulation, SyncedTimesFollowTheNineteenNoteValuesAtTwoTempos)
{
    constexpr double kBeats[19] { 6.0, 4.0, 3.0, 8.0 / 3.0, 2.0, 1.5, 4.0 / 3.0, 1.0, 0.75, 2.0 / 3.0,
                                  0.5, 0.375, 1.0 / 3.0, 0.25, 0.1875, 1.0 / 6.0, 0.125, 1.0 / 12.0, 0.0625 };
    for (double rate : { 48000.0, 44100.0 })
        for (double bpm : { 180.0, 240.0 })
        {
            Rig rig;
            ASSERT_TRUE (rig.open (rate, 1));
            rig.plugin->playHead().setTransport (bpm, 0.0, true, rate);
            rig.set ("Output Mix B", 0.0f);
            rig.set ("RAM", 1.0f);
            rig.set ("Delay Sync", 1.0f);
            for (int d = 0; d <= 18; ++d)
            {
                const int step = (int) std::lround (d * 66.0 / 18.0) + 1;
                ASSERT_EQ (std::lround ((step - 1) * 18.0 / 66.0), d);
                rig.set ("Delay A", stepNorm (step));
                const double expected = 60000.0 * kBeats[18 - d] / bpm;
                EXPECT_NEAR (echoMs (rig, expected, expected / 1000.0 + 0.2), expected, 0.5)
                    << "division " << d << " (step " << step << ") at " << bpm << " bpm, " << rate << " Hz";
            }
        }
}
} // namespace
