// The browser's views as the user meets them: a search of only blanks
// empties its box and gives way to the folder view, and the folder list
// scrolls to the row of the view that has just become the current one.

#include "BrowserTestSupport.h"

using namespace browserTest;

namespace
{
// The fixture's bank and thirty more folders below the root, so that the
// folder list needs scrolling; Z30 comes last.
struct LongFolderList : BrowserFixture
{
    void SetUp() override
    {
        BrowserFixture::SetUp();
        ui ([this] {
            for (int i = 1; i <= 30; ++i)
                writeDelayPreset ("Z" + juce::String (i).paddedLeft ('0', 2) + "/Tone", 0.7f);
            browser().refresh();
        });
    }

    // The row lies wholly inside the folder list's visible area.
    bool folderRowOnScreen (int row) const
    {
        auto& list = browser().getFolderList();
        const auto r = list.getRowPosition (row, true);
        return r.getY() >= 0 && r.getBottom() <= list.getHeight();
    }

    int lastFolderRow() const { return browser().getModel().getFolders().size() + 1; }

    void typeIntoSearch (const juce::String& text)
    {
        auto& box = browser().getSearchBox();
        box.setText (text, false);
        box.onTextChange();
    }
};
} // namespace

TEST_F (BrowserFixture, ASearchOfOnlyBlanksEmptiesTheBoxAndShowsTheFolderAgain)
{
    ui ([&] {
        auto& b = browser();
        b.setBrowserVisible (true);
        auto& box = b.getSearchBox();
        struct Case
        {
            const char* text;
            bool searching;
        };
        for (const auto& c : { Case { " ", false }, Case { "   ", false }, Case { "\t", false }, Case { " \n\r ", false },
                               Case { " alp ", true } })
        {
            box.setText ("pad", false);
            box.onTextChange();
            ASSERT_EQ (b.getModel().getViewMode(), q57::BankModel::searchView);
            box.setText (c.text, false);
            box.onTextChange();
            EXPECT_EQ (b.getModel().getViewMode() == q57::BankModel::searchView, c.searching) << c.text;
            EXPECT_EQ (box.getText(), c.searching ? juce::String (c.text) : juce::String()) << c.text;
            EXPECT_EQ (b.getFolderList().getSelectedRow (0), c.searching ? 1 : 2) << c.text;
            EXPECT_TRUE (b.getCountLabel().getText().isEmpty() != c.searching) << c.text;
        }
    });
}

TEST_F (LongFolderList, TheCurrentFoldersRowIsScrolledIntoViewWheneverItBecomesCurrent)
{
    ui ([&] {
        auto& b = browser();
        auto& list = b.getFolderList();
        const auto last = bankFile ("Z30/Tone.Q57Preset");

        // Opening with the loaded preset in the last folder.
        processor->setLoadedPresetFile (last, "Tone");
        b.setBrowserVisible (true);
        ASSERT_EQ (list.getSelectedRow (0), lastFolderRow());
        EXPECT_TRUE (folderRowOnScreen (lastFolderRow())) << "opening";

        // Back from a search (cleared by blanks) to the folder shown before.
        typeIntoSearch ("tone");
        list.scrollToEnsureRowIsOnscreen (0);
        ASSERT_FALSE (folderRowOnScreen (lastFolderRow()));
        typeIntoSearch ("  ");
        ASSERT_EQ (list.getSelectedRow (0), lastFolderRow());
        EXPECT_TRUE (folderRowOnScreen (lastFolderRow())) << "leaving the search";

        // The bar's arrows stepping from the root's first preset back to the
        // bank's last one, in the last folder.
        list.selectRow (2);
        list.onSelectionMovedByKey (2);
        clickRow (0);
        ASSERT_TRUE (folderRowOnScreen (2));
        bar().onStep (-1);
        ASSERT_EQ (processor->getLoadedPresetFile(), last);
        EXPECT_TRUE (folderRowOnScreen (lastFolderRow())) << "stepping";

        // Reopening after the list was scrolled away.
        b.setBrowserVisible (false);
        list.scrollToEnsureRowIsOnscreen (0);
        b.setBrowserVisible (true);
        EXPECT_TRUE (folderRowOnScreen (lastFolderRow())) << "reopening";

        // A load in the same view leaves the list where the user has it.
        list.scrollToEnsureRowIsOnscreen (0);
        clickRow (0);
        EXPECT_TRUE (folderRowOnScreen (0)) << "a load does not scroll the folder list";
    });
}
