// Repeat hold and the trigger pad from outside, through the built module:
// the held output repeats with the predicted period (trimmed loop length x
// multiply / pitch ratio), Hold Cut on Release silences it within 5 ms, and
// the pad plays the capture once, for its length, unless DELAY BYPASS is down.

#include "host/HostHoldRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using holdrig::kRate;
using holdrig::rms;

// The default Delay A: 120 ms at 1X.
constexpr int kDefaultDelayStep = 60;

struct Rig : holdrig::Rig
{
    void setUp() { holdrig::Rig::setUp (kDefaultDelayStep); }

    // Noise or silence on both inputs; the main left output.
    std::vector<float> render (size_t samples, bool noise)
    {
        return run ((int64_t) samples, noise ? holdrig::noise() : holdrig::silence());
    }
};

double correlation (const std::vector<float>& y, size_t from, size_t length, size_t lag)
{
    double xy = 0.0, xx = 0.0, yy = 0.0;
    for (size_t i = from; i < from + length; ++i)
    {
        xy += (double) y[i] * y[i + lag];
        xx += (double) y[i] * y[i];
        yy += (double) y[i + lag] * y[i + lag];
    }
    return xx > 0.0 && yy > 0.0 ? xy / std::sqrt (xx * yy) : 0.0;
}
} // namespace

TEST (HostHold, HeldOutputRepeatsWithThePredictedPeriod)
{
    struct Case
    {
        float trimStart, trimEnd, pitchNormalised;
        bool reverse;
        int multiplyIndex;
        double ratio;
    };
    const Case cases[] {
        { 0.0f, 1.0f, 0.5f, false, 0, 1.0 },
        { 0.25f, 0.75f, 0.5f, false, 0, 1.0 },
        { 0.0f, 1.0f, 1.0f, false, 0, 2.0 }, // +12 semitones
        { 0.0f, 0.5f, 0.5f, true, 0, 1.0 },
        { 0.0f, 1.0f, 0.5f, false, 1, 1.0 }, // 2X
    };
    for (const auto& c : cases)
    {
        Rig rig;
        rig.setUp();
        rig.set ("Delay Multiply", (float) c.multiplyIndex / 3.0f);
        rig.set ("Trim Start", c.trimStart);
        rig.set ("Trim End", c.trimEnd);
        rig.set ("Pitch Slider", c.pitchNormalised);
        rig.set ("Snap Mode", 1.0f);
        rig.set ("Reverse", c.reverse ? 1.0f : 0.0f);
        rig.render ((size_t) (kRate * 0.6 * (c.multiplyIndex + 1)), true);
        rig.set ("Repeat Hold", 1.0f);
        const auto y = rig.render ((size_t) (kRate * 2.5 * (c.multiplyIndex + 1)), false);

        const double multiply = c.multiplyIndex == 0 ? 1.0 : 2.0;
        const double period = (c.trimEnd - c.trimStart) * 8192.0 * multiply / c.ratio * kRate / 32000.0;
        const auto p = (size_t) std::lround (period);
        const size_t from = (size_t) (0.1 * kRate);
        size_t best = 0;
        double bestCorrelation = -1.0;
        for (size_t lag = p / 2; lag <= p + p / 2; ++lag)
        {
            const double r = correlation (y, from, p, lag);
            if (r > bestCorrelation)
            {
                bestCorrelation = r;
                best = lag;
            }
        }
        EXPECT_NEAR ((double) best, period, 2.0) << c.trimStart << " " << c.trimEnd << " " << c.ratio;
        EXPECT_GT (bestCorrelation, 0.95);
    }
}

TEST (HostHold, HoldCutOnReleaseStopsTheLoopWithin5ms)
{
    Rig rig;
    rig.setUp();
    rig.set ("Hold Cut on Release", 1.0f);
    rig.set ("Trim Start", 0.1f);
    rig.render ((size_t) (kRate * 0.6), true);
    rig.set ("Repeat Hold", 1.0f);
    const auto held = rig.render ((size_t) (kRate * 0.5), false);
    const double before = rms (held, held.size() / 2, held.size());
    ASSERT_GT (before, 1e-3);

    rig.set ("Repeat Hold", 0.0f);
    const auto after = rig.render ((size_t) (kRate * 0.1), false);
    // 5 ms of fade plus the resampling latency; then silence until the taps
    // refill (120 ms at the default Delay A).
    const double tail = rms (after, (size_t) (0.007 * kRate), (size_t) (0.09 * kRate));
    EXPECT_LT (tail, before * 0.01);
}

TEST (HostHold, PadPlaysTheCaptureOnceUnlessDelayBypassIsDown)
{
    for (bool bypassed : { false, true })
    {
        Rig rig;
        rig.setUp();
        rig.render ((size_t) (kRate * 0.6), true);
        rig.set ("Repeat Hold", 1.0f);
        rig.render (2048, false);
        rig.set ("Repeat Hold", 0.0f);
        rig.set ("Input Mix In", 0.0f);
        rig.render ((size_t) (kRate * 0.6), false); // the echoes run out
        rig.set ("Delay Bypass", bypassed ? 1.0f : 0.0f);
        rig.render (4096, false);
        rig.set ("Trigger", 1.0f);
        const auto y = rig.render ((size_t) (kRate * 0.5), false);
        rig.set ("Trigger", 0.0f);

        size_t first = y.size(), last = 0;
        for (size_t i = 0; i < y.size(); ++i)
            if (std::abs (y[i]) > 1e-3f)
            {
                first = std::min (first, i);
                last = i;
            }
        if (bypassed)
        {
            EXPECT_EQ (first, y.size());
            continue;
        }
        ASSERT_LT (first, y.size());
        // 8192 cells at 1X: 256 ms of host time.
        EXPECT_NEAR ((double) (last - first), 0.256 * kRate, 0.01 * kRate);
        EXPECT_LT (first, (size_t) 1024);
    }
}
