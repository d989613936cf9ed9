// The Hardware clock's steady reuse: a sample whose inputs equal those of the
// last steady sample takes that sample's tap positions instead of working
// them out again. Checked against a clock that works every sample out in
// full, bit for bit, through a piece in which settings change.

#include "engine/ControlBank.h"
#include "engine/EchoInput.h"
#include "engine/EngineParams.h"
#include "engine/ModulationClock.h"
#include "engine/SegmentLatch.h"
#include "engine/Tapers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

struct ModulationClockProbe
{
    // The next sample cannot reuse the last steady one.
    static void forgetSteady (ModulationClock& clock) noexcept { clock.steady.valid = false; }
    static bool holdsSteady (const ModulationClock& clock) noexcept { return clock.steady.valid; }
    // What a run of samples moves on besides the taps.
    static std::vector<double> motion (const ModulationClock& clock)
    {
        const auto& s = clock.clockStamps;
        return { clock.oscillatorPhase, (double) clock.clockRunCount, s.timeNow, (double) s.writeIndex, (double) s.validCount,
                 s.stamps[(size_t) (s.writeIndex > 0 ? s.writeIndex - 1 : s.ringSize - 1)] };
    }
};

namespace
{
bool sameBits (double a, double b)
{
    return std::memcmp (&a, &b, sizeof (double)) == 0;
}

struct ClockRun
{
    ModulationClock clock;
    ControlBank controls;
    DelayTimes times;

    ClockRun()
    {
        controls.prepare (32000.0, 48000.0);
        controls.reset();
        clock.prepare();
        clock.reset();
    }
};
} // namespace

TEST (EngineModulationClock, SteadyReuseGivesTheFullComputationsTaps)
{
    EngineParams p {};
    p.lfoDepth = 0.0f;
    p.lfoSync = false;
    p.lfoRate = 1.0f;
    p.lfoShape = 1;
    LatchedSettings latched;
    latched.emulation = 0; // Hardware
    latched.multiply = 1;
    latched.stepA = 40;
    latched.stepB = 55;

    ClockRun reusing, full;
    for (auto* run : { &reusing, &full })
    {
        run->times.compute (latched, 120.0);
        run->clock.startPiece (p, run->controls, false);
    }

    // The changes mid-piece, each of which must end the reuse: the delay
    // times, the multiply, DELAY ADJUST, the memory size.
    struct Change
    {
        int at;
        std::function<void (LatchedSettings&, ControlBank&)> apply;
    };
    const std::vector<Change> changes {
        { 4000, [] (LatchedSettings& l, ControlBank&) { l.stepA = 52; } },
        { 8000, [] (LatchedSettings& l, ControlBank&) { l.multiply = 3; } },
        { 12000, [] (LatchedSettings&, ControlBank& c) { c.retarget (ControlBank::smDelayAdjust, 0, true, 10.0, 0.0); } },
        { 16000, [] (LatchedSettings& l, ControlBank&) { l.memorySize = 1; } },
    };

    int reused = 0;
    size_t next = 0;
    std::vector<double> tapsBeforeAndAfter;
    for (int i = 0; i < 20000; ++i)
    {
        if (next < changes.size() && changes[next].at == i)
        {
            LatchedSettings changed = latched;
            for (auto* run : { &reusing, &full })
            {
                changed = latched;
                changes[next].apply (changed, run->controls);
                run->times.compute (changed, 120.0);
            }
            latched = changed;
            ++next;
        }
        reused += ModulationClockProbe::holdsSteady (reusing.clock) ? 1 : 0;
        ModulationClockProbe::forgetSteady (full.clock);
        for (auto* run : { &reusing, &full })
            run->clock.tapPositions (p, run->controls, false, latched, run->times);

        ASSERT_TRUE (sameBits (reusing.clock.tapCellsA(), full.clock.tapCellsA()))
            << i << ": " << reusing.clock.tapCellsA() << " " << full.clock.tapCellsA();
        ASSERT_TRUE (sameBits (reusing.clock.tapCellsB(), full.clock.tapCellsB()))
            << i << ": " << reusing.clock.tapCellsB() << " " << full.clock.tapCellsB();
        if (i == 3999 || i == 7999)
            tapsBeforeAndAfter.push_back (reusing.clock.tapCellsA());
        if (i % 500 == 499)
        {
            for (auto* run : { &reusing, &full })
                run->times.publish();
            EXPECT_EQ (reusing.times.publication().tooLongA.load(), full.times.publication().tooLongA.load()) << i;
            EXPECT_EQ (reusing.times.publication().tooLongB.load(), full.times.publication().tooLongB.load()) << i;
        }
    }
    // The new delay time was taken up, and most samples of the steady
    // stretches took the reuse.
    ASSERT_EQ (tapsBeforeAndAfter.size(), 2u);
    EXPECT_NE (tapsBeforeAndAfter[0], tapsBeforeAndAfter[1]);
    EXPECT_GT (reused, 10000);
}

// A run of samples of a steady clock taken at once (steadyPiece) against the
// same samples one by one: the taps, the oscillator, the run count and the
// stamps, through changes between runs that must stop it (the delay times,
// a moving DELAY ADJUST, the VCO's depth set or moving, Modern) and runs after them.
TEST (EngineModulationClock, SteadyPieceIsTheSamplesOneByOne)
{
    EngineParams p {};
    p.lfoRate = 2.0f;
    p.lfoShape = 3;
    LatchedSettings latched;
    latched.emulation = 0;
    latched.multiply = 2;
    latched.stepA = 30;
    latched.stepB = 61;

    ClockRun pieces, samples;
    for (auto* run : { &pieces, &samples })
    {
        run->times.compute (latched, 120.0);
        run->clock.startPiece (p, run->controls, false);
    }
    int taken = 0, refused = 0;
    for (int run = 0; run < 140; ++run)
    {
        const int n = 1 + (run * 37) % 360;
        if (run == 30 || run == 90)
        {
            latched.stepA = run == 30 ? 33 : 30;
            for (auto* r : { &pieces, &samples })
                r->times.compute (latched, 120.0);
        }
        const bool moving = run == 50, deep = run >= 60 && run < 64, modern = run >= 70 && run < 73;
        latched.emulation = modern ? 1 : 0;
        p.lfoDepth = deep ? 0.5f : 0.0f;
        for (auto* r : { &pieces, &samples })
        {
            if (moving || run == 0)
            {
                // The first target primes the smoother; the second moves it.
                const double adjust = moving ? -12.0 : 0.0;
                r->controls.smoother (ControlBank::smDelayAdjust).setTarget (n, false, adjust, tapers::adjustPosition (adjust));
            }
            if (run == 0 || run == 115 || run == 118)
            {
                // The same for the depth smoother: it moves from run 115 and back from 118.
                const double depth = run == 115 ? 0.3 : 0.0;
                r->controls.smoother (ControlBank::smLfoDepth).setTarget (n, false, depth, tapers::lfoDepthPosition (depth));
            }
            r->clock.startPiece (p, r->controls, false);
        }

        if (pieces.clock.steadyPiece (p, pieces.controls, false, latched, pieces.times, n))
            ++taken;
        else
        {
            ++refused;
            for (int i = 0; i < n; ++i)
                pieces.clock.tapPositions (p, pieces.controls, false, latched, pieces.times);
        }
        for (int i = 0; i < n; ++i)
            samples.clock.tapPositions (p, samples.controls, false, latched, samples.times);

        ASSERT_TRUE (sameBits (pieces.clock.tapCellsA(), samples.clock.tapCellsA())) << run;
        ASSERT_TRUE (sameBits (pieces.clock.tapCellsB(), samples.clock.tapCellsB())) << run;
        const auto a = ModulationClockProbe::motion (pieces.clock), b = ModulationClockProbe::motion (samples.clock);
        for (size_t k = 0; k < a.size(); ++k)
            ASSERT_TRUE (sameBits (a[k], b[k])) << run << " " << k;
        for (auto* r : { &pieces, &samples })
            r->times.publish();
        EXPECT_EQ (pieces.times.publication().tooLongA.load(), samples.times.publication().tooLongA.load()) << run;
        EXPECT_EQ (pieces.times.publication().tooLongB.load(), samples.times.publication().tooLongB.load()) << run;
    }
    // Most runs were taken at once; the changes were refused.
    EXPECT_GT (taken, 40);
    EXPECT_GE (refused, 8);
}

// Taps wanted only on the memory clock's samples (every multiply-th) against
// taps on every sample: the same taps on those samples, the same oscillator,
// run and stamps on all, and the same too-long marks, with the VCO moving
// the clock and delays on both sides of the memory's window.
TEST (EngineModulationClock, TapsLeftOutBetweenClocksChangeNothingElse)
{
    struct Case
    {
        float depth;
        int shape, stepA, stepB, multiply;
        double adjust;
    };
    const Case cases[] { { 1.0f, 3, 67, 40, 8, 40.0 }, { 1.0f, 3, 67, 40, 8, -40.0 }, { 0.5f, 1, 60, 67, 4, 10.0 }, { 1.0f, 2, 20, 30, 2, 0.0 }, { 0.8f, 0, 67, 67, 3, 25.0 } };
    int marked = 0, unmarked = 0;
    for (const auto& c : cases)
    {
        EngineParams p {};
        p.lfoDepth = c.depth;
        p.lfoShape = c.shape;
        p.lfoRate = 5.0f;
        LatchedSettings latched;
        latched.emulation = 0;
        latched.multiply = c.multiply;
        latched.stepA = c.stepA;
        latched.stepB = c.stepB;
        ClockRun clocks, samples;
        for (auto* r : { &clocks, &samples })
        {
            r->controls.retarget (ControlBank::smDelayAdjust, 0, true, c.adjust, 0.0);
            r->controls.retarget (ControlBank::smLfoDepth, 0, true, c.depth, 0.0);
            r->times.compute (latched, 120.0);
            r->clock.startPiece (p, r->controls, false);
        }
        for (int i = 0; i < 40000; ++i)
        {
            const bool clock = i % c.multiply == c.multiply - 1;
            clocks.clock.tapPositions (p, clocks.controls, false, latched, clocks.times, clock);
            samples.clock.tapPositions (p, samples.controls, false, latched, samples.times);
            if (clock)
            {
                ASSERT_TRUE (sameBits (clocks.clock.tapCellsA(), samples.clock.tapCellsA())) << i;
                ASSERT_TRUE (sameBits (clocks.clock.tapCellsB(), samples.clock.tapCellsB())) << i;
            }
            if (i % 1000 == 999)
            {
                const auto a = ModulationClockProbe::motion (clocks.clock), b = ModulationClockProbe::motion (samples.clock);
                for (size_t k = 0; k < a.size(); ++k)
                    ASSERT_TRUE (sameBits (a[k], b[k])) << i << " " << k;
            }
            // Each sample's marks (they last until the delay times are
            // worked out again).
            for (auto* r : { &clocks, &samples })
                r->times.publish();
            const bool tooLongA = samples.times.publication().tooLongA.load(), tooLongB = samples.times.publication().tooLongB.load();
            ASSERT_EQ (clocks.times.publication().tooLongA.load(), tooLongA) << i;
            ASSERT_EQ (clocks.times.publication().tooLongB.load(), tooLongB) << i;
            (tooLongA || tooLongB ? marked : unmarked) += 1;
            for (auto* r : { &clocks, &samples })
                r->times.compute (latched, 120.0);
        }
    }
    // Both kinds of stretch occurred.
    EXPECT_GT (marked, 1000);
    EXPECT_GT (unmarked, 1000);
}
