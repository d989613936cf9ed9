// The browser's context menu in the hosted editor under real input: the
// browser opened by a click on the preset name, a preset row right-clicked
// through XTEST, "Show in file manager" clicked in the editor's inline menu,
// and a fake xdg-open first on this process's PATH told the bank folder.
// Runs alone (the pointer is shared); skipped without a display or XTEST.

#include "host/HostBrowserSupport.h"
#include "host/HostTestSupport.h"
#include "support/DesktopFakes.h"
#include "support/TestSupport.h"
#include "support/XTestInput.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace
{
using q57hosttest::bankRoot;
using q57hosttest::changedPixels;

struct PathWithFakes
{
    PathWithFakes()
    {
        const char* path = std::getenv ("PATH");
        saved = path != nullptr ? path : "";
        fakebin = q57test::freshFolder ("menus-fakebin");
        desktoptest::writeFake (fakebin, "xdg-open", {});
        ::setenv ("PATH", (fakebin.getFullPathName() + ":" + juce::String (saved)).toRawUTF8(), 1);
    }
    ~PathWithFakes() { ::setenv ("PATH", saved.c_str(), 1); }

    std::string saved;
    juce::File fakebin;
};
} // namespace

TEST (HostBrowserMenus, ShowInFileManagerOnAPresetRowOpensItsFolder)
{
    if (! q57test::haveDisplay() || ! xtest::available())
        GTEST_SKIP() << "no X display with XTEST";
    PathWithFakes fakes;
    auto plugin = q57hosttest::loadPlugin();
    ASSERT_NE (plugin, nullptr);
    juce::String error;
    ASSERT_TRUE (plugin->openEditor (error)) << error;
    ASSERT_EQ (plugin->editorBounds().getWidth(), 1142);
    // The first instance writes the Default into the bank root; the root is
    // what the browser shows first.
    ASSERT_TRUE (bankRoot().getChildFile ("Default.Q57Preset").existsAsFile()) << bankRoot().getFullPathName();

    const auto folder = q57test::freshFolder ("host-browser-menus");
    const auto capture = [&] (const juce::String& name, int settleMs) {
        const auto png = folder.getChildFile (name + ".png");
        juce::String captureError;
        EXPECT_TRUE (plugin->captureEditor (png, captureError, settleMs)) << captureError;
        return juce::ImageFileFormat::loadFrom (png);
    };
    // Captured again until shown holds of the picture or 20 s pass: a loaded
    // machine may paint later than a fixed pause allows, and the input that
    // leads there may wait unread for a nudge (see xtest::waitNudging).
    const auto captureWhen = [&] (const juce::String& name, int settleMs, const std::function<bool (const juce::Image&)>& shown) {
        auto picture = capture (name, settleMs);
        if (! (picture.isValid() && shown (picture)))
            xtest::waitNudging ([&] {
                picture = capture (name, 300);
                return picture.isValid() && shown (picture);
            });
        return picture;
    };
    const auto window = plugin->editorWindowId();

    const auto closed = capture ("closed", 1500);
    ASSERT_TRUE (xtest::clickInWindow (window, 145, 16)); // the preset name
    // The browser covers (120, 30, 720, 338); its preset list starts at
    // (328, 68) with rows 24 high, the Default first.
    const auto browserOpen = [&] (const juce::Image& picture) {
        return changedPixels (closed, picture, { 120, 30, 720, 338 }) > 720 * 338 / 6;
    };
    const auto browser = captureWhen ("browser", 800, browserOpen);
    ASSERT_TRUE (closed.isValid() && browser.isValid());
    ASSERT_TRUE (browserOpen (browser)) << "the browser did not open";

    const juce::Point<int> rowPoint (400, 80);
    ASSERT_TRUE (xtest::clickInWindow (window, rowPoint.x, rowPoint.y, 3));
    // The menu opens at the click, above the browser: title, "Load preset",
    // a separator, five rows, a separator, the startup default, a separator,
    // "Show in file manager" (rows 22, title 18, separators 7, insets 4).
    const int menuHeight = 4 + 18 + 22 + 7 + 5 * 22 + 7 + 22 + 7 + 22 + 4;
    const juce::Rectangle<int> menuArea (rowPoint.x, rowPoint.y, 150, menuHeight);
    // Its dark face differs little from the list's; its rows' text does.
    const auto menuShown = [&] (const juce::Image& picture) {
        return changedPixels (browser, picture, menuArea) > menuArea.getWidth() * menuArea.getHeight() / 12;
    };
    const auto withMenu = captureWhen ("preset-menu", 800, menuShown);
    ASSERT_TRUE (withMenu.isValid());
#ifdef Q57_HOST_MENU_SNAPSHOT
    folder.getChildFile ("preset-menu.png").copyFileTo (juce::File (Q57_HOST_MENU_SNAPSHOT));
    std::printf ("preset menu picture: %s\n", Q57_HOST_MENU_SNAPSHOT);
#endif

    EXPECT_TRUE (menuShown (withMenu)) << "no menu drawn at the click";
    // Beside the menu the browser stays as it was.
    EXPECT_LT (changedPixels (browser, withMenu, { 135, 130, 150, 100 }), 60);

    EXPECT_FALSE (desktoptest::ran (fakes.fakebin, "xdg-open"));
    ASSERT_TRUE (xtest::clickInWindow (window, rowPoint.x + 40, menuArea.getBottom() - 4 - 11));
    ASSERT_TRUE (xtest::waitNudging ([&] { return desktoptest::ran (fakes.fakebin, "xdg-open"); }))
        << "the file manager was not asked for";
    EXPECT_EQ (desktoptest::loggedArguments (fakes.fakebin, "xdg-open"),
               std::vector<std::string> { bankRoot().getFullPathName().toStdString() });

    const auto menuClosed = [&] (const juce::Image& picture) {
        return changedPixels (browser, picture, menuArea) < menuArea.getWidth() * menuArea.getHeight() / 50;
    };
    const auto after = captureWhen ("after", 600, menuClosed);
    ASSERT_TRUE (after.isValid());
    EXPECT_TRUE (menuClosed (after)) << "the menu did not close";
    plugin->closeEditor();
}
