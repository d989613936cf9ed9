// Control smoothing: the ParamSmoother glide, snap and ramp, the pair
// coordinator's follow in a warped domain, and the taper functions.

#include "engine/ControlBank.h"
#include "engine/Smoothers.h"
#include "engine/Tapers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Each test gets its own unprimed smoother by value. With no mapping given, the position itself is
// the output, so the tests can compare the two directly.
ParamSmoother smootherAt (double rate, ParamSmoother::Mapping mapping = nullptr)
{
    ParamSmoother s;
    s.configure (rate);
    s.mapping = mapping;
    return s;
}
} // namespace

TEST (EngineSmoothers, ConfigureDerivesStepsFromTheRate)
{
    const auto s = smootherAt (32000.0);
    // The rate is one over 5 ms in samples: 0.005 x 32000 = 160. The step limits follow from it,
    // 1/160 / 16 = 1/2560 and 1/160 / 200 = 1/32000, so the clamps take over at distances of 1/16
    // and 1/200.
    EXPECT_DOUBLE_EQ (s.rate, 1.0 / 160.0);
    EXPECT_DOUBLE_EQ (s.largestStep, 1.0 / 2560.0);
    EXPECT_DOUBLE_EQ (s.smallestStep, 1.0 / 32000.0);
    EXPECT_EQ (s.jumpLength, 160);
    EXPECT_EQ (smootherAt (44100.0).jumpLength, 221); // round (220.5)
}

TEST (EngineSmoothers, GlideIsClampedThenExponentialThenSlowAndEndsOnTheExactValue)
{
    auto s = smootherAt (32000.0);
    // The first target is taken at once whatever its length, so the glide below starts from
    // exactly 0.5 and covers a distance of 0.5.
    s.setTarget (1, false, 0.5, 0.5); // primes
    ASSERT_TRUE (s.primed);
    ASSERT_TRUE (s.settled);

    // One rounding step above 1.0, so the exact comparisons at the end can tell the stored raw
    // value from the position 1.0.
    const double raw = 1.0000000000000002; // the caller's exact value, not the position
    s.setTarget (1, false, raw, 1.0);

    int samples = 0, largest = 0, proportional = 0, smallest = 0;
    double previous = s.current, out = 0.0;
    // The three phases take about 1684 samples together; the cap only keeps a smoother that never
    // settles from hanging the test.
    while (! s.settled && samples < 5000)
    {
        out = s.next();
        ++samples;
        const double step = s.current - previous;
        const double distance = 1.0 - previous;
        // The landing step is left out, because it covers whatever distance remains and need not
        // match any of the three step laws.
        if (s.current != 1.0)
        {
            // The 1e-12 margins leave samples right at a changeover uncounted, since accumulated
            // rounding may put them in either phase. The tolerances on the counts below allow for
            // this.
            if (distance > 1.0 / 16.0 + 1e-12)
            {
                ASSERT_NEAR (step, 1.0 / 2560.0, 1e-15) << samples;
                ++largest;
            }
            else if (distance < 1.0 / 200.0 - 1e-12)
            {
                ASSERT_NEAR (step, 1.0 / 32000.0, 1e-15) << samples;
                ++smallest;
            }
            else if (distance < 1.0 / 16.0 - 1e-12 && distance > 1.0 / 200.0 + 1e-12)
            {
                ASSERT_NEAR (step, distance / 160.0, 1e-15) << samples;
                ++proportional;
            }
            EXPECT_EQ (out, s.current); // identity mapping while moving
        }
        previous = s.current;
    }

    EXPECT_NEAR (largest, 1120, 2);     // (0.5 - 1/16) x 2560
    // In this phase the distance shrinks by 1/160 of itself per sample, from 1/16 to 1/200, a
    // ratio of 12.5. Discrete steps need slightly fewer samples than the logarithm says, about
    // 403.
    EXPECT_NEAR (proportional, 404, 3); // 160 ln (12.5)
    EXPECT_NEAR (smallest, 160, 2);     // (1/200) x 32000
    EXPECT_TRUE (s.settled);
    EXPECT_EQ (out, raw);
    EXPECT_EQ (s.next(), raw);
}

TEST (EngineSmoothers, SnapSetsThePositionAndGlidesTheOutputLinearlyOver5ms)
{
    auto s = smootherAt (32000.0, tapers::lowCutHz);
    s.setTarget (1, false, 200.0, tapers::lowCutPosition (200.0));
    // A snap moves current and target to the end position immediately; only the mapped output
    // still has to travel, which is why settled stays false.
    s.setTarget (0, true, 2000.0, tapers::lowCutPosition (2000.0));

    EXPECT_EQ (s.current, 1.0);
    EXPECT_EQ (s.target, 1.0);
    EXPECT_FALSE (s.settled);
    for (int i = 1; i <= 160; ++i)
    {
        // The line runs in Hz and not in position: the first sample gives 2000 - 1800 x 159/160 =
        // 211.25, and the 160th gives 2000.
        const double out = s.next();
        ASSERT_NEAR (out, 2000.0 + (160.0 - i) / 160.0 * (200.0 - 2000.0), 1e-9) << i;
    }
    EXPECT_TRUE (s.settled);
    EXPECT_EQ (s.next(), 2000.0);

    // The same snap again does nothing.
    s.setTarget (0, true, 2000.0, 1.0);
    // A restarted jump would have cleared settled, even with both ends at 2000.
    EXPECT_TRUE (s.settled);
}

TEST (EngineSmoothers, RampMovesTheTargetLinearly)
{
    auto s = smootherAt (32000.0);
    s.setTarget (1, false, 0.0, 0.0);
    // The length counts calls of next(): 0.5 over 100 samples moves the target by 0.005 per call,
    // while the position chases it and must not overtake it.
    s.setTarget (100, false, 0.5, 0.5);
    for (int i = 1; i <= 100; ++i)
    {
        s.next();
        ASSERT_NEAR (s.target, 0.005 * i, 1e-12) << i;
        ASSERT_LE (s.current, s.target);
    }
    EXPECT_EQ (s.rampRemaining, 0);
    // Compared exactly: the ramp has to finish on the requested value, not on a sum of 100 rounded
    // steps.
    EXPECT_EQ (s.target, 0.5);
}

TEST (EngineSmoothers, NonFiniteTargetsAreIgnored)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();

    auto s = smootherAt (32000.0);
    s.setTarget (1, false, 0.25, 0.25);
    s.setTarget (50, false, 0.75, 0.75);
    // One step into the 50-sample ramp, so the ramp fields and the last output hold live values
    // that a partly applied bad target would disturb.
    s.next();
    const ParamSmoother before = s;

    // One non-finite member is enough to reject the pair, whichever of raw value and position it
    // is.
    const double values[][2] { { nan, 0.5 }, { 0.5, nan }, { inf, 0.5 }, { 0.5, -inf } };
    for (const auto& v : values)
        for (const bool snap : { false, true })
        {
            s.setTarget (10, snap, v[0], v[1]);
            s.setOutright (v[0], v[1]);
            EXPECT_EQ (s.current, before.current);
            EXPECT_EQ (s.target, before.target);
            EXPECT_EQ (s.rawValue, before.rawValue);
            EXPECT_EQ (s.rampRemaining, before.rampRemaining);
            EXPECT_EQ (s.rampEnd, before.rampEnd);
            EXPECT_EQ (s.lastOutput, before.lastOutput);
            EXPECT_EQ (s.settled, before.settled);
        }

    auto fresh = smootherAt (32000.0);
    fresh.setTarget (1, false, nan, 0.5);
    // A rejected first target must not prime the smoother, or the next finite one would glide from
    // a meaningless position.
    EXPECT_FALSE (fresh.primed);
}

TEST (EngineSmoothers, RolloffPairGlidesAnOctaveApartInLogFrequency)
{
    ControlBank bank;
    bank.prepare (32000.0, 48000.0);
    auto& a = bank.smoother (ControlBank::smRolloffA);
    auto& b = bank.smoother (ControlBank::smRolloffB);
    const auto& pair = bank.coordinator (ControlBank::coRolloff);

    a.setTarget (1, false, 1000.0, tapers::rolloffPosition (1000.0));
    b.setTarget (1, false, 2000.0, tapers::rolloffPosition (2000.0));
    bank.coordinate (ControlBank::coRolloff, false, false, false);
    EXPECT_EQ (pair.state, -1);

    a.setTarget (64, false, 4000.0, tapers::rolloffPosition (4000.0));
    b.setTarget (64, false, 8000.0, tapers::rolloffPosition (8000.0));
    // Called after both targets are set, because the choice of leader depends on the moves they
    // describe. Both sides travel two octaves, so a constant ratio is possible all the way.
    bank.coordinate (ControlBank::coRolloff, true, true, false);
    EXPECT_EQ (pair.state, 1); // B has the larger move: A follows
    EXPECT_TRUE (pair.warpActive);

    int samples = 0;
    double outA = 0.0, outB = 0.0, lowest = 1e9;
    while (! (a.settled && b.settled) && samples < 20000)
    {
        bank.nextPair (ControlBank::coRolloff, outA, outB);
        ++samples;
        // A's lowest output shows that the glide starts near 1000 Hz, neither leaping ahead nor
        // dipping to meet its partner.
        lowest = std::min (lowest, outA);
        ASSERT_NEAR (std::log2 (outB) - std::log2 (outA), 1.0, 1e-9) << samples;
    }
    EXPECT_GT (samples, 100);
    EXPECT_NEAR (lowest, 1000.0, 50.0);
    EXPECT_EQ (outA, 4000.0);
    EXPECT_EQ (outB, 8000.0);

    bank.coordinate (ControlBank::coRolloff, false, false, false);
    EXPECT_EQ (pair.state, -1);
}

TEST (EngineSmoothers, OnlyOneChangedMemberStartsNoFollowUnlessCoupled)
{
    for (const bool coupled : { false, true })
    {
        ControlBank bank;
        bank.prepare (32000.0, 48000.0);
        auto& a = bank.smoother (ControlBank::smPanA);
        auto& b = bank.smoother (ControlBank::smPanB);
        const auto& pair = bank.coordinator (ControlBank::coPan);

        a.setTarget (1, false, -1.0, 0.0);
        b.setTarget (1, false, 1.0, 1.0);
        a.setTarget (48, false, 0.0, 0.5);
        b.setTarget (48, false, 0.5, 0.75); // both moving; only A reported changed
        bank.coordinate (ControlBank::coPan, true, false, coupled);
        // State 0 is the reverse of the rolloff case: A leads and B follows. Coupling lets a
        // single reported change start it, and the pan pair follows without the warp.
        EXPECT_EQ (pair.state, coupled ? 0 : -1);
        EXPECT_FALSE (pair.warpActive);
    }
}

// retarget() reports what a coordinator needs: an unprimed smoother or a new raw value.
TEST (EngineSmoothers, RetargetReportsAChangedRawValue)
{
    ControlBank bank;
    bank.prepare (32000.0, 48000.0);
    struct Step
    {
        double raw;
        bool changed;
    };
    // No sample is drawn between the calls, so the position never reaches 0.25; the last false
    // shows that the comparison is with the last requested raw value.
    const Step steps[] { { 0.5, true }, { 0.5, false }, { 0.25, true }, { 0.25, false } };
    for (const auto& step : steps)
        EXPECT_EQ (bank.retarget (ControlBank::smRecirculateA, 32, false, step.raw, step.raw), step.changed) << step.raw;
    bank.reset();
    EXPECT_TRUE (bank.retarget (ControlBank::smRecirculateA, 32, false, 0.25, 0.25)); // unprimed again
}

TEST (EngineSmoothers, DecibelsToFaderPositionBisects)
{
    EXPECT_LE (std::abs (tapers::outputLevelPositionFromDecibels (0.0) - 1.0), std::ldexp (1.0, -40));
    for (const double d : { -40.0, -12.0, -6.0, -1.0 })
    {
        const double p = tapers::outputLevelPositionFromDecibels (d);
        EXPECT_NEAR (tapers::outputLevelDecibels (p), d, 1e-6) << d;
    }
    EXPECT_EQ (tapers::outputLevelDecibels (0.0), -std::numeric_limits<double>::infinity());
    // Decibels are relative to the fader's top, so 0 dB is the make-up gain and not a gain of 1.
    EXPECT_NEAR (tapers::outputLevelFromDecibels (0.0), tapers::kOutputLevelMakeUp, 1e-15);
}

TEST (EngineSmoothers, TapersMatchTheUnitsLaws)
{
    struct Point
    {
        double x, t;
    };
    // Straight lines between knots at quarter positions, held flat outside 0 to 1. The last two
    // points are midpoints: 0.875 gives (0.45 + 1.0) / 2 = 0.725.
    const Point taper[] { { -0.1, 0.0 }, { 0.0, 0.0 }, { 0.25, 0.05 }, { 0.5, 0.15 }, { 0.75, 0.45 }, { 1.0, 1.0 }, { 1.5, 1.0 }, { 0.125, 0.025 }, { 0.875, 0.725 } };
    for (const auto& p : taper)
        EXPECT_NEAR (tapers::faderTaper (p.x), p.t, 1e-15) << p.x;

    EXPECT_EQ (tapers::recirculationGain (1.0), 1.0);
    EXPECT_EQ (tapers::outputLevelGain (1.0), 1.9642857142857142);
    EXPECT_EQ (tapers::inputMixGain (1.0), 1.0);
    EXPECT_DOUBLE_EQ (tapers::outputDryGain (1.0), 10.0);
    EXPECT_EQ (tapers::inputMasterGain (0.0), 680.0 / 4300.0);
    EXPECT_NEAR (tapers::inputMasterGain (1.0), 5.972, 1e-3);
    // The input master is absent because its gain at 0 is 680/4300, about 0.158, and not silence.
    for (auto law : { tapers::inputMixGain, tapers::recirculationGain, tapers::outputDryGain,
                      tapers::outputLevelGain, tapers::outputMasterGain })
    {
        EXPECT_EQ (law (0.0), 0.0);
        EXPECT_EQ (law (-1.0), 0.0);
    }

    EXPECT_EQ (tapers::rolloffHz (1.0), 15000.0);
    EXPECT_EQ (tapers::lowCutHz (0.0), 20.0);
    EXPECT_NEAR (tapers::rolloffPositionFromLog2 (tapers::rolloffLog2 (0.3)), 0.3, 1e-12);
    EXPECT_NEAR (tapers::lowCutPositionFromLog2 (tapers::lowCutLog2 (0.7)), 0.7, 1e-12);
    EXPECT_NEAR (tapers::lfoDepthPosition (tapers::lfoDepth (0.4)), 0.4, 1e-12);
    EXPECT_NEAR (tapers::lfoRatePosition (tapers::lfoRateHz (0.6)), 0.6, 1e-12);
    EXPECT_EQ (tapers::triggerGain (0.5), 1.0);
}

TEST (EngineSmoothers, OnePoleTakesItsFirstInputThenSmooths)
{
    OnePoleSmoother p;
    p.configure (32000.0, 0.002);
    // 2 ms at 32000 Hz is 64 samples, hence the 64 steps below.
    EXPECT_DOUBLE_EQ (p.coefficient, 1.0 - std::exp (-1.0 / 64.0));
    // Starting from zero would give only about 0.0078 here.
    EXPECT_EQ (p.process (0.5), 0.5);
    double y = 0.0;
    for (int i = 0; i < 64; ++i)
        y = p.process (1.0);
    EXPECT_NEAR (y, 1.0 - 0.5 * std::exp (-1.0), 1e-12); // one time constant
    p.clear();
    // Without the clear, the remembered 0.816 would hold this output near 0.8.
    EXPECT_EQ (p.process (-0.25), -0.25);
}
