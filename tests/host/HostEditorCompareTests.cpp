// The hosted editor seen from the host: the A/B button clicked with the
// pointer (through the X server's test extension) swaps the settings the
// host sees, and a change the host state holds outside the parameters
// reaches the host as a flip of the Dump Info parameter. Need an X display.

#include "host/HostTestSupport.h"
#include "support/TestSupport.h"
#include "support/XTestInput.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace
{
bool waitFor (const std::function<bool()>& condition, int limitMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) limitMs;
    while (! condition())
    {
        if ((juce::int32) (juce::Time::getMillisecondCounter() - end) > 0)
            return false;
        juce::Thread::sleep (20);
    }
    return true;
}

class HostEditorCompare : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! q57test::haveDisplay())
            GTEST_SKIP() << "no X display (DISPLAY is unset)";
        // A footswitch the module reads when it loads: CC 64, latching, on Repeat Hold.
        const juce::File footswitch (juce::String (std::getenv ("XDG_CONFIG_HOME")) + "/Veltrane/Q57 Skelmar/Footswitch.txt");
        footswitch.getParentDirectory().createDirectory();
        footswitch.replaceWithText ("cc=64\r\nlatching=1\r\ntarget=0\r\n");
        plugin = q57hosttest::loadPlugin();
        ASSERT_NE (plugin, nullptr);
        juce::String error;
        ASSERT_TRUE (plugin->openEditor (error)) << error;
        ASSERT_EQ (plugin->editorBounds().getWidth(), 1142);
        juce::Thread::sleep (600); // mapped and painted once
    }
    void TearDown() override
    {
        if (plugin != nullptr)
            plugin->closeEditor();
    }

    std::unique_ptr<q57host::HostedPlugin> plugin;
};

TEST_F (HostEditorCompare, TheAbButtonSwapsTheSettingsTheHostSees)
{
    const int delayA = plugin->indexOfName ("Delay A");
    ASSERT_GE (delayA, 0);
    const float start = plugin->value (delayA);
    const float changed = start > 0.5f ? 0.1f : 0.9f;
    plugin->setValueNow (delayA, changed);
    // The module keeps the value on the parameter's own steps (1/66 apart).
    const auto near = [&] (float target, float within) { return std::abs (plugin->value (delayA) - target) < within; };
    juce::Thread::sleep (600);
    ASSERT_TRUE (near (changed, 0.01f)) << "nothing moves it without a click";

    // The A/B toggle sits at (606, 11, 124, 46) of the panel, drawn at half
    // size at the design width.
    const auto window = plugin->editorWindowId();
    ASSERT_TRUE (xtest::clickInWindow (window, 334, 17));
    EXPECT_TRUE (xtest::waitNudging ([&] { return near (start, 1.0e-4f); })) << "slot B brought its own setting";

    // A second click on the same spot within about a second may count as
    // part of a multiple click.
    juce::Thread::sleep (1200);
    ASSERT_TRUE (xtest::clickInWindow (window, 334, 17));
    EXPECT_TRUE (xtest::waitNudging ([&] { return near (changed, 0.01f); })) << "back on A with the changed setting";
}

// Gesture starts the host receives, by parameter index.
class GestureCounter : public juce::AudioProcessorListener
{
public:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        const juce::ScopedLock lock (mutex);
        gestures.add (index);
    }
    int of (int index) const
    {
        const juce::ScopedLock lock (mutex);
        int n = 0;
        for (auto g : gestures)
            n += g == index;
        return n;
    }

private:
    juce::CriticalSection mutex;
    juce::Array<int> gestures;
};

TEST_F (HostEditorCompare, AChangeOutsideTheParametersReachesTheHostThroughDumpInfo)
{
    const int dumpInfo = plugin->indexOfName ("Dump Info");
    ASSERT_GE (dumpInfo, 0);
    ASSERT_TRUE (plugin->prepare (48000.0, 512));
    juce::AudioBuffer<float> buffer (plugin->processChannels(), 512);
    juce::MidiBuffer midi;
    buffer.clear();
    ASSERT_TRUE (plugin->process (buffer, midi));
    juce::Thread::sleep (700); // whatever the start left for the host is told

    GestureCounter counter;
    q57host::callOnMessageThread ([&] { plugin->instance().addListener (&counter); });
    juce::Thread::sleep (1100);
    EXPECT_EQ (counter.of (dumpInfo), 0) << "nothing changed, nothing is told";

    // The footswitch (CC 64, latching, on Repeat Hold, from the file written
    // before the module loaded) changes a live state behind the parameters.
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0);
    buffer.clear();
    ASSERT_TRUE (plugin->process (buffer, midi));

    EXPECT_TRUE (waitFor ([&] { return counter.of (dumpInfo) >= 1; }, 1500)) << "the host was not told";
    juce::Thread::sleep (1100);
    // One flip (the panel's look may flash the button back off: a second gesture).
    EXPECT_LE (counter.of (dumpInfo), 2);
    q57host::callOnMessageThread ([&] { plugin->instance().removeListener (&counter); });
}
} // namespace
