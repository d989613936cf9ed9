// The hosted editor under real input: clicks through the X server's XTEST
// extension on the editor the host holds at the screen's top left. Each test
// runs alone (the pointer is shared). Skipped without a display or XTEST.

#include "host/HostTestSupport.h"
#include "support/TestSupport.h"
#include "support/XTestInput.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <cstdio>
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

    ASSERT_TRUE (xtest::clickInWindow (plugin->editorWindowId(), 145, 16));
    const auto open = capture (*plugin, "open", 800);
    ASSERT_TRUE (open.isValid());
    const int area = (browserArea.getWidth() / 2) * (browserArea.getHeight() / 2);
    EXPECT_GT (changedPixels (closed, open, browserArea), area / 3) << "the browser did not open";
    // Outside the browser, the panel stays as it was.
    EXPECT_LT (changedPixels (closed, open, { 900, 140, 240, 180 }), 50);

    ASSERT_TRUE (xtest::clickInWindow (plugin->editorWindowId(), 145, 16));
    const auto again = capture (*plugin, "again", 800);
    ASSERT_TRUE (again.isValid());
    EXPECT_LT (changedPixels (closed, again, browserArea), area / 50) << "the browser did not close";
    plugin->closeEditor();
}

// Waits up to two seconds for the host to see a parameter leave a value.
float valueAfterChange (q57host::HostedPlugin& plugin, int index, float before)
{
    float now = plugin.value (index);
    for (int i = 0; i < 40 && std::abs (now - before) < 1.0e-4f; ++i)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        now = plugin.value (index);
    }
    return now;
}

TEST (HostEditorInput, ClicksAtDesignPositionsMoveTheirParametersAndClicksBesideTheHitAreasDoNothing)
{
    if (! q57test::haveDisplay() || ! xtest::available())
        GTEST_SKIP() << "no X display with XTEST";
    auto plugin = q57hosttest::loadPlugin();
    ASSERT_NE (plugin, nullptr);
    juce::String error;
    ASSERT_TRUE (plugin->openEditor (error)) << error;
    ASSERT_TRUE (capture (*plugin, "settled", 1000).isValid());

    struct Case
    {
        const char* parameter;
        juce::Point<int> designPoint; // in the panel's 2284 x 744 design space
        bool moves;
    };
    const Case cases[] = {
        { "Mute", { 564, 225 }, true },        // the MUTE key
        { "RAM", { 1860, 34 }, true },         // the 2048 ms half of RAM
        { "Trigger FX", { 295, 376 }, true },  // the FX lever
        { "Trigger FX", { 295, 418 }, false }, // the FX switch's rows below its lever
        { "Reverse", { 106, 304 }, true },     // the REVERSE key
        { "Snap Mode", { 295, 507 }, false },  // below the SNAP lever
    };
    int repeatedClicks = 0;
    for (const int width : { 1142, 1728 })
    {
        if (width != 1142)
        {
            ASSERT_EQ (plugin->resizeEditor (width, juce::roundToInt (width / 3.0698924731182795)).getWidth(), width);
        }
        ASSERT_TRUE (capture (*plugin, "at" + juce::String (width), 600).isValid());
        const double scale = width / 2284.0;
        for (const auto& c : cases)
        {
            // A second click within about a second can count as part of a
            // multiple click; each case stands alone.
            std::this_thread::sleep_for (std::chrono::milliseconds (1200));
            const int index = plugin->indexOfName (c.parameter);
            ASSERT_GE (index, 0) << c.parameter;
            const float before = plugin->value (index);
            EXPECT_TRUE (xtest::clickInWindow (plugin->editorWindowId(), juce::roundToInt (c.designPoint.x * scale),
                                               juce::roundToInt (c.designPoint.y * scale)));
            if (c.moves)
            {
                // The harness's embedded window now and then lets a synthetic
                // click go by unregistered (not seen in-process); one more
                // click may be given, so a control that never reacts still fails.
                auto after = valueAfterChange (*plugin, index, before);
                if (after == before)
                {
                    ++repeatedClicks;
                    std::this_thread::sleep_for (std::chrono::milliseconds (1200));
                    EXPECT_TRUE (xtest::clickInWindow (plugin->editorWindowId(), juce::roundToInt (c.designPoint.x * scale),
                                                       juce::roundToInt (c.designPoint.y * scale)));
                    after = valueAfterChange (*plugin, index, before);
                }
                EXPECT_NE (after, before) << c.parameter << " at " << c.designPoint.toString() << ", width " << width;
            }
            else
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (400));
                EXPECT_EQ (plugin->value (index), before)
                    << c.parameter << " at " << c.designPoint.toString() << ", width " << width;
            }
        }
    }
    EXPECT_LE (repeatedClicks, 2);
    plugin->closeEditor();
}

TEST (HostEditorInput, TheFaceIsTheSameInProportionAtTwoWidths)
{
    if (! q57test::haveDisplay())
        GTEST_SKIP() << "no X display";
    auto plugin = q57hosttest::loadPlugin();
    ASSERT_NE (plugin, nullptr);
    juce::String error;
    ASSERT_TRUE (plugin->openEditor (error)) << error;
    const auto small = capture (*plugin, "small", 1500);
    ASSERT_EQ (plugin->resizeEditor (1728, 563).getWidth(), 1728);
    const auto large = capture (*plugin, "large", 1000);
    ASSERT_TRUE (small.isValid());
    ASSERT_TRUE (large.isValid());
    ASSERT_EQ (small.getWidth(), 1142);
    ASSERT_EQ (large.getWidth(), 1728);

    // Both brought down to half the small one's size match closely
    // everywhere (only filtering differs), band by band.
    const auto a = small.rescaled (571, 186, juce::Graphics::highResamplingQuality);
    const auto b = large.rescaled (571, 186, juce::Graphics::highResamplingQuality);
    double total = 0.0, worstBand = 0.0;
    int worstY = 0;
    for (int y = 0; y < 186; y += 6)
    {
        double band = 0.0;
        int n = 0;
        for (int dy = y; dy < juce::jmin (186, y + 6); ++dy)
            for (int x = 0; x < 571; ++x, ++n)
            {
                const auto p = a.getPixelAt (x, dy), q = b.getPixelAt (x, dy);
                band += (std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen())
                         + std::abs (p.getBlue() - q.getBlue()))
                        / 3.0;
            }
        band /= n;
        total += band * n;
        if (band > worstBand)
        {
            worstBand = band;
            worstY = y;
        }
    }
    total /= 571.0 * 186.0;
    EXPECT_LT (total, 5.0);
    EXPECT_LT (worstBand, 12.0) << "rows from " << worstY * 2 << " of the small picture";
    std::printf ("mean difference %.2f, worst band %.2f at %d\n", total, worstBand, worstY * 2);
    plugin->closeEditor();
}
} // namespace
