// The browser's three context menus: their rows as the host receives them,
// and what a chosen row does (loading, showing a folder in the file
// manager through a fake xdg-open, the tag menu opening where "Tags" was
// chosen). A recording host stands in for the editor and shows a real
// inline menu on the test window.

#include "BrowserTestSupport.h"

#include "support/DesktopFakes.h"

#include <cstdlib>

using namespace browserTest;

namespace
{
// Records every page the browser opens and shows it in a real inline menu
// on the test window, the way the editor does (without its scaling).
struct MenuRecorder : BrowserHost
{
    explicit MenuRecorder (TestHost& w)
        : window (w)
    {}

    // The notifications and questions go on to the fixture's host, so its records, such as the
    // loaded names, stay usable while this recorder sits in between. The menu call is the one
    // handled here.
    void browserPresetLoaded (const juce::String& name) override { window.browserPresetLoaded (name); }
    void browserPresetRenamed (const juce::String& name) override { window.browserPresetRenamed (name); }
    void browserNotice (const juce::String& text) override { window.browserNotice (text); }
    bool fitsHelpStrip (const juce::String& text) const override { return window.fitsHelpStrip (text); }
    bool areHelpLinesEnabled() const override { return window.areHelpLinesEnabled(); }

    void openBrowserMenu (juce::Component* anchor, juce::Point<int> point, std::vector<InlineMenu::Page> pages,
                          std::function<void (int)> onResult) override
    {
        // The page and the callback are copied into the record before the originals are moved into
        // the real menu below; recorded afterwards, they could be empty. An empty list of pages is
        // recorded as an empty page.
        opened.push_back ({ anchor, point, pages.empty() ? InlineMenu::Page() : pages.front(), onResult });
        // The menu is shown on the window, so the anchor's point is turned into window
        // coordinates. Without an anchor the point is taken as a window position already.
        const auto inWindow = anchor != nullptr ? window.getLocalPoint (anchor, point) : point;
        menu.show (&window, inWindow, window.getLocalBounds(), std::move (pages), std::move (onResult));
    }

    struct Opened
    {
        // Not owned; tests compare it with the component that was clicked.
        juce::Component* anchor;
        juce::Point<int> point;
        InlineMenu::Page page;
        std::function<void (int)> onResult;
    };

    // Chooses id in the last menu as the inline menu does: closed first.
    void choose (int id)
    {
        ASSERT_FALSE (opened.empty());
        // A copy, because the callback may open a further menu. That adds to opened and can move
        // its elements, which would destroy the stored function while it runs.
        auto callback = opened.back().onResult;
        menu.dismiss();
        // The id goes straight to the browser's callback, past the menu's own handling of disabled
        // rows. A test can therefore pick a disabled row and see what the browser does with it.
        callback (id);
    }

    // Borrowed, so the recorder has to be destroyed before the window; TearDown sees to that.
    TestHost& window;
    InlineMenu menu;
    std::vector<Opened> opened;
};

// A page in one line: "T:title", "-" for a separator, "id:text" for a row,
// with " [off]" when disabled and " [x]" when ticked.
juce::String describe (const InlineMenu::Page& page)
{
    juce::StringArray parts;
    for (const auto& item : page)
    {
        // Separators and titles are sorted out first, so their ids and flags do not show in the
        // text. A disabled row 4 reads "4:Delete [off]", and a row both disabled and ticked gets "
        // [off]" before " [x]".
        if (item.isSeparator)
            parts.add ("-");
        else if (item.isTitle)
            parts.add ("T:" + item.text);
        else
            parts.add (juce::String (item.id) + ":" + item.text + (item.enabled ? "" : " [off]")
                       + (item.ticked ? " [x]" : ""));
    }
    return parts.joinIntoString ("|");
}

// Adds a recording host and a fake file manager command to the browser fixture. Tests drive the
// browser in ui blocks, read the opened menus from recorder, and play the user's choice with
// recorder->choose.
struct BrowserMenus : BrowserFixture
{
    void SetUp() override
    {
        BrowserFixture::SetUp();
        const char* path = std::getenv ("PATH");
        // Copied into a string at once, since the pointer from getenv may not survive the setenv
        // below. An unset PATH is saved as empty text.
        savedPath = path != nullptr ? path : "";
        fakebin = q57test::freshFolder ("menus-fakebin");
        // The fake's folder becomes the whole PATH, not an addition to it, so a real xdg-open
        // cannot be found by name.
        desktoptest::writeFake (fakebin, "xdg-open", {});
        ::setenv ("PATH", fakebin.getFullPathName().toRawUTF8(), 1);
        ui ([this] {
            recorder = std::make_unique<MenuRecorder> (*host);
            browser().host = recorder.get();
            browser().setBrowserVisible (true);
        });
    }

    void TearDown() override
    {
        ui ([this] {
            // The browser holds a plain pointer to its host. It goes back to the fixture's host
            // before the recorder is destroyed; in the other order it would dangle.
            browser().host = host.get();
            recorder.reset();
        });
        ::setenv ("PATH", savedPath.c_str(), 1);
        // Comes last, because the lines above still need the browser and the host of the base
        // fixture.
        BrowserFixture::TearDown();
    }

    // Waits for the bank index to have read every preset file of the bank,
    // starting scans as needed.
    void waitForIndex()
    {
        ASSERT_TRUE (eventually ([this] {
            auto& m = browser().getModel();
            const auto& index = m.getIndex();
            bool complete = index != nullptr;
            for (const auto& f : ps::findPresetFilesBelow (ps::presetRoot()))
            {
                // Once a file is missing from the index or unread, complete is false and the
                // remaining files are no longer looked up. It also starts out false without an
                // index, so a null index is not used.
                const auto* entry = complete ? index->find (f) : nullptr;
                complete = entry != nullptr && entry->read != 0;
            }
            // A scan under way may have started too early to see the newest file. It is left to
            // finish, and a fresh one is started if files are still missing then.
            if (! complete && ! m.isScanRunning())
                m.startScan();
            return complete;
        }));
    }

    int folderIndex (const juce::String& relative) const
    {
        // Gives -1 for a folder the model does not list. The row in the folder list is this index
        // plus 2, after Favorites and Search; callers add the 2 themselves.
        return browser().getModel().getFolders().indexOf (bankFile (relative));
    }

    // A right-button event on a preset row as the list delivers it.
    juce::MouseEvent rightClickOn (int row) const
    {
        auto [target, at] = rowTarget (row);
        EXPECT_NE (target, nullptr);
        return mouseAt (*target, at, rightButton);
    }

    juce::MouseEvent rightClickOnList (juce::Component& list) const
    {
        // A point near the bottom edge of the list. The menu calls take the row as a separate
        // argument, so this serves as the place of the menu, not as a choice of row.
        return mouseAt (list, { 20, list.getHeight() - 4 }, rightButton);
    }

    // Needs at least one recorded menu. The reference points into the record, so it must not be
    // kept once opened is cleared or grows.
    const InlineMenu::Page& lastPage() const { return recorder->opened.back().page; }

    // What the fake xdg-open was given once it ran (the log is then cleared).
    std::vector<std::string> opened()
    {
        // The command runs on its own, so its log turns up some time after the choice. Ten seconds
        // is the upper limit, not a fixed delay.
        EXPECT_TRUE (desktoptest::waitFor ([&] { return desktoptest::ran (fakebin, "xdg-open"); }, 10000));
        auto args = desktoptest::loggedArguments (fakebin, "xdg-open");
        // Otherwise the next case would find this run's log and take its arguments for its own.
        fakebin.getChildFile ("xdg-open.argv").deleteFile();
        return args;
    }

    std::unique_ptr<MenuRecorder> recorder;
    juce::File fakebin;
    std::string savedPath;
};
} // namespace

TEST_F (BrowserMenus, TheFolderMenuHasTheRowsOfItsRow)
{
    writeDelayPreset ("Deep/Inner/One", 0.1f);
    writeDelayPreset ("Deep/Inner/Two", 0.2f);
    writeDelayPreset ("Deep/Inner/Three", 0.3f);
    bankFile ("Deep/Inner/.Hidden.Q57Preset").replaceWithText ("not counted");
    writeDelayPreset ("Single/Only", 0.4f);
    bankFile ("Empty").createDirectory();

    const juce::String bank = "T:Preset bank|1:New folder...|-|4:Show in file manager";
    // The delete text is passed in because it carries the count of presets at any depth: Deep gets
    // 3 although they sit in its subfolder Inner. With no preset the bracket is left out, as for
    // Empty.
    const auto folderRow = [] (const juce::String& name, const juce::String& deleteText) {
        return "T:" + name + "|1:New folder...|2:Rename folder...|3:" + deleteText + "|-|4:Show in file manager";
    };
    ui ([&] {
        // The folders made above have to be in the model before folderIndex is asked for their
        // rows, so the table of cases is built after this.
        browser().getModel().rebuildView();
        struct Case
        {
            const char* what;
            int row;
            juce::String page;
        };
        // With n folders the rows run from 0 to n + 1, so n + 2 is the first number past the end.
        // It must act like the empty area.
        const int folderRows = browser().getModel().getFolders().size() + 2;
        const Case cases[] = {
            { "Favorites", 0, "T:Favorites|4:Show preset bank in file manager" },
            { "Search", 1, "T:Search|4:Show preset bank in file manager" },
            { "the root row", 2, bank },
            { "the empty area", -1, bank },
            { "a row past the end", folderRows, bank },
            { "a folder with presets and a subfolder", folderIndex ("Pads") + 2,
              folderRow ("Pads", "Delete folder (3 presets)...") },
            { "presets only in subfolders, a hidden file not counted", folderIndex ("Deep") + 2,
              folderRow ("Deep", "Delete folder (3 presets)...") },
            { "one preset", folderIndex ("Single") + 2, folderRow ("Single", "Delete folder (1 presets)...") },
            { "no preset", folderIndex ("Empty") + 2, folderRow ("Empty", "Delete folder...") },
        };
        for (const auto& c : cases)
        {
            recorder->opened.clear();
            browser().showCatMenu (c.row, rightClickOnList (browser().getFolderList()));
            ASSERT_EQ (recorder->opened.size(), 1u) << c.what;
            EXPECT_EQ (describe (lastPage()), c.page) << c.what;
            // describe leaves the help texts out, so they are checked here. The rows of the folder
            // menu have neither help nor ticks.
            for (const auto& item : lastPage())
                EXPECT_TRUE (item.help.isEmpty() && ! item.ticked) << c.what;
        }
    });
}

TEST_F (BrowserMenus, ThePresetMenuEnablesWhatTheClickAndTheViewAllow)
{
    // Builds the expected text from two independent facts. The rows that act on a preset are
    // disabled without one, while "Save here..." depends on the folder view alone. So ("Pads",
    // false, true) gives "1:Load preset [off]" but a plain "2:Save here...".
    const auto page = [] (const juce::String& title, bool onPreset, bool folderView) {
        const juce::String off = onPreset ? "" : " [off]";
        return "T:" + title + "|1:Load preset" + off + "|-|2:Save here..." + (folderView ? "" : " [off]")
               + "|3:Rename..." + off + "|7:Edit description and tags..." + off + "|8:Tags" + off + "|4:Delete" + off
               + "|-|6:Save these settings as the startup default|-|5:Show in file manager";
    };
    // Alpha needs a star to have a row in the Favorites case.
    ps::saveFavourites ({ "Alpha.Q57Preset" });
    waitForIndex();

    struct Case
    {
        const char* what;
        std::function<void (q57::BankModel&)> view;
        const char* preset; // nullptr: the empty area
        juce::String page;
    };
    const Case cases[] = {
        { "a preset row in a folder", [] (q57::BankModel& m) { m.showFolder (0); }, "Alpha", page ("Alpha", true, true) },
        { "the empty area of a folder",
          [this] (q57::BankModel& m) { m.showFolder (folderIndex ("Pads")); }, nullptr, page ("Pads", false, true) },
        { "a preset row in Favorites", [] (q57::BankModel& m) { m.showFavourites(); }, "Alpha",
          page ("Alpha", true, false) },
        { "the empty area of Favorites", [] (q57::BankModel& m) { m.showFavourites(); }, nullptr,
          page ("Favorites", false, false) },
        { "a preset row in Search", [] (q57::BankModel& m) { m.setSearchText ("pad"); }, "Pad One",
          page ("Pad One", true, false) },
        { "the empty area of Search", [] (q57::BankModel& m) { m.setSearchText ("pad"); }, nullptr,
          page ("Search", false, false) },
    };
    for (const auto& c : cases)
        ui ([&] {
            auto& b = browser();
            // The search text of an earlier case must not carry over into the view of this one.
            b.clearSearch();
            c.view (b.getModel());
            recorder->opened.clear();
            if (c.preset != nullptr)
            {
                // Looked up after the view is set, since the same preset can sit at different rows
                // in different views.
                const int row = rowOf (c.preset);
                ASSERT_GE (row, 0) << c.what;
                b.showFileMenu (row, rightClickOn (row));
            }
            else
            {
                b.showFileMenu (-1, rightClickOnList (b.getPresetList()));
            }
            ASSERT_EQ (recorder->opened.size(), 1u) << c.what;
            EXPECT_EQ (describe (lastPage()), c.page) << c.what;
        });
}

TEST_F (BrowserMenus, TheTagMenuListsOwnTagsFirstAtMostEightAndFoldsCaseAndAccents)
{
    // Ten tags of its own, two more than the menu has room for, so the bank's other tags get no
    // place in this preset's menu.
    writeDelayPreset ("Many", 0.1f, {}, { "t1", "t2", "t3", "t4", "t5", "t6", "t7", "t8", "t9", "t10" });
    writeDelayPreset ("Warm Pad", 0.2f, {}, { "WARM", "Cafe" });
    writeDelayPreset ("Warm Lead", 0.3f, {}, { "warm", "lead" });
    // The two escaped bytes are the UTF-8 form of an accented e. The encoding is named because a
    // juce::String built from a plain char pointer expects ASCII. Folded, this tag counts together
    // with "Cafe", which brings cafe to 2.
    writeDelayPreset ("Warm Bass", 0.4f, {}, { "Warm", juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9")) });
    ui ([this] { browser().getModel().rebuildView(); });
    waitForIndex();
    // Hidden, the browser starts no scan; the index it has is kept. A tag
    // added now is one the index has not read.
    ui ([this] { browser().setBrowserVisible (false); });
    // The file now has three tags while the index still knows two of them. The menu takes the
    // preset's own tags from the file and the counts from the index, hence "fresh" with a count of
    // 0.
    writeDelayPreset ("Warm Pad", 0.2f, {}, { "WARM", "Cafe", "fresh" });

    struct Case
    {
        const char* what;
        const char* preset;
        // For Warm Pad the three own tags come first and five bank tags fill up the eight: lead,
        // t1, t10, t2, t3. These have one preset each and follow in text order, so t10 stands
        // before t2. The 13 leaves out "fresh", which the index has not read.
        juce::String page;
        // The tag names by position: id 100 + i in the menu stands for shown[i], so 102 is "fresh"
        // in the second case.
        juce::StringArray shown;
    };
    // Bank tags (distinct, folded): warm 3, cafe 2, lead 1, t1..t10 1 each: 13.
    const Case cases[] = {
        { "ten own tags: the first eight, no bank tag", "Many", "T:Many - tags|100:t1  (1) [x]|101:t2  (1) [x]|102:t3  (1) [x]|103:t4  (1) [x]|104:t5  (1) [x]"
                                                                "|105:t6  (1) [x]|106:t7  (1) [x]|107:t8  (1) [x]|-|1:New tag...|1:More tags... (13 in the bank)",
          { "t1", "t2", "t3", "t4", "t5", "t6", "t7", "t8" } },
        { "own tags written as the preset writes them, bank counts, a tag the index lacks at 0", "Warm Pad", "T:Warm Pad - tags|100:WARM  (3) [x]|101:Cafe  (2) [x]|102:fresh  (0) [x]|103:lead  (1)|104:t1  (1)"
                                                                                                             "|105:t10  (1)|106:t2  (1)|107:t3  (1)|-|1:New tag...|1:More tags... (13 in the bank)",
          { "WARM", "Cafe", "fresh", "lead", "t1", "t10", "t2", "t3" } },
    };
    for (const auto& c : cases)
        ui ([&] {
            // Both outputs start with something in them, so the test fails if buildTagMenuItems
            // adds to them instead of replacing their contents.
            std::vector<InlineMenu::Item> items { InlineMenu::Item ("left over") };
            juce::StringArray shown { "left over" };
            browser().buildTagMenuItems (bankFile (juce::String (c.preset) + ".Q57Preset"), items, shown);
            EXPECT_EQ (describe (items), c.page) << c.what;
            EXPECT_EQ (shown, c.shown) << c.what;
        });
}

TEST_F (BrowserMenus, AFewBankTagsAreAllListedWithoutMoreTags)
{
    writeDelayPreset ("Tagged", 0.1f, {}, { "dark" });
    // "dark" is on both presets and "bright" on one. These two distinct tags fit into the menu, so
    // the row for more tags is left out.
    writeDelayPreset ("Other", 0.2f, {}, { "bright", "dark" });
    ui ([this] { browser().getModel().rebuildView(); });
    waitForIndex();
    ui ([this] {
        std::vector<InlineMenu::Item> items;
        juce::StringArray shown;
        browser().buildTagMenuItems (bankFile ("Tagged.Q57Preset"), items, shown);
        EXPECT_EQ (describe (items), "T:Tagged - tags|100:dark  (2) [x]|101:bright  (1)|-|1:New tag...");
    });
}

TEST_F (BrowserMenus, AnUnreadablePresetGetsOneDisabledRow)
{
    bankFile ("Broken.Q57Preset").replaceWithText ("not a preset");
    ui ([this] {
        std::vector<InlineMenu::Item> items;
        juce::StringArray shown;
        browser().buildTagMenuItems (bankFile ("Broken.Q57Preset"), items, shown);
        // The message row is disabled and has id 0, and "New tag..." is missing too, so there is
        // no row that would edit a file that could not be read.
        EXPECT_EQ (describe (items), "T:Broken - tags|0:(could not read that preset) [off]");
        EXPECT_TRUE (shown.isEmpty());
    });
}

TEST_F (BrowserMenus, LoadPresetLoadsTheClickedFileOrSaysWhyNot)
{
    ui ([this] {
        auto& b = browser();
        const int row = rowOf ("Beta");
        b.showFileMenu (row, rightClickOn (row));
        recorder->choose (1);
        EXPECT_EQ (processor->getLoadedPresetFile(), bankFile ("Beta.Q57Preset"));
        EXPECT_FALSE (b.isVisible()) << "a load from the menu closes the browser";
    });

    struct Case
    {
        const char* what;
        // Runs between opening the menu and choosing from it. The menu stands for the file it was
        // opened on, so a list that changed meanwhile must not lead to another preset being
        // loaded.
        std::function<void()> change;
        juce::String status;
    };
    // The order matters: the second case moves Alpha out of the root for good, and both cases
    // start from Alpha's row there, so the move has to come last.
    const Case cases[] = {
        { "the file left the list but is there", [this] { browser().getModel().showFolder (folderIndex ("Pads")); },
          "Could not read that file." },
        { "the file vanished and the list was rebuilt",
          [this] {
              ASSERT_TRUE (bankFile ("Alpha.Q57Preset").moveFileTo (bankFile ("Pads/Alpha.Q57Preset")));
              browser().getModel().rebuildView();
          },
          "Moved or vanished; nothing loaded." },
    };
    for (const auto& c : cases)
        ui ([&] {
            auto& b = browser();
            // The load in the first part closed the browser, so it is opened again here.
            b.setBrowserVisible (true);
            b.getModel().showFolder (0);
            const int row = rowOf ("Alpha");
            ASSERT_GE (row, 0) << c.what;
            b.showFileMenu (row, rightClickOn (row));
            c.change();
            // Beta is still loaded from the first part, and a failed load has to leave it so.
            const auto loadedBefore = processor->getLoadedPresetFile();
            recorder->choose (1);
            EXPECT_EQ (b.getStatusText(), c.status) << c.what;
            EXPECT_EQ (processor->getLoadedPresetFile(), loadedBefore) << c.what;
            EXPECT_TRUE (b.isVisible()) << c.what;
        });
}

TEST_F (BrowserMenus, ShowInFileManagerOpensTheRightFolder)
{
    waitForIndex();
    const auto root = ps::presetRoot().getFullPathName().toStdString();
    const auto pads = bankFile ("Pads").getFullPathName().toStdString();
    struct Case
    {
        const char* what;
        std::function<void (VLBankBrowser&)> open; // opens the menu
        // "Show in file manager" has id 5 in the preset menu and 4 in the folder menu.
        int id;
        std::string folder;
    };
    const auto folderMenu = [this] (int row) {
        // row is captured by value, as the returned function runs after folderMenu itself has
        // returned.
        return [this, row] (VLBankBrowser& b) { b.showCatMenu (row, rightClickOnList (b.getFolderList())); };
    };
    const Case cases[] = {
        { "a preset in Pads", [this] (VLBankBrowser& b) {
             b.getModel().showFolder (folderIndex ("Pads"));
             b.showFileMenu (rowOf ("Pad One"), rightClickOn (rowOf ("Pad One")));
         },
          5, pads },
        { "a preset in the root, seen in Search", [this] (VLBankBrowser& b) {
             b.getModel().setSearchText ("alpha");
             b.showFileMenu (rowOf ("Alpha"), rightClickOn (rowOf ("Alpha")));
         },
          5, root },
        { "the empty area of Pads", [this] (VLBankBrowser& b) {
             b.getModel().showFolder (folderIndex ("Pads"));
             b.showFileMenu (-1, rightClickOnList (b.getPresetList()));
         },
          5, pads },
        { "the empty area of Favorites", [this] (VLBankBrowser& b) {
             b.getModel().showFavourites();
             b.showFileMenu (-1, rightClickOnList (b.getPresetList()));
         },
          5, root },
        { "the Pads folder row", [this] (VLBankBrowser& b) {
             b.showCatMenu (folderIndex ("Pads") + 2, rightClickOnList (b.getFolderList()));
         },
          4, pads },
        { "the root row", folderMenu (2), 4, root },
        { "the folder list's empty area", folderMenu (-1), 4, root },
        { "the Favorites row", folderMenu (0), 4, root },
        { "the Search row", folderMenu (1), 4, root },
    };
    for (const auto& c : cases)
    {
        ui ([&] {
            auto& b = browser();
            b.clearSearch();
            b.getModel().showFolder (0);
            c.open (b);
            recorder->choose (c.id);
        });
        // Waited for outside the ui block, so the message thread is not held up while the command
        // starts. The whole argument list is compared: the folder is the single argument, for a
        // preset row too, where the file itself is not named.
        EXPECT_EQ (opened(), std::vector<std::string> { c.folder }) << c.what;
    }
}

TEST_F (BrowserMenus, ShowingWhatWentAwaySaysSoAndOpensNothing)
{
    struct Case
    {
        const char* what;
        std::function<void (VLBankBrowser&)> open;
        int id;
        // Deleted while the menu is open, so the row is chosen for something that no longer
        // exists.
        juce::File gone;
        juce::String status;
    };
    const Case cases[] = {
        { "a folder row",
          [this] (VLBankBrowser& b) {
              b.showCatMenu (folderIndex ("Pads") + 2, rightClickOnList (b.getFolderList()));
          },
          4, bankFile ("Pads"),
          "The folder \"Pads\" is gone (renamed, moved or deleted outside Q57). Nothing to show." },
        { "a preset row",
          [this] (VLBankBrowser& b) { b.showFileMenu (rowOf ("Beta"), rightClickOn (rowOf ("Beta"))); }, 5,
          bankFile ("Beta.Q57Preset"), "\"Beta\" is gone (renamed, moved or deleted outside Q57). Nothing to show." },
    };
    for (const auto& c : cases)
        ui ([&] {
            auto& b = browser();
            c.open (b);
            // deleteRecursively also removes a plain file, so one call serves both the folder and
            // the preset.
            ASSERT_TRUE (c.gone.deleteRecursively()) << c.what;
            recorder->choose (c.id);
            EXPECT_EQ (b.getStatusText(), c.status) << c.what;
        });
    // One check after the loop covers both cases, since the log is not cleared between them.
    EXPECT_FALSE (desktoptest::ran (fakebin, "xdg-open"));
}

TEST_F (BrowserMenus, TheTagsRowOpensTheTagMenuWhereItWasChosen)
{
    ui ([this] {
        auto& b = browser();
        const int row = rowOf ("Alpha");
        // The event is kept because both menus are checked against its component and position.
        const auto e = rightClickOn (row);
        b.listBoxItemClicked (row, e);
        ASSERT_EQ (recorder->opened.size(), 1u);
        EXPECT_EQ (recorder->opened[0].anchor, e.eventComponent);
        EXPECT_EQ (recorder->opened[0].point, e.getPosition());

        // Click the "Tags" row of the real menu.
        auto& menu = recorder->menu;
        ASSERT_TRUE (menu.isOpen());
        // Adds up row heights from the top of the page until the row with id 8 is reached, then
        // takes that row's middle. Titles and separators are passed over by kind, as their id is
        // no choice. tagsRow stays at -1 if the row is not there, and the assert below catches
        // that.
        int top = InlineMenu::pageInset;
        int tagsRow = -1;
        for (size_t i = 0; i < lastPage().size() && tagsRow < 0; ++i)
        {
            if (lastPage()[i].id == 8 && ! lastPage()[i].isTitle && ! lastPage()[i].isSeparator)
                tagsRow = top + InlineMenu::rowHeight (lastPage()[i]) / 2;
            else
                top += InlineMenu::rowHeight (lastPage()[i]);
        }
        ASSERT_GE (tagsRow, 0);
        const juce::Point<int> at (40, tagsRow);
        // Worked out before the click, because the click shows the same menu object at another
        // place and the conversion would then use its new position.
        const auto chosenAt = e.eventComponent->getLocalPoint (&menu, at);
        menu.mouseUp (mouseAt (menu, at, {}));

        ASSERT_EQ (recorder->opened.size(), 2u);
        const auto& tagMenu = recorder->opened[1];
        // Neither Alpha nor the rest of the test bank has tags here, so there are no tag rows
        // between the title and the separator.
        EXPECT_EQ (describe (tagMenu.page), "T:Alpha - tags|-|1:New tag...");
        EXPECT_EQ (tagMenu.anchor, e.eventComponent);
        EXPECT_EQ (tagMenu.point, chosenAt);
        // One menu object serves both menus. It was closed by the choice and must be open again
        // now, with the tag page.
        EXPECT_TRUE (menu.isOpen());
    });
}

TEST_F (BrowserMenus, TagsWithoutASelectionSaysWhatToDoAndWithOneOpensUnderTheButton)
{
    ui ([this] {
        auto& b = browser();
        b.getPresetList().deselectAllRows();
        b.getTagsButton().triggerClick();
    });
    // triggerClick posts the click.
    EXPECT_TRUE (eventually ([this] {
        return browser().getStatusText() == "Select a preset first; TAGS edits the tags of one preset.";
    }));
    ui ([this] {
        auto& b = browser();
        EXPECT_TRUE (recorder->opened.empty());

        b.getPresetList().selectRow (rowOf ("Beta"));
        // Called directly this time, so the menu is there at once and need not be waited for.
        b.tagsButtonClicked();
        ASSERT_EQ (recorder->opened.size(), 1u);
        EXPECT_EQ (recorder->opened[0].anchor, &b.getTagsButton());
        // The button's bottom left corner in its own coordinates, so the menu opens just below it.
        EXPECT_EQ (recorder->opened[0].point, juce::Point<int> (0, b.getTagsButton().getHeight()));
        EXPECT_EQ (lastPage().front().text, "Beta - tags");
    });
}

TEST_F (BrowserMenus, NewTagEditsTheMenusPresetAndNeverAnother)
{
    ui ([this] {
        auto& b = browser();
        // With Beta selected, an edit that went by the selection would hit the wrong preset.
        // Choosing "New tag..." (id 1) has to move the selection to Alpha, the preset the menu was
        // opened for.
        b.getPresetList().selectRow (rowOf ("Beta"));
        b.showTagMenu (bankFile ("Alpha.Q57Preset"), rightClickOn (rowOf ("Alpha")));
        recorder->choose (1);
        EXPECT_EQ (b.getPresetList().getSelectedRow (0), rowOf ("Alpha"));

        b.getPresetList().selectRow (rowOf ("Beta"));
        // Pad One lies in Pads while the root is shown, so it has no row to select. The selection
        // has to be cleared then, as leaving Beta selected would aim the new tag at Beta.
        b.showTagMenu (bankFile ("Pads/Pad One.Q57Preset"), rightClickOn (rowOf ("Alpha")));
        recorder->choose (1);
        EXPECT_EQ (b.getPresetList().getSelectedRow (0), -1) << "the preset is not in the shown list";
    });
}

TEST_F (BrowserMenus, WithoutAHostNoMenuOpens)
{
    ui ([this] {
        auto& b = browser();
        // TearDown puts the fixture's host back, so this needs no undoing here.
        b.host = nullptr;
        const int row = rowOf ("Alpha");
        b.listBoxItemClicked (row, rightClickOn (row));
        b.showCatMenu (2, rightClickOnList (b.getFolderList()));
        b.showCatMenu (0, rightClickOnList (b.getFolderList()));
        b.showFileMenu (-1, rightClickOnList (b.getPresetList()));
        // A row is selected first, so that the tags button gets past its "Select a preset first"
        // message and reaches the point where a menu would open. That is also why the status must
        // still be empty below.
        b.getPresetList().selectRow (row);
        b.tagsButtonClicked();
        b.showTagMenu (bankFile ("Alpha.Q57Preset"), rightClickOn (row));
        EXPECT_TRUE (recorder->opened.empty());
        EXPECT_FALSE (recorder->menu.isOpen());
        EXPECT_TRUE (b.getStatusText().isEmpty());
    });
}

TEST (InlineMenuChoicePoint, IsWhereTheRowWasChosenInTheParentsCoordinates)
{
    q57test::onMessageThread ([] {
        juce::Component parent;
        parent.setBounds (0, 0, 600, 400);
        InlineMenu menu;
        // The editor scales its menu with a transform; the point must come
        // out in the parent's coordinates all the same.
        menu.setTransform (juce::AffineTransform::scale (2.0f));
        int chosen = 0;
        const auto open = [&] {
            std::vector<InlineMenu::Page> pages { { InlineMenu::Item ("Title"), { 1, "One", true, false, {} }, { 2, "Two", true, false, {} } } };
            menu.show (&parent, { 50, 40 }, { 0, 0, 300, 200 }, std::move (pages), [&] (int id) { chosen = id; });
        };

        open();
        EXPECT_FALSE (menu.getLastChoicePoint().has_value());
        // From the top down: the inset, 18 for the title, 22 for the row "One", then 11 to reach
        // the middle of "Two".
        const int twoMiddle = InlineMenu::pageInset + 18 + 22 + 11;
        const juce::Point<int> onTwo (30, twoMiddle);
        // Worked out while the menu is open, as the conversion depends on where the menu lies at
        // the moment of the choice.
        const auto expected = parent.getLocalPoint (&menu, onTwo.toFloat());
        menu.mouseUp (mouseAt (menu, onTwo, {}));
        EXPECT_EQ (chosen, 2);
        ASSERT_TRUE (menu.getLastChoicePoint().has_value());
        EXPECT_EQ (*menu.getLastChoicePoint(), expected);
        // The same point by hand: the menu's corner (50, 40) plus the point inside the menu,
        // doubled by the scale. For x that is 2 * (50 + 30) = 160.
        EXPECT_EQ (expected, juce::Point<float> (2.0f * (50 + 30), 2.0f * (40 + twoMiddle)));

        // Return on the first row: that row's left middle.
        open();
        // With no row highlighted yet, the down key goes to the first row that can be chosen,
        // which is "One"; the title is passed over.
        menu.keyPressed (juce::KeyPress (juce::KeyPress::downKey));
        menu.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        EXPECT_EQ (chosen, 1);
        // A key press has no mouse position, so a point on the row takes its place: 22 from the
        // left, and 18 + 11 below the inset, which is the middle of "One".
        const auto oneMiddle = parent.getLocalPoint (&menu, juce::Point<float> (22.0f, (float) (InlineMenu::pageInset + 18 + 11)));
        EXPECT_EQ (*menu.getLastChoicePoint(), oneMiddle);
        // A dismissed menu chose nothing: the last point stays.
        open();
        menu.dismiss();
        EXPECT_EQ (*menu.getLastChoicePoint(), oneMiddle);
    });
}

TEST_F (BrowserMenus, ThePresetMenusRowsReachTheirCommandsAndEmptyAreaRowsDoNothing)
{
    struct Case
    {
        const char* what;
        const char* preset; // nullptr: the empty area
        // In the last two cases this row is disabled, as there is no preset under the click.
        // choose passes the id on regardless, so it is the browser's own guard that is tested and
        // not the menu's.
        int id;
        std::function<void (VLBankBrowser&)> check;
    };
    const Case cases[] = {
        { "Delete asks about the clicked preset", "Beta", 4,
          [] (VLBankBrowser& b) {
              EXPECT_TRUE (b.getWarningPanel().isVisible());
              EXPECT_EQ (b.getWarningPanel().message, "Delete \"Beta\"?");
          } },
        { "Save here opens SAVE AS", nullptr, 2, [] (VLBankBrowser& b) { EXPECT_TRUE (b.getSavePanel().isVisible()); } },
        { "the startup default", nullptr, 6,
          [] (VLBankBrowser& b) {
              EXPECT_TRUE (b.getStatusText().startsWith ("Saved as the startup default")) << b.getStatusText();
          } },
        { "Delete from the empty area", nullptr, 4,
          [] (VLBankBrowser& b) {
              EXPECT_FALSE (b.getWarningPanel().isVisible());
              EXPECT_TRUE (b.getStatusText().isEmpty());
          } },
        { "Load from the empty area", nullptr, 1,
          [this] (VLBankBrowser& b) {
              EXPECT_TRUE (b.isVisible());
              EXPECT_TRUE (host->loaded.isEmpty());
          } },
    };
    for (const auto& c : cases)
        ui ([&] {
            auto& b = browser();
            b.closeSavePanel();
            b.getWarningPanel().setVisible (false);
            // The startup default case leaves a sentence in the status line, and the Delete case
            // after it expects the line to be empty.
            b.setStatus ({});
            b.getModel().showFolder (0);
            host->loaded.clear();
            if (c.preset != nullptr)
                b.listBoxItemClicked (rowOf (c.preset), rightClickOn (rowOf (c.preset)));
            else
                b.backgroundClicked (rightClickOnList (b.getPresetList()));
            ASSERT_EQ (recorder->opened.size(), 1u) << c.what;
            recorder->choose (c.id);
            // The next case asserts exactly one opened menu, so the record is emptied here.
            recorder->opened.clear();
            c.check (b);
        });
}

TEST_F (BrowserMenus, TheEditingRowsReachRenameNewFolderDeleteFolderAndTags)
{
    struct Case
    {
        const char* what;
        bool folderMenu;
        const char* row; // preset name, or folder path below the root
        int id;
        std::function<void (VLBankBrowser&)> check;
    };
    // One panel serves renaming, editing tags and naming folders, so its label tells which of
    // these it was opened for. label and name are captured as plain pointers, which works because
    // string literals last for the whole run.
    const auto panelReads = [] (const char* label, const char* name) {
        return [label, name] (VLBankBrowser& b) {
            auto& panel = b.getSavePanel();
            EXPECT_TRUE (panel.isVisible());
            EXPECT_EQ (panel.nameLabel.getText(), label);
            EXPECT_EQ (panel.nameEditor.getText(), name);
        };
    };
    const Case cases[] = {
        { "Rename... opens RENAME on the clicked preset", false, "Beta", 3, panelReads ("NAME", "Beta") },
        { "Edit description and tags... opens the fixed-name panel", false, "Beta", 7,
          panelReads ("NAME (fixed - this edits the description and tags only)", "Beta") },
        { "New folder... asks for a name", true, "Pads", 1, panelReads ("FOLDER NAME", "") },
        { "Rename folder... names the row's folder", true, "Pads/Soft", 2, panelReads ("RENAME FOLDER", "Soft") },
        { "Delete folder asks about the row's folder", true, "Pads/Soft", 3,
          [] (VLBankBrowser& b) {
              EXPECT_TRUE (b.getWarningPanel().isVisible());
              // The start of the message names Soft, the row's folder; the rest of the text is
              // left open.
              EXPECT_TRUE (b.getWarningPanel().message.startsWith ("Move the folder \"Soft\" to the Trash?"))
                  << b.getWarningPanel().message;
          } },
    };
    for (const auto& c : cases)
        ui ([&] {
            auto& b = browser();
            // A panel left open by an earlier case would let this one's visibility check pass by
            // itself, so both panels are closed first.
            b.closeSavePanel();
            b.getWarningPanel().setVisible (false);
            b.getModel().showFolder (0);
            recorder->opened.clear();
            if (c.folderMenu)
            {
                const int row = folderIndex (c.row) + 2;
                // The row is selected before the menu is asked for, as a click in a list box would
                // do.
                b.getFolderList().selectRow (row);
                b.showCatMenu (row, rightClickOnList (b.getFolderList()));
            }
            else
                b.listBoxItemClicked (rowOf (c.row), rightClickOn (rowOf (c.row)));
            ASSERT_EQ (recorder->opened.size(), 1u) << c.what;
            recorder->choose (c.id);
            recorder->opened.clear();
            c.check (b);
        });
}

TEST_F (BrowserMenus, ATagRowAddsAnUntickedTagAndRemovesATickedOne)
{
    writeDelayPreset ("Tagged", 0.3f, {}, { "Warm" });
    writeDelayPreset ("Other", 0.4f, {}, { "Bright" });
    const auto tagged = bankFile ("Tagged.Q57Preset");
    ui ([this] { browser().getModel().rebuildView(); });
    // The counts in the menu come from the index, so both new files must have been read before the
    // page is compared.
    waitForIndex();
    const auto tagsOf = [&] {
        q57::PresetSnapshot s;
        // Reads the preset back from disk, so the check shows what was saved and not just what the
        // browser displays.
        EXPECT_TRUE (ps::readPresetFile (tagged, s));
        return s.tags.joinIntoString (",");
    };
    // Opens the tag menu on Tagged, checks the page, then chooses a row. Its own tag Warm has id
    // 100, and Bright, known from the other preset, has 101. On the second call Bright is ticked,
    // as the file now has it, while its count is still the 1 from the index.
    const auto chooseOnTagged = [&] (int id) {
        ui ([&] {
            recorder->opened.clear();
            browser().getModel().showFolder (0);
            browser().showTagMenu (tagged, rightClickOn (rowOf ("Tagged")));
            ASSERT_EQ (recorder->opened.size(), 1u);
            // Cut at the first separator, which leaves the title and the tag rows to compare.
            EXPECT_EQ (describe (lastPage()).upToFirstOccurrenceOf ("|-", false, false),
                       juce::String ("T:Tagged - tags|100:") + (id == 101 ? "Warm  (1) [x]|101:Bright  (1)" : "Warm  (1) [x]|101:Bright  (1) [x]"))
                << describe (lastPage());
            recorder->choose (id);
        });
    };

    // An unticked row adds its tag at the end of the preset's list. Own tags are listed in their
    // stored order, so Bright still has id 101 on the next opening.
    chooseOnTagged (101);
    EXPECT_EQ (tagsOf(), "Warm,Bright");
    EXPECT_EQ (browser().getStatusText(), "\"Bright\" added to \"Tagged\".");

    // A ticked row takes away just its own tag, so Bright must stay in the file.
    chooseOnTagged (100);
    EXPECT_EQ (tagsOf(), "Bright");
    EXPECT_EQ (browser().getStatusText(), "\"Warm\" removed from \"Tagged\".");
}
