// The hosted editor seen from the host: the A/B button clicked with the
// pointer (through the X server's test extension) swaps the settings the
// host sees, and a change the host state holds outside the parameters
// reaches the host as a flip of the Dump Info parameter. Need an X display.

#include "host/HostTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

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

// A left click at a point of an X window, with the pointer moved there first.
bool clickInWindow (unsigned long window, int x, int y)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (! XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor))
    {
        XCloseDisplay (display);
        return false;
    }
    // Other tests' windows may share the screen: ours is raised and the
    // pointer checked to be over it before the button goes down.
    bool over = false;
    for (int attempt = 0; attempt < 20 && ! over; ++attempt)
    {
        XRaiseWindow (display, (Window) window);
        int screenX = 0, screenY = 0;
        Window child = 0;
        XTranslateCoordinates (display, (Window) window, DefaultRootWindow (display), x, y, &screenX, &screenY, &child);
        XTestFakeMotionEvent (display, -1, screenX, screenY, CurrentTime);
        XSync (display, False);
        juce::Thread::sleep (80);
        Window root = 0, top = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned int mask = 0;
        over = XQueryPointer (display, DefaultRootWindow (display), &root, &top, &rx, &ry, &wx, &wy, &mask) && top == (Window) window;
    }
    if (! over)
    {
        XCloseDisplay (display);
        return false;
    }
    XTestFakeButtonEvent (display, 1, True, CurrentTime);
    XSync (display, False);
    juce::Thread::sleep (40);
    XTestFakeButtonEvent (display, 1, False, CurrentTime);
    XSync (display, False);
    XCloseDisplay (display);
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
    ASSERT_TRUE (clickInWindow (window, 334, 17));
    EXPECT_TRUE (waitFor ([&] { return near (start, 1.0e-4f); }, 5000)) << "slot B brought its own setting";

    ASSERT_TRUE (clickInWindow (window, 334, 17));
    EXPECT_TRUE (waitFor ([&] { return near (changed, 0.01f); }, 5000)) << "back on A with the changed setting";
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
