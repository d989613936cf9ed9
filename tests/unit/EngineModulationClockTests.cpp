// The Hardware clock's steady reuse: a sample whose inputs equal those of the
// last steady sample takes that sample's tap positions instead of working
// them out again. Checked against a clock that works every sample out in
// full, bit for bit, through a piece in which settings change.

#include "engine/ControlBank.h"
#include "engine/EchoInput.h"
#include "engine/EngineParams.h"
#include "engine/ModulationClock.h"
#include "engine/SegmentLatch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

struct ModulationClockProbe
{
    // The next sample cannot reuse the last steady one.
    static void forgetSteady (ModulationClock& clock) noexcept { clock.steady.valid = false; }
    static bool holdsSteady (const ModulationClock& clock) noexcept { return clock.steady.valid; }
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
