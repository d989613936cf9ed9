// The echo path measured from outside, through the built module: impulse
// echo times for the delay steps, silence when both taps are off, and the
// output limits.

#include "host/HostEchoSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using hostecho::kStepsMs;

// The echo path with tap A alone (on the left output).
struct Echo : hostecho::Rig
{
    // ASSERT_TRUE returns only from this helper, so a caller must check HasFatalFailure before it
    // uses the rig, whose plugin may be null after a failed load.
    void setUp (double hostRate, int emulation)
    {
        ASSERT_TRUE (open (hostRate, emulation, q57test::Taps::aAlone));
    }

    std::vector<float> render (const std::vector<float>& input) { return Rig::render (input).left; }

    // Echo time in ms of an impulse, after a pre-roll that fills the memory.
    double echoMs (double expectedMs)
    {
        render (std::vector<float> ((size_t) (rate * 0.3), 0.0f));
        const size_t at = 64;
        // Leaves room beyond the expected echo, so a late one is measured and not cut off: for 100
        // ms at 48 kHz, 200 ms or 9600 samples plus the 64 before the impulse.
        std::vector<float> input ((size_t) (rate * (expectedMs * 1.6 + 40.0) / 1000.0) + at, 0.0f);
        input[at] = 0.01f;
        const auto out = render (input);
        // The strict comparison keeps the earliest of equal peaks. An all-zero output leaves best
        // at 0, which gives a negative time (-64 samples, about -1.3 ms at 48 kHz) and fails the
        // caller's check.
        size_t best = 0;
        for (size_t i = 0; i < out.size(); ++i)
            if (std::abs (out[i]) > std::abs (out[best]))
                best = i;
        return ((double) best - (double) at) * 1000.0 / rate;
    }
};

TEST (HostEcho, ImpulseEchoesArriveAtEveryStepAt1X)
{
    for (double rate : { 48000.0, 44100.0 })
    {
        Echo e;
        e.setUp (rate, 1);
        if (::testing::Test::HasFatalFailure())
            return;
        for (int step = 1; step <= 67; ++step)
        {
            // Steps 1 to 67 spread evenly over 0 to 1, so step 40 is 39/66, about 0.591, and
            // stands for 64 ms.
            e.set ("Delay A", (float) (step - 1) / 66.0f);
            const double expected = kStepsMs[(size_t) step - 1];
            EXPECT_NEAR (e.echoMs (expected), expected, 0.5) << rate << " Hz, step " << step;
        }
    }
}

TEST (HostEcho, MultiplyAndMemorySizeScaleTheEchoTime)
{
    struct Case
    {
        int multiplyChoice;
        int ram;
        int step;
        double tolerance;
    };
    // The multiply choice is a power of two, 0 to 3 for 1X to 8X. The expected times are 128, 80,
    // 80, 328 and 192 ms; the last is 12 ms times 8 for the RAM setting times 2.
    const Case cases[] { { 1, 0, 40, 0.5 }, { 2, 0, 20, 0.5 }, { 3, 0, 10, 1.0 }, { 0, 1, 30, 0.5 }, { 1, 1, 12, 0.5 } };
    for (double rate : { 48000.0, 96000.0 })
    {
        Echo e;
        e.setUp (rate, 1);
        if (::testing::Test::HasFatalFailure())
            return;
        for (const auto& c : cases)
        {
            // Each case sets all three parameters, since the instance keeps the values of the case
            // before.
            e.set ("Delay Multiply", (float) c.multiplyChoice / 3.0f);
            e.set ("RAM", (float) c.ram);
            e.set ("Delay A", (float) (c.step - 1) / 66.0f);
            const double expected = kStepsMs[(size_t) c.step - 1] * (c.ram == 1 ? 8.0 : 1.0) * (1 << c.multiplyChoice);
            EXPECT_NEAR (e.echoMs (expected), expected, c.tolerance)
                << rate << " Hz, multiply " << (1 << c.multiplyChoice) << ", RAM " << c.ram << ", step " << c.step;
        }
    }
}

TEST (HostEcho, BothTapsAtZeroGiveExactSilenceAndLoudInputStaysWithinTwo)
{
    for (int emulation : { 0, 1 })
    {
        Echo e;
        e.setUp (48000.0, emulation);
        if (::testing::Test::HasFatalFailure())
            return;
        e.set ("Output Mix A", 0.0f);
        // The input is silent too, so a nonzero sample could only come from the module itself.
        const auto quiet = e.render (std::vector<float> (48000, 0.0f));
        for (size_t i = 0; i < quiet.size(); ++i)
            ASSERT_EQ (quiet[i], 0.0f) << "emulation " << emulation << " sample " << i;

        e.set ("Output Mix A", 1.0f);
        e.set ("Output Mix B", 1.0f);
        e.set ("Output Mix In", 1.0f);
        e.set ("Recirculate A", 1.0f);
        e.set ("Gain 20dB In", 1.0f);
        std::vector<float> loud (96000);
        // A sine of about 382 Hz at 48 kHz, two seconds long, peaking at 8, some 18 dB above full
        // scale.
        for (size_t i = 0; i < loud.size(); ++i)
            loud[i] = (float) std::sin (0.05 * (double) i) * 8.0f;
        const auto out = e.render (loud);
        // A NaN fails this comparison as well.
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_LE (std::abs (out[i]), 2.0f) << "emulation " << emulation << " sample " << i;
    }
}
} // namespace
