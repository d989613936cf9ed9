// The browser in the hosted editor under real input through XTEST: the name
// bar's arrows step while the browser is open, and a long press on a preset
// row (its name or its star box, in a folder or in Favorites) opens that
// row's menu and neither loads nor toggles anything. What is loaded is read
// from the state the host saves; the favourites from the settings file.
// Runs alone (the pointer is shared); skipped without a display or XTEST.

#include "host/HostBrowserSupport.h"
#include "host/HostTestSupport.h"
#include "support/TestSupport.h"
#include "support/XTestInput.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace
{
using q57hosttest::bankRoot;
using q57hosttest::changedPixels;
using q57hosttest::waitFor;

void pause (int ms)
{
    std::this_thread::sleep_for (std::chrono::milliseconds (ms));
}

// The loaded preset's name as the module saves it for the host (its part
// of the host's XML is base64-encoded).
juce::String loadedName (q57host::HostedPlugin& plugin)
{
    const auto state = plugin.state();
    auto outer = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    auto* component = outer != nullptr ? outer->getChildByName ("IComponent") : nullptr;
    juce::MemoryBlock inner;
    if (component == nullptr || ! inner.fromBase64Encoding (component->getAllSubText()))
        return "(no state)";
    const std::string bytes (static_cast<const char*> (inner.getData()), inner.getSize());
    const std::string key ("vl_q57_loadedname=\"");
    const auto at = bytes.find (key);
    if (at == std::string::npos)
        return "(no name)";
    const auto from = at + key.size();
    return juce::String (bytes.substr (from, bytes.find ('"', from) - from));
}

// The text of every global settings file under the test's home.
juce::String settingsText()
{
    juce::String all;
    for (const auto& f : q57test::testHome().findChildFiles (juce::File::findFiles, true, "*Globals*.settings"))
        all << f.loadFileAsString();
    return all;
}

bool starred (const char* name)
{
    return settingsText().contains (juce::String (name) + ".Q57Preset");
}

// The editor at its design size: the bar's arrows at (7, 6) and (263, 6),
// 20 x 21; the browser at (120, 30) with its folder list at (10, 38) and
// its preset list at (208, 38), rows 24 high below a one-pixel outline, the
// star box 18 wide three pixels in from a row's left edge.
constexpr int rowY (int row)
{
    return 30 + 38 + 1 + 24 * row + 12;
}
constexpr int presetNameX = 120 + 208 + 120;
constexpr int presetStarX = 120 + 208 + 1 + 12;
constexpr int folderX = 120 + 10 + 95;
const juce::Point<int> previousArrow (17, 16), nextArrow (273, 16), presetName (145, 16);

struct HostBrowserInput : ::testing::Test
{
    void SetUp() override
    {
        if (! q57test::haveDisplay() || ! xtest::available())
            GTEST_SKIP() << "no X display with XTEST";
        openWithAlphaLoaded();
    }

    void TearDown() override
    {
        if (plugin != nullptr)
            plugin->closeEditor();
    }

    std::unique_ptr<q57host::HostedPlugin> plugin;
    juce::File folder = std::getenv ("Q57_HOST_SHOTS") != nullptr ? juce::File (std::getenv ("Q57_HOST_SHOTS"))
                                                                  : q57test::freshFolder ("host-browser-input");

    juce::Point<int> screen (juce::Point<int> p) const
    {
        int x = 0, y = 0;
        EXPECT_TRUE (xtest::windowPointToScreen (plugin->editorWindowId(), p.x, p.y, x, y));
        return { x, y };
    }

    void click (juce::Point<int> p)
    {
        EXPECT_TRUE (xtest::clickInWindow (plugin->editorWindowId(), p.x, p.y));
        pause (300);
    }

    // A left press held still for longer than the hold's second.
    void longPress (juce::Point<int> p)
    {
        const auto s = screen (p);
        xtest::moveTo (s.x, s.y);
        pause (200);
        xtest::buttonDown();
        pause (1400);
        xtest::buttonUp();
        pause (300);
    }

    juce::Image capture (const juce::String& name, int settleMs = 600)
    {
        const auto png = folder.getChildFile (name + ".png");
        juce::String error;
        EXPECT_TRUE (plugin->captureEditor (png, error, settleMs)) << error;
        return juce::ImageFileFormat::loadFrom (png);
    }

    // The root holds Default (the instance wrote it), Alpha and Beta; the
    // editor opens, then the browser, and Alpha is loaded by a click.
    void openWithAlphaLoaded()
    {
        plugin = q57hosttest::loadPlugin();
        ASSERT_NE (plugin, nullptr);
        const auto root = bankRoot();
        const juce::File defaultPreset (root.getFullPathName() + "/Default.Q57Preset");
        ASSERT_TRUE (waitFor ([&] { return defaultPreset.existsAsFile(); })) << defaultPreset.getFullPathName();
        for (const char* name : { "Alpha", "Beta" })
            ASSERT_TRUE (defaultPreset.copyFileTo (juce::File (root.getFullPathName() + "/" + name + ".Q57Preset")));

        juce::String error;
        ASSERT_TRUE (plugin->openEditor (error)) << error;
        ASSERT_EQ (plugin->editorBounds().getWidth(), 1142);
        pause (1000);
        closed = capture ("closed", 1000);
        click (presetName);
        ASSERT_TRUE (browserOpen ("open")) << "the browser did not open";
        click ({ presetNameX, rowY (1) });
        ASSERT_TRUE (waitFor ([&] { return loadedName (*plugin) == "Alpha"; })) << loadedName (*plugin);
    }

    bool browserOpen (const juce::String& name)
    {
        return changedPixels (closed, capture (name), { 120, 30, 720, 338 }) > 720 * 338 / 6;
    }

    juce::Image closed;
};
} // namespace

TEST_F (HostBrowserInput, TheBarsArrowsStepWhileTheBrowserIsOpen)
{
    // The arrows step through the root, and the browser stays open.
    struct Step
    {
        juce::Point<int> arrow;
        const char* loaded;
    };
    for (const auto& step : { Step { nextArrow, "Beta" }, Step { previousArrow, "Alpha" }, Step { previousArrow, "Default" } })
    {
        click (step.arrow);
        EXPECT_TRUE (waitFor ([&] { return loadedName (*plugin) == step.loaded; }))
            << "expected " << step.loaded << ", loaded " << loadedName (*plugin);
        EXPECT_TRUE (browserOpen (juce::String ("after-step-to-") + step.loaded)) << "the arrow closed the browser";
    }

    // A click on the panel still closes it.
    click ({ 60, 300 });
    EXPECT_FALSE (browserOpen ("after-outside-click"));
    EXPECT_EQ (loadedName (*plugin), "Default");
}

TEST_F (HostBrowserInput, ALongPressOpensThePressedRowsMenuAndLoadsAndTogglesNothing)
{
    // A long press on Beta's name, Beta not selected: its menu, nothing loaded.
    const auto beforeMenu = capture ("before-long-press");
    longPress ({ presetNameX, rowY (2) });
    const auto withMenu = capture ("long-press-menu");
    const juce::Rectangle<int> menuArea (presetNameX, rowY (2), 340, 200);
    EXPECT_GT (changedPixels (beforeMenu, withMenu, menuArea), menuArea.getWidth() * menuArea.getHeight() / 12)
        << "no menu at the long press";
    pause (500);
    EXPECT_EQ (loadedName (*plugin), "Alpha") << "the long press loaded the row";
    xtest::key ("Escape");
    pause (400);

    // Short clicks on the star boxes star Alpha and Beta; a long press on
    // Default's star box (not selected) toggles nothing.
    click ({ presetStarX, rowY (1) });
    click ({ presetStarX, rowY (2) });
    ASSERT_TRUE (waitFor ([] { return starred ("Alpha") && starred ("Beta"); })) << settingsText();
    longPress ({ presetStarX, rowY (0) });
    xtest::key ("Escape");
    pause (400);
    EXPECT_FALSE (starred ("Default")) << "the long press starred the row";
    EXPECT_EQ (loadedName (*plugin), "Alpha");

    // In Favorites (Alpha, Beta), a long press on Alpha's star box: nothing
    // toggles, nothing moves up, and the menu's "Load preset" loads Alpha.
    click (nextArrow);
    ASSERT_TRUE (waitFor ([&] { return loadedName (*plugin) == "Beta"; })) << loadedName (*plugin);
    click ({ folderX, rowY (0) });
    const juce::Point<int> alphaStar (presetStarX, rowY (0));
    longPress (alphaStar);
    capture ("favorites-long-press-menu");
    EXPECT_TRUE (starred ("Alpha") && starred ("Beta")) << settingsText();
    EXPECT_EQ (loadedName (*plugin), "Beta");
    // The menu opens at the press: four pixels of inset, the title 18
    // high, then "Load preset" 22 high.
    click ({ alphaStar.x + 40, alphaStar.y + 4 + 18 + 11 });
    EXPECT_TRUE (waitFor ([&] { return loadedName (*plugin) == "Alpha"; }))
        << "the menu was not Alpha's: loaded " << loadedName (*plugin);
    capture ("after-load-from-menu");
}
