// RENAME, NEW FOLDER and RENAME FOLDER in the browser: every sentence, each
// refusal leaving the bank byte for byte as it was; what follows a rename
// (the loaded preset, the name bar, the stars, the A/B slots); a name taken
// between the check and the move; names that begin with "~"; and RENAME in
// a real window with real keys.

#include "BrowserWindowSupport.h"

#include "core/UserFolders.h"
#include "core/bank/SafeFileOps.h"

#include <optional>

using namespace browserTest;

namespace
{
// Replaces the whole text of a panel field. The second argument of setText asks JUCE to send its
// text-change message, so listeners hear the change as they would hear typing.
void typeInto (juce::TextEditor& editor, const juce::String& text)
{
    editor.setText (text, true);
}

// Shared steps for the tests below. selectPreset and pickFolder decide what RENAME will act on,
// since doRename goes by the active list and its selection; renameTo then opens the panel, types
// and confirms. Calling renameTo without one of the first two leaves the target to whatever an
// earlier step selected.
struct BrowserRename : BrowserFixture
{
    void TearDown() override
    {
        // The hook is set through a free function and so outlives a single test, and the hooks set
        // below capture locals by reference. A failed ASSERT returns before the test's own reset,
        // so it is cleared here too; otherwise the next move could call into variables that are
        // gone.
        q57::safefile::setBeforeMoveHookForTesting (nullptr);
        BrowserFixture::TearDown();
    }

    // An empty path means the bank root, which is folder 0. For a path the model does not list,
    // indexOf gives -1, so callers check the result or pass folders known to exist.
    int folderIndex (const juce::String& relative) const
    {
        return relative.isEmpty() ? 0 : browser().getModel().getFolders().indexOf (bankFile (relative));
    }

    // The browser shown on a folder with one preset selected (not loaded),
    // the preset list active.
    void selectPreset (const juce::String& folder, const juce::String& name)
    {
        auto& b = browser();
        b.setBrowserVisible (true);
        b.getModel().showFolder (folderIndex (folder));
        b.getModel().rebuildView();
        // A failed ASSERT returns from this helper alone, not from the test that called it, so the
        // steps after the call still run. The streamed name tells which preset was missing from
        // the view.
        ASSERT_GE (rowOf (name), 0) << name;
        b.getPresetList().selectRow (rowOf (name));
    }

    // The browser shown on a folder, the folder list active, nothing selected.
    void pickFolder (const juce::String& folder)
    {
        auto& b = browser();
        b.setBrowserVisible (true);
        // Looked up once the browser is shown, and used both as the model's index and, shifted, as
        // the list row.
        const int i = folderIndex (folder);
        ASSERT_GE (i, 0) << folder;
        b.getModel().showFolder (i);
        b.getPresetList().deselectAllRows();
        // The folder list has two rows above the first folder, so the root (index 0) is row 2 and
        // a folder with index 3 is row 5. The later checks on getSelectedRow use the same shift.
        b.getFolderList().selectRow (i + 2);
        // Comes last, so that whatever the selection calls above did, the folder list is the
        // active one and RENAME means the folder.
        b.focusFolderList();
    }

    // Runs the button's handler directly, with no mouse event. Without a handler it does nothing,
    // and the checks that follow then fail on the status text.
    void pressOk()
    {
        if (auto& ok = browser().getSavePanel().okButton; ok.onClick)
            ok.onClick();
    }

    // RENAME (of the selected preset, or of the shown folder while the
    // folder list is active) to name, and OK.
    void renameTo (const juce::String& name)
    {
        // Opening the panel fills its fields, so the name must be typed afterwards. Description
        // and tags keep what doRename put there and go back into the file with the new name.
        browser().doRename();
        typeInto (browser().getSavePanel().nameEditor, name);
        pressOk();
    }

    static void startsBelowBank (const juce::File& f)
    {
        // isAChildOf accepts any depth below the root but not the root itself.
        EXPECT_TRUE (f.isAChildOf (ps::presetRoot())) << f.getFullPathName();
    }
};

// The name written inside a preset file (its EXTRA entry).
juce::String storedName (const juce::File& file)
{
    // Gives the value of the first child whose id is presetName. A file that does not load, or one
    // without such an entry, gives an empty string, which fails a comparison with a real name.
    if (auto xml = ps::loadPresetXml (file))
        for (auto* e : xml->getChildIterator())
            if (e->getStringAttribute (ps::presetKeys::id) == ps::presetKeys::presetName)
                return e->getStringAttribute (ps::presetKeys::value);
    return {};
}

juce::String tooLongDescription()
{
    // The refusal case in the table relies on ps::validateDescription rejecting this length; its
    // expected sentence is taken from that same function.
    return juce::String::repeatedString ("x", 201);
}
} // namespace

// Every sentence the three naming operations can say, in a fresh bank each.
// open: the selection and the button; meddle: what happens on disk (or to
// the fields) between opening the panel and OK; name: typed into NAME when
// set. A refusal leaves every byte of the bank as meddle left it.
TEST_F (BrowserRename, EverySentenceAndEachRefusalLeavesTheBankUntouched)
{
    // One row of the table, filled by position, so reordering the fields shifts the meaning of
    // each row. Fields left out at the end keep their defaults: a row that stops after status
    // expects an untouched bank and a closed panel.
    struct Case
    {
        const char* what;
        std::function<void()> open;
        std::function<void()> meddle;
        // An unset value leaves the field as the panel filled it. That differs from an empty
        // string, which would clear the field before OK.
        std::optional<juce::String> name, description, tags;
        juce::String status;
        // When false, the bank after OK is compared with the bank just before it. When true, the
        // comparison is skipped and the status text and panel state are the checks.
        bool changesBank = false;
        // True for refusals that come after OK, where the user can correct the field and try
        // again; false when the panel closes on success or did not open at all.
        bool panelStaysOpen = false;
    };

    // The fixture is built afresh for every case: lambdas reach the browser
    // through browser(), never through a reference kept across cases.
    const auto renamePreset = [this] (const char* folder, const char* name) {
        // The two names are captured as plain pointers. That holds because the table passes string
        // literals, which live as long as the program; a temporary string would not do.
        return [this, folder, name] {
            selectPreset (folder, name);
            browser().doRename();
        };
    };
    const auto viaFolderList = [this] (const char* folder, std::function<void()> action) {
        // The action is copied into the closure, so the returned function can run long after the
        // helper has returned. pickFolder runs first, which makes the folder the target of the
        // action.
        return [this, folder, action] {
            pickFolder (folder);
            action();
        };
    };
    const auto inView = [this] (bool favourites, std::function<void()> action) {
        return [this, favourites, action] {
            auto& b = browser();
            b.setBrowserVisible (true);
            if (favourites)
                b.getModel().showFavourites();
            else
                b.getModel().setSearchText ("pad");
            // Makes sure the switch to the view took place; in an ordinary folder view the same
            // action would produce a different sentence.
            ASSERT_EQ (b.getModel().getViewMode(),
                       favourites ? q57::BankModel::favouritesView : q57::BankModel::searchView);
            // With no preset selected and the folder list active, the action has to deal with the
            // view itself, which is what brings up the "is a view" sentences.
            b.getPresetList().deselectAllRows();
            b.focusFolderList();
            action();
        };
    };
    const auto rename = [this] { browser().doRename(); };
    const auto newFolder = [this] { browser().doNewFolder(); };
    // Computed once and copied into the cases, so it relies on SetUp placing the bank at the same
    // path each time.
    const auto alpha = bankFile ("Alpha.Q57Preset");

    // Some rows need a word. "Gamma. — MID" loses its mode suffix and leaves "Gamma.", which the
    // dot rule refuses. "A rename whose rewrite fails" counts as a change of the bank, because the
    // file has already moved when writing its contents fails. NEW FOLDER with "Alpha.Q57Preset"
    // passes the name check but meets a preset file of that name, so the folder cannot be made.
    const Case cases[] = {
        // RENAME without a preset
        { "nothing selected, preset list active",
          [this] {
              browser().setBrowserVisible (true);
              browser().getPresetList().deselectAllRows();
              browser().doRename();
          },
          {},
          {},
          {},
          {},
          "Select a preset to rename, or pick a folder on the left." },
        { "Favorites", inView (true, rename), {}, {}, {}, {}, "Favorites is a view, not a folder. Click a preset to rename it, or pick a folder on the left." },
        { "Search", inView (false, rename), {}, {}, {}, {}, "Search is a view, not a folder. Click a preset to rename it, or pick a folder on the left." },
        { "the bank root", viaFolderList ("", rename), {}, {}, {}, {}, "That is the preset bank itself, not a folder. Select a folder to rename it." },

        // RENAME of a preset
        { "the startup Default", renamePreset ("", "Default"), {}, "Other", {}, {}, "\"Default\" is the startup preset and cannot be renamed. Every new instance looks for it by that name." },
        { "an unreadable file",
          [renamePreset, alpha] {
              // The file is spoiled before it is selected. It is still listed as a row, and the
              // trouble shows when RENAME tries to read it, so no panel opens.
              ASSERT_TRUE (alpha.replaceWithText ("not a preset"));
              renamePreset ("", "Alpha")();
          },
          {},
          {},
          {},
          {},
          "Could not read that file." },
        { "a file gone before RENAME opened",
          [this, alpha] {
              // Selected first and deleted afterwards, so the list still shows a row whose file is
              // gone when RENAME runs.
              selectPreset ("", "Alpha");
              ASSERT_TRUE (alpha.deleteFile());
              browser().doRename();
          },
          {},
          {},
          {},
          {},
          "Moved or vanished; nothing renamed." },
        { "a name the validator refuses", renamePreset ("", "Alpha"), {}, "A/B", {}, {}, "Names cannot contain  / \\ : * ? \" < > |", false, true },
        { "a description too long", renamePreset ("", "Alpha"), {}, "Gamma", tooLongDescription(), {}, VLBankBrowser::capitalizeFirst (ps::validateDescription (tooLongDescription())), false, true },
        { "a tag the validator refuses", renamePreset ("", "Alpha"), {}, "Gamma", {}, "#warm", VLBankBrowser::capitalizeFirst (ps::validateTagList ("#warm")), false, true },
        { "its folder renamed outside", renamePreset ("Pads", "Pad One"), [] { ASSERT_TRUE (bankFile ("Pads").moveFileTo (bankFile ("Pads Moved"))); }, "Pad Uno", {}, {}, "The folder that held \"Pad One\" was renamed, moved or deleted outside Q57. Q57 does not guess which "
                                                                                                                                                                           "folder it became. Nothing was renamed - close this, find the preset in the browser and rename it there.",
          false,
          true },
        { "a folder in its place", renamePreset ("", "Alpha"), [alpha] {
             // The file has to go first, since a directory cannot be created under a name that a
             // file holds. The file put inside lets the bank comparison notice if the folder's
             // contents are disturbed.
             ASSERT_TRUE (alpha.deleteFile());
             ASSERT_TRUE (alpha.createDirectory());
             ASSERT_TRUE (juce::File (alpha.getFullPathName() + "/keep.txt").replaceWithText ("kept"));
         },
          "Gamma",
          {},
          {},
          "A folder now has the name \"Alpha\". The preset file is gone. Nothing was renamed.",
          false,
          true },
        { "the file deleted outside", renamePreset ("", "Alpha"), [alpha] { ASSERT_TRUE (alpha.deleteFile()); }, "Gamma", {}, {}, "\"Alpha\" is gone (moved or deleted outside Q57). Nothing was renamed.", false, true },
        { "the file changed outside", renamePreset ("", "Alpha"), [alpha] {
             // Only the modification time moves; the contents stay the same, so the time alone
             // must trigger the refusal. Five seconds is well above the one or two second steps in
             // which some file systems keep times.
             ASSERT_TRUE (alpha.setLastModificationTime (alpha.getLastModificationTime() + juce::RelativeTime::seconds (5)));
         },
          "Gamma",
          {},
          {},
          "\"Alpha\" changed on disk since you opened RENAME (another instance, or the file manager). Nothing was "
          "renamed - close this and reopen RENAME to work from the current contents.",
          false,
          true },
        { "a name that only the mode suffix made valid", renamePreset ("", "Alpha"), {}, juce::String (juce::CharPointer_UTF8 ("Gamma. \xe2\x80\x94 MID")), {}, {}, "Names cannot end with a dot.", false, true },
        { "a name taken in the folder", renamePreset ("", "Alpha"), {}, "Beta", {}, {}, "\"Beta\" already exists there. Nothing was renamed.", false, true },
        { "a rename", renamePreset ("", "Alpha"), {}, "Gamma", {}, {}, "Renamed to Gamma", true },
        { "a rename whose rewrite fails", renamePreset ("", "Alpha"), [] { q57::safefile::failNextWriteForTesting (q57::safefile::Fault::createFails); }, "Gamma", {}, {}, "Renamed to Gamma, but could not update the file's contents - its description and tags are still the old "
                                                                                                                                                                           "ones.",
          true },

        // NEW FOLDER
        { "NEW FOLDER in Favorites", inView (true, newFolder), {}, {}, {}, {}, "Pick a folder on the left first; Favorites is a view, not a place a folder can go inside." },
        { "NEW FOLDER in Search", inView (false, newFolder), {}, {}, {}, {}, "Pick a folder on the left first; Search is a view, not a place a folder can go inside." },
        { "a folder name the validator refuses", viaFolderList ("", newFolder), {}, ".hidden", {}, {}, "A leading dot makes a hidden file the browser cannot show.", false, true },
        { "a folder that exists", viaFolderList ("", newFolder), {}, "Pads", {}, {}, "Folder \"Pads\" already exists.", false, true },
        { "a file with the folder's name", viaFolderList ("", newFolder), {}, "Alpha.Q57Preset", {}, {}, "Could not create that folder (permissions?)", false, true },
        { "a new folder", viaFolderList ("Pads", newFolder), {}, "Keys", {}, {}, "Folder \"Keys\" ready; Save will put presets in it.", true },

        // RENAME FOLDER
        { "a folder renamed onto a preset's name", viaFolderList ("Pads", rename), {}, "Alpha.Q57Preset", {}, {}, "\"Alpha.Q57Preset\" already exists.", false, true },
        { "a folder renamed onto a folder's name", viaFolderList ("Pads/Soft", rename), [] { ASSERT_TRUE (bankFile ("Pads/Hard").createDirectory()); }, "Hard", {}, {}, "\"Hard\" already exists.", false, true },
        { "a folder rename", viaFolderList ("Pads", rename), {}, "Sounds", {}, {}, "Folder renamed to \"Sounds\".", true },
    };

    for (auto& c : cases)
    {
        // The framework runs SetUp before the test body and TearDown after it. Tearing down first
        // and setting up again keeps the calls paired: each case starts on a fresh bank, and the
        // last one is cleaned up by the framework.
        TearDown();
        SetUp();
        ui ([&] {
            auto& b = browser();
            c.open();
            auto& panel = b.getSavePanel();
            // The fields are typed before meddle runs, so the change on disk is the last thing to
            // happen before OK, as with another program working while the panel is open.
            if (c.name)
                typeInto (panel.nameEditor, *c.name);
            if (c.description)
                typeInto (panel.descriptionEditor, *c.description);
            if (c.tags)
                typeInto (panel.tagsEditor, *c.tags);
            if (c.meddle)
                c.meddle();
            // Taken after meddle, so its changes on disk are part of the starting state and only
            // what OK does can make a difference.
            const auto before = bankBytes();
            // Some cases are turned down while opening and show no panel. OK is then not pressed,
            // and the status checked is the one that opening left.
            const bool opened = panel.isVisible();
            if (opened)
                pressOk();

            EXPECT_EQ (b.getStatusText(), c.status) << c.what;
            EXPECT_EQ (panel.isVisible(), c.panelStaysOpen) << c.what;
            if (! c.changesBank)
            {
                // Compared inside EXPECT_TRUE, so a failure prints the case name and not the
                // contents of two whole banks.
                EXPECT_TRUE (bankBytes() == before) << c.what;
            }
        });
    }
}

// Follows one preset through the panel: what is shown, what the cleaned-up input becomes, and what
// ends up in the file. Reading the file back matters, since a correct status line does not prove
// that the contents were rewritten.
TEST_F (BrowserRename, TheRenamePanelIsFilledFromTheFileAndOkRewritesNameDescriptionAndTags)
{
    // Written before the browser is shown, so the panel works from this description, these tags
    // and the delay value that is checked again at the end.
    writeDelayPreset ("Alpha", 0.2f, "Saved in MID mode. Warm and wide", { "warm", "wide" });
    ui ([&] {
        auto& b = browser();
        selectPreset ("", "Alpha");
        b.doRename();
        auto& panel = b.getSavePanel();
        ASSERT_TRUE (panel.isVisible());
        EXPECT_EQ (panel.nameLabel.getText(), "NAME");
        EXPECT_EQ (panel.nameEditor.getText(), "Alpha");
        EXPECT_EQ (panel.descriptionEditor.getText(), "Warm and wide"); // the mode stamp is not shown
        EXPECT_EQ (panel.tagsEditor.getText(), "warm, wide");
        EXPECT_TRUE (panel.descriptionEditor.isVisible());
        EXPECT_TRUE (panel.infoText.isEmpty());

        // The spaces around the name must be trimmed: both the status and the file name below are
        // plain "Gamma".
        typeInto (panel.nameEditor, "  Gamma  ");
        typeInto (panel.descriptionEditor, "Dark now");
        // The blank entry between the commas is dropped, so three pieces become the two tags
        // "dark" and "slow".
        typeInto (panel.tagsEditor, "dark, , slow");
        pressOk();
        EXPECT_EQ (b.getStatusText(), "Renamed to Gamma");
        EXPECT_FALSE (bankFile ("Alpha.Q57Preset").exists());

        const auto gamma = bankFile ("Gamma.Q57Preset");
        q57::PresetSnapshot s;
        ASSERT_TRUE (ps::readPresetFile (gamma, s));
        EXPECT_EQ (s.note, "Dark now");
        EXPECT_EQ (s.tags, juce::StringArray ({ "dark", "slow" }));
        // The preset was written with the normalised value 0.2, while the snapshot holds the
        // parameter's own units, so the expected value is converted first. The tolerance absorbs
        // rounding on the way through the file.
        EXPECT_NEAR (s.values[q57::ids::delayA], delayParameter().convertFrom0to1 (0.2f), 1e-3f); // the sound stays
        // A preset's name is kept in two places, the file name and an entry inside the file. A
        // move alone would change the first and leave "Alpha" in the second.
        EXPECT_EQ (storedName (gamma), "Gamma");
        EXPECT_EQ (b.getPresetList().getSelectedRow (0), rowOf ("Gamma"));
        // The preset list stays active after the rename, so pressing RENAME again would mean the
        // preset and not its folder.
        EXPECT_FALSE (b.isFolderListActive());
    });
}

TEST_F (BrowserRename, TheDefaultIsProtectedOnlyInTheBankRoot)
{
    // The same name as the startup preset, but one folder down. The protection must look at the
    // place as well as the name, so this one may be renamed.
    writeDelayPreset ("Pads/Default", 0.3f);
    ui ([&] {
        auto& b = browser();
        selectPreset ("Pads", "Default");
        b.doRename();
        ASSERT_TRUE (b.getSavePanel().isVisible());
        typeInto (b.getSavePanel().nameEditor, "Pad Default");
        pressOk();
        EXPECT_EQ (b.getStatusText(), "Renamed to Pad Default");
        EXPECT_TRUE (bankFile ("Pads/Pad Default.Q57Preset").existsAsFile());
        // The root's own Default has to survive, which shows that the rename worked on the
        // selected file and not on the other one with that name.
        EXPECT_TRUE (bankFile ("Default.Q57Preset").existsAsFile());
    });
}

TEST_F (BrowserRename, TheUnchangedNameRewritesTheContentsAndACaseChangeIsARealRename)
{
    ui ([&] {
        auto& b = browser();
        selectPreset ("", "Beta");
        b.doRename();
        // The name field is left alone, so OK finds "Beta" in the folder already. That is the
        // preset itself and must not be refused as a name that is taken.
        typeInto (b.getSavePanel().descriptionEditor, "Same name, new words");
        pressOk();
        EXPECT_EQ (b.getStatusText(), "Renamed to Beta");
        q57::PresetSnapshot s;
        ASSERT_TRUE (ps::readPresetFile (bankFile ("Beta.Q57Preset"), s));
        EXPECT_EQ (s.note, "Same name, new words");

        selectPreset ("", "Beta");
        renameTo ("BETA");
        EXPECT_EQ (b.getStatusText(), "Renamed to BETA");
        // The directory is listed to see the stored spelling. On a file system that ignores case,
        // asking whether Beta or BETA exists gives the same answer for both; contains below
        // compares with case.
        const auto names = ps::presetRoot().findChildFiles (juce::File::findFiles, false, "*.Q57Preset");
        juce::StringArray found;
        for (auto& f : names)
            found.add (f.getFileName());
        EXPECT_TRUE (found.contains ("BETA.Q57Preset"));
        EXPECT_FALSE (found.contains ("Beta.Q57Preset"));
        EXPECT_GE (rowOf ("BETA"), 0);
    });
}

TEST_F (BrowserRename, ANameTakenBetweenTheCheckAndTheMoveReplacesNothing)
{
    ui ([&] {
        auto& b = browser();
        const auto alpha = bankFile ("Alpha.Q57Preset");
        const auto intruder = bankFile ("Late.Q57Preset");
        // Kept from before the rename, to show that the refused move left the source file as it
        // was, contents included.
        const auto alphaBytes = alpha.loadFileAsString();
        selectPreset ("", "Alpha");
        // Loaded as well as selected, so the end of the test can show that a failed rename leaves
        // the loaded file and the name bar alone.
        b.loadRow (rowOf ("Alpha"), false);
        b.doRename();
        typeInto (b.getSavePanel().nameEditor, "Late");
        // Runs after the check that the name is free and before the move, so the check passes and
        // the move itself must notice the new file. A move that overwrites its target would
        // destroy the contents compared below.
        q57::safefile::setBeforeMoveHookForTesting ([&] { ASSERT_TRUE (intruder.replaceWithText ("someone else's")); });
        pressOk();
        // Cleared before the lambda's locals go out of scope, since the hook refers to them.
        q57::safefile::setBeforeMoveHookForTesting (nullptr);

        EXPECT_EQ (b.getStatusText(), "Could not rename that file to \"Late\". Something took that name just now, or "
                                      "the folder refused the write. Nothing was renamed.");
        EXPECT_EQ (intruder.loadFileAsString(), "someone else's");
        EXPECT_EQ (alpha.loadFileAsString(), alphaBytes);
        // The panel stays open with the name still in it, so the user can choose another one.
        EXPECT_TRUE (b.getSavePanel().isVisible());
        EXPECT_EQ (processor->getLoadedPresetFile(), alpha);
        EXPECT_EQ (bar().getPresetName(), "Alpha");
    });
}

TEST_F (BrowserRename, AFolderNameTakenBetweenTheCheckAndTheMoveReplacesNothing)
{
    ui ([&] {
        auto& b = browser();
        const auto intruder = bankFile ("Sounds");
        pickFolder ("Pads");
        b.doRename();
        typeInto (b.getSavePanel().nameEditor, "Sounds");
        // The folder that appears is given a file, so the checks below can tell whether it was
        // replaced or had something moved into it.
        q57::safefile::setBeforeMoveHookForTesting ([&] {
            ASSERT_TRUE (intruder.createDirectory());
            ASSERT_TRUE (juce::File (intruder.getFullPathName() + "/theirs.txt").replaceWithText ("theirs"));
        });
        pressOk();
        q57::safefile::setBeforeMoveHookForTesting (nullptr);

        EXPECT_EQ (b.getStatusText(), "Could not rename that folder to \"Sounds\". Something took that name just now, "
                                      "or the bank refused the write.");
        EXPECT_EQ (juce::File (intruder.getFullPathName() + "/theirs.txt").loadFileAsString(), "theirs");
        // Exactly one entry means that Pads was not moved inside the existing folder either, which
        // is what some move commands do when the target is a directory.
        EXPECT_EQ (intruder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
        // The source must still be whole, down to a preset in a nested folder.
        EXPECT_TRUE (bankFile ("Pads/Soft/Deep.Q57Preset").existsAsFile());
        EXPECT_TRUE (b.getSavePanel().isVisible());
    });
}

TEST_F (BrowserRename, TheLoadedPresetFollowsAndTheNameBarChangesAtOnce)
{
    ui ([&] {
        auto& b = browser();
        selectPreset ("", "Alpha");
        // Loading makes Alpha the processor's current file; selecting alone would leave the loaded
        // record with nothing to follow.
        b.loadRow (rowOf ("Alpha"), false);
        renameTo ("Gamma");
        const auto gamma = bankFile ("Gamma.Q57Preset");
        EXPECT_EQ (processor->getLoadedPresetFile(), gamma);
        EXPECT_EQ (processor->getLoadedPresetName(), "Gamma");
        EXPECT_EQ (b.getLoadedName(), "Gamma");
        // One entry here is one notification to the host side, which is how the change reaches the
        // name bar straight away.
        EXPECT_EQ (host->renamed, juce::StringArray ({ "Gamma" }));
        EXPECT_EQ (bar().getPresetName(), "Gamma");
        // Makes the bar look at the loaded file again. Had the record kept the old path, Alpha
        // would be missing and the bar would call the preset deleted.
        bar().checkLoadedFile();
        EXPECT_FALSE (bar().isDeleted());
        // The record's time is the rewritten file's: SAVE sees no outside change.
        juce::int64 recorded = 0;
        {
            // The lock covers just the read of the time and is released at the end of the block,
            // before the file is looked at.
            const juce::ScopedLock lock (processor->presetMutex);
            recorded = processor->loadedPresetModTime;
        }
        EXPECT_FALSE (ps::changedOnDisk (gamma, recorded));

        // Another preset renamed: the bar stays.
        selectPreset ("", "Beta");
        renameTo ("Delta");
        EXPECT_EQ (b.getStatusText(), "Renamed to Delta");
        EXPECT_EQ (bar().getPresetName(), "Gamma");
        // Still the one entry from Gamma. Renaming a preset that is not loaded must not notify the
        // host.
        EXPECT_EQ (host->renamed.size(), 1);
    });
}

TEST_F (BrowserRename, WithNoFileLoadedTheShownNameFollowsARenameOfThatName)
{
    ui ([&] {
        auto& b = browser();
        // A name without a file, so there is no path to compare and the match with the renamed
        // preset can rest on the name alone. The browser keeps its own copy of the shown name,
        // which is set separately.
        processor->setLoadedPresetFile (juce::File(), "Beta");
        b.setLoadedName ("Beta");
        selectPreset ("", "Beta");
        renameTo ("Delta");
        EXPECT_EQ (b.getLoadedName(), "Delta");
        EXPECT_EQ (host->renamed, juce::StringArray ({ "Delta" }));
        // Just the shown name changes; the rename must not turn Delta into the loaded file.
        EXPECT_EQ (processor->getLoadedPresetFile(), juce::File());
    });
}

TEST_F (BrowserRename, StarsFollowARenameAndAFolderRename)
{
    ui ([&] {
        auto& b = browser();
        juce::String message;
        // A fresh bank has no star on these files, so each toggle sets one. The second file lies
        // two folders deep, to be carried along later by the rename of its top folder.
        ASSERT_TRUE (ps::toggleFavourite (bankFile ("Alpha.Q57Preset"), message));
        ASSERT_TRUE (ps::toggleFavourite (bankFile ("Pads/Soft/Deep.Q57Preset"), message));

        selectPreset ("", "Alpha");
        renameTo ("Gamma");
        EXPECT_EQ (b.getStatusText(), "Renamed to Gamma");
        EXPECT_TRUE (ps::isFavourite (bankFile ("Gamma.Q57Preset")));
        // The second argument ignores case, so an old entry left in another spelling would be
        // found too.
        EXPECT_FALSE (ps::loadFavouritesList().contains ("Alpha.Q57Preset", true));

        pickFolder ("Pads");
        renameTo ("Sounds");
        EXPECT_EQ (b.getStatusText(), "Folder renamed to \"Sounds\".");
        // Stars are stored as paths relative to the bank, so a folder rename has to change the
        // front part of each path below it: "Pads/Soft/Deep.Q57Preset" becomes
        // "Sounds/Soft/Deep.Q57Preset".
        EXPECT_TRUE (ps::isFavourite (bankFile ("Sounds/Soft/Deep.Q57Preset")));
        // Two stars before and two after: the entries are replaced, with no old path left beside
        // the new one.
        EXPECT_EQ (ps::loadFavouritesList().size(), 2);
    });
}

TEST_F (BrowserRename, TheABSlotsFollowARenameAndAFolderRename)
{
    ui ([&] {
        auto& b = browser();
        auto& slots = processor->abSlots;

        // A holds Alpha, B a copy of it; renamed while on A, then on to B.
        // (Alpha is older than the rename's rewrite by more than a second.)
        ASSERT_TRUE (bankFile ("Alpha.Q57Preset")
                         .setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::seconds (10)));
        selectPreset ("", "Alpha");
        b.loadRow (rowOf ("Alpha"), false);
        // Now both slots point at Alpha while one of them is current. The rename has to update the
        // slot that is not in use as well, or the switch below would bring back a path that no
        // longer exists.
        slots.copyCurrentToOther();
        renameTo ("Gamma");
        ASSERT_EQ (b.getStatusText(), "Renamed to Gamma");
        EXPECT_EQ (slots.switchTo (1), 2);
        EXPECT_EQ (processor->getLoadedPresetFile(), bankFile ("Gamma.Q57Preset"));
        EXPECT_EQ (processor->getLoadedPresetName(), "Gamma");
        EXPECT_EQ (slots.slotNames[1], "Gamma");
        bar().checkLoadedFile();
        EXPECT_FALSE (bar().isDeleted());
        // The slot's time is that of the rename's rewrite: SAVE goes ahead.
        b.doSave (false);
        // The save goes through only if B carries the time of the rewritten file. Alpha was set
        // back ten seconds, so a time left over from before the rename would differ clearly and
        // count as an outside change.
        pressOk();
        EXPECT_EQ (b.getStatusText(), "Saved Gamma");

        // B holds Pad One; its folder renamed while on B, then back to A and
        // over to B again.
        selectPreset ("Pads", "Pad One");
        b.loadRow (rowOf ("Pad One"), false);
        // A is current when the folder is renamed, so Pad One's path is held by the inactive slot
        // B and must be changed there.
        EXPECT_EQ (slots.switchTo (0), 2);
        pickFolder ("Pads");
        renameTo ("Sounds");
        ASSERT_EQ (b.getStatusText(), "Folder renamed to \"Sounds\".");
        EXPECT_EQ (slots.switchTo (1), 2);
        EXPECT_EQ (processor->getLoadedPresetFile(), bankFile ("Sounds/Pad One.Q57Preset"));
        // Checked after the switch, so it is the path that B brought back which has to lead to an
        // existing file.
        bar().checkLoadedFile();
        EXPECT_FALSE (bar().isDeleted());
    });
}

TEST_F (BrowserRename, AFolderRenameKeepsTheLoadedPresetAndTheSelection)
{
    ui ([&] {
        auto& b = browser();
        // Deep is loaded from a nested folder and then Pad Two is selected one level up, so the
        // loaded file and the selection differ and each has to be followed separately.
        selectPreset ("Pads/Soft", "Deep");
        b.loadRow (rowOf ("Deep"), false);
        selectPreset ("Pads", "Pad Two");
        // Names the folder directly, so it works although the preset list is the active one.
        b.doRenameFolder (bankFile ("Pads"));
        auto& panel = b.getSavePanel();
        ASSERT_TRUE (panel.isVisible());
        EXPECT_EQ (panel.nameLabel.getText(), "RENAME FOLDER");
        EXPECT_EQ (panel.nameEditor.getText(), "Pads");
        EXPECT_EQ (panel.infoText, "Rename the folder. The presets inside keep their own names untouched.");
        // A folder has neither description nor tags, so the panel hides those fields while it
        // names one.
        EXPECT_FALSE (panel.descriptionEditor.isVisible());
        EXPECT_FALSE (panel.tagsEditor.isVisible());

        typeInto (panel.nameEditor, "Sounds");
        pressOk();
        EXPECT_EQ (b.getStatusText(), "Folder renamed to \"Sounds\".");
        EXPECT_FALSE (panel.isVisible());
        EXPECT_EQ (processor->getLoadedPresetFile(), bankFile ("Sounds/Soft/Deep.Q57Preset"));
        EXPECT_EQ (processor->getLoadedPresetName(), "Deep");
        bar().checkLoadedFile();
        EXPECT_FALSE (bar().isDeleted());

        const int sounds = b.getModel().getFolders().indexOf (bankFile ("Sounds"));
        // Greater than 0 means both found and not the root: a missing folder gives -1 and the root
        // is 0.
        ASSERT_GT (sounds, 0);
        EXPECT_EQ (b.getModel().getShownFolder(), sounds);
        EXPECT_EQ (b.getFolderList().getSelectedRow (0), sounds + 2);
        // The selected file must have the new folder in its path. Keeping just the row number
        // could leave the model pointing into Pads, which is gone.
        EXPECT_EQ (b.getModel().selectedFile(), bankFile ("Sounds/Pad Two.Q57Preset"));
        EXPECT_EQ (b.getPresetList().getSelectedRow (0), rowOf ("Pad Two"));
        EXPECT_EQ (b.getModel().getFolders().indexOf (bankFile ("Pads")), -1);
    });
}

TEST_F (BrowserRename, AFolderRenamedToItsOwnNameClosesWithoutAWord)
{
    ui ([&] {
        auto& b = browser();
        pickFolder ("Pads");
        b.doRename();
        ASSERT_TRUE (b.getSavePanel().isVisible());
        const auto before = bankBytes();
        // The name is left as the panel filled it. The folder does exist, but it is the folder
        // itself, so this is neither a collision nor a rename, and the status stays empty.
        pressOk();
        EXPECT_FALSE (b.getSavePanel().isVisible());
        EXPECT_TRUE (b.getStatusText().isEmpty());
        EXPECT_TRUE (bankBytes() == before);
        EXPECT_TRUE (bankFile ("Pads").isDirectory());
    });
}

TEST_F (BrowserRename, NewFolderSaysWhereItGoesAndShowsTheNewFolder)
{
    // Creates the folder Inner along the way, which gives a path of three levels for the text
    // shown in the panel.
    writeDelayPreset ("Pads/Soft/Inner/Core", 0.4f);
    ui ([&] {
        auto& b = browser();
        pickFolder ("");
        b.doNewFolder();
        auto& panel = b.getSavePanel();
        ASSERT_TRUE (panel.isVisible());
        EXPECT_EQ (panel.nameLabel.getText(), "FOLDER NAME");
        EXPECT_TRUE (panel.nameEditor.isEmpty());
        EXPECT_FALSE (panel.descriptionEditor.isVisible());
        EXPECT_FALSE (panel.tagsCounter.isVisible());
        EXPECT_EQ (panel.infoText, "The new folder goes inside the top of the bank. Right-click a folder to create "
                                   "one inside that folder instead.");

        // The panel is still open from the first NEW FOLDER. Opening it again for another folder
        // has to replace the text about where the new folder goes.
        pickFolder ("Pads/Soft/Inner");
        b.doNewFolder();
        // The bytes \xc2\xb7 are the UTF-8 form of the middle dot that separates the levels.
        // CharPointer_UTF8 tells juce::String to decode them as one character.
        EXPECT_EQ (panel.infoText, juce::String (juce::CharPointer_UTF8 (
                                       "The new folder goes inside \"Pads \xc2\xb7 Soft \xc2\xb7 Inner\". Right-click a "
                                       "folder to create one inside that folder instead.")));
        typeInto (panel.nameEditor, "Deeper");
        pressOk();
        EXPECT_EQ (b.getStatusText(), "Folder \"Deeper\" ready; Save will put presets in it.");
        // Created inside the folder that was shown, not at the top of the bank.
        const auto made = bankFile ("Pads/Soft/Inner/Deeper");
        EXPECT_TRUE (made.isDirectory());
        const int i = b.getModel().getFolders().indexOf (made);
        ASSERT_GT (i, 0);
        EXPECT_EQ (b.getModel().getShownFolder(), i);
        EXPECT_EQ (b.getFolderList().getSelectedRow (0), i + 2);
        EXPECT_FALSE (panel.isVisible());

        // The panel is a plain SAVE AS panel again afterwards.
        b.doSave (true);
        EXPECT_EQ (panel.nameLabel.getText(), "NAME");
        EXPECT_TRUE (panel.descriptionEditor.isVisible());
        EXPECT_TRUE (panel.infoText.isEmpty());
    });
}

TEST_F (BrowserRename, NamesBeginningWithATildeStayInsideTheBank)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // On macOS and Linux "~" at the start of a path stands for the home folder in juce::File.
    // Counting its entries before and after shows whether something was created there by mistake;
    // the search looks at the top level alone.
    const auto homeBefore = home.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size();
    ui ([&] {
        auto& b = browser();
        selectPreset ("", "Alpha");
        renameTo ("~Alpha");
        EXPECT_EQ (b.getStatusText(), "Renamed to ~Alpha");
        // The path is joined as text on purpose. Passed to getChildFile, a name that begins with
        // "~" would be taken as an absolute path there, and the test would look outside the bank.
        EXPECT_TRUE (juce::File (ps::presetRoot().getFullPathName() + "/~Alpha.Q57Preset").existsAsFile());
        EXPECT_EQ (b.getModel().selectedFile().getFullPathName(), ps::presetRoot().getFullPathName() + "/~Alpha.Q57Preset");
        startsBelowBank (b.getModel().selectedFile());

        pickFolder ("");
        b.doNewFolder();
        // The shortest such name: on its own, "~" is the home folder itself, so the new folder has
        // to be addressed by its full path.
        typeInto (b.getSavePanel().nameEditor, "~");
        pressOk();
        EXPECT_EQ (b.getStatusText(), "Folder \"~\" ready; Save will put presets in it.");
        EXPECT_TRUE (juce::File (ps::presetRoot().getFullPathName() + "/~").isDirectory());

        pickFolder ("Pads");
        renameTo ("~root");
        EXPECT_EQ (b.getStatusText(), "Folder renamed to \"~root\".");
        EXPECT_TRUE (juce::File (ps::presetRoot().getFullPathName() + "/~root/Soft/Deep.Q57Preset").existsAsFile());
    });
    EXPECT_EQ (home.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), homeBefore);
}

// A name that begins with "~" is a name like any other for the stars: they
// follow renames of presets and folders to such names, the Favorites view
// lists them, and the host state finds such a loaded preset again.
TEST_F (BrowserRename, StarsFollowNamesBeginningWithATilde)
{
    ui ([&] {
        auto& b = browser();
        // The order matters: the expected lists below follow the order in which the stars were
        // set, with Beta first.
        for (auto* relative : { "Beta", "Alpha", "Pads/Pad One", "Pads/Soft/Deep" })
        {
            juce::String error;
            ASSERT_TRUE (ps::toggleFavourite (bankFile (juce::String (relative) + ".Q57Preset"), error)) << relative;
        }

        selectPreset ("", "Beta");
        renameTo ("~Beta");
        EXPECT_EQ (b.getStatusText(), "Renamed to ~Beta");
        pickFolder ("Pads");
        renameTo ("~");
        EXPECT_EQ (b.getStatusText(), "Folder renamed to \"~\".");
        // Beta has become "~Beta", and Pads has become "~", so "Pads/Pad One" now reads "~/Pad
        // One". Each entry keeps its position, and Alpha is still unchanged at this point.
        EXPECT_EQ (ps::loadFavouritesList().joinIntoString ("|"),
                   "~Beta.Q57Preset|Alpha.Q57Preset|~/Pad One.Q57Preset|~/Soft/Deep.Q57Preset");
        pickFolder ("~");
        // A folder called just "~" is now the source. The entries "~/…" must be recognised as
        // lying inside it, while "~Beta" starts with the same character and must stay as it is.
        renameTo ("~root");
        EXPECT_EQ (b.getStatusText(), "Folder renamed to \"~root\".");
        selectPreset ("", "Alpha");
        renameTo ("~Alpha");
        EXPECT_EQ (b.getStatusText(), "Renamed to ~Alpha");

        EXPECT_EQ (ps::loadFavouritesList().joinIntoString ("|"),
                   "~Beta.Q57Preset|~Alpha.Q57Preset|~root/Pad One.Q57Preset|~root/Soft/Deep.Q57Preset");
        b.getModel().showFavourites();
        juce::StringArray shown;
        // Turned into paths relative to the bank, so the files in the view can be compared with
        // the stored list in the same form.
        for (auto& f : b.getModel().getShownPresets())
            shown.add (f.getRelativePathFrom (ps::presetRoot()));
        EXPECT_EQ (shown.joinIntoString ("|"),
                   "~Beta.Q57Preset|~Alpha.Q57Preset|~root/Pad One.Q57Preset|~root/Soft/Deep.Q57Preset");
        EXPECT_TRUE (b.isFavouriteRow (0));

        // Loaded, saved with the host's project and restored.
        b.loadRow (1, false);
        const auto loaded = bankFile ("~Alpha.Q57Preset");
        ASSERT_EQ (processor->getLoadedPresetFile(), loaded);
        juce::MemoryBlock state;
        processor->getStateInformation (state);
        // A second processor that receives nothing but the saved state, so the file it reports
        // must have been found again from what the state holds.
        PluginProcessor restored;
        restored.setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_EQ (restored.getLoadedPresetFile(), loaded);
    });
}

TEST_F (BrowserRename, RenameOpensTheShownFolderWhenTheFolderListIsActive)
{
    ui ([&] {
        auto& b = browser();
        pickFolder ("Pads/Soft");
        b.doRename();
        auto& panel = b.getSavePanel();
        ASSERT_TRUE (panel.isVisible());
        EXPECT_EQ (panel.nameLabel.getText(), "RENAME FOLDER");
        // The field holds the folder's own name, not its path in the bank; a rename changes that
        // last part and leaves Pads above it alone.
        EXPECT_EQ (panel.nameEditor.getText(), "Soft");
    });
}

TEST_F (BrowserRename, TheFolderMenuResults)
{
    ui ([&] {
        auto& b = browser();
        pickFolder ("Pads");
        // The menu's results go in as numbers: 1 opens NEW FOLDER, 2 RENAME FOLDER and 3 asks
        // before moving to the Trash. Calling the handler directly avoids opening a real popup
        // menu.
        b.handleFolderMenuResult (2, bankFile ("Pads/Soft"), true);
        EXPECT_EQ (b.getSavePanel().nameEditor.getText(), "Soft");
        EXPECT_EQ (b.getSavePanel().nameLabel.getText(), "RENAME FOLDER");

        b.handleFolderMenuResult (1, bankFile ("Pads/Soft"), true);
        EXPECT_EQ (b.getSavePanel().nameLabel.getText(), "FOLDER NAME");
        // The quotes are part of the check. Pads is the shown folder, and a parent of Pads/Soft
        // would read "Pads · Soft" between the quotes and not match.
        EXPECT_TRUE (b.getSavePanel().infoText.contains ("\"Pads\""));

        // Closed first, so that a panel seen after the next call could only have been opened by
        // that call.
        b.closeSavePanel();
        b.handleFolderMenuResult (2, juce::File(), false); // the root row has no rename
        EXPECT_FALSE (b.getSavePanel().isVisible());
        b.handleFolderMenuResult (3, bankFile ("Pads"), true);
        EXPECT_TRUE (b.getWarningPanel().isVisible());
        EXPECT_TRUE (b.getWarningPanel().message.startsWith ("Move the folder \"Pads\" to the Trash?"));
        // Cancelling closes the question without moving the folder, so the last call starts with
        // no panel open and must leave it that way for an unknown result.
        b.getWarningPanel().onCancel();
        b.handleFolderMenuResult (99, bankFile ("Pads"), true);
        EXPECT_FALSE (b.isSubPanelOpen());
    });
}

TEST_F (BrowserRename, FolderDisplayPathsAndIndexes)
{
    ui ([&] {
        auto& b = browser();
        b.setBrowserVisible (true);
        const int soft = b.indexOfFolder (bankFile ("Pads/Soft"));
        ASSERT_GT (soft, 0);
        EXPECT_EQ (b.folderDisplayPath (soft), juce::String (juce::CharPointer_UTF8 ("Pads \xc2\xb7 Soft")));
        EXPECT_EQ (b.folderDisplayPath (0), "All / root");
        // The size is one past the last index. Like -1, it falls back to the root's text, so an
        // index that is out of range still gives something to show.
        EXPECT_EQ (b.folderDisplayPath (b.getModel().getFolders().size()), "All / root");
        EXPECT_EQ (b.folderDisplayPath (-1), "All / root");
        // An empty file and a folder that is not in the bank both give -1, which keeps them apart
        // from the root at 0.
        EXPECT_EQ (b.indexOfFolder (juce::File()), -1);
        EXPECT_EQ (b.indexOfFolder (bankFile ("Nowhere")), -1);
        EXPECT_EQ (b.indexOfFolder (ps::presetRoot()), 0);
    });
}

//==============================================================================
// RENAME in a real window: a click on the preset, a click on RENAME, the new
// name typed on the keyboard and Return.
namespace
{
using BrowserWindowRename = BrowserWindowFixture;
} // namespace

TEST_F (BrowserWindowRename, ClickPresetClickRenameTypeAndReturn)
{
    ui ([&] {
        browser().setBrowserVisible (true);
        // Beta is loaded first, so that seeing Alpha as the loaded preset later can only come from
        // the click on its row.
        browser().loadRow (rowOf ("Beta"), false);
    });
    settle();

    juce::Point<int> alphaRow;
    // The second argument asks for a position relative to the list's own corner, which is the form
    // clickAt takes along with the component.
    ui ([&] { alphaRow = browser().getPresetList().getRowPosition (rowOf ("Alpha"), true).getCentre(); });
    clickAt (browser().getPresetList(), alphaRow);
    // Real input arrives some time after it is sent, so each result is waited for. Going on at
    // once could press RENAME while Beta is still the current preset.
    ASSERT_TRUE (eventually ([&] { return processor->getLoadedPresetName() == "Alpha"; }));

    auto& renameButton = browser().getButton (3);
    // The button is fetched by position, so its text is checked before the click in case the order
    // of the buttons changes.
    ui ([&] { ASSERT_EQ (renameButton.getButtonText(), "RENAME"); });
    clickAt (renameButton, renameButton.getLocalBounds().getCentre());
    ASSERT_TRUE (eventually ([&] {
        // Waits for the keyboard focus as well as the panel; keys sent before that would go to
        // some other component.
        return browser().getSavePanel().isVisible() && browser().getSavePanel().nameEditor.hasKeyboardFocus (true);
    }));

    // The whole name is selected on focus: typing replaces it.
    xtest::type ("gamma");
    // Return must wait until the last letter has arrived, or the preset could be renamed to part
    // of the name.
    ASSERT_TRUE (eventually ([&] { return browser().getSavePanel().nameEditor.getText() == "gamma"; }));
    xtest::key ("Return");

    ASSERT_TRUE (eventually ([&] { return browser().getStatusText() == "Renamed to gamma"; }));
    ui ([&] {
        EXPECT_FALSE (browser().getSavePanel().isVisible());
        EXPECT_TRUE (bankFile ("gamma.Q57Preset").existsAsFile());
        EXPECT_FALSE (bankFile ("Alpha.Q57Preset").exists());
        EXPECT_EQ (processor->getLoadedPresetFile(), bankFile ("gamma.Q57Preset"));
        EXPECT_EQ (bar().getPresetName(), "gamma");
        EXPECT_EQ (browser().getPresetList().getSelectedRow (0), rowOf ("gamma"));
    });
}
