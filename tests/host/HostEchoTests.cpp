// The echo path measured from outside, through the built module: impulse
// echo times for the delay steps, silence when both taps are off, and the
// output limits.

#include "host/HostTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace
{
constexpr std::array<int, 67> kStepsMs {
    1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
    23, 25, 29, 30, 31, 32, 33, 37, 40, 41, 43, 45, 47, 50, 53, 55, 59, 60, 61, 64,
    67, 71, 73, 75, 79, 80, 83, 89, 90, 97, 100, 101, 103, 107, 109, 113, 120, 125, 127, 128,
    133, 149, 167, 200, 223, 250, 256 };

struct Echo
{
    std::unique_ptr<q57host::HostedPlugin> plugin;
    double rate = 48000.0;

    void set (const char* name, float normalised)
    {
        const int index = plugin->indexOfName (name);
        ASSERT_GE (index, 0) << name;
        plugin->setValue (index, normalised);
    }

    // Dry path off, tap A alone at full level, unity input, no feedback.
    void setUp (double hostRate, int emulation)
    {
        rate = hostRate;
        plugin = q57hosttest::loadPlugin();
        ASSERT_NE (plugin, nullptr);
        set ("Output Mix In", 0.0f);
        set ("Output Mix Aux", 0.0f);
        set ("Output Mix A", 1.0f);
        set ("Output Mix B", 0.0f);
        set ("Input Mix In", 1.0f);
        set ("Input Mix Master", 0.487f);
        set ("Recirculate A", 0.0f);
        set ("Recirculate B", 0.0f);
        set ("Emulation", (float) emulation);
        ASSERT_TRUE (plugin->prepare (rate, 512));
    }

    std::vector<float> render (const std::vector<float>& input)
    {
        juce::AudioBuffer<float> in (2, (int) input.size());
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < (int) input.size(); ++i)
                in.setSample (ch, i, input[(size_t) i]);
        auto out = plugin->render (in, 512);
        std::vector<float> left ((size_t) out.getNumSamples());
        for (int i = 0; i < out.getNumSamples(); ++i)
            left[(size_t) i] = out.getSample (0, i);
        return left;
    }

    // Echo time in ms of an impulse, after a pre-roll that fills the memory.
    double echoMs (double expectedMs)
    {
        render (std::vector<float> ((size_t) (rate * 0.3), 0.0f));
        const size_t at = 64;
        std::vector<float> input ((size_t) (rate * (expectedMs * 1.6 + 40.0) / 1000.0) + at, 0.0f);
        input[at] = 0.01f;
        const auto out = render (input);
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
            e.set ("Delay A", (float) (step - 1) / 66.0f);
            const double expected = kStepsMs[(size_t) step - 1];
            EXPECT_NEAR (e.echoMs (expected), expected, 0.5) << rate << " Hz, step " << step;
        }
    }
}

TEST (HostEcho, MultiplyAndMemorySizeScaleTheEchoTime)
{
    struct Case { int multiplyChoice; int ram; int step; double tolerance; };
    const Case cases[] { { 1, 0, 40, 0.5 }, { 2, 0, 20, 0.5 }, { 3, 0, 10, 1.0 }, { 0, 1, 30, 0.5 }, { 1, 1, 12, 0.5 } };
    for (double rate : { 48000.0, 96000.0 })
    {
        Echo e;
        e.setUp (rate, 1);
        if (::testing::Test::HasFatalFailure())
            return;
        for (const auto& c : cases)
        {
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
        const auto quiet = e.render (std::vector<float> (48000, 0.0f));
        for (size_t i = 0; i < quiet.size(); ++i)
            ASSERT_EQ (quiet[i], 0.0f) << "emulation " << emulation << " sample " << i;

        e.set ("Output Mix A", 1.0f);
        e.set ("Output Mix B", 1.0f);
        e.set ("Output Mix In", 1.0f);
        e.set ("Recirculate A", 1.0f);
        e.set ("Gain 20dB In", 1.0f);
        std::vector<float> loud (96000);
        for (size_t i = 0; i < loud.size(); ++i)
            loud[i] = (float) std::sin (0.05 * (double) i) * 8.0f;
        const auto out = e.render (loud);
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_LE (std::abs (out[i]), 2.0f) << "emulation " << emulation << " sample " << i;
    }
}
} // namespace
