// A preset dragged onto a folder in the hosted editor's browser, with real
// input through XTEST: the file moves on disk. Runs alone (the pointer is
// shared); skipped without a display or XTEST.

#include "host/HostBrowserSupport.h"
#include "host/HostTestSupport.h"
#include "support/TestSupport.h"
#include "support/XTestInput.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace
{
using q57hosttest::bankRoot;
using q57hosttest::waitFor;

TEST (HostBrowserDrag, APresetDraggedOntoAFolderInTheHostedEditorMovesIntoIt)
{
    if (! q57test::haveDisplay() || ! xtest::available())
        GTEST_SKIP() << "no X display with XTEST";
    auto plugin = q57hosttest::loadPlugin();
    ASSERT_NE (plugin, nullptr);

    // The instance wrote the Default; a copy of it is the preset to drag.
    const auto root = bankRoot();
    const juce::File defaultPreset (root.getFullPathName() + "/Default.Q57Preset");
    ASSERT_TRUE (waitFor ([&] { return defaultPreset.existsAsFile(); }, 3000)) << defaultPreset.getFullPathName();
    const juce::File alpha (root.getFullPathName() + "/Alpha.Q57Preset");
    const juce::File pads (root.getFullPathName() + "/Pads");
    const juce::File moved (pads.getFullPathName() + "/Alpha.Q57Preset");
    ASSERT_TRUE (defaultPreset.copyFileTo (alpha));
    ASSERT_TRUE (pads.createDirectory());

    juce::String error;
    ASSERT_TRUE (plugin->openEditor (error)) << error;
    ASSERT_EQ (plugin->editorBounds().getWidth(), 1142);
    std::this_thread::sleep_for (std::chrono::milliseconds (1000));

    // The browser lies at (120, 30) of the 1142 x 372 window at design
    // size: the folder list at (10, 38) in it, the preset list at (208, 38),
    // both with rows 24 high below a one-pixel outline. The root's presets:
    // Default, Alpha; the folder rows: Favorites, Search, the root, Pads.
    ASSERT_TRUE (xtest::clickInWindow (plugin->editorWindowId(), 145, 16));
    std::this_thread::sleep_for (std::chrono::milliseconds (800));
    const auto rowY = [] (int row) { return 30 + 38 + 1 + 24 * row + 12; };
    int fromX = 0, fromY = 0, toX = 0, toY = 0;
    ASSERT_TRUE (xtest::windowPointToScreen (plugin->editorWindowId(), 120 + 208 + 120, rowY (1), fromX, fromY));
    ASSERT_TRUE (xtest::windowPointToScreen (plugin->editorWindowId(), 120 + 10 + 95, rowY (3), toX, toY));

    xtest::pressAndTravel (fromX, fromY, toX, toY);
    xtest::buttonUp();

    EXPECT_TRUE (waitFor ([&] { return moved.existsAsFile(); }, 3000)) << "the preset did not move";
    EXPECT_FALSE (alpha.exists());
    // The drag image fades out for a moment after the drop.
    std::this_thread::sleep_for (std::chrono::milliseconds (500));
    plugin->closeEditor();
}
} // namespace
