// The trigger pad from outside, through the built module: the shot's fades,
// Layer over the echoes and Solo in place of them (the held loop running on
// underneath), Trigger FX sending the shot into the delay, and a retrigger
// that restarts the shot while the old one fades out in a short tail.

#include "host/HostHoldRig.h"

#include <gtest/gtest.h>

using namespace holdrig;

namespace
{
constexpr size_t ms (double m) { return (size_t) (m * kRate / 1000.0); }
constexpr size_t kShot = (size_t) (8192 * kSamplesPerCell); // 256 ms, the whole 1X window

// Largest |y| over the window of `width` samples starting at from.
double envelope (const std::vector<float>& y, size_t from, size_t width = 16)
{
    return peak (y, from, from + width);
}

// Captures a pad sample from the signal: Repeat Hold over 0.6 s of it, on
// for two blocks, or kept on when keepHolding. Then silence until the echoes
// have run out (0.4 s).
void capture (Rig& rig, const Signal& signal, bool keepHolding)
{
    rig.run ((size_t) (0.6 * kRate), signal);
    rig.set ("Repeat Hold", 1.0f);
    rig.run (2 * kBlock, silence());
    if (! keepHolding)
        rig.set ("Repeat Hold", 0.0f);
    rig.run ((size_t) (0.4 * kRate), silence());
}
} // namespace

TEST (HostPad, ShotFadesInOver1_5msAndOutOver2ms)
{
    Rig rig;
    rig.setUp (20);
    capture (rig, sine (3000.0, 0.2f), false); // 16 samples a period
    rig.trigger();
    const auto y = rig.run ((size_t) (0.4 * kRate), silence());

    const size_t onset = firstAbove (y, 1e-4);
    ASSERT_LT (onset, y.size());
    size_t last = onset;
    for (size_t i = onset; i < y.size(); ++i)
        if (std::abs (y[i]) > 1e-4)
            last = i;
    EXPECT_NEAR ((double) (last - onset), (double) kShot, (double) ms (1));

    const double steady = envelope (y, onset + kShot / 2, 160);
    ASSERT_GT (steady, 0.02);
    // 1.5 ms fade-in (72 samples): low at first, full after 2 ms.
    EXPECT_LT (envelope (y, onset), 0.35 * steady);
    EXPECT_GT (envelope (y, onset + ms (0.75)), 0.3 * steady);
    EXPECT_GT (envelope (y, onset + ms (2)), 0.9 * steady);
    // 2 ms end fade (96 samples): full 3 ms before the end, low in the last
    // third of a millisecond.
    EXPECT_GT (envelope (y, last - ms (3)), 0.9 * steady);
    EXPECT_LT (envelope (y, last - 16), 0.35 * steady);
    EXPECT_GT (envelope (y, last - ms (1.3)), 0.35 * steady);
}

TEST (HostPad, LayerAddsTheShotAndSoloReplacesTheEchoes)
{
    // a: the held loop alone; b: a Layer shot over it; c: a Solo shot over
    // it; d: the same shot with the hold released and the echoes gone.
    auto runWith = [] (bool hold, bool shot, bool solo) {
        Rig rig;
        rig.setUp (20);
        rig.set ("Trigger Mode", solo ? 1.0f : 0.0f);
        capture (rig, noise (0.1f), hold);
        if (shot)
            rig.trigger();
        return rig.run ((size_t) (0.45 * kRate), silence());
    };
    const auto a = runWith (true, false, false);
    const auto b = runWith (true, true, false);
    const auto c = runWith (true, true, true);
    const auto d = runWith (false, true, false);

    const size_t onset = firstAbove (d, 1e-4);
    ASSERT_LT (onset, (size_t) ms (5));
    const size_t from = onset + ms (10), to = onset + kShot - ms (10);
    const double voice = rms (d, from, to), loop = rms (a, from, to);
    ASSERT_GT (voice, 0.01);
    ASSERT_GT (loop, 0.01);

    // Layer: loop and shot together.
    std::vector<float> sum (a.size());
    for (size_t i = 0; i < a.size(); ++i)
        sum[i] = a[i] + d[i];
    EXPECT_LT (rmsDifference (b, sum, from, to), 0.05 * voice);
    // Solo: the shot alone once the 5 ms solo fade has run ...
    EXPECT_LT (rmsDifference (c, d, from, to), 0.05 * voice);
    // ... and the loop back after the shot: it ran on underneath.
    EXPECT_LT (rmsDifference (c, a, onset + kShot + ms (10), a.size()), 0.05 * loop);
}

TEST (HostPad, TriggerFxSendsTheShotIntoTheDelay)
{
    // A 25.6 ms shot and a 100 ms Delay A.
    auto runWith = [] (bool fx) {
        Rig rig;
        rig.setUp (51);
        rig.set ("Trim End", 0.1f);
        rig.set ("Trigger FX", fx ? 1.0f : 0.0f);
        capture (rig, noise (0.2f), false);
        rig.trigger();
        return rig.run ((size_t) (0.4 * kRate), silence());
    };
    const auto dry = runWith (false);
    const auto sent = runWith (true);

    const size_t onset = firstAbove (dry, 1e-4);
    ASSERT_LT (onset, (size_t) ms (5));
    const double shot = rms (dry, onset + ms (2), onset + ms (24));
    ASSERT_GT (shot, 0.01);

    // The direct shot is the same either way; without the send nothing
    // follows it.
    EXPECT_LT (rmsDifference (sent, dry, 0, onset + ms (99)), 1e-3 * shot);
    EXPECT_LT (rms (dry, onset + ms (30), dry.size()), 1e-3 * shot);

    // With the send its echo comes 100 ms later, in the shot's own shape.
    // The send enters the memory behind the input resampler, so it is
    // early by that resampler's lag, which the taps' read offset takes off
    // every echo of the live input (about 1 ms).
    EXPECT_GT (rms (sent, onset + ms (102), onset + ms (124)), 0.3 * shot);
    size_t bestLag = 0;
    double best = -1.0;
    for (size_t lag = ms (95); lag <= ms (105); ++lag)
    {
        double xy = 0.0, xx = 0.0, yy = 0.0;
        for (size_t i = onset + ms (2); i < onset + ms (24); ++i)
        {
            xy += (double) dry[i] * sent[i + lag];
            xx += (double) dry[i] * dry[i];
            yy += (double) sent[i + lag] * sent[i + lag];
        }
        const double r = xy / std::sqrt (xx * yy + 1e-30);
        if (r > best)
        {
            best = r;
            bestLag = lag;
        }
    }
    EXPECT_GT (best, 0.8);
    EXPECT_LE (bestLag, ms (100) + 2);
    EXPECT_GE (bestLag, ms (98.5));
}

TEST (HostPad, RetriggerRestartsTheShotAndFadesTheOldOne)
{
    // 96 ms, past the Trigger gate's 60 ms, and a whole number of internal
    // samples (3 blocks are 1024), so both shots start in the same phase.
    constexpr int64_t kGap = 9 * kBlock;
    auto runWith = [] (bool twice) {
        Rig rig;
        rig.setUp (20);
        capture (rig, noise (0.2f), false);
        rig.trigger();
        auto y = rig.run (kGap, silence());
        if (twice)
            rig.trigger();
        append (y, rig.run ((size_t) (0.5 * kRate), silence()));
        return y;
    };
    const auto once = runWith (false);
    const auto twice = runWith (true);

    const size_t onset = firstAbove (once, 1e-4);
    ASSERT_LT (onset, (size_t) ms (5));
    const double level = rms (once, onset + ms (5), onset + kShot - ms (5));
    ASSERT_GT (level, 0.01);

    // Alike until the retrigger.
    EXPECT_LT (rmsDifference (twice, once, 0, (size_t) kGap), 1e-6);

    // From the retrigger on: the shot again from its start ...
    std::vector<float> shifted (once.size(), 0.0f);
    for (size_t i = (size_t) kGap; i < once.size(); ++i)
        shifted[i] = once[i - (size_t) kGap];
    const size_t restart = (size_t) kGap + onset;
    EXPECT_LT (rmsDifference (twice, shifted, restart + ms (3), restart + kShot - ms (5)), 0.02 * level);
    // ... with the old shot fading out beside it over 2 ms, not cut ...
    EXPECT_GT (rmsDifference (twice, shifted, restart, restart + ms (1)), 0.2 * level);
    // ... and ending one shot length after the retrigger.
    size_t last = 0;
    for (size_t i = 0; i < twice.size(); ++i)
        if (std::abs (twice[i]) > 1e-3)
            last = i;
    EXPECT_NEAR ((double) last, (double) (restart + kShot), (double) ms (1));
}
