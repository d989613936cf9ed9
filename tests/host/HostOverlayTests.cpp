// The editor's help strip seen from outside: a real left click, injected
// into the host's window through the X server, switches help lines off and
// the strip's box goes; a second click brings it back. Needs an X display
// with the XTest extension; skipped without one.

#include "host/HostTestSupport.h"
#include "support/TestSupport.h"
#include "support/XTestInput.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
#if Q57_HAVE_XTEST
// The mean brightness of the middle of the help strip's row in a capture.
double stripBrightness (q57host::HostedPlugin& plugin, const juce::String& name)
{
    juce::String error;
    xtest::raise (plugin.editorWindowId());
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
            EXPECT_TRUE (xtest::clickInWindow (plugin->editorWindowId(), strip.x, strip.y));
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
