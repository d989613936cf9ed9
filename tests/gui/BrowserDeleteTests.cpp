// DELETE in the browser: the refusals, the confirmations, and what a
// confirmed delete leaves in the Trash, the processor and the name bar.

#include "BrowserTestSupport.h"

#include "browser/model/DesktopTrash.h"
#include "core/UserFolders.h"

using namespace browserTest;

namespace
{
// An empty sub gives the Trash folder itself, which SetUp wipes whole. The tests pass paths such
// as "files/Alpha.Q57Preset" for the moved file and "info/Alpha.Q57Preset.trashinfo" for its
// record.
juce::File trashed (const juce::String& sub)
{
    return juce::File (q57::userDataHome().getFullPathName() + "/Trash/" + sub);
}

struct BrowserDelete : BrowserFixture
{
    void SetUp() override
    {
        BrowserFixture::SetUp();
        // Leftovers of an earlier delete would satisfy or spoil the exists() checks below. The
        // whole folder has to go, because the refusal test expects that not even "files" exists.
        trashed ("").deleteRecursively();
    }
};
} // namespace

TEST_F (BrowserDelete, RefusalsSayWhyAndLeaveTheBankUntouched)
{
    struct Case
    {
        const char* what;
        // Runs with the browser open and folder 0 shown, so it only sets up what makes this case
        // differ.
        std::function<void (VLBankBrowser&)> prepare;
        juce::String status;
    };
    // The row number is looked up when prepare runs, not when the table is built, so it matches
    // the list as it is shown by then.
    const auto rowSelect = [this] (const char* name) {
        return [this, name] (VLBankBrowser& b) { b.getPresetList().selectRow (rowOf (name)); };
    };
    const Case cases[] = {
        { "no preset selected", [] (VLBankBrowser& b) { b.getPresetList().deselectAllRows(); },
          "Select a preset to delete, or pick a folder on the left." },
        { "the Default", rowSelect ("Default"),
          "\"Default\" is the startup preset and cannot be deleted here. Save over it to change what a new instance "
          "starts with." },
        { "the bank root", [] (VLBankBrowser& b) { b.focusFolderList(); },
          "That is the preset bank itself, not a folder. Select a folder to delete it." },
        { "Favorites",
          [] (VLBankBrowser& b) {
              b.getModel().showFavourites();
              b.focusFolderList();
          },
          "Favorites is a view, not a folder. Click a preset to delete it, or pick a folder on the left." },
    };

    // Taken once and compared after the last case, so one refusal that changes the bank fails the
    // whole test.
    const auto before = bankBytes();
    for (auto& c : cases)
        ui ([&] {
            auto& b = browser();
            b.setBrowserVisible (true);
            // The cases share one browser, so the view is put back to folder 0 before each of
            // them.
            b.getModel().showFolder (0);
            c.prepare (b);
            b.doDelete();
            EXPECT_EQ (b.getStatusText(), c.status) << c.what;
            // A refusal only sets the status. With the panel hidden there is no pending question
            // that an OK could confirm.
            EXPECT_FALSE (b.getWarningPanel().isVisible()) << c.what;
        });
    EXPECT_TRUE (bankBytes() == before);
    EXPECT_FALSE (trashed ("files").exists());
}

TEST_F (BrowserDelete, TheLoadedPresetGoesToTheTrashAndTheBarSaysDeleted)
{
    // A juce::File is only a path, so it still serves for the checks after the file has been moved
    // away.
    const auto alpha = bankFile ("Alpha.Q57Preset");
    ui ([&] {
        auto& b = browser();
        b.setBrowserVisible (true);
        // Loading gives the processor something to lose; the selection is what DELETE acts on. The
        // test needs both on the same preset.
        b.loadRow (rowOf ("Alpha"), false);
        b.getPresetList().selectRow (rowOf ("Alpha"));
        b.doDelete();
        ASSERT_TRUE (b.getWarningPanel().isVisible());
        EXPECT_EQ (b.getWarningPanel().message, "Delete \"Alpha\"?");

        // The callbacks are called directly, without a click. After a cancel the file is still
        // there, and a second DELETE has to ask again before OK does anything.
        b.getWarningPanel().onCancel();
        EXPECT_TRUE (alpha.existsAsFile());

        b.doDelete();
        b.getWarningPanel().onOk();
        EXPECT_EQ (b.getStatusText(), "Deleted (moved to the Trash).");
        EXPECT_FALSE (alpha.exists());
        EXPECT_TRUE (trashed ("files/Alpha.Q57Preset").existsAsFile());
        // The newlines around the Path entry make this match a whole line, so a longer path that
        // merely contains this one would fail.
        EXPECT_TRUE (trashed ("info/Alpha.Q57Preset.trashinfo").loadFileAsString().contains ("\nPath=" + q57::trash::percentEncodePath (alpha.getFullPathName()) + "\n"));
        EXPECT_EQ (rowOf ("Alpha"), -1);

        // The loaded file is cleared, while the old file and name are kept separately. That is how
        // the bar can go on showing "Alpha" and mark it as deleted.
        EXPECT_EQ (processor->getLoadedPresetFile(), juce::File());
        EXPECT_EQ (processor->deletedPresetFile, alpha);
        EXPECT_EQ (processor->deletedPresetName, "Alpha");
        EXPECT_EQ (bar().getPresetName(), "Alpha");
        EXPECT_TRUE (bar().isDeleted()); // at once, not at the bar's next timer tick
    });
}

TEST_F (BrowserDelete, APresetRemovedBeforeTheConfirmationIsReportedAsGone)
{
    ui ([&] {
        auto& b = browser();
        b.setBrowserVisible (true);
        b.getPresetList().selectRow (rowOf ("Beta"));
        b.doDelete();
        // Removes the file between the question and the answer, so OK meets a path that was valid
        // when the panel opened.
        ASSERT_TRUE (bankFile ("Beta.Q57Preset").deleteFile());
        b.getWarningPanel().onOk();
        EXPECT_EQ (b.getStatusText(),
                   "\"Beta\" is already gone (deleted or moved outside Q57). It was NOT moved to the Trash.");
        // A record without a file would be an entry in the Trash that cannot be put back.
        EXPECT_FALSE (trashed ("info/Beta.Q57Preset.trashinfo").exists());
    });
}

TEST_F (BrowserDelete, AFolderGoesToTheTrashWithEverythingInIt)
{
    ui ([&] {
        auto& b = browser();
        b.setBrowserVisible (true);
        const int pads = b.getModel().getFolders().indexOf (bankFile ("Pads"));
        // indexOf gives -1 for a missing folder, and 0 is the bank root, which DELETE refuses.
        // Only a higher index is a real subfolder.
        ASSERT_GT (pads, 0);
        b.getModel().showFolder (pads);
        // The loaded preset lies inside the folder, so deleting the folder must also mark that
        // preset as deleted.
        b.loadRow (rowOf ("Pad One"), false);
        // Turns DELETE from the preset to the shown folder.
        b.focusFolderList();
        b.doDelete();
        ASSERT_TRUE (b.getWarningPanel().isVisible());
        EXPECT_EQ (b.getWarningPanel().message, "Move the folder \"Pads\" to the Trash?\n\nIt contains 3 presets, which go "
                                                "with it. You can put them back from the Trash.");

        b.getWarningPanel().onOk();
        EXPECT_EQ (b.getStatusText(), "Folder \"Pads\" moved to the Trash.");
        EXPECT_FALSE (bankFile ("Pads").exists());
        EXPECT_TRUE (trashed ("files/Pads/Soft/Deep.Q57Preset").existsAsFile());
        // The index of the deleted folder no longer means anything, so the view falls back to the
        // root and the folder list stops being the active one.
        EXPECT_EQ (b.getModel().getShownFolder(), 0);
        EXPECT_FALSE (b.isFolderListActive());
        EXPECT_EQ (processor->deletedPresetFile, bankFile ("Pads/Pad One.Q57Preset"));
        EXPECT_TRUE (bar().isDeleted());
    });
}

TEST_F (BrowserDelete, AFolderOfOneOtherFileIsSaidToHoldNoPresets)
{
    ui ([&] {
        auto& b = browser();
        b.setBrowserVisible (true);
        ASSERT_TRUE (bankFile ("Notes").createDirectory());
        ASSERT_TRUE (bankFile ("Notes/read me.txt").replaceWithText ("x"));
        // The folder was made behind the model's back, so the view is rebuilt before the delete.
        b.getModel().rebuildView();
        b.deleteFolder (bankFile ("Notes"));
        // Checks both wordings of the count: 0 takes the plural "presets", while 1 takes "other
        // file, which goes". OK is not called, so the folder stays where it is.
        EXPECT_EQ (b.getWarningPanel().message, "Move the folder \"Notes\" to the Trash?\n\nIt contains 0 presets and 1 "
                                                "other file, which goes with it. You can put them back from the Trash.");
    });
}
