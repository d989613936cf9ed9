// Tags and descriptions through the browser: every sentence of the tag
// toggle and the description-and-tags panel, refusals leaving the bank
// byte for byte as it was, what the rewrite does to the loaded preset, and
// how the background scan reacts to the rewrite in each view.

#include "BrowserTestSupport.h"

#include "core/bank/SafeFileOps.h"

using namespace browserTest;

namespace
{
using K = juce::KeyPress;

// Every tag of a full preset (twelve).
juce::StringArray twelveTags()
{
    // The tags are t1 to t12, so toggling "t13" on a preset that holds them must be an addition,
    // not a removal, and runs into the limit of 12.
    juce::StringArray tags;
    for (int i = 1; i <= 12; ++i)
        tags.add ("t" + juce::String (i));
    return tags;
}

// Reads the tags back from the disk, not from the browser or its index. A file that cannot be read
// fails the test without stopping it, and the comparison at the caller then runs on whatever the
// snapshot holds.
juce::StringArray tagsOf (const juce::File& file)
{
    q57::PresetSnapshot s;
    EXPECT_TRUE (ps::readPresetFile (file, s)) << file.getFullPathName();
    return s.tags;
}

// Back-dates a file, so that any rewrite gives it a new modification time.
void backDate (const juce::File& file)
{
    // The step back of an hour is far larger than the resolution of file times, even where they
    // count whole seconds. A failed assertion leaves this helper only; the calling test goes on.
    ASSERT_TRUE (file.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1)));
}

// The tests call openAt inside a ui block, as it touches components, and the two scan helpers
// outside one, since these enter the message thread themselves through settle and ui.
struct BrowserTags : BrowserFixture
{
    void openAt (const char* name)
    {
        auto& b = browser();
        b.setBrowserVisible (true);
        // The folder comes first because rowOf searches the presets shown at that moment and gives
        // -1 for a name that is not among them. The selected row is the preset doEditMetadata then
        // works on.
        b.getModel().showFolder (0);
        b.getPresetList().selectRow (rowOf (name));
    }

    // Lets the scan that showing the browser started deliver its result.
    void waitForScan()
    {
        // The end of the scan and the arrival of its result are two steps: settle then keeps the
        // message thread turning for about 60 ms, so that calls posted to it can run.
        ASSERT_TRUE (browser().getModel().waitForScanToEndForTesting (4000));
        settle();
    }

    // Ticks the browser's clock until its periodic work starts a scan, then
    // lets the scan deliver.
    void runTheNextScan()
    {
        // The ticks run in one block on the message thread and the wait follows outside it, which
        // leaves that thread free to take the result.
        ui ([&] {
            for (int i = 0; i < 6; ++i)
                browser().timerTickForTesting();
        });
        waitForScan();
    }
};
} // namespace

// Each case writes Alpha with its starting tags, opens it, applies the outside change if there is
// one, records the bank and then acts. The status sentence is checked in every case; after that
// either the whole bank is compared or the tags are read back.
TEST_F (BrowserTags, EveryOutcomeHasItsSentenceAndRefusalsLeaveTheBankAsItWas)
{
    struct Case
    {
        const char* what;
        juce::StringArray tagsBefore;
        std::function<void (VLBankBrowser&, const juce::File& alpha)> act;
        // May be null, which becomes an empty function and is skipped in the loop.
        std::function<void (const juce::File& alpha)> spoil; // an outside change before the act
        juce::String status;
        juce::StringArray tagsAfter; // empty with unchanged set: the bank stays byte-identical
        bool unchanged;
    };
    // The returned function keeps the bare pointer, not a copy of the text, so the text must
    // outlive the case table. String literals do.
    const auto toggle = [] (const char* tag) {
        return [tag] (VLBankBrowser& b, const juce::File& alpha) { b.toggleTag (alpha, tag); };
    };
    // Takes the same path as a user: opens the panel, fills both fields and presses Return. Both
    // pointers are kept as they are, so the texts have to live until the last case has run.
    const auto commitWith = [] (const char* description, const char* tags) {
        return [description, tags] (VLBankBrowser& b, const juce::File&) {
            b.doEditMetadata();
            ASSERT_TRUE (b.getSavePanel().isVisible());
            b.getSavePanel().descriptionEditor.setText (description, true);
            b.getSavePanel().tagsEditor.setText (tags, true);
            b.handleKey (K (K::returnKey), nullptr);
        };
    };
    // One character more than the 200 allowed, hence "1 character over" in the expected sentence.
    // It has to be a named variable declared before the table, because a case keeps the pointer
    // from toRawUTF8.
    const juce::String longText = juce::String::repeatedString ("x", 201);
    const auto edit = [] (VLBankBrowser& b, const juce::File&) { b.doEditMetadata(); };
    // The file stays in place but no longer parses, which separates this case from the one where
    // it has vanished.
    const auto unreadable = [] (const juce::File& alpha) { ASSERT_TRUE (alpha.replaceWithText ("not a preset")); };

    // In refused edits with one good and one bad field, such as "Fine." with "warm, #dark",
    // nothing may be written: neither the valid description nor the valid first tag.
    const Case cases[] = {
        { "a new tag is added", {}, toggle ("warm"), nullptr, "\"warm\" added to \"Alpha\".", { "warm" }, false },
        { "a tag next to others goes last", { "dark" }, toggle ("Bright"), nullptr, "\"Bright\" added to \"Alpha\".", { "dark", "Bright" }, false },
        { "Warm removes warm, named as the menu wrote it", { "warm", "dark" }, toggle ("Warm"), nullptr, "\"Warm\" removed from \"Alpha\".", { "dark" }, false },
        { "a 13th tag is refused", twelveTags(), toggle ("t13"), nullptr, "That is 13 tags; the limit is 12.", {}, true },
        { "a tag starting with # is refused", { "dark" }, toggle ("#warm"), nullptr, "A tag cannot start with # - typing #warm in the search box means \"the tag warm\", so a tag that started "
                                                                                     "with one could never be searched for.",
          {},
          true },
        { "a tag holding a comma is refused", {}, toggle ("warm,dark"), nullptr, "A tag cannot contain a comma - the comma is what separates one tag from the next.", {}, true },
        { "an unreadable preset", {}, toggle ("warm"), unreadable, "Could not read that preset.", {}, true },
        { "no preset selected", {}, [] (VLBankBrowser& b, const juce::File&) {
             // openAt has already selected Alpha, so the selection must be taken away again to
             // reach this sentence.
             b.getPresetList().deselectAllRows();
             b.doEditMetadata();
         },
          nullptr,
          "Select a preset first, then EDIT DESCRIPTION AND TAGS.",
          {},
          true },
        { "the selected preset vanished", {}, edit, [] (const juce::File& alpha) { ASSERT_TRUE (alpha.deleteFile()); }, "Moved or vanished; nothing changed.", {}, true },
        { "the selected preset is unreadable", {}, edit, unreadable, "Could not read that file.", {}, true },
        { "a description over the limit", { "dark" }, commitWith (longText.toRawUTF8(), "dark"), nullptr, "Description is 1 character over; the strip shows 200.", {}, true },
        { "tags that fail the rules", {}, commitWith ("Fine.", "warm, #dark"), nullptr, "A tag cannot start with # - typing #warm in the search box means \"the tag warm\", so a tag that started "
                                                                                        "with one could never be searched for.",
          {},
          true },
        { "the same tag twice", {}, commitWith ("Fine.", "warm, Warm"), nullptr, "\"Warm\" and \"warm\" are the same tag (case does not make two). Remove one.", {}, true },
        { "description and tags written", { "dark" }, commitWith ("Round and soft.", "warm,  pad "), nullptr, "Description and tags updated for \"Alpha\".", { "warm", "pad" }, false },
    };

    for (const auto& c : cases)
    {
        ui ([&] {
            // Alpha is written again before the browser opens, so the list is built from a file
            // that already has the case's tags.
            const auto alpha = writeDelayPreset ("Alpha", 0.2f, "Old words.", c.tagsBefore);
            openAt ("Alpha");
            auto& b = browser();
            if (c.spoil)
                c.spoil (alpha);
            // Taken after the outside change, so that only what the action itself does can make a
            // difference. For the deleted preset the record has no Alpha, and a file created again
            // would show up.
            const auto before = bankBytes();

            c.act (b, alpha);

            EXPECT_EQ (b.getStatusText(), c.status) << c.what;
            if (c.unchanged)
            {
                // The map goes from full path to content, so an added, missing, renamed or altered
                // file fails here.
                EXPECT_TRUE (bankBytes() == before) << c.what;
            }
            else
            {
                // The comparison minds order and case. The typed "warm,  pad " must come back as
                // "warm" and "pad", with the spaces gone.
                EXPECT_EQ (tagsOf (alpha), c.tagsAfter) << c.what;
                EXPECT_FALSE (b.getSavePanel().isVisible()) << c.what;
            }
        });
        // A new processor, host and bank for the next case, so that no status, open panel or
        // spoiled file carries over. Both calls enter the message thread themselves and therefore
        // stand outside the block above.
        TearDown();
        SetUp();
    }
}

TEST_F (BrowserTags, ThePanelShowsTheFixedNameAndWritesOnlyDescriptionAndTags)
{
    ui ([&] {
        const auto file = writeDelayPreset ("Pads/Glass", 0.35f, "Saved in MID mode. Bright glass.", { "warm", "dark" });
        q57::PresetSnapshot old;
        ASSERT_TRUE (ps::readPresetFile (file, old));

        auto& b = browser();
        b.setBrowserVisible (true);
        // Glass lies in Pads, so its folder index is looked up; folder 0 would not list it.
        b.getModel().showFolder (b.getModel().getFolders().indexOf (file.getParentDirectory()));
        b.getPresetList().selectRow (rowOf ("Glass"));
        b.doEditMetadata();

        auto& panel = b.getSavePanel();
        ASSERT_TRUE (panel.isVisible());
        EXPECT_TRUE (panel.nameEditor.isReadOnly());
        EXPECT_EQ (panel.nameEditor.getText(), "Glass");
        EXPECT_EQ (panel.nameEditor.findColour (juce::TextEditor::textColourId), juce::Colour (0x8cffffff));
        EXPECT_EQ (panel.nameLabel.getText(), "NAME (fixed - this edits the description and tags only)");
        EXPECT_EQ (panel.descriptionEditor.getText(), "Bright glass.") << "the channel-mode stamp is not shown";
        EXPECT_EQ (panel.tagsEditor.getText(), "warm, dark");
        EXPECT_EQ (panel.tagsCounter.getText(), "2 / 12");
        // The counter shows what is left: "Bright glass." has 13 characters, which gives 187. The
        // hidden stamp does not count.
        EXPECT_EQ (panel.descriptionCounter.getText(), juce::String (200 - 13));
        EXPECT_TRUE (panel.descriptionLabel.isVisible());
        EXPECT_TRUE (panel.infoText.isEmpty());
        // Tab skips the fixed name.
        EXPECT_EQ (b.nextPanelFocus (&panel.okButton, true), &panel.descriptionEditor);

        panel.descriptionEditor.setText ("Glass, struck.", true);
        panel.tagsEditor.setText ("bell, Metal", true);
        b.handleKey (K (K::returnKey), nullptr);

        EXPECT_EQ (b.getStatusText(), "Description and tags updated for \"Glass\".");
        EXPECT_FALSE (panel.isVisible());
        // The expected line is the tags, a middle dot with two spaces on each side, then the
        // description. The dot is two bytes in UTF-8, so the literal needs CharPointer_UTF8 to be
        // read as one character.
        EXPECT_EQ (b.getInfoLine(), "bell, Metal" + juce::String (juce::CharPointer_UTF8 ("  \xc2\xb7  ")) + "Glass, struck.");

        q57::PresetSnapshot now;
        ASSERT_TRUE (ps::readPresetFile (file, now));
        // The note is exactly the typed text; the stamp the old note began with is not put back.
        EXPECT_EQ (now.note, "Glass, struck.");
        EXPECT_EQ (now.tags, juce::StringArray ({ "bell", "Metal" }));
        EXPECT_EQ (now.values, old.values) << "the settings are not touched";
        EXPECT_TRUE (file.existsAsFile());
        // Pad One and Pad Two from the fixture, plus Glass. The search does not go into
        // subfolders, so Deep in Pads/Soft is not counted.
        EXPECT_EQ (file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*").size(), 3)
            << "no file next to it, no rename";
        EXPECT_EQ (processor->getLoadedPresetFile(), juce::File()) << "an edit loads nothing";

        // Escape leaves the mode, and the panel opens for a save without it.
        b.doEditMetadata();
        b.handleKey (K (K::escapeKey), nullptr);
        EXPECT_FALSE (panel.isVisible());
        // Saving uses the same panel, so the read-only name and its label must have been set back
        // by now.
        b.doSave (true);
        EXPECT_FALSE (panel.nameEditor.isReadOnly());
        EXPECT_EQ (panel.nameLabel.getText(), "NAME");
    });
}

TEST_F (BrowserTags, AnEditedLoadedPresetStaysLoadedAndASaveAfterItGoesThrough)
{
    const std::function<void (VLBankBrowser&, const juce::File&)> edits[] = {
        [] (VLBankBrowser& b, const juce::File& f) { b.toggleTag (f, "warm"); },
        [] (VLBankBrowser& b, const juce::File&) {
            b.doEditMetadata();
            b.getSavePanel().descriptionEditor.setText ("Changed.", true);
            b.handleKey (K (K::returnKey), nullptr);
        },
    };

    for (const auto& edit : edits)
    {
        ui ([&] {
            const auto alpha = bankFile ("Alpha.Q57Preset");
            // Must come before loadRow: the time recorded at loading is then an hour old, and the
            // rewrite is sure to differ from it.
            backDate (alpha);
            openAt ("Alpha");
            auto& b = browser();
            b.loadRow (rowOf ("Alpha"), false);
            const auto recorded = processor->loadedPresetModTime;

            edit (b, alpha);

            EXPECT_EQ (processor->getLoadedPresetFile(), alpha);
            EXPECT_EQ (processor->getLoadedPresetName(), "Alpha");
            EXPECT_NE (processor->loadedPresetModTime, recorded);
            // Together with the check above: the recorded time has moved, and it has moved to that
            // of the rewritten file.
            EXPECT_EQ (processor->loadedPresetModTime, ps::modificationTimeMs (alpha));

            b.doSave (false);
            b.handleKey (K (K::returnKey), nullptr);
            EXPECT_EQ (b.getStatusText(), "Saved Alpha");
        });
        TearDown();
        SetUp();
    }
}

TEST_F (BrowserTags, APresetDeletedOutsideWhileThePanelIsOpenIsReportedGoneAndNotWritten)
{
    ui ([&] {
        openAt ("Beta");
        auto& b = browser();
        b.doEditMetadata();
        auto& panel = b.getSavePanel();
        panel.descriptionEditor.setText ("Typed here.", true);
        panel.tagsEditor.setText ("warm", true);
        ASSERT_TRUE (bankFile ("Beta.Q57Preset").deleteFile());
        const auto before = bankBytes();

        // triggerClick only posts the click, so it takes effect after this block has returned.
        // That is why the result is polled for outside it.
        panel.okButton.triggerClick();
    });
    ASSERT_TRUE (eventually ([&] { return browser().getStatusText().contains ("is gone"); }));
    ui ([&] {
        auto& panel = browser().getSavePanel();
        EXPECT_EQ (browser().getStatusText(), "\"Beta\" is gone (moved or deleted outside Q57). Nothing was written.");
        // The panel stays open with both texts, so what was typed is not lost with the file.
        EXPECT_TRUE (panel.isVisible());
        EXPECT_EQ (panel.descriptionEditor.getText(), "Typed here.");
        EXPECT_EQ (panel.tagsEditor.getText(), "warm");
        EXPECT_FALSE (bankFile ("Beta.Q57Preset").exists());
        EXPECT_EQ (panel.noticeText, browser().getStatusText());
    });
}

TEST_F (BrowserTags, AnEditInTheFolderViewIsReportedByTheNextScanAndOneInFavoritesIsNot)
{
    const auto alpha = bankFile ("Alpha.Q57Preset");
    backDate (alpha);

    // Folder view: the rewrite is no own change, so the scan reports it.
    ui ([&] { openAt ("Alpha"); });
    // The first scan must have delivered while Alpha had no tags; otherwise the next one would
    // have no difference to report.
    waitForScan();
    ui ([&] {
        browser().toggleTag (alpha, "warm");
        EXPECT_EQ (browser().getStatusText(), "\"warm\" added to \"Alpha\".");
    });
    runTheNextScan();
    ui ([&] {
        EXPECT_EQ (browser().getStatusText(), q57::BankModel::bankChangedMessage);
        const auto* entry = browser().getModel().getIndex()->find (alpha);
        ASSERT_NE (entry, nullptr);
        EXPECT_EQ (entry->tags, juce::StringArray ("warm"));
    });

    // Favorites: the re-list after the edit takes the bank as it now is.
    // (Back-dated again, as file times may count whole seconds only; the
    // scan that follows reports that outside change.)
    backDate (alpha);
    ui ([&] {
        juce::String error;
        ASSERT_TRUE (ps::toggleFavourite (alpha, error));
        browser().getModel().showFavourites();
    });
    runTheNextScan();
    ui ([&] {
        auto& b = browser();
        ASSERT_EQ (b.getModel().getViewMode(), q57::BankModel::favouritesView);
        // Clears the message left by the scan before, so that the sentence checked at the end can
        // only come from what follows.
        b.expireStatusForTesting();
        b.timerTickForTesting();
        ASSERT_TRUE (b.getStatusText().isEmpty());
        // The fixture empties the favourites and only Alpha was starred since, so it is row 0.
        b.getPresetList().selectRow (0);
        // No scan of the bank before the edit may still be under way (a
        // new one starts only on this thread).
        ASSERT_TRUE (b.getModel().waitForScanToEndForTesting (4000));
        b.toggleTag (alpha, "dark");
    });
    settle();
    runTheNextScan();
    ui ([&] {
        auto& b = browser();
        // The sentence is still there after the scan, so the scan did not report the edit as a
        // change; in the folder view it was replaced.
        EXPECT_EQ (b.getStatusText(), "\"dark\" added to \"Alpha\".");
        const auto* entry = b.getModel().getIndex()->find (alpha);
        ASSERT_NE (entry, nullptr);
        EXPECT_EQ (entry->tags, juce::StringArray ({ "warm", "dark" })) << "a scan ran after the edit";
        EXPECT_EQ (b.getModel().getShownPresets(), juce::Array<juce::File> ({ alpha }));
    });
}
