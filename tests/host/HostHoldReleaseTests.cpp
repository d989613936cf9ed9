// MUTE during a hold, the release of a hold and Hold Cut on Release, from
// outside through the built module.
//
// MUTE in a hold silences the loop within its 5 ms ramp and lets the memory
// record again; releasing MUTE loops what was recorded, from the loop's
// start, fading in over 5 ms. Releasing the hold with an untrimmed loop
// continues the memory from the loop; with a trimmed loop each tap stays on
// the loop until the live memory has refilled its delay and then fades out
// in 5 ms. With Hold Cut on Release the loop fades out within 5 ms of the
// release (plus the output resampler's short lag).

#include "host/HostHoldRig.h"

#include <gtest/gtest.h>

using namespace holdrig;

namespace
{
constexpr int kDelayStep = 20;                                // 20 ms
constexpr size_t kDelay = (size_t) (0.020 * kRate);           // 960 samples
constexpr size_t kPeriod = (size_t) (8192 * kSamplesPerCell); // 12288 samples
constexpr size_t ms (double m) { return (size_t) (m * kRate / 1000.0); }

double correlation (const std::vector<float>& y, size_t from, size_t length, size_t lag)
{
    double xy = 0.0, xx = 0.0, yy = 0.0;
    for (size_t i = from; i < from + length && i + lag < y.size(); ++i)
    {
        xy += (double) y[i] * y[i + lag];
        xx += (double) y[i] * y[i];
        yy += (double) y[i + lag] * y[i + lag];
    }
    return xx > 0.0 && yy > 0.0 ? xy / std::sqrt (xx * yy) : 0.0;
}

// The share of the power of y[from, from + length) that lies at hz.
double powerShareAt (const std::vector<float>& y, size_t from, size_t length, double hz)
{
    double s = 0.0, c = 0.0, all = 0.0;
    for (size_t i = from; i < from + length; ++i)
    {
        const double w = 2.0 * 3.14159265358979323846 * hz * (double) i / kRate;
        s += y[i] * std::sin (w);
        c += y[i] * std::cos (w);
        all += (double) y[i] * y[i];
    }
    const double amplitude = 2.0 / (double) length * std::sqrt (s * s + c * c);
    return all > 0.0 ? 0.5 * amplitude * amplitude / (all / (double) length) : 0.0;
}

// Noise through the memory, then the hold over silent input. Returns the
// rig with the loop playing; held holds the last 0.3 s of output.
void holdOverNoise (Rig& rig, std::vector<float>& held)
{
    rig.run ((size_t) (0.6 * kRate), noise());
    rig.set ("Repeat Hold", 1.0f);
    held = rig.run ((size_t) (0.3 * kRate), silence());
}
} // namespace

TEST (HostHoldRelease, MuteInHoldRecordsAndItsReleaseLoopsTheNewMaterial)
{
    Rig rig;
    rig.setUp (kDelayStep);
    std::vector<float> held;
    holdOverNoise (rig, held);
    const double loopLevel = rms (held, held.size() / 2, held.size());
    ASSERT_GT (loopLevel, 0.02);

    // MUTE: the loop is gone after the 5 ms ramp, while the memory takes a
    // 1 kHz tone (a 256 ms window of it and the tap's 20 ms).
    rig.set ("Mute", 1.0f);
    const auto muted = rig.run ((size_t) (0.4 * kRate), sine (1000.0, 0.25f));
    EXPECT_GT (rms (muted, 0, ms (1)), 0.3 * loopLevel) << "the mute ramp takes 5 ms, not a step";
    EXPECT_LT (rms (muted, ms (7), muted.size()), 0.005 * loopLevel);
    EXPECT_LT (peak (muted, ms (7), muted.size()), 0.02 * loopLevel);

    // MUTE released, silent input: the tone recorded while muted now loops.
    rig.set ("Mute", 0.0f);
    const auto released = rig.run ((size_t) (0.7 * kRate), silence());
    const double level = rms (released, ms (10), ms (200));
    EXPECT_GT (level, 0.05);
    EXPECT_LT (rms (released, 0, ms (0.5)), 0.3 * level) << "the release fades in over 5 ms";
    EXPECT_GT (powerShareAt (released, ms (20), 4800, 1000.0), 0.9);
    EXPECT_GT (powerShareAt (released, ms (400), 4800, 1000.0), 0.9);
    // Periodic with the memory window: it is the hold's loop, not live echoes.
    EXPECT_GT (correlation (released, ms (20), kPeriod, kPeriod), 0.98);
}

TEST (HostHoldRelease, ReleaseHandsTheLoopBackToTheLiveMemory)
{
    for (const float trimStart : { 0.0f, 0.1f })
    {
        SCOPED_TRACE (trimStart);
        Rig rig;
        rig.setUp (kDelayStep);
        rig.set ("Trim Start", trimStart);
        std::vector<float> held;
        holdOverNoise (rig, held);
        const double loopLevel = rms (held, held.size() / 2, held.size());
        ASSERT_GT (loopLevel, 0.02);

        rig.set ("Repeat Hold", 0.0f);
        const auto after = rig.run ((size_t) (0.2 * kRate), silence());
        auto joined = held;
        append (joined, after);
        const size_t release = held.size();

        // Until the live memory has refilled the tap's 20 ms the loop sounds
        // on at its level, then it is gone within the 5 ms fade.
        EXPECT_GT (rms (after, 0, kDelay - ms (2)), 0.7 * loopLevel);
        EXPECT_LT (rms (after, kDelay + ms (7), after.size()), 0.01 * loopLevel);

        if (trimStart == 0.0f)
        {
            // Untrimmed at ratio 1: the memory continues from where the loop
            // stood, so the output goes on as the loop's next period (within
            // the one memory cell by which the loop's whole-cell reads and
            // the interpolated live reads may differ).
            double best = 0.0;
            for (size_t lag = kPeriod - 1; lag <= kPeriod + 3; ++lag)
            {
                double xy = 0.0, xx = 0.0, yy = 0.0;
                for (size_t i = release + ms (1); i < release + kDelay - ms (2); ++i)
                {
                    xy += (double) joined[i] * joined[i - lag];
                    xx += (double) joined[i] * joined[i];
                    yy += (double) joined[i - lag] * joined[i - lag];
                }
                best = std::max (best, xy / std::sqrt (xx * yy + 1e-30));
            }
            EXPECT_GT (best, 0.8);
        }
    }
}

TEST (HostHoldRelease, HoldCutSilencesTheLoopWithin5ms)
{
    for (const float trimStart : { 0.0f, 0.1f })
    {
        SCOPED_TRACE (trimStart);
        Rig rig;
        rig.setUp (kDelayStep);
        rig.set ("Hold Cut on Release", 1.0f);
        rig.set ("Trim Start", trimStart);
        std::vector<float> held;
        holdOverNoise (rig, held);
        const double loopLevel = rms (held, held.size() / 2, held.size());
        ASSERT_GT (loopLevel, 0.02);

        rig.set ("Repeat Hold", 0.0f);
        const auto after = rig.run ((size_t) (0.1 * kRate), silence());

        // A linear 5 ms fade from the release: about half way at 2.5 ms,
        // a sixth left around 4.25 ms, and gone once the output resampler and the
        // output filters have passed the end of it (under 1 ms); the taps
        // then refill with silence.
        EXPECT_GT (rms (after, ms (0), ms (1)), 0.7 * loopLevel);
        EXPECT_NEAR (rms (after, ms (2), ms (3)), 0.5 * loopLevel, 0.2 * loopLevel);
        EXPECT_LT (rms (after, ms (3.75), ms (4.75)), 0.3 * loopLevel);
        EXPECT_LT (rms (after, ms (5.5), ms (6)), 0.03 * loopLevel);
        EXPECT_LT (rms (after, ms (6), after.size()), 0.005 * loopLevel);
    }
}
