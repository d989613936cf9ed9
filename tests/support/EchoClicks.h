#pragma once

// No click on any parameter change: around a change of a switch or level of
// the echo path, the largest sample-to-sample step of the output stays
// within what the signal itself has before and after the change. The check
// runs on any rig with
//     bool open (double rate, int emulation);   // echo path alone, both taps
//     void set (const char* name, float normalised);
//     Stereo render (const std::vector<float>& input);   // both inputs fed
//     size_t samples (double ms) const;
// so the same cases run in-process and through the built module.

#include "support/EchoSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace q57test
{
struct Change
{
    const char* name;
    float from, to;
    // How many times faster the memories' old contents play after the change
    // (a lower Delay Multiply replays them at its faster clock, which steepens
    // them by as much); 1 for every other change.
    double replay = 1.0;
};

// Largest ratio of a step to the largest step in the 5 ms on either side of
// it (the 0.5 ms next to it left out): a discontinuity stands out from its
// surroundings, a signal that is merely steeper does not.
inline double isolatedStep (const std::vector<float>& x, size_t from, size_t to, double rate)
{
    const auto near = (size_t) std::llround (0.0005 * rate), far = (size_t) std::llround (0.005 * rate);
    auto stepAt = [&] (size_t i) { return (double) std::abs (x[i] - x[i - 1]); };
    double worst = 0.0;
    for (size_t i = std::max (from, far + 1); i < std::min (to, x.size() - far); ++i)
    {
        double around = 0.0;
        for (size_t j = i - far; j <= i + far; ++j)
            if (j + near < i || j > i + near)
                around = std::max (around, stepAt (j));
        worst = std::max (worst, stepAt (i) / (around + 1e-4));
    }
    return worst;
}

// Each change on a fresh rig with typical settings (dry and both taps on,
// both recirculating), a 110 Hz sine running through it.
template <typename Rig>
void expectNoClicks (const std::vector<Change>& changes, double rate, int emulation)
{
    for (const auto& c : changes)
    {
        Rig rig;
        ASSERT_TRUE (rig.open (rate, emulation));
        rig.set ("Output Mix In", 0.6f);
        rig.set ("Delay A", stepNorm (20));
        rig.set ("Delay B", stepNorm (28));
        rig.set ("Recirculate A", 0.6f);
        rig.set ("Recirculate B", 0.6f);
        rig.set ("Pan A", 0.25f);
        rig.set ("Pan B", 0.75f);
        rig.set ("LFO Depth", 0.3f);
        rig.set (c.name, c.from);

        const double hz = 110.0;
        const size_t before = rig.samples (600.0), after = rig.samples (1500.0);
        const auto input = sine (hz, 0.05, before + after, rate);
        const auto out1 = rig.render (std::vector<float> (input.begin(), input.begin() + (long) before));
        rig.set (c.name, c.to);
        const auto out2 = rig.render (std::vector<float> (input.begin() + (long) before, input.end()));

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto& a = ch == 0 ? out1.left : out1.right;
            const auto& b = ch == 0 ? out2.left : out2.right;
            const double steadyBefore = largestStep (a, rig.samples (400.0), before);
            const double steadyAfter = largestStep (b, rig.samples (1200.0), after);
            std::vector<float> joined (a.end() - (long) rig.samples (50.0), a.end());
            joined.insert (joined.end(), b.begin(), b.begin() + (long) rig.samples (1200.0));
            double around = 0.0;
            size_t where = 0;
            for (size_t i = 1; i < joined.size(); ++i)
                if (std::abs (joined[i] - joined[i - 1]) > around)
                {
                    around = std::abs (joined[i] - joined[i - 1]);
                    where = i;
                }
            const double whereMs = ((double) where - (double) rig.samples (50.0)) * 1000.0 / rate;
            const double allowed = 1.5 * c.replay * std::max (steadyBefore, steadyAfter) + 1e-4;
            EXPECT_LE (around, allowed)
                << c.name << " " << c.from << " -> " << c.to << ", " << (emulation == 0 ? "Hardware" : "Modern")
                << ", " << rate << " Hz, channel " << ch << ", " << whereMs << " ms after the change (steady " << steadyBefore << " / " << steadyAfter << ")";
            // Where old contents play faster their steps may grow, but
            // never stand out from the steps around them.
            if (c.replay > 1.0)
            {
                EXPECT_LE (isolatedStep (joined, 1, joined.size(), rate), 2.0)
                    << c.name << " " << c.from << " -> " << c.to << ", " << (emulation == 0 ? "Hardware" : "Modern")
                    << ", " << rate << " Hz, channel " << ch;
            }
        }
    }
}

// A change of every switch and level of the echo path.
inline const std::vector<Change>& everyParameterChange()
{
    static const std::vector<Change> changes {
        { "Algorithm", choiceNorm (0, 6), choiceNorm (3, 6) },
        { "Algorithm", choiceNorm (3, 6), choiceNorm (4, 6) },
        { "Algorithm", choiceNorm (4, 6), choiceNorm (5, 6) },
        { "Algorithm", choiceNorm (5, 6), choiceNorm (1, 6) },
        { "Algorithm", choiceNorm (2, 6), choiceNorm (0, 6) },
        { "RAM", 0.0f, 1.0f },
        { "RAM", 1.0f, 0.0f },
        { "Emulation", 0.0f, 1.0f },
        { "Emulation", 1.0f, 0.0f },
        { "Delay A", stepNorm (20), stepNorm (45) },
        { "Delay B", stepNorm (28), stepNorm (5) },
        { "Delay Sync", 0.0f, 1.0f },
        { "Adjust", 0.5f, 0.9f },
        { "Mute Output A", 0.0f, 1.0f },
        { "Mute Output B", 1.0f, 0.0f },
        { "Mute", 0.0f, 1.0f },
        { "Phase Invert In", 0.0f, 1.0f },
        { "Phase Invert A", 0.0f, 1.0f },
        { "Phase Invert B", 0.0f, 1.0f },
        { "Outputs", 0.0f, 1.0f },
        { "Delay Bypass", 0.0f, 1.0f },
        { "Gain 20dB In", 0.0f, 1.0f },
        { "Input Mix In", 1.0f, 0.2f },
        { "Input Mix Master", 0.487f, 1.0f },
        { "Recirculate A", 0.6f, 1.0f },
        { "Recirculate B", 0.6f, 0.0f },
        { "Output Mix In", 0.6f, 1.0f },
        { "Output Mix A", 1.0f, 0.0f },
        { "Output Mix B", 1.0f, 0.3f },
        { "Output Mix Master", 1.0f, 0.4f },
        { "Pan A", 0.0f, 1.0f },
        { "Pan B", 1.0f, 0.0f },
        { "Rolloff A", 1.0f, 0.0f },
        { "Rolloff B", 0.2f, 1.0f },
        { "Low Cut A", 0.0f, 1.0f },
        { "Low Cut B", 0.0f, 0.6f },
        { "LFO Depth", 0.0f, 1.0f },
        { "LFO Shape", choiceNorm (3, 4), choiceNorm (2, 4) },
        { "LFO Rate", 0.2f, 0.6f },
        { "Tune", 0.5f, 1.0f },
    };
    return changes;
}

// A Delay Multiply change switches the memory clock, the filter sets and the
// output offset in silence, and the old contents fade where the new ones meet
// them, up or down; leaving DELAY BYPASS (which stops the repeats in its
// buffer-clearing mode) brings the repeats back without a step.
inline const std::vector<Change>& multiplyAndBypassReleaseChanges()
{
    static const std::vector<Change> changes {
        { "Delay Multiply", choiceNorm (0, 4), choiceNorm (3, 4) },
        { "Delay Multiply", choiceNorm (1, 4), choiceNorm (2, 4) },
        { "Delay Multiply", choiceNorm (3, 4), choiceNorm (1, 4), 4.0 },
        { "Delay Multiply", choiceNorm (3, 4), choiceNorm (0, 4), 8.0 },
        { "Delay Multiply", choiceNorm (2, 4), choiceNorm (0, 4), 4.0 },
        { "Delay Bypass", 1.0f, 0.0f },
    };
    return changes;
}
} // namespace q57test
