// The segment latch on its own: how long each kind of reconfiguration fades
// before its switch point (2.5 ms halves, an 80-sample drain when the memory
// clock changes, a slower input fade when the multiply drops), what switches
// there, and the output-only fade of a control jump.

#include "engine/SegmentLatch.h"

#include <gtest/gtest.h>

namespace
{
constexpr double kRate = 32000.0;
constexpr int kFadeSamples = 80; // 2.5 ms

// Samples until step() reports the switch point (limit when it never does).
int samplesToSwitch (SegmentLatch& latch, const EngineParams& p, double& inputFadeAtSwitch, int limit = 5000)
{
    for (int i = 1; i <= limit; ++i)
    {
        if (latch.step (p.multiplyFactor))
        {
            inputFadeAtSwitch = latch.inputFade();
            return i;
        }
        EXPECT_GE (latch.outputFade(), -1e-12);
    }
    return limit;
}
} // namespace

TEST (EngineLatch, ReconfigurationFadesThenSwitchesThenFadesIn)
{
    struct Case
    {
        const char* name;
        int multiplyBefore, multiplyAfter;
        int stepAAfter;
        int expectedSwitch; // samples, within 2
    };
    const Case cases[] {
        { "new delay step", 1, 1, 30, kFadeSamples },
        { "multiply up: the clock changes, the filters drain", 1, 2, 60, kFadeSamples + SegmentLatch::kClockChangeDrain },
        { "multiply down 8 to 1: the input fades 8 times slower", 8, 1, 60, 8 * kFadeSamples + SegmentLatch::kClockChangeDrain },
    };
    for (const auto& c : cases)
    {
        SegmentLatch latch;
        latch.prepare (kRate);
        latch.reset();
        EngineParams p;
        p.multiplyFactor = c.multiplyBefore;
        EXPECT_TRUE (latch.startPiece (p, false)) << c.name; // the first piece latches outright
        EXPECT_FALSE (latch.startPiece (p, false)) << c.name;
        EXPECT_FALSE (latch.reconfiguring());

        p.multiplyFactor = c.multiplyAfter;
        p.delayAStep = c.stepAAfter;
        EXPECT_FALSE (latch.startPiece (p, false));
        EXPECT_TRUE (latch.reconfiguring());
        EXPECT_EQ (latch.settings().multiply, c.multiplyBefore) << c.name; // nothing switches while it sounds

        double inputFade = 1.0;
        const int switchAt = samplesToSwitch (latch, p, inputFade);
        EXPECT_NEAR (switchAt, c.expectedSwitch, 2) << c.name;
        EXPECT_EQ (inputFade, 0.0) << c.name;
        EXPECT_EQ (latch.outputFade(), 0.0) << c.name;

        latch.switchTo (p);
        EXPECT_EQ (latch.settings(), LatchedSettings::from (p)) << c.name;
        int fadeIn = 0;
        while (latch.reconfiguring() && fadeIn < 1000)
        {
            EXPECT_FALSE (latch.step (p.multiplyFactor));
            ++fadeIn;
        }
        EXPECT_NEAR (fadeIn, kFadeSamples, 2) << c.name;
        EXPECT_EQ (latch.outputFade(), 1.0);
        EXPECT_EQ (latch.inputFade(), 1.0);
    }
}

TEST (EngineLatch, ControlJumpFadesOnlyTheOutputsAndIsTakenOnce)
{
    SegmentLatch latch;
    latch.prepare (kRate);
    latch.reset();
    EngineParams p;
    latch.startPiece (p, false);

    latch.startPiece (p, true);
    EXPECT_TRUE (latch.controlJumpPending());
    EXPECT_TRUE (latch.reconfiguring());
    double inputFade = 0.0;
    EXPECT_NEAR (samplesToSwitch (latch, p, inputFade), kFadeSamples, 2);
    EXPECT_EQ (inputFade, 1.0); // the memories keep recording

    latch.switchTo (p);
    EXPECT_TRUE (latch.takeControlJump());
    EXPECT_FALSE (latch.takeControlJump());
    EXPECT_FALSE (latch.controlJumpPending());
}

TEST (EngineLatch, BlockValuesAreLimitedWhenLatched)
{
    EngineParams p;
    p.multiplyFactor = 12;
    p.emulation = 7;
    p.ramChoice = -1;
    p.algorithm = 9;
    const auto s = LatchedSettings::from (p);
    EXPECT_EQ (s.multiply, 8);
    EXPECT_EQ (s.emulation, 0);
    EXPECT_EQ (s.memorySize, 0);
    EXPECT_EQ (s.algorithm, 5);
    p.multiplyFactor = -3;
    p.emulation = 1;
    p.ramChoice = 1;
    p.algorithm = -2;
    const auto t = LatchedSettings::from (p);
    EXPECT_EQ (t.multiply, 1);
    EXPECT_EQ (t.emulation, 1);
    EXPECT_EQ (t.memorySize, 1);
    EXPECT_EQ (t.algorithm, 0);
}
