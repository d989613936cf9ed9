// A preset dragged with the mouse onto a folder, in a real window on the X
// server: the button goes down on the preset row, the pointer travels in
// steps to a folder row (which lights up under it) and lets go there.

#include "BrowserTestSupport.h"
#include "support/XTestInput.h"

using namespace browserTest;

namespace
{
struct BrowserWindowDrag : BrowserFixture
{
    void SetUp() override
    {
        if (! q57test::haveDisplay() || ! xtest::available())
            GTEST_SKIP() << "needs an X display with XTEST";
        BrowserFixture::SetUp();
        ui ([this] {
            host->setTopLeftPosition (60, 60);
            host->addToDesktop (0);
            host->setVisible (true);
            host->toFront (true);
            browser().setBrowserVisible (true);
        });
        ASSERT_TRUE (eventually ([this] { return host->isShowing() && host->getPeer() != nullptr; }));
        settle();
    }

    void TearDown() override
    {
        // The drag image fades out on the desktop after a drop; a fade still
        // running when the process ends would outlive the X connection.
        eventually ([] { return ! juce::Desktop::getInstance().getAnimator().isAnimating(); });
        if (host != nullptr)
            BrowserFixture::TearDown();
    }

    // The centre of a list row on the screen.
    static juce::Point<int> rowOnScreen (juce::ListBox& list, int row)
    {
        juce::Point<int> p;
        ui ([&] { p = list.localPointToGlobal (list.getRowPosition (row, true).getCentre()); });
        return p;
    }

    // A pixel of a folder-list row's blank right end as it is painted now.
    static juce::Colour rowPixel (juce::ListBox& list, int row)
    {
        juce::Colour c;
        ui ([&] {
            const auto r = list.getRowPosition (row, true);
            c = list.createComponentSnapshot (list.getLocalBounds()).getPixelAt (r.getRight() - 12, r.getCentreY());
        });
        return c;
    }

    int folderRowOf (const juce::String& relative) const
    {
        int row = -1;
        ui ([&] {
            const auto folder = relative.isEmpty() ? ps::presetRoot() : bankFile (relative);
            row = browser().getModel().getFolders().indexOf (folder) + 2;
        });
        return row;
    }
};
} // namespace

TEST_F (BrowserWindowDrag, APresetDraggedOntoAFolderMovesIntoIt)
{
    int alphaRow = -1;
    ui ([&] { alphaRow = rowOf ("Alpha"); });
    const int padsRow = folderRowOf ("Pads");
    ASSERT_GE (alphaRow, 0);
    ASSERT_GE (padsRow, 3);

    auto& folders = browser().getFolderList();
    const auto plain = rowPixel (folders, padsRow);
    const auto from = rowOnScreen (browser().getPresetList(), alphaRow);
    const auto to = rowOnScreen (folders, padsRow);

    xtest::pressAndTravel (from.x, from.y, to.x, to.y);
    // The row under the pointer is lit as the drop target.
    EXPECT_TRUE (eventually ([&] { return rowPixel (folders, padsRow) != plain; }, 1500));
    const auto hovered = rowPixel (folders, padsRow);
    xtest::buttonUp();

    EXPECT_TRUE (eventually ([] { return bankFile ("Pads/Alpha.Q57Preset").existsAsFile(); }));
    ui ([&] {
        EXPECT_FALSE (bankFile ("Alpha.Q57Preset").exists());
        EXPECT_EQ (browser().getStatusText(), "Moved \"Alpha\" to \"Pads\".");
        // The press loaded it; the loaded preset went along.
        EXPECT_EQ (processor->getLoadedPresetFile(), bankFile ("Pads/Alpha.Q57Preset"));
        EXPECT_EQ (browser().getModel().getShownFolder() + 2, padsRow);
    });
    // The light goes out (the row is now the selected, shown folder).
    EXPECT_TRUE (eventually ([&] { return rowPixel (folders, padsRow) != hovered; }));
}

TEST_F (BrowserWindowDrag, AFolderDraggedOntoTheRootRowMovesWithEverythingInIt)
{
    const int softRow = folderRowOf ("Pads/Soft"), rootRow = folderRowOf ("");
    ASSERT_GT (softRow, 3);
    ASSERT_EQ (rootRow, 2);
    auto& folders = browser().getFolderList();
    const auto from = rowOnScreen (folders, softRow);
    const auto to = rowOnScreen (folders, rootRow);

    xtest::pressAndTravel (from.x, from.y, to.x, to.y);
    xtest::buttonUp();

    EXPECT_TRUE (eventually ([] { return bankFile ("Soft/Deep.Q57Preset").existsAsFile(); }));
    ui ([&] {
        EXPECT_FALSE (bankFile ("Pads/Soft").exists());
        EXPECT_EQ (browser().getStatusText(), "Moved folder \"Soft\" to the top of the bank, with everything in it.");
        EXPECT_EQ (browser().getModel().getShownFolder(), 0);
    });
}
