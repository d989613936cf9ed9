// The user guides from the gear menu of the hosted editor, under real
// input: the two English PDFs staged by the installer's own step, the menu
// opened with a click on the gear and walked with the keys, a fake
// xdg-open first on PATH told each English guide's file; the German and
// Japanese items open the missing-guide window instead (found on the X
// server by its title). Runs alone (the pointer and the keyboard focus are
// shared); skipped without a display or XTEST.

#include "host/HostTestSupport.h"
#include "support/DesktopFakes.h"
#include "support/TestSupport.h"
#include "support/XTestInput.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using namespace desktoptest;

juce::File dataHome()
{
    if (const char* value = std::getenv ("XDG_DATA_HOME"); value != nullptr && value[0] == '/')
        return juce::File (juce::String::fromUTF8 (value));
    return juce::File (juce::String::fromUTF8 (std::getenv ("HOME"))).getChildFile (".local/share");
}

juce::File guidesFolder() { return dataHome().getChildFile ("Veltrane/Q57 Skelmar/User Guides"); }

// Whether a mapped window whose title holds "User Guide" is on the X server.
bool missingGuideWindowShown()
{
    for (const auto& line : juce::StringArray::fromLines (q57test::outputOf ({ "/usr/bin/xwininfo", "-root", "-tree" })))
        if (line.contains ("User Guide\""))
        {
            const auto id = line.trim().upToFirstOccurrenceOf (" ", false, false);
            if (q57test::outputOf ({ "/usr/bin/xwininfo", "-id", id }).contains ("IsViewable"))
                return true;
        }
    return false;
}

class HostUserGuides : public FakeDesktop
{
protected:
    void SetUp() override
    {
        if (! q57test::haveDisplay() || ! xtest::available())
            GTEST_SKIP() << "no X display with XTEST";
        // Staged before the fakes take over PATH, the way tools/install.sh does.
        guidesFolder().deleteRecursively();
        staged = q57test::outputOf ({ "/bin/sh", Q57_GUIDE_STAGER, Q57_BUILD_FOLDER, dataHome().getFullPathName() });
        FakeDesktop::SetUp();
        fake ("xdg-open");
    }

    void TearDown() override
    {
        guidesFolder().deleteRecursively();
        FakeDesktop::TearDown();
    }

    juce::String staged;
};

// Manuals is the third row of the first page; on its page Home lands on
// "Back", Down on "Quick Guides", and each further Down on the next guide
// (the title and the separator are passed over).
void chooseGuide (unsigned long window, int guideRow)
{
    xtest::raise (window);
    ASSERT_TRUE (xtest::clickInWindow (window, 1119, 17)); // the gear
    juce::Thread::sleep (700);
    for (const char* key : { "Home", "Down", "Down", "Return" })
        xtest::key (key);
    juce::Thread::sleep (400);
    xtest::key ("Home");
    xtest::key ("Down");
    for (int i = 0; i <= guideRow; ++i)
        xtest::key ("Down");
    xtest::key ("Return");
}
} // namespace

TEST_F (HostUserGuides, TheEnglishItemsOpenTheInstalledGuidesAndTheOthersSayTheyAreMissing)
{
    ASSERT_TRUE (staged.contains ("User guides:")) << "the installer's step failed: " << staged;
    auto plugin = q57hosttest::loadPlugin();
    ASSERT_NE (plugin, nullptr);
    juce::String error;
    ASSERT_TRUE (plugin->openEditor (error)) << error;
    ASSERT_EQ (plugin->editorBounds().getWidth(), 1142);
    juce::Thread::sleep (800);
    const auto window = plugin->editorWindowId();

    const char* const english[] = { "Q57 Skelmar User Guide-EN_D.pdf", "Q57 Skelmar User Guide-EN.pdf" };
    for (int row = 0; row < 2; ++row)
    {
        SCOPED_TRACE (english[row]);
        chooseGuide (window, row);
        EXPECT_EQ (onlyArgumentAfter ("xdg-open", row + 1),
                   guidesFolder().getChildFile (english[row]).getFullPathName().toStdString());
    }
    EXPECT_FALSE (missingGuideWindowShown());

    for (int row = 2; row < 6; ++row)
    {
        SCOPED_TRACE (row);
        chooseGuide (window, row);
        EXPECT_TRUE (waitFor (missingGuideWindowShown, 10000)) << "no missing-guide window";
    }
    juce::Thread::sleep (300);
    EXPECT_EQ (timesRun (fakebin, "xdg-open"), 2) << "a missing guide was handed to the desktop";
    plugin->closeEditor();
    EXPECT_TRUE (waitFor ([] { return ! missingGuideWindowShown(); }, 5000)) << "the window outlived the editor";
}
