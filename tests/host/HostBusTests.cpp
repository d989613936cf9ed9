// The buses a host sees and the layouts the module accepts.

#include "host/HostTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using Set = juce::AudioChannelSet;

TEST (HostBuses, DefaultBuses)
{
    auto plugin = q57hosttest::loadPlugin();
    ASSERT_NE (plugin, nullptr);

    EXPECT_EQ (plugin->busNames (true), juce::StringArray ({ "Input", "Sidechain" }));
    EXPECT_EQ (plugin->busNames (false), juce::StringArray ({ "Output", "Echo" }));

    EXPECT_TRUE (plugin->isBusEnabled (true, 0));
    EXPECT_FALSE (plugin->isBusEnabled (true, 1));
    EXPECT_TRUE (plugin->isBusEnabled (false, 0));
    EXPECT_TRUE (plugin->isBusEnabled (false, 1));

    auto& p = plugin->instance();
    for (bool isInput : { true, false })
        for (int bus = 0; bus < 2; ++bus)
            EXPECT_EQ (p.getBus (isInput, bus)->getLastEnabledLayout(), Set::stereo())
                << (isInput ? "input " : "output ") << bus;

    EXPECT_EQ (plugin->layout(), q57host::makeLayout (Set::stereo(), Set::stereo(), Set::stereo(), Set::disabled()));
    EXPECT_EQ (p.getTotalNumInputChannels(), 2);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 4);
}

struct LayoutCase
{
    Set mainIn, mainOut, echo, sidechain;
    bool accepted;
};

TEST (HostBuses, AcceptedLayouts)
{
    auto plugin = q57hosttest::loadPlugin();
    ASSERT_NE (plugin, nullptr);

    const auto mono = Set::mono(), stereo = Set::stereo(), off = Set::disabled(), lcr = Set::createLCR();

    // A VST3 host switches buses off apart from their arrangements, and JUCE's
    // wrapper answers a refused switch by enabling every bus, so a main bus
    // without channels is not a layout a host can ask about; it is left to
    // the processor's own tests.
    const LayoutCase cases[] = {
        // Main buses: mono or stereo, the same on both sides.
        { mono, mono, off, off, true },
        { stereo, stereo, off, off, true },
        { stereo, mono, off, off, false },
        { mono, stereo, off, off, false },
        { lcr, lcr, off, off, false },
        { lcr, lcr, lcr, off, false },
        // Echo: off, like the main output, or stereo beside a mono main output.
        { stereo, stereo, stereo, off, true },
        { mono, mono, mono, off, true },
        { mono, mono, stereo, off, true },
        { stereo, stereo, mono, off, false },
        { mono, mono, lcr, off, false },
        // Sidechain: off, mono or stereo beside any accepted main layout.
        { stereo, stereo, stereo, mono, true },
        { stereo, stereo, stereo, stereo, true },
        { mono, mono, stereo, mono, true },
        { mono, mono, mono, stereo, true },
        { stereo, stereo, off, stereo, true },
        { stereo, stereo, stereo, lcr, false },
        { stereo, mono, stereo, stereo, false },
    };

    for (auto& c : cases)
    {
        auto layout = q57host::makeLayout (c.mainIn, c.mainOut, c.echo, c.sidechain);
        EXPECT_EQ (plugin->checkLayout (layout), c.accepted) << q57host::describeLayout (layout);
    }

    // Checking leaves the layout as it was.
    EXPECT_EQ (plugin->layout(), q57host::makeLayout (stereo, stereo, stereo, off));
}

TEST (HostBuses, SetLayoutAndProcessThroughIt)
{
    auto plugin = q57hosttest::loadPlugin();
    ASSERT_NE (plugin, nullptr);

    const auto wanted = q57host::makeLayout (Set::mono(), Set::mono(), Set::stereo(), Set::mono());
    ASSERT_TRUE (plugin->setLayout (wanted));
    EXPECT_EQ (plugin->layout(), wanted);
    EXPECT_EQ (plugin->processChannels(), 3);

    // A refused layout leaves the one in place.
    EXPECT_FALSE (plugin->setLayout (q57host::makeLayout (Set::stereo(), Set::mono(), Set::stereo(), Set::mono())));
    EXPECT_EQ (plugin->layout(), wanted);

    // Bypassed, the main output is the main input: nothing of the
    // sidechain, which shares the process buffer, may reach it.
    plugin->setValueNow (plugin->indexOfName ("Bypass"), 1.0f);
    ASSERT_TRUE (plugin->prepare (48000.0, 256));

    juce::AudioBuffer<float> buffer (plugin->processChannels(), 256);
    juce::Random random (57);
    const int mainIn = plugin->firstChannelOf (true, 0);
    const int sidechain = plugin->firstChannelOf (true, 1);
    const int mainOut = plugin->firstChannelOf (false, 0);
    ASSERT_GE (mainIn, 0);
    ASSERT_GE (sidechain, 0);
    ASSERT_EQ (mainIn, mainOut);

    std::vector<float> input (256);
    for (int block = 0; block < 8; ++block)
    {
        buffer.clear();
        for (int i = 0; i < 256; ++i)
        {
            input[(size_t) i] = random.nextFloat() * 2.0f - 1.0f;
            buffer.setSample (mainIn, i, input[(size_t) i]);
            buffer.setSample (sidechain, i, random.nextFloat() * 2.0f - 1.0f);
        }

        juce::MidiBuffer midi;
        ASSERT_TRUE (plugin->process (buffer, midi));

        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (buffer.getSample (mainOut, i), input[(size_t) i]) << "block " << block << " sample " << i;
    }

    plugin->release();
}
} // namespace
