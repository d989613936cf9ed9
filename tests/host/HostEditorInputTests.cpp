// The hosted editor under real input: clicks through the X server's XTEST
// extension on the editor the host holds at the screen's top left. Each test
// runs alone (the pointer is shared). Skipped without a display or XTEST.

#include "host/HostTestSupport.h"
#include "support/TestSupport.h"
#include "support/XTestInput.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <thread>

namespace
{
juce::Image capture (q57host::HostedPlugin& plugin, const juce::String& name, int settleMs)
{
    auto png = q57test::freshFolder ("editor-input").getChildFile (name + ".png");
    juce::String error;
    if (! plugin.captureEditor (png, error, settleMs))
    {
        ADD_FAILURE() << error;
        return {};
    }
    return juce::ImageFileFormat::loadFrom (png);
}

// How many pixels of the area differ clearly between two pictures.
int changedPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int changed = 0;
    for (int y = area.getY(); y < area.getBottom(); y += 2)
        for (int x = area.getX(); x < area.getRight(); x += 2)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            changed += std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen())
                           + std::abs (p.getBlue() - q.getBlue())
                       > 60;
        }
    return changed;
}

TEST (HostEditorInput, AClickOnThePresetNameOpensTheBrowserAndAnotherClosesIt)
{
    if (! q57test::haveDisplay() || ! xtest::available())
        GTEST_SKIP() << "no X display with XTEST";
    auto plugin = q57hosttest::loadPlugin();
    ASSERT_NE (plugin, nullptr);
    juce::String error;
    ASSERT_TRUE (plugin->openEditor (error)) << error;
    ASSERT_EQ (plugin->editorBounds().getWidth(), 1142);

    // The browser covers (120, 30, 720, 338) of the 1142 x 372 window; the
    // name box is in the bar at the top left.
    const juce::Rectangle<int> browserArea (120, 30, 720, 338);
    const auto closed = capture (*plugin, "closed", 1500);
    ASSERT_TRUE (closed.isValid());

    xtest::click (145, 16);
    const auto open = capture (*plugin, "open", 800);
    ASSERT_TRUE (open.isValid());
    const int area = (browserArea.getWidth() / 2) * (browserArea.getHeight() / 2);
    EXPECT_GT (changedPixels (closed, open, browserArea), area / 3) << "the browser did not open";
    // Outside the browser, the panel stays as it was.
    EXPECT_LT (changedPixels (closed, open, { 900, 140, 240, 180 }), 50);

    xtest::click (145, 16);
    const auto again = capture (*plugin, "again", 800);
    ASSERT_TRUE (again.isValid());
    EXPECT_LT (changedPixels (closed, again, browserArea), area / 50) << "the browser did not close";
    plugin->closeEditor();
}
} // namespace
