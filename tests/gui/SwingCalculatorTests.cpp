// The DEPTH line's calculators: the MODERN slew-limited delay model, the
// HARDWARE clock-curve model with its inversion for DELAY ADJUST, the
// sample times and the cache that keeps the work off the help-line path.

#include "panel/help/SwingCalculator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using q57panel::SwingCache;
using q57panel::SwingKey;
namespace swing = q57panel::swing;

SwingKey key (bool modern, int shape, double depth, double rateHz, double delayMs, double adjustNeg = 0.0,
              int multiply = 1, int ram = 0)
{
    SwingKey k;
    k.modern = modern;
    k.shape = shape;
    k.depth = depth;
    k.rateHz = rateHz;
    k.delayMs = delayMs;
    k.adjustNeg = adjustNeg;
    k.multiply = multiply;
    k.ram = ram;
    return k;
}

double expectedCents (double highest, double lowest) { return 1200.0 * std::log2 (highest / lowest); }

TEST (SwingCalculator, ModernFiguresFollowTheDelaysRateOfChange)
{
    struct Case
    {
        const char* name;
        SwingKey k;
        double cents;
        double tolerance;
    };
    // A triangle moves the delay linearly: 2 x 50 depth % x 4 sweeps of the
    // target per cycle. 100 ms, depth 0.5, 1 Hz: +-0.1 per sample, a ratio
    // from 0.9 to 1.1. Doubling the rate doubles the slope; 4X multiplies
    // the slope of the memory cells by 4 and the pitch by 4 as well.
    const Case cases[] = {
        { "golden triangle", key (true, 1, 0.5, 1.0, 100.0), expectedCents (1.1, 0.9), 0.01 },
        { "twice the rate", key (true, 1, 0.5, 2.0, 100.0), expectedCents (1.2, 0.8), 0.01 },
        { "a quarter of the depth", key (true, 1, 0.125, 1.0, 100.0), expectedCents (1.025, 0.975), 0.01 },
        // The slew limit: 0.5 cells per sample at most, a ratio of 0.5 to 1.5.
        { "fast enough to hit the slew limit", key (true, 1, 1.0, 20.0, 100.0), expectedCents (1.5, 0.5), 0.01 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (c.k.modernSwingCents(), c.cents, c.tolerance) << c.name;

    SwingCache cache;
    EXPECT_EQ (SwingCache::figureOf (key (true, 1, 0.5, 1.0, 100.0)), 347);
}

TEST (SwingCalculator, HardwareSquareAtFullDepthSwitchesTheClockBetweenOneAndTwo)
{
    // Full depth: the control value is the wave itself, whatever DELAY
    // ADJUST asks for; an echo written at factor 1 and read at 2 (and the
    // other way round) gives ratios of 2 and 1/2: 2400 cents.
    for (double adjustNeg : { -50.0, -20.0, 0.0, 25.0, 50.0 })
        EXPECT_NEAR (key (false, 2, 1.0, 1.0, 100.0, adjustNeg).hardwareSwingCents(), 2400.0, 1e-6)
            << "adjust " << -adjustNeg;
    // A slow sine at a short delay bends the pitch only a little, and more
    // depth bends it more.
    const double shallow = key (false, 3, 0.2, 0.5, 20.0).hardwareSwingCents();
    const double deep = key (false, 3, 0.6, 0.5, 20.0).hardwareSwingCents();
    EXPECT_GT (shallow, 0.0);
    EXPECT_GT (deep, shallow);
}

TEST (SwingCalculator, TheClockCurveAndItsInversion)
{
    struct Case
    {
        double control, factor;
    };
    // Knots, the linear part below 0 (never under 0.25) and the flat top.
    const Case cases[] = {
        { 0.0, 1.0 },
        { 0.5, 1.3747433264887063 },
        { 1.0, 2.0 },
        { 1.5, 2.0 },
        { -1.0, 1.0 - 0.3542094455852185 },
        { -10.0, 0.25 },
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (swing::clockFactor (c.control), c.factor) << c.control;

    // DELAY ADJUST's control value: the curve gives back the asked factor
    // 1 / (1 - adjust / 100).
    for (double adjust : { 5.0, 12.5, 20.0, 33.3, 45.0, 49.9 })
    {
        const double b = swing::adjustControl (-adjust);
        EXPECT_NEAR (swing::clockFactor (b), 1.0 / (1.0 - 0.01 * adjust), 1e-12) << adjust;
    }
    // Counter-clockwise end: a negative control value on the linear part.
    EXPECT_DOUBLE_EQ (swing::adjustControl (50.0), (1.0 / 1.5 - 1.0) / 0.3542094455852185);
    EXPECT_DOUBLE_EQ (swing::adjustControl (-50.0), 1.0);
    EXPECT_DOUBLE_EQ (swing::adjustControl (-60.0), 1.0);
}

TEST (SwingCalculator, SampleTimesCoverOneCycleAndFollowEachJump)
{
    // 512 base times; a triangle adds none, a ramp 48 after its jump, a
    // square 48 after each of its two (when they fall inside the cycle).
    EXPECT_EQ (swing::sampleTimes (key (true, 1, 0.5, 1.0, 100.0)).size(), 513u);
    EXPECT_EQ (swing::sampleTimes (key (true, 0, 0.5, 1.0, 100.0)).size(), 513u + 48u);
    EXPECT_EQ (swing::sampleTimes (key (true, 2, 0.5, 1.0, 100.0)).size(), 513u + 96u);
    const auto times = swing::sampleTimes (key (false, 2, 0.5, 1.0, 100.0));
    EXPECT_TRUE (std::is_sorted (times.begin(), times.end()));
    EXPECT_DOUBLE_EQ (times.back(), 32000.0);

    // The period: 32000 / rate, the slowest below 0.01 Hz, 256 Hz at most.
    EXPECT_DOUBLE_EQ (swing::lfoPeriod (1.0), 32000.0);
    EXPECT_DOUBLE_EQ (swing::lfoPeriod (0.001), 3200000.071525575);
    EXPECT_DOUBLE_EQ (swing::lfoPeriod (1000.0), 125.0);
}

TEST (SwingCalculator, ARateThatIsNotANumberGivesAFiniteFigure)
{
    // A tempo that is not a number reaches the synced rate: the sample
    // times must stay numbers (they are sorted) and the figure finite.
    for (double rate : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
        for (bool modern : { false, true })
        {
            const auto k = key (modern, 2, 0.5, rate, 100.0);
            for (double t : swing::sampleTimes (k))
                ASSERT_TRUE (std::isfinite (t));
            const double cents = modern ? k.modernSwingCents() : k.hardwareSwingCents();
            EXPECT_TRUE (std::isfinite (cents));
        }
}

TEST (SwingCalculator, TheCacheRecomputesOnlyWhenAKeyChanges)
{
    SwingCache cache;
    int32_t a = -1, b = -1;
    const auto k = key (true, 1, 0.5, 1.0, 100.0);
    auto zeroDelay = k;
    zeroDelay.delayMs = 0.0;
    cache.lookUp (k, zeroDelay, a, b);
    EXPECT_EQ (a, 347);
    EXPECT_EQ (b, 0); // no delay, no figure
    EXPECT_TRUE (cache.valid);

    // A stale figure planted in the cache is kept while the keys stay.
    cache.centsA = 1;
    cache.lookUp (k, zeroDelay, a, b);
    EXPECT_EQ (a, 1);
    // Any change recomputes, also back to an earlier setting.
    auto faster = k;
    faster.rateHz = 2.0;
    cache.lookUp (faster, zeroDelay, a, b);
    EXPECT_EQ (a, 702);
    cache.lookUp (k, zeroDelay, a, b);
    EXPECT_EQ (a, 347);
}
} // namespace
