// The hosted editor with audio running: what the readouts show from outside.
// Needs an X display; skipped without one.

#include "host/HostTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace
{
// How many pixels of an area are bright and saturated red or orange, as lit
// LEDs and the held loop's trace are.
int litPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    int lit = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            lit += c.getRed() > 180 && c.getRed() > c.getBlue() + 90;
        }
    return lit;
}

TEST (HostEditorLive, WithAudioRunningTheMetersAndLedsLightAndAHeldLoopShowsItsTrace)
{
    if (! q57test::haveDisplay())
        GTEST_SKIP() << "no X display (DISPLAY is unset)";
    auto plugin = q57hosttest::loadPlugin();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->prepare (48000.0, 512));
    juce::String error;
    ASSERT_TRUE (plugin->openEditor (error)) << error;

    const auto folder = q57test::freshFolder ("editor-live");
    const auto still = folder.getChildFile ("still.png");
    ASSERT_TRUE (plugin->captureEditor (still, error, 1500)) << error;

    // Blocks at about the real-time rate of 48 kHz, a loud 220 Hz tone.
    std::atomic<bool> running { true };
    std::atomic<bool> failed { false };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (plugin->processChannels(), 512);
        juce::MidiBuffer midi;
        long long n = 0;
        while (running)
        {
            for (int i = 0; i < 512; ++i, ++n)
                for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                    buffer.setSample (ch, i, 0.9f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * (double) n / 48000.0));
            if (! plugin->process (buffer, midi))
                failed = true;
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
    });
    std::this_thread::sleep_for (std::chrono::milliseconds (1500));
    plugin->setValueNow (plugin->indexOfName ("Repeat Hold"), 1.0f);
    const auto live = folder.getChildFile ("live.png");
    const bool captured = plugin->captureEditor (live, error, 1500);
    running = false;
    audio.join();
    ASSERT_TRUE (captured) << error;
    ASSERT_FALSE (failed);

    const auto before = juce::ImageFileFormat::loadFrom (still);
    const auto after = juce::ImageFileFormat::loadFrom (live);
    ASSERT_EQ (after.getWidth(), 1142);
    // Regions of the 1142 x 372 window: the headroom LED column, the
    // REPEAT HOLD lamp, and the loop strip under the LED numbers.
    const juce::Rectangle<int> headroom (618, 152, 31, 146), holdLamp (233, 47, 31, 31), loopStrip (345, 92, 410, 24);
    EXPECT_GT (litPixels (after, headroom), litPixels (before, headroom) + 40) << "the headroom LEDs stay dark";
    EXPECT_GT (litPixels (after, holdLamp), litPixels (before, holdLamp) + 20) << "the REPEAT HOLD lamp stays dark";
    int brighter = 0;
    for (int y = loopStrip.getY(); y < loopStrip.getBottom(); ++y)
        for (int x = loopStrip.getX(); x < loopStrip.getRight(); ++x)
            brighter += after.getPixelAt (x, y).getRed() > before.getPixelAt (x, y).getRed() + 60;
    EXPECT_GT (brighter, 300) << "no loop trace";

    if (const char* keep = std::getenv ("Q57_KEEP_EDITOR_PICTURE"); keep != nullptr && *keep != 0)
        live.copyFileTo (juce::File (juce::String (keep)));
    plugin->closeEditor();
}
} // namespace
