// The host's Bypass through the built bundle: a 5 ms linear fade to the dry
// input, then the input bit for bit with a silent Echo bus, and back.

#include "host/HostTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Pushes repeatable noise through hosted instances and judges what comes out. The fade test gives
// two instances the same input and leaves one live as the reference, so the bypassed output can be
// predicted sample by sample from the live output and the dry input. The other test asks only for
// finite samples. The seed fixes the noise, which stays within plus or minus 0.5.
juce::AudioBuffer<float> noiseBlock (int channels, int n, juce::uint32 seed)
{
    juce::Random rng ((juce::int64) seed);
    juce::AudioBuffer<float> b (channels, n);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < n; ++i)
            b.setSample (ch, i, (rng.nextFloat() * 2.0f - 1.0f) * 0.5f);
    return b;
}
} // namespace

TEST (HostBypass, FadesOverTwoHundredFortySamplesThenPassesTheInput)
{
    auto live = q57hosttest::loadPlugin();
    auto bypassed = q57hosttest::loadPlugin();
    ASSERT_NE (live, nullptr);
    ASSERT_NE (bypassed, nullptr);
    ASSERT_TRUE (live->prepare (48000.0, 512));
    ASSERT_TRUE (bypassed->prepare (48000.0, 512));

    const int channels = live->processChannels();
    const int echo = live->firstChannelOf (false, 1);
    ASSERT_GE (echo, 2) << "the Echo bus is enabled by default";
    const int bypassIndex = live->indexOfName ("Bypass");
    ASSERT_GE (bypassIndex, 0);

    juce::MidiBuffer midi;
    for (int block = 0; block < 4; ++block)
    {
        if (block == 1)
            bypassed->setValue (bypassIndex, 1.0f); // automation: reaches the processor with the next block

        const auto input = noiseBlock (channels, 512, 1000u + (juce::uint32) block);
        // Processing overwrites the buffer in place, so each instance gets its own copy and input
        // stays untouched as the dry signal to compare with.
        auto a = input, b = input;
        ASSERT_TRUE (live->process (a, midi));
        ASSERT_TRUE (bypassed->process (b, midi));

        for (int i = 0; i < 512; ++i)
        {
            // The share of dry signal expected at this sample. At 48000 Hz, 5 ms is 240 samples:
            // in block 1, sample 0 gives 1/240, sample 119 gives 0.5 and sample 239 reaches 1,
            // where jmin holds it for the remaining 272.
            const float mix = block == 0 ? 0.0f : (block == 1 ? juce::jmin (1.0f, (float) (i + 1) / 240.0f) : 1.0f);
            for (int ch = 0; ch < 2; ++ch)
            {
                const float expected = a.getSample (ch, i) + mix * (input.getSample (ch, i) - a.getSample (ch, i));
                ASSERT_NEAR (b.getSample (ch, i), expected, 1.0e-6f) << "block " << block << ", sample " << i;
                if (block >= 2)
                {
                    ASSERT_EQ (b.getSample (ch, i), input.getSample (ch, i)) << "bit for bit once bypassed";
                }
            }
            for (int ch = echo; ch < echo + 2; ++ch)
            {
                // Echo fades towards silence, not towards the noise that came in on these
                // channels: at sample 59 of block 1 the mix is 0.25, so 0.75 of the live Echo
                // remains.
                ASSERT_NEAR (b.getSample (ch, i), a.getSample (ch, i) * (1.0f - mix), 1.0e-6f);
                if (block >= 2)
                {
                    ASSERT_EQ (b.getSample (ch, i), 0.0f) << "a bypassed Echo bus is silent";
                }
            }
        }
    }

    // Off again: the fade back runs on a freshly reset engine and stays finite.
    bypassed->setValue (bypassIndex, 0.0f);
    for (int block = 0; block < 3; ++block)
    {
        const auto input = noiseBlock (channels, 512, 2000u + (juce::uint32) block);
        auto b = input;
        ASSERT_TRUE (bypassed->process (b, midi));
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_TRUE (std::isfinite (b.getSample (ch, i)));
    }
}

TEST (HostBypass, NonFiniteInputGivesFiniteOutputWhetherBypassedOrNot)
{
    auto plugin = q57hosttest::loadPlugin();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->prepare (48000.0, 256));
    const int bypassIndex = plugin->indexOfName ("Bypass");
    juce::MidiBuffer midi;

    // One instance serves both passes, so the bypassed pass starts from an engine that has already
    // met bad samples. Its 240-sample fade ends inside the first 256-sample block, which leaves
    // three blocks fully bypassed.
    for (float bypass : { 0.0f, 1.0f })
    {
        plugin->setValue (bypassIndex, bypass);
        for (int block = 0; block < 4; ++block)
        {
            auto b = noiseBlock (plugin->processChannels(), 256, 77u + (juce::uint32) block);
            b.setSample (0, 3, std::numeric_limits<float>::quiet_NaN());
            b.setSample (1, 100, std::numeric_limits<float>::infinity());
            ASSERT_TRUE (plugin->process (b, midi));
            for (int ch = 0; ch < b.getNumChannels(); ++ch)
                for (int i = 0; i < 256; ++i)
                    ASSERT_TRUE (std::isfinite (b.getSample (ch, i))) << bypass << " " << ch << "/" << i;
        }
    }
}
