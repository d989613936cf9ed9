// The editor's help strip seen from outside: a real left click, injected
// into the host's window through the X server, switches help lines off and
// the strip's box goes; a second click brings it back. Needs an X display
// with the XTest extension; skipped without one.

#include "host/HostTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#if Q57_HAVE_XTEST
#  include <X11/Xlib.h>
#  include <X11/extensions/XTest.h>
#endif

#include <thread>

namespace
{
#if Q57_HAVE_XTEST
// Other tests share the display and may open windows over this one: it is
// raised before every click and capture.
void raiseWindow (unsigned long window)
{
    if (auto* display = XOpenDisplay (nullptr))
    {
        XRaiseWindow (display, (Window) window);
        XSync (display, False);
        XCloseDisplay (display);
    }
}

// A left click at a point of an X window, as the server delivers a user's.
bool clickInWindow (unsigned long window, juce::Point<int> at)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;
    XRaiseWindow (display, (Window) window);
    int event = 0, error = 0, major = 0, minor = 0;
    const bool haveXTest = XTestQueryExtension (display, &event, &error, &major, &minor) != 0;
    int rootX = 0, rootY = 0;
    Window child = 0;
    const bool translated = XTranslateCoordinates (display, (Window) window, DefaultRootWindow (display), at.x, at.y,
                                                   &rootX, &rootY, &child)
                            != 0;
    if (haveXTest && translated)
    {
        XTestFakeMotionEvent (display, -1, rootX, rootY, 0);
        XSync (display, False);
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        XTestFakeButtonEvent (display, 1, True, 0);
        XSync (display, False);
        std::this_thread::sleep_for (std::chrono::milliseconds (30));
        XTestFakeButtonEvent (display, 1, False, 0);
        XSync (display, False);
    }
    XCloseDisplay (display);
    return haveXTest && translated;
}

// The mean brightness of the middle of the help strip's row in a capture.
double stripBrightness (q57host::HostedPlugin& plugin, const juce::String& name)
{
    juce::String error;
    raiseWindow (plugin.editorWindowId());
    auto png = q57test::freshFolder ("overlays").getChildFile (name);
    if (! plugin.captureEditor (png, error, 800))
    {
        ADD_FAILURE() << error;
        return -1.0;
    }
    const auto image = juce::ImageFileFormat::loadFrom (png);
    if (! image.isValid())
        return -1.0;
    // The strip spans 109..2166 x 697..739 of the 2284 x 744 panel.
    const double sx = image.getWidth() / 2284.0, sy = image.getHeight() / 744.0;
    double sum = 0.0;
    int n = 0;
    for (int y = (int) (705 * sy); y < (int) (731 * sy); ++y)
        for (int x = (int) (1400 * sx); x < (int) (2100 * sx); x += 2, ++n)
            sum += image.getPixelAt (x, y).getPerceivedBrightness();
    return n > 0 ? sum / n : -1.0;
}
#endif

TEST (HostOverlays, ALeftClickOnTheHelpStripSwitchesHelpLinesOffAndOnAgain)
{
    if (! q57test::haveDisplay())
        GTEST_SKIP() << "no X display (DISPLAY is unset)";
#if ! Q57_HAVE_XTEST
    GTEST_SKIP() << "built without the XTest extension";
#else
    auto plugin = q57hosttest::loadPlugin();
    ASSERT_NE (plugin, nullptr);
    juce::String error;
    ASSERT_TRUE (plugin->openEditor (error)) << error;

    const auto bounds = plugin->editorBounds();
    const juce::Point<int> strip (juce::roundToInt (bounds.getWidth() * 1600.0 / 2284.0),
                                  juce::roundToInt (bounds.getHeight() * 718.0 / 744.0));
    // The first picture waits for the window's first paint.
    double on = 0.0;
    for (int attempt = 0; attempt < 10 && on <= 0.0; ++attempt)
        on = stripBrightness (*plugin, "on.png");

    // A click a window of another test took is tried again (the strip has
    // not changed then); a click that counted is never repeated.
    auto clickUntilTheStripChanges = [&] (double before, const juce::String& name) {
        double after = before;
        for (int attempt = 0; attempt < 4 && std::abs (after - before) <= 0.01; ++attempt)
        {
            EXPECT_TRUE (clickInWindow (plugin->editorWindowId(), strip));
            after = stripBrightness (*plugin, name);
        }
        return after;
    };
    const double off = clickUntilTheStripChanges (on, "off.png");
    const double onAgain = clickUntilTheStripChanges (off, "on-again.png");
    plugin->closeEditor();

    // The strip's box is lighter than the panel's bottom edge beneath it.
    EXPECT_GT (on, 0.0);
    EXPECT_GT (std::abs (on - off), 0.01) << on << " / " << off;
    EXPECT_NEAR (onAgain, on, 0.005) << on << " / " << onAgain;
#endif
}
} // namespace
