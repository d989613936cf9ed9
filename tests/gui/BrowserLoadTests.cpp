// Loading and stepping through the browser and the name bar: the click
// rules of the preset rows, the processor taking a preset's values, the
// messages of unreadable and vanished files, stepping that wraps through the
// whole bank, stars, the status line, and the bank noticed on disk.

#include "BrowserTestSupport.h"

using namespace browserTest;

// The loaded preset is set before the browser opens, because opening is what picks the folder and
// the row. Folder index 1 sits at list row 3: rows 0 and 1 are Favorites and Search, so a folder's
// row is its index plus 2.
TEST_F (BrowserFixture, ShowingListsTheLoadedPresetsFolderAndSelectsIt)
{
    ui ([&] {
        auto& b = browser();
        processor->setLoadedPresetFile (bankFile ("Pads/Pad Two.Q57Preset"), "Pad Two");
        host->setVisible (true);
        b.setBrowserVisible (true);
        EXPECT_TRUE (b.isVisible());
        EXPECT_EQ (b.getModel().getShownFolder(), 1);
        EXPECT_EQ (b.getPresetList().getSelectedRow (0), rowOf ("Pad Two"));
        EXPECT_EQ (b.getFolderList().getSelectedRow (0), 3);
        // The browser can hold the keyboard focus, but a mouse click must not be what gives it.
        EXPECT_FALSE (b.getMouseClickGrabsKeyboardFocus());
        EXPECT_TRUE (b.getWantsKeyboardFocus());
    });
}

TEST_F (BrowserFixture, AClickLoadsAndADoubleClickLoadsAndCloses)
{
    ui ([&] {
        auto& b = browser();
        b.setBrowserVisible (true);
        ASSERT_EQ (b.getModel().getShownFolder(), 0);

        clickRow (rowOf ("Alpha"));
        EXPECT_TRUE (b.isVisible());
        EXPECT_EQ (processor->getLoadedPresetFile(), bankFile ("Alpha.Q57Preset"));
        EXPECT_EQ (processor->getLoadedPresetName(), "Alpha");
        // Alpha and Beta carry different delay settings, so the control's position tells whose
        // values reached the processor. Their positions 0.2 and 0.3 lie 0.1 apart, five times the
        // tolerance of 0.02, so one cannot pass for the other.
        EXPECT_NEAR (delayPosition(), 0.2f, 0.02f);
        EXPECT_EQ (bar().getPresetName(), "Alpha");
        // Exactly one entry: the host hears of the load once, although the click also selects the
        // row.
        EXPECT_EQ (host->loaded, juce::StringArray ("Alpha"));
        EXPECT_EQ (b.getPresetList().getSelectedRow (0), rowOf ("Alpha"));

        clickRow (rowOf ("Beta"), false, 2);
        EXPECT_FALSE (b.isVisible());
        EXPECT_EQ (processor->getLoadedPresetName(), "Beta");
        EXPECT_NEAR (delayPosition(), 0.3f, 0.02f);
        EXPECT_EQ (bar().getPresetName(), "Beta");
    });
}

TEST_F (BrowserFixture, TheNameInTheFileIsIgnoredAndTheDescriptionIsCutForTheHelpStrip)
{
    ui ([&] {
        auto file = bankFile ("Named.Q57Preset");
        // With a stored name that differs from the file name, the checks below can tell which of
        // the two the browser and the bar show.
        q57::PresetSnapshot s;
        s.name = "Something Else";
        s.note = "First sentence here. Second one is here! Third is too long to fit?";
        ASSERT_TRUE (ps::writePresetFile (file, s));
        // The first two sentences with the space between them take 40 characters, and the third
        // would bring the note to 66. With room for 45, the cut falls after the second sentence
        // instead of in the middle of the third.
        host->helpStripChars = 45;

        auto& b = browser();
        b.setBrowserVisible (true);
        // The second argument is false for a single click; the failing loads further down pass
        // true for a double click.
        b.loadRow (rowOf ("Named"), false);
        EXPECT_EQ (b.getLoadedName(), "Named");
        EXPECT_EQ (bar().getPresetName(), "Named");
        EXPECT_EQ (host->notices, juce::StringArray ("First sentence here. Second one is here!"));

        // No description: no notice.
        b.loadRow (rowOf ("Alpha"), false);
        EXPECT_EQ (host->notices.size(), 1);
    });
}

TEST_F (BrowserFixture, AStarClickTogglesTheFavouriteAndRestoresTheEarlierSelection)
{
    ui ([&] {
        auto& b = browser();
        b.setBrowserVisible (true);
        clickRow (rowOf ("Alpha"));
        // Both row numbers are taken once and reused, which works because a star neither reorders
        // nor filters the folder view.
        const int alpha = rowOf ("Alpha"), beta = rowOf ("Beta");

        clickRow (beta, true);
        EXPECT_EQ (processor->getLoadedPresetName(), "Alpha") << "a star click loads nothing";
        // A list box selects the row under a click before its model hears of the click, so the
        // browser has to put the earlier selection back itself. Here it returns from Beta to
        // Alpha, the loaded preset.
        EXPECT_EQ (b.getPresetList().getSelectedRow (0), alpha);
        EXPECT_TRUE (ps::isFavourite (bankFile ("Beta.Q57Preset")));
        EXPECT_TRUE (b.isFavouriteRow (beta));
        EXPECT_EQ (b.getStatusText(), "\"Beta\" starred.");

        // The star box of the selected row itself: the selection stays.
        clickRow (alpha, true);
        EXPECT_EQ (b.getPresetList().getSelectedRow (0), alpha);
        EXPECT_EQ (b.getStatusText(), "\"Alpha\" starred.");

        // The same click again takes the star off, and both the stored favourites and the status
        // sentence have to follow.
        clickRow (beta, true);
        EXPECT_FALSE (ps::isFavourite (bankFile ("Beta.Q57Preset")));
        EXPECT_EQ (b.getStatusText(), "\"Beta\" un-starred.");

        // A double click on a star never loads.
        clickRow (beta, true, 2);
        EXPECT_EQ (processor->getLoadedPresetName(), "Alpha");
        EXPECT_TRUE (b.isVisible());
    });
}

TEST_F (BrowserFixture, ALongPressOpensTheRowsMenuPathAndItsReleaseIsNoClick)
{
    ui ([&] {
        auto& b = browser();
        b.setBrowserVisible (true);
        const int beta = rowOf ("Beta");
        auto [target, at] = rowTarget (beta);
        ASSERT_NE (target, nullptr);
        // The mouse events of a single press share their mouse-down time, so the release sent
        // further down carries the same stamp as the press.
        const auto down = juce::Time::getCurrentTime();
        // The test feeds the hold its events directly and calls fireNowForTesting, so it does not
        // have to wait for the second to pass.
        auto& hold = b.getPresetListHold();

        // The press held for a second comes back as a right-button click ...
        hold.mouseDown (mouseAt (*target, at, leftButton, 1, down));
        EXPECT_TRUE (hold.isHolding());
        const int menusBefore = host->menusOpened;
        hold.fireNowForTesting();
        EXPECT_TRUE (hold.fired);
        EXPECT_EQ (host->menusOpened, menusBefore + 1);
        EXPECT_EQ (host->lastMenuTitle, "Beta") << "the preset's own menu";
        EXPECT_EQ (b.getPresetList().getSelectedRow (0), beta) << "the hold selects the row as a right click does";
        EXPECT_EQ (processor->getLoadedPresetFile(), juce::File()) << "the hold itself loads nothing";

        // ... the release of that press is ignored.
        target->mouseUp (mouseAt (*target, at, {}, 1, down));
        // The release is played in both forms it can take: mouseUp on the row's component, and the
        // list's click callback called directly. Neither may load Beta, as its menu is already
        // open.
        b.listBoxItemClicked (beta, mouseAt (*target, at, leftButton, 1, down));
        EXPECT_EQ (processor->getLoadedPresetFile(), juce::File());

        // Moved more than 6 pixels, or on a scroll bar: no hold.
        hold.mouseDown (mouseAt (*target, at, leftButton, 1, down));
        // The drag ends 7 pixels to the right, just past the limit, so the pending hold must be
        // dropped.
        hold.mouseDrag (mouseAt (*target, at, leftButton, 1, down).withNewPosition (at.toFloat() + juce::Point<float> (7.0f, 0.0f)));
        EXPECT_FALSE (hold.isHolding());
        auto& scrollBar = b.getPresetList().getVerticalScrollBar();
        // No drag is needed here: a press on the scroll bar must not start a hold in the first
        // place.
        hold.mouseDown (mouseAt (scrollBar, { 2, 2 }, leftButton));
        EXPECT_FALSE (hold.isHolding());
    });
}

TEST_F (BrowserFixture, ALongPressLoadsAndTogglesNothingAndItsMenuIsThePressedRows)
{
    struct Case
    {
        bool favourites; // the Favorites view, else the root's folder view
        bool onStar;
        bool selectedBefore;
    };
    // Two views, two places in the row and two selection states give eight cases. The selection
    // matters because a JUCE list box selects an unselected row on the press but deals with a
    // selected one on the release, so the two take different paths.
    std::vector<Case> cases;
    for (bool favourites : { false, true })
        for (bool onStar : { false, true })
            for (bool selectedBefore : { false, true })
                cases.push_back ({ favourites, onStar, selectedBefore });

    for (const auto& c : cases)
    {
        const auto label = juce::String (c.favourites ? "Favorites" : "folder") + (c.onStar ? ", star" : ", name")
                           + (c.selectedBefore ? ", selected" : ", not selected");
        const auto alpha = bankFile ("Alpha.Q57Preset"), beta = bankFile ("Beta.Q57Preset");
        const auto down = juce::Time::getCurrentTime();
        // Declared outside the ui blocks because the press happens in one and the release in
        // another, with settle between them.
        juce::Component* target = nullptr;
        juce::Point<int> at;
        int menusBefore = 0;
        ui ([&] {
            // Both presets start with a star. That gives them a row in Favorites and makes a stray
            // toggle visible, since it would take one of the two stars away.
            ps::saveFavourites ({ "Alpha.Q57Preset", "Beta.Q57Preset" });
            // The check for an empty loaded file at the end of the case needs a fresh start in
            // each round.
            processor->setLoadedPresetFile ({}, {});
            auto& b = browser();
            // Hiding resets the browser to the folder view, so a case that ended in Favorites does
            // not carry its view into the next one.
            b.setBrowserVisible (false);
            b.setBrowserVisible (true);
            if (c.favourites)
                dynamic_cast<VLBankBrowser::CatModel*> (b.getFolderList().getModel())
                    ->listBoxItemClicked (0, mouseAt (b.getFolderList(), { 20, 5 }, leftButton));
            ASSERT_EQ (b.getModel().getViewMode() == q57::BankModel::favouritesView, c.favourites);
            if (c.selectedBefore)
                b.getPresetList().selectRow (rowOf ("Alpha"));
            else
                b.getPresetList().deselectAllRows();
            menusBefore = host->menusOpened;
            std::tie (target, at) = pressRow (rowOf ("Alpha"), c.onStar, 1, down);
        });
        // An ASSERT inside the lambda leaves just the lambda. Checked again out here, a missing
        // target ends the test before the pointer is used.
        ASSERT_NE (target, nullptr) << label;
        settle(); // what the press posted (a re-list of Favorites) runs before the second is up
        ui ([&] {
            auto& b = browser();
            b.getPresetListHold().fireNowForTesting();
            releaseRow (*target, at, 1, down);
            EXPECT_EQ (host->menusOpened, menusBefore + 1) << label;
            EXPECT_EQ (host->lastMenuTitle, "Alpha") << label << ": the menu is the pressed row's";
            // Compares the file at the selected row, because a row number alone would not say
            // which preset it stands for after Favorites was listed anew.
            EXPECT_EQ (b.getModel().getShownPresets()[b.getPresetList().getSelectedRow (0)], alpha) << label;
            EXPECT_EQ (processor->getLoadedPresetFile(), juce::File()) << label << ": nothing loaded";
            EXPECT_TRUE (ps::isFavourite (alpha) && ps::isFavourite (beta)) << label << ": no star toggled";
        });
        settle();
    }
}

TEST_F (BrowserFixture, UnreadableAndVanishedFilesLoadNothingAndSaySo)
{
    ui ([&] {
        auto broken = bankFile ("Broken.Q57Preset");
        // A preset file with unreadable contents still gets a row, which the ASSERT_GE below
        // relies on. The trouble shows when it is loaded.
        ASSERT_TRUE (broken.replaceWithText ("not a preset"));
        auto& b = browser();
        b.setBrowserVisible (true);
        // Alpha is loaded first, so that the failing loads have something they must leave in
        // place.
        clickRow (rowOf ("Alpha"));

        struct Case
        {
            const char* name;
            std::function<void()> before;
            const char* status;
        };
        for (const auto& c : { Case { "Broken", [] {}, "Could not read that file." },
                               Case { "Beta", [] { bankFile ("Beta.Q57Preset").deleteFile(); },
                                      "Moved or vanished; nothing loaded." } })
        {
            const int row = rowOf (c.name);
            ASSERT_GE (row, 0) << c.name;
            // The change runs after the row was looked up. Beta is therefore still listed when its
            // file is already gone, and the load itself has to notice.
            c.before();
            b.loadRow (row, true);
            EXPECT_EQ (b.getStatusText(), c.status);
            EXPECT_EQ (b.getInfoBoxText(), c.status);
            EXPECT_TRUE (b.isVisible()) << "a failed double click keeps the browser open";
            EXPECT_EQ (processor->getLoadedPresetName(), "Alpha");
        }

        b.showPresetInfo (rowOf ("Broken"));
        EXPECT_EQ (b.getInfoLine(), "(unreadable preset)");
    });
}

TEST_F (BrowserFixture, TheBarsArrowsWalkTheWholeBankAndWrap)
{
    ui ([&] {
        // The walk goes folder by folder: the root's presets with Default at the head, then those
        // of the folders below it. "Deep" ends it, in the folder with index 2.
        const juce::StringArray walk { "Default", "Alpha", "Beta", "Pad One", "Pad Two", "Deep" };
        auto& barRef = bar();
        const auto prev = barRef.getPrevBounds().getCentre();
        const auto next = barRef.getNextBounds().getCentre();

        // Hidden browser, nothing loaded: next starts at the bank's first preset.
        for (int i = 0; i < walk.size() + 1; ++i)
        {
            barRef.mouseDown (mouseAt (barRef, next, leftButton));
            EXPECT_EQ (processor->getLoadedPresetName(), walk[i % walk.size()]) << i;
            EXPECT_EQ (barRef.getPresetName(), walk[i % walk.size()]) << i;
        }
        // Back from Default wraps to the last preset of the last folder.
        barRef.mouseDown (mouseAt (barRef, prev, leftButton));
        EXPECT_EQ (processor->getLoadedPresetName(), "Deep");
        EXPECT_NEAR (delayPosition(), 0.6f, 0.02f);
        // The shown folder follows the loaded preset even while the browser stays hidden.
        EXPECT_EQ (browser().getModel().getShownFolder(), 2);
        EXPECT_FALSE (browser().isVisible());

        // In Favorites the arrows walk the favourites.
        ps::saveFavourites ({ "Beta.Q57Preset", "Pads/Pad One.Q57Preset" });
        browser().setBrowserVisible (true);
        browser().getModel().showFavourites();
        // Deep is loaded at this point and has no star, so there is no current place in the list
        // and the first step lands on the first favourite. The third step wraps from Pad One back
        // to Beta.
        browser().stepPreset (1);
        EXPECT_EQ (processor->getLoadedPresetName(), "Beta");
        browser().stepPreset (1);
        EXPECT_EQ (processor->getLoadedPresetName(), "Pad One");
        browser().stepPreset (1);
        EXPECT_EQ (processor->getLoadedPresetName(), "Beta");
    });
}

TEST_F (BrowserFixture, WhileHiddenAStatusGoesToTheHelpStripOnlyAndIsNotKept)
{
    ui ([&] {
        // The search can stay at the root's own entries, as deleteRecursively takes a folder's
        // contents along. The list is complete before the loop starts, so the deletions do not
        // disturb it. The casts to void give both branches one type and drop the results.
        for (auto& f : ps::presetRoot().findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            if (f.getFileName() != "Default.Q57Preset")
                f.isDirectory() ? (void) f.deleteRecursively() : (void) f.deleteFile();

        auto& b = browser();
        b.stepPreset (1);
        EXPECT_EQ (host->notices, juce::StringArray ("Only the Default is in the bank."));
        EXPECT_TRUE (b.getStatusText().isEmpty());

        b.setBrowserVisible (true);
        EXPECT_FALSE (b.isStatusShowing());
        b.stepPreset (1);
        EXPECT_EQ (b.getStatusText(), "Only the Default is in the bank.");
        // Still one notice: with the browser open, the sentence goes to its own status line and
        // the help strip is left alone.
        EXPECT_EQ (host->notices.size(), 1);

        // The status wins over the info line until it expires at a tick.
        b.expireStatusForTesting();
        b.timerTickForTesting();
        EXPECT_FALSE (b.isStatusShowing());
        EXPECT_NE (b.getInfoBoxText(), "Only the Default is in the bank.");
    });
}

TEST_F (BrowserFixture, HidingClearsTheSearchHidesThePanelsAndStopsTheTimer)
{
    ui ([&] {
        auto& b = browser();
        b.setBrowserVisible (true);
        // The second argument makes the text editor report the change to its listeners, as typing
        // does.
        b.getSearchBox().setText ("alp", true);
        b.doSave (true);
        // Asserted first, because the checks after hiding would pass without proof if the panel
        // and the scrim had not been showing.
        ASSERT_TRUE (b.getSavePanel().isVisible());
        ASSERT_TRUE (b.getScrim().isVisible());
        b.setBrowserVisible (false);
        EXPECT_TRUE (b.getSearchBox().getText().isEmpty());
        // The search text lives in the box and in the model. Clearing one alone would leave a
        // filtered list under an empty box, or the reverse.
        EXPECT_TRUE (b.getModel().getSearchText().isEmpty());
        EXPECT_EQ (b.getModel().getViewMode(), q57::BankModel::folderView);
        EXPECT_FALSE (b.getSavePanel().isVisible());
        EXPECT_FALSE (b.getScrim().isVisible());
    });
}

TEST_F (BrowserFixture, TheBarMarksAPresetDeletedOutsideAndClearsTheMarkWhenItReturns)
{
    ui ([&] {
        browser().setBrowserVisible (true);
        clickRow (rowOf ("Alpha"));
        auto file = bankFile ("Alpha.Q57Preset");
        // The bytes are kept so that the same preset can come back later under the same name.
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);

        auto& barRef = bar();
        barRef.checkLoadedFile();
        EXPECT_FALSE (barRef.isDeleted());
        file.deleteFile();
        barRef.checkLoadedFile();
        EXPECT_TRUE (barRef.isDeleted());
        EXPECT_EQ (barRef.getShownText(), "Alpha (deleted)");

        file.createDirectory();
        barRef.checkLoadedFile();
        EXPECT_TRUE (barRef.isDeleted()) << "a folder in its place counts as gone";
        // The folder has to go first, since a file cannot be written where a folder of that name
        // stands.
        file.deleteRecursively();
        file.replaceWithData (bytes.getData(), bytes.getSize());
        barRef.checkLoadedFile();
        EXPECT_FALSE (barRef.isDeleted());
    });

    // The bar's own timer notices within about a second.
    ui ([&] { bankFile ("Alpha.Q57Preset").deleteFile(); });
    // The wait is outside the ui block, so the message thread is free to run the bar's timer. 1500
    // ms leaves about half a second over the expected one.
    EXPECT_TRUE (eventually ([&] { return bar().isDeleted(); }, 1500));
}

TEST_F (BrowserFixture, APresetAddedOutsideIsListedWithTheBankChangedSentence)
{
    ui ([&] { browser().setBrowserVisible (true); });
    // Gamma must be written after the opening scan has ended and its index is in place. Written
    // earlier, it could be taken in by that scan, and no change would be reported.
    ASSERT_TRUE (eventually ([&] { return ! browser().getModel().isScanRunning() && browser().getModel().getIndex() != nullptr; }));
    settle();
    ui ([&] {
        writeDelayPreset ("Gamma", 0.7f);
        // The ticks are run by hand, so the test does not depend on the timer's pace. The sentence
        // is still waited for outside this block, because it may come later than the last tick.
        for (int i = 0; i < 6; ++i)
            browser().timerTickForTesting();
    });
    EXPECT_TRUE (eventually ([&] { return browser().getStatusText() == q57::BankModel::bankChangedMessage; }));
    // The sentence alone is not enough; the list must have the new row as well.
    ui ([&] { EXPECT_GE (rowOf ("Gamma"), 0); });
}

TEST_F (BrowserFixture, FolderRowClicksAndKeysChooseTheView)
{
    ui ([&] {
        ps::saveFavourites ({ "Beta.Q57Preset" });
        auto& b = browser();
        b.setBrowserVisible (true);
        auto& folders = b.getFolderList();
        // The list's own model gets the calls the list box would make. The row number is passed
        // explicitly, so the mouse position in the helper below does not choose the row.
        auto* cats = dynamic_cast<VLBankBrowser::CatModel*> (folders.getModel());
        ASSERT_NE (cats, nullptr);
        const auto click = [&] (int row, juce::ModifierKeys mods = leftButton) {
            cats->listBoxItemClicked (row, mouseAt (folders, { 20, 5 }, mods));
        };

        click (3);
        EXPECT_EQ (b.getModel().getViewMode(), q57::BankModel::folderView);
        EXPECT_EQ (b.getModel().getShownFolder(), 1);
        EXPECT_TRUE (b.isFolderListActive());
        EXPECT_EQ (folders.getSelectedRow (0), 3);

        // The folder already shown keeps its list and its selection.
        b.getPresetList().selectRow (1);
        click (3);
        EXPECT_EQ (b.getPresetList().getSelectedRow (0), 1);

        click (0);
        EXPECT_EQ (b.getModel().getViewMode(), q57::BankModel::favouritesView);
        EXPECT_EQ (b.getNumRows(), 1);

        // Search: the list stays until something is typed.
        click (1);
        EXPECT_EQ (b.getModel().getViewMode(), q57::BankModel::favouritesView);

        // A right click shows the folder too (its menu comes with the editing work).
        click (2, rightButton);
        EXPECT_EQ (b.getModel().getShownFolder(), 0);
        EXPECT_EQ (b.getModel().getViewMode(), q57::BankModel::folderView);

        // Keys move the view with the selection.
        folders.selectRow (4);
        // A move by key is played in two parts, the selection first and then the list's callback.
        // Row 4 is folder 4 - 2 = 2, which holds a single preset.
        folders.onSelectionMovedByKey (4);
        EXPECT_EQ (b.getModel().getShownFolder(), 2);
        EXPECT_EQ (b.getNumRows(), 1);
        folders.onSelectionMovedByKey (0);
        EXPECT_EQ (b.getModel().getViewMode(), q57::BankModel::favouritesView);

        // Only real folders below the root can be dragged.
        const auto one = [] (int row) {
            juce::SparseSet<int> rows;
            // The end of the range is exclusive, so { 3, 4 } holds row 3 alone.
            rows.addRange ({ row, row + 1 });
            return rows;
        };
        for (int row : { 0, 1, 2 })
            EXPECT_TRUE (cats->getDragSourceDescription (one (row)).isVoid()) << row;
        // The description carries the folder's full path after its prefix, not a row number, so it
        // stays valid if the rows change during the drag.
        EXPECT_EQ (cats->getDragSourceDescription (one (3)).toString(), "Q57FOLDER:" + bankFile ("Pads").getFullPathName());
    });
}
