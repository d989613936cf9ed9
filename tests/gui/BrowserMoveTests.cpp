// Drops on the browser's folder list: every sentence a drop can end with,
// what a refused drop leaves (nothing changed), what a move takes along
// (the loaded preset, the A/B slots, the stars, the shown folder), a name
// that shows up between the check and the move, and the folder list as a
// drop target. The real drag with the mouse is in BrowserWindowDrag.

#include "BrowserTestSupport.h"

#include "core/bank/SafeFileOps.h"
#include "support/FileSizeLimit.h"

using namespace browserTest;

namespace
{
namespace sf = q57::safefile;

using Details = juce::DragAndDropTarget::SourceDetails;

// The returned string is also what dragging a preset carries: its full path with the extension and
// no prefix. The drag source test compares the browser's description with this helper, so drops
// built here have the same form as real ones.
juce::String presetPath (const juce::String& relative)
{
    return bankFile (relative + q57::kPresetExtension).getFullPathName();
}

// A folder is told apart from a preset by the prefix in front of its full path. The prefix is 10
// characters long, and SuccessfulDropsSayWhatHappened cuts off exactly that many to get the path
// back, so the two must change together.
juce::String folderDrag (const juce::String& relative)
{
    return "Q57FOLDER:" + bankFile (relative).getFullPathName();
}

// A folder path as the sentences show it: " \u00b7 " between the parts.
juce::String below (const char* parent, const char* child)
{
    return juce::String (parent) + juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 ")) + child;
}

juce::File presetFile (const juce::String& relative)
{
    return bankFile (relative + q57::kPresetExtension);
}

// Everything a refused drop must leave as it was: every file's bytes,
// every folder, and the stars.
struct BankState
{
    std::map<juce::String, juce::MemoryBlock> files;
    // Holds full paths of folders at every depth, so an empty folder that appears or disappears is
    // noticed even though no file's bytes changed.
    juce::StringArray folders;
    juce::StringArray favourites;

    bool operator== (const BankState& other) const
    {
        return files == other.files && folders == other.folders && favourites == other.favourites;
    }

    // Reads the bank from disk and the stars from the saved list rather than from the browser, so
    // a change the view does not show yet still counts as a difference.
    static BankState now()
    {
        BankState s;
        s.files = bankBytes();
        for (auto& f : ps::presetRoot().findChildFiles (juce::File::findDirectories, true, "*"))
            s.folders.add (f.getFullPathName());
        // The directory search promises no order, so two snapshots of the same bank could list the
        // folders differently. Sorting makes operator== compare the contents alone. The favorites
        // are left unsorted on purpose: a changed order there counts as a change.
        s.folders.sort (false);
        s.favourites = ps::loadFavouritesList();
        return s;
    }
};

struct BrowserMove : BrowserFixture
{
    void SetUp() override
    {
        BrowserFixture::SetUp();
        ui ([this] { browser().setBrowserVisible (true); });
    }

    void TearDown() override
    {
        // Both switches are set through free functions and outlive a single test object. A hook
        // left behind would hold references to locals of a finished test, and the race test ends
        // its second pass with the no-replace simulation still on, so both are reset here even
        // when a test stops early.
        sf::setBeforeMoveHookForTesting ({});
        sf::simulateNoReplaceUnsupportedForTesting (false);
        BrowserFixture::TearDown();
    }

    // The folder-list row of a folder of the bank ("" is the root).
    int folderRow (const juce::String& relative) const
    {
        // The root is looked up as the preset root itself, because it is an entry of the model's
        // folder list like the others. A folder the model has not listed yet is not found, which
        // is why tests that create folders call rebuildView() first.
        const auto folder = relative.isEmpty() ? ps::presetRoot() : bankFile (relative);
        const int i = browser().getModel().getFolders().indexOf (folder);
        EXPECT_GE (i, 0) << relative;
        // Rows 0 and 1 are Favorites and Search, so folder index 0, the root, is row 2. A folder
        // that is not found has index -1, and -1 + 2 would be 1, the Search row. The large
        // negative value keeps a failed lookup from being dropped on a real row.
        return i < 0 ? -1000 : i + 2;
    }

    // Undoes the offset of folderRow() for model calls, which count folders without the two view
    // rows: the root is row 2 and index 0. Passing a row where an index is expected would address
    // the folder two places further down.
    int folderIndex (const juce::String& relative) const { return folderRow (relative) - 2; }

    // The ASSERT macros return from this helper, not from the test that calls it. A failed star is
    // therefore recorded, but the calling test runs on without it.
    void star (const juce::String& relative)
    {
        juce::String error;
        ASSERT_TRUE (ps::toggleFavourite (presetFile (relative), error)) << relative;
        ASSERT_TRUE (error.isEmpty());
    }

    static void writeBytes (const juce::File& f, const char* text)
    {
        // The parent may not exist yet. In the race test this call is what makes the folder "Soft"
        // appear in the root, so creating the parent is part of taking the name there.
        f.getParentDirectory().createDirectory();
        ASSERT_TRUE (f.replaceWithText (text));
    }
};
} // namespace

// Each case drops one description on one row and then checks the sentence, the whole bank and the
// loaded preset. The cases share one bank: since a refusal changes nothing, a single snapshot
// taken before the loop serves as the expected state for all of them, and their order does not
// matter.
TEST_F (BrowserMove, EveryRefusalSaysWhyAndLeavesTheBankAsItWas)
{
    struct Case
    {
        const char* what;
        juce::String description;
        juce::String rowFolder; // the folder dropped on; ignored when row is given
        // A literal row for places that are not folders: 0 is Favorites, 1 is Search, -1 is what
        // the list reports when no row is under the mouse, and 99 lies past the last folder. With
        // onFolder the row is looked up from rowFolder, where an empty string means the root.
        int row;
        juce::String status;
    };
    // Must differ from every row used in the table. In particular it cannot be -1, because a drop
    // below the last row is a case of its own.
    constexpr int onFolder = -100;
    const auto q = [] (const juce::String& s) { return "\"" + s + "\""; };
    // The relative and home paths name Alpha, which does exist in the bank, and are still reported
    // as gone: such a path is not resolved against the bank. In the collision cases the sentence
    // names the destination with its parents, so Pads/Soft dropped on Keys/Low, where a Soft
    // already exists, gives the two names joined by below().
    const Case cases[] = {
        { "folder on Favorites", folderDrag ("Pads"), {}, 0, "Folders cannot be favorites. Star the presets inside it instead." },
        { "vanished preset on Favorites", presetPath ("Gone"), {}, 0, q ("Gone") + " is gone (deleted or moved outside Q57). It was not starred." },
        { "starred preset on Favorites", presetPath ("Alpha"), {}, 0, q ("Alpha") + " is already a favorite. Click its star to remove it." },
        { "preset on Search", presetPath ("Beta"), {}, 1, "Search is a view, not a place. Drop it on a folder, or on Favorites to star it." },
        { "folder on Search", folderDrag ("Pads"), {}, 1, "Search is a view, not a place. Drop it on a folder, or on Favorites to star it." },
        { "vanished preset on a folder", presetPath ("Gone"), "Pads", onFolder,
          q ("Gone") + " is gone (deleted or moved outside Q57). Nothing was moved." },
        { "relative path on a folder", "Alpha.Q57Preset", "Pads", onFolder,
          q ("Alpha") + " is gone (deleted or moved outside Q57). Nothing was moved." },
        { "home path on a folder", "~/Alpha.Q57Preset", "Pads", onFolder,
          q ("Alpha") + " is gone (deleted or moved outside Q57). Nothing was moved." },
        { "the Default on a folder", presetPath ("Default"), "Pads", onFolder,
          q ("Default") + " is the startup preset and stays in the bank root. Nothing was moved." },
        { "preset below the last row", presetPath ("Beta"), {}, -1, "That folder is no longer in the bank. Nothing was moved." },
        { "preset past the folders", presetPath ("Beta"), {}, 99, "That folder is no longer in the bank. Nothing was moved." },
        { "preset on its own folder", presetPath ("Pads/Pad One"), "Pads", onFolder,
          q ("Pad One") + " is already in " + q ("Pads") + "." },
        { "root preset on the root", presetPath ("Beta"), "", onFolder, q ("Beta") + " is already in the top of the bank." },
        { "preset name taken", presetPath ("Alpha"), "Pads", onFolder,
          q ("Pads") + " already has a " + q ("Alpha") + ". Rename one of them first; nothing was moved." },
        { "preset name taken in the root", presetPath ("Pads/Beta"), "", onFolder,
          "the top of the bank already has a " + q ("Beta") + ". Rename one of them first; nothing was moved." },
        { "vanished folder", folderDrag ("Nowhere"), "Pads", onFolder,
          "The folder " + q ("Nowhere") + " is gone (renamed, moved or deleted outside Q57). Nothing was moved." },
        { "folder on itself", folderDrag ("Pads"), "Pads", onFolder, "Cannot move " + q ("Pads") + " inside itself." },
        { "folder on its subfolder", folderDrag ("Pads"), "Pads/Soft", onFolder,
          "Cannot move " + q ("Pads") + " inside itself." },
        { "folder on its own parent", folderDrag ("Pads/Soft"), "Pads", onFolder,
          q ("Soft") + " is already in " + q ("Pads") + "." },
        { "top folder on the root", folderDrag ("Pads"), "", onFolder, q ("Pads") + " is already in the top of the bank." },
        { "folder name taken", folderDrag ("Pads/Soft"), "Keys", onFolder,
          q ("Keys") + " already has a folder called " + q ("Soft") + ". Rename one of them first; nothing was moved." },
        { "folder name taken deeper", folderDrag ("Pads/Soft"), "Keys/Low", onFolder,
          q (below ("Keys", "Low")) + " already has a folder called " + q ("Soft")
              + ". Rename one of them first; nothing was moved." },
        { "folder name taken by a file", folderDrag ("Pads/Soft"), "", onFolder,
          "the top of the bank already has a folder called " + q ("Soft")
              + ". Rename one of them first; nothing was moved." },
        { "folder below the last row", folderDrag ("Pads/Soft"), {}, -1, "That folder is no longer in the bank. Nothing was moved." },
    };

    ui ([&] {
        // These two files create the preset collisions in both directions: the root's Alpha meets
        // Pads/Alpha, and Pads/Beta dropped on the root meets the root's Beta.
        writeDelayPreset ("Pads/Alpha", 0.7f);
        writeDelayPreset ("Pads/Beta", 0.8f);
        // Gives Pads/Soft a folder of the same name to collide with, here one level down and on
        // the next line two levels down.
        ASSERT_TRUE (bankFile ("Keys/Soft").createDirectory());
        ASSERT_TRUE (bankFile ("Keys/Low/Soft").createDirectory());
        // A plain file without an extension also blocks a folder of that name, because both would
        // need the same path. The refusal sentence is the same as for a real folder.
        writeBytes (bankFile ("Soft"), "not a folder");
        star ("Alpha");
        browser().getModel().rebuildView();
    });

    // Taken after the whole setup, including the star on Alpha, so that the setup itself does not
    // count as a change.
    const auto before = BankState::now();
    const auto loaded = processor->getLoadedPresetFile();
    for (auto& c : cases)
        ui ([&] {
            auto& b = browser();
            // Neighbouring cases expect the same sentence, for example both drops on Search.
            // Without clearing the status, a drop that said nothing would pass on the text left by
            // the case before it.
            b.setStatus ({});
            const int row = c.row == onFolder ? folderRow (c.rowFolder) : c.row;
            b.handleListDrop (c.description, row);
            EXPECT_EQ (b.getStatusText(), c.status) << c.what;
            EXPECT_TRUE (BankState::now() == before) << c.what;
            EXPECT_EQ (processor->getLoadedPresetFile(), loaded) << c.what;
        });
}

// A drop that finds its source gone still has an effect on the model: the generation goes up and
// the vanished path is marked as suppressed. The test covers all three ways to get there: starring
// a preset, moving a preset and moving a folder.
TEST_F (BrowserMove, WhatVanishedIsRecordedAsTheBrowsersOwnChange)
{
    ui ([&] {
        auto& m = browser().getModel();
        const struct
        {
            juce::String description;
            // Row 3 is folder index 1, the first entry after the root. The tests need some folder
            // there but do not care which one.
            int row;
            // For the folder case this is a made-up file inside the vanished folder, which shows
            // that suppressing a folder covers the paths below it as well.
            juce::File suppressed;
        } cases[] = {
            { presetPath ("Gone On Star"), 0, presetFile ("Gone On Star") },
            { presetPath ("Gone On Move"), 3, presetFile ("Gone On Move") },
            { folderDrag ("Gone Folder"), 3, bankFile ("Gone Folder/x.Q57Preset") },
        };
        for (auto& c : cases)
        {
            const int generation = m.getGeneration();
            // Each case uses a name of its own, since a path suppressed by an earlier case would
            // fail this check. It also proves that the drop, not the setup, caused the suppression
            // seen afterwards.
            EXPECT_FALSE (m.isSuppressed (c.suppressed));
            browser().handleListDrop (c.description, c.row);
            // Exactly one step is expected, so a drop that recorded the same loss twice would fail
            // too.
            EXPECT_EQ (m.getGeneration(), generation + 1) << c.description;
            EXPECT_TRUE (m.isSuppressed (c.suppressed)) << c.description;
        }
    });
}

TEST_F (BrowserMove, SuccessfulDropsSayWhatHappened)
{
    // One bank, changed step by step: each row starts where the last ended.
    struct Case
    {
        juce::String description;
        juce::String rowFolder; // "*" is the Favorites row
        juce::String status;
        juce::File nowThere;
    };
    const auto q = [] (const juce::String& s) { return "\"" + s + "\""; };
    // The files travel through several rows. Beta goes from the root to Pads/Soft, then with that
    // folder to Soft and on to Keys/Soft. Alpha goes to Pads and ends in Keys/Soft/Pads. Inserting
    // or reordering a row therefore breaks the paths below it. A preset's sentence names just the
    // destination folder, "Soft" for Pads/Soft, while a folder's sentence gives the parents too.
    // Default may be starred although it may not be moved.
    const Case cases[] = {
        { presetPath ("Beta"), "*", q ("Beta") + " is now a favorite; the file did not move.", presetFile ("Beta") },
        { presetPath ("Default"), "*", q ("Default") + " is now a favorite; the file did not move.",
          presetFile ("Default") },
        { presetPath ("Alpha"), "Pads", "Moved " + q ("Alpha") + " to " + q ("Pads") + ".", presetFile ("Pads/Alpha") },
        { presetPath ("Pads/Pad Two"), "", "Moved " + q ("Pad Two") + " to the top of the bank.",
          presetFile ("Pad Two") },
        { presetPath ("Beta"), "Pads/Soft", "Moved " + q ("Beta") + " to " + q ("Soft") + ".",
          presetFile ("Pads/Soft/Beta") },
        { folderDrag ("Pads/Soft"), "", "Moved folder " + q ("Soft") + " to the top of the bank, with everything in it.",
          presetFile ("Soft/Deep") },
        { folderDrag ("Soft"), "Keys", "Moved folder " + q ("Soft") + " to " + q ("Keys") + ", with everything in it.",
          presetFile ("Keys/Soft/Beta") },
        { folderDrag ("Pads"), "Keys/Soft",
          "Moved folder " + q ("Pads") + " to " + q (below ("Keys", "Soft")) + ", with everything in it.",
          presetFile ("Keys/Soft/Pads/Alpha") },
    };

    ui ([&] {
        // Keys is the destination of the later folder moves and has to be in the model's list
        // before folderRow() can find it.
        ASSERT_TRUE (bankFile ("Keys").createDirectory());
        browser().getModel().rebuildView();
    });
    for (auto& c : cases)
        ui ([&] {
            auto& b = browser();
            const bool onFavourites = c.rowFolder == "*";
            // Taken anew for each row, because every move changes the bank that the next row
            // starts from.
            const auto before = bankBytes();
            b.handleListDrop (c.description, onFavourites ? 0 : folderRow (c.rowFolder));
            EXPECT_EQ (b.getStatusText(), c.status);
            EXPECT_TRUE (c.nowThere.existsAsFile()) << c.status;
            if (onFavourites)
            {
                EXPECT_TRUE (ps::isFavourite (c.nowThere)) << c.status;
                // Starring touches the saved list alone, so every preset file must be byte for
                // byte the same as before.
                EXPECT_TRUE (bankBytes() == before) << c.status;
            }
            else
            {
                // The description is turned back into a path so that one check covers presets and
                // folders: the place it was dragged from must be empty.
                const auto source = c.description.startsWith ("Q57FOLDER:") ? c.description.substring (10)
                                                                            : c.description;
                EXPECT_FALSE (juce::File (source).exists()) << c.status;
                // Contents cannot be compared directly once files have changed place, so the
                // number of files is compared instead. A copy left behind or a file lost on the
                // way would change it.
                EXPECT_EQ (bankBytes().size(), before.size()) << c.status;
            }
        });
}

TEST_F (BrowserMove, APresetMoveTakesTheLoadedPresetTheSlotsAndTheStarAlong)
{
    ui ([&] {
        auto& b = browser();
        b.loadRow (rowOf ("Alpha"), false);
        ASSERT_EQ (processor->getLoadedPresetFile(), presetFile ("Alpha"));
        // Both slots point at the same preset as the loaded one, so the move has to update three
        // separate references to a single file.
        for (auto& slot : processor->abSlots.slotPresets)
            slot.file = presetFile ("Alpha");
        star ("Alpha");

        b.handleListDrop (presetPath ("Alpha"), folderRow ("Pads"));

        EXPECT_FALSE (presetFile ("Alpha").exists());
        EXPECT_EQ (processor->getLoadedPresetFile(), presetFile ("Pads/Alpha"));
        EXPECT_EQ (processor->getLoadedPresetName(), "Alpha");
        EXPECT_EQ (processor->abSlots.slotPresets[0].file, presetFile ("Pads/Alpha"));
        EXPECT_EQ (processor->abSlots.slotPresets[1].file, presetFile ("Pads/Alpha"));
        // The list stores a star as a path relative to the bank root, with the extension.
        // Comparing the whole list also shows that the old entry was replaced, not kept beside the
        // new one.
        EXPECT_EQ (ps::loadFavouritesList(), juce::StringArray ("Pads/Alpha.Q57Preset"));
        // The old path counts as the browser's own change, the same record that a vanished source
        // leaves.
        EXPECT_TRUE (b.getModel().isSuppressed (presetFile ("Alpha")));

        // The destination is now shown, the moved preset selected in it.
        EXPECT_EQ (b.getModel().getViewMode(), q57::BankModel::folderView);
        EXPECT_EQ (b.getModel().getShownFolder(), folderIndex ("Pads"));
        EXPECT_EQ (b.getFolderList().getSelectedRow(), folderRow ("Pads"));
        EXPECT_EQ (b.getPresetList().getSelectedRow(), rowOf ("Alpha"));
        EXPECT_EQ (b.getModel().selectedFile(), presetFile ("Pads/Alpha"));

        // The bar looks at the loaded file again here. If the processor still held the old path,
        // the file would be missing and the bar would show the preset as deleted.
        bar().checkLoadedFile();
        EXPECT_FALSE (bar().isDeleted());
        EXPECT_EQ (bar().getPresetName(), "Alpha");
    });
}

TEST_F (BrowserMove, AFolderMoveTakesTheLoadedPresetTheSlotsAndTheStarsInsideAlong)
{
    ui ([&] {
        auto& b = browser();
        ASSERT_TRUE (bankFile ("Keys").createDirectory());
        // Its path begins with the same characters as that of Pads. A move that matched paths by
        // their beginning without regard to the folder separator would treat this folder's
        // contents as moved too.
        ASSERT_TRUE (bankFile ("Pads 2").createDirectory());
        b.getModel().rebuildView();
        // loadRow() takes a row of the shown preset list, so the folder holding Deep has to be
        // shown before rowOf() can find it.
        b.getModel().showFolder (folderIndex ("Pads/Soft"));
        b.loadRow (rowOf ("Deep"), false);
        processor->abSlots.slotPresets[0].file = presetFile ("Pads/Soft/Deep");
        // This slot holds a different preset, one level higher than the loaded one, so the update
        // has to rewrite the path of whatever lies in the folder at any depth, not just follow the
        // loaded file.
        processor->abSlots.slotPresets[1].file = presetFile ("Pads/Pad One");
        star ("Pads/Pad One");
        star ("Pads/Soft/Deep");
        // A star outside the moved folder. It must come out of the move unchanged and in its old
        // place in the list.
        star ("Beta");
        b.getModel().showFavourites();

        b.handleListDrop (folderDrag ("Pads"), folderRow ("Keys"));

        EXPECT_FALSE (bankFile ("Pads").exists());
        EXPECT_TRUE (bankFile ("Pads 2").isDirectory()); // a look-alike sibling stays
        EXPECT_EQ (processor->getLoadedPresetFile(), presetFile ("Keys/Pads/Soft/Deep"));
        EXPECT_EQ (processor->getLoadedPresetName(), "Deep");
        EXPECT_EQ (processor->abSlots.slotPresets[0].file, presetFile ("Keys/Pads/Soft/Deep"));
        EXPECT_EQ (processor->abSlots.slotPresets[1].file, presetFile ("Keys/Pads/Pad One"));
        // Stars are rewritten in place: the order in which they were set survives, and just the
        // two entries under Pads gain the "Keys/" in front.
        EXPECT_EQ (ps::loadFavouritesList().joinIntoString ("|"),
                   "Keys/Pads/Pad One.Q57Preset|Keys/Pads/Soft/Deep.Q57Preset|Beta.Q57Preset");
        EXPECT_TRUE (b.getModel().isSuppressed (presetFile ("Pads/Pad One")));
        EXPECT_FALSE (b.getModel().isSuppressed (bankFile ("Pads 2/x.Q57Preset")));

        // The view stays Favorites, listing the stars at their new places;
        // the destination is the folder shown when the view goes back.
        EXPECT_EQ (b.getModel().getViewMode(), q57::BankModel::favouritesView);
        EXPECT_GE (rowOf ("Deep"), 0);
        EXPECT_EQ (b.getModel().getShownFolder(), folderIndex ("Keys"));

        bar().checkLoadedFile();
        EXPECT_FALSE (bar().isDeleted());
    });
}

TEST_F (BrowserMove, InFolderViewAFolderMoveShowsTheDestination)
{
    ui ([&] {
        auto& b = browser();
        // The folder being shown is the one that moves away, so the view cannot stay where it was
        // and has to change to the destination.
        b.getModel().showFolder (folderIndex ("Pads/Soft"));
        b.handleListDrop (folderDrag ("Pads/Soft"), folderRow (""));
        EXPECT_EQ (b.getModel().getViewMode(), q57::BankModel::folderView);
        EXPECT_EQ (b.getModel().getShownFolder(), 0);
        // Folder index 0 plus the two view rows gives row 2. The model and the list selection are
        // checked separately because they are two states that have to agree.
        EXPECT_EQ (b.getFolderList().getSelectedRow(), 2);
        // Alpha lies in the root, so finding its row shows that the preset list was filled again
        // as well.
        EXPECT_GE (rowOf ("Alpha"), 0);
    });
}

TEST_F (BrowserMove, AStarThatCannotFollowIsSaidAndTheMoveStands)
{
    // In C++ source this is one backslash: the folder is called Back\slash. On Linux that is an
    // ordinary character in a file name, so the folder can exist and be a destination even though
    // the favorites list cannot hold its path.
    const juce::String odd ("Back\\slash");
    ui ([&] {
        auto& b = browser();
        ASSERT_TRUE (bankFile (odd).createDirectory());
        star ("Alpha");
        star ("Pads/Pad One");
        star ("Pads/Soft/Deep");
        b.getModel().rebuildView();

        b.handleListDrop (presetPath ("Alpha"), folderRow (odd));
        // The move is not taken back when the star fails. The sentence reports both outcomes, and
        // the next check confirms that the preset is at its new place.
        EXPECT_EQ (b.getStatusText(), "Moved \"Alpha\" to \"Back\\slash\". ITS STAR DID NOT FOLLOW: that folder's name "
                                      "holds a character the favorites list cannot store. Rename the folder and star "
                                      "it again.");
        EXPECT_TRUE (presetFile (odd + "/Alpha").existsAsFile());

        b.handleListDrop (folderDrag ("Pads"), folderRow (odd));
        // The count covers the stars inside the moved folder, Pad One and Soft/Deep. Alpha was
        // moved separately before and is not part of it.
        EXPECT_EQ (b.getStatusText(), "Moved folder \"Pads\" to \"Back\\slash\", with everything in it. 2 star(s) "
                                      "inside DID NOT FOLLOW: the destination folder's name holds a character the "
                                      "favorites list cannot store. Rename it and star them again.");
        EXPECT_TRUE (presetFile (odd + "/Pads/Soft/Deep").existsAsFile());
    });
}

// JUCE treats a path that begins with a tilde as absolute and resolves it against the home
// directory, also in getChildFile(). A bank item called "~Tilde" joined to its folder in that way
// would end up outside the bank, so moves have to build such paths differently.
TEST_F (BrowserMove, NamesBeginningWithATildeStayInsideTheBank)
{
    const auto home = q57test::testHome();
    // Counts the direct entries of the test home, files and folders, to compare with the count
    // after the moves. An item that landed in the home by mistake would raise it.
    const auto homeBefore = home.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size();
    ui ([&] {
        auto& b = browser();
        writeDelayPreset ("~Tilde", 0.7f);
        // The tilde begins both the folder's name and the preset's name inside it. Moving the
        // folder has to work out the new path of the loaded preset and the slot from the inner
        // name as well.
        writeDelayPreset ("~Odd/~Inner", 0.8f);
        b.getModel().rebuildView();
        b.getModel().showFolder (folderIndex ("~Odd"));
        b.loadRow (rowOf ("~Inner"), false);
        processor->abSlots.slotPresets[0].file = presetFile ("~Odd/~Inner");

        b.handleListDrop (presetPath ("~Tilde"), folderRow ("Pads"));
        EXPECT_EQ (b.getStatusText(), "Moved \"~Tilde\" to \"Pads\".");
        EXPECT_TRUE (presetFile ("Pads/~Tilde").existsAsFile());

        b.handleListDrop (folderDrag ("~Odd"), folderRow ("Pads"));
        EXPECT_EQ (b.getStatusText(), "Moved folder \"~Odd\" to \"Pads\", with everything in it.");
        EXPECT_TRUE (presetFile ("Pads/~Odd/~Inner").existsAsFile());
        EXPECT_EQ (processor->getLoadedPresetFile(), presetFile ("Pads/~Odd/~Inner"));
        EXPECT_EQ (processor->abSlots.slotPresets[0].file, presetFile ("Pads/~Odd/~Inner"));
    });
    EXPECT_EQ (home.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), homeBefore);
}

// The hook runs after the browser's own name check and before the file operation, so the name is
// free when checked and taken when the move happens. The move itself must then refuse to
// overwrite, and nothing that refers to the source may have been updated.
TEST_F (BrowserMove, ANameThatAppearsJustBeforeTheMoveKeepsBothAndSaysSo)
{
    // Both ways of moving have to keep this promise: the kernel's rename that refuses an existing
    // target, and the fallback used where that is not supported.
    for (const bool kernelFlag : { true, false })
    {
        SCOPED_TRACE (kernelFlag ? "renameat2 no-replace" : "link and unlink, folders checked again");
        ui ([&] {
            auto& b = browser();
            sf::simulateNoReplaceUnsupportedForTesting (! kernelFlag);
            b.loadRow (rowOf ("Alpha"), false);
            b.getModel().rebuildView();

            // A preset: another file takes the name in the destination.
            const auto alphaBytes = presetFile ("Alpha").loadFileAsString();
            const auto intruder = presetFile ("Pads/Alpha");
            // std::exchange returns the old value, so the first call of the hook writes the
            // intruder and later calls do nothing. The flag also tells afterwards whether the hook
            // ran at all.
            bool fired = false;
            sf::setBeforeMoveHookForTesting ([&] {
                if (! std::exchange (fired, true))
                    writeBytes (intruder, "someone else's preset");
            });
            b.handleListDrop (presetPath ("Alpha"), folderRow ("Pads"));
            // Proves that the drop got past the early name check. A refusal there would end the
            // drop before the hook and test the wrong path.
            EXPECT_TRUE (fired);
            EXPECT_EQ (b.getStatusText(), "Could not move \"Alpha\" to \"Pads\". Something took that name just now, or "
                                          "the folder refused the write. Nothing was moved.");
            EXPECT_EQ (presetFile ("Alpha").loadFileAsString(), alphaBytes);
            // The other file must keep its own contents. Together with Alpha's unchanged bytes
            // this shows that neither file was overwritten.
            EXPECT_EQ (intruder.loadFileAsString(), "someone else's preset");
            EXPECT_EQ (processor->getLoadedPresetFile(), presetFile ("Alpha"));

            // A folder: another folder takes the name in the destination.
            const auto mine = bankFile ("Soft/mine.txt");
            fired = false;
            sf::setBeforeMoveHookForTesting ([&] {
                if (! std::exchange (fired, true))
                    writeBytes (mine, "mine");
            });
            b.handleListDrop (folderDrag ("Pads/Soft"), folderRow (""));
            EXPECT_TRUE (fired);
            EXPECT_EQ (b.getStatusText(), "Could not move folder \"Soft\" to the top of the bank. Something took that "
                                          "name just now, or the folder refused the write. Nothing was moved.");
            EXPECT_TRUE (presetFile ("Pads/Soft/Deep").existsAsFile());
            EXPECT_EQ (mine.loadFileAsString(), "mine");
            // The two folders must not be merged either: Deep stays under Pads/Soft and does not
            // appear beside mine.txt.
            EXPECT_FALSE (bankFile ("Soft/Deep.Q57Preset").exists());

            // The hook holds references to locals of this block, so it is removed before they go
            // out of scope. The two deletions after it free both names again, since the second
            // pass needs the same starting bank.
            sf::setBeforeMoveHookForTesting ({});
            intruder.deleteFile();
            bankFile ("Soft").deleteRecursively();
        });
    }
}

//==============================================================================
// The folder list as a drop target, and which rows can be dragged.
TEST_F (BrowserMove, TheFolderListTakesPresetAndFolderDescriptionsOnly)
{
    ui ([&] {
        auto& list = browser().getFolderList();
        const struct
        {
            // A var and not a string, because a drag from elsewhere can carry any type: the table
            // includes a void value, a number and an array holding an otherwise valid string.
            juce::var description;
            bool interested;
        } cases[] = {
            { "/bank/Alpha.Q57Preset", true },
            { "Q57FOLDER:/bank/Pads", true },
            { "Alpha.Q57Preset", true }, // taken; the drop reports it gone
            { "/bank/Alpha.q57preset", false },
            { "/bank/Alpha.Q57Preset.txt", false },
            { " Q57FOLDER:/bank/Pads", false },
            { "q57folder:/bank/Pads", false },
            { "", false },
            { juce::var(), false },
            { 57, false },
            { juce::Array<juce::var> { "Q57FOLDER:/bank/Pads" }, false },
        };
        // The answer depends on the text alone: the extension must come at the very end, the
        // folder prefix at the very start, and both are matched with case. Whether the item exists
        // is left to the drop, which can say so in a sentence.
        for (auto& c : cases)
            EXPECT_EQ (list.isInterestedInDragSource (Details (c.description, nullptr, {})), c.interested)
                << c.description.toString();
    });
}

// Tests the list box by itself with a small model, so the rows it reports come from geometry and
// not from the bank.
TEST_F (BrowserMove, ADragReportsTheRowUnderItAndADropReportsWhatAndWhere)
{
    struct Rows : juce::ListBoxModel
    {
        int getNumRows() override { return 4; }
        void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
    };
    ui ([&] {
        Rows rows;
        q57::browser::CatListBox list ("test");
        list.setModel (&rows);
        // The outline moves the first row down by one pixel, which makes y = 0 a point inside the
        // list but above row 0.
        list.setOutlineThickness (1);
        list.setBounds (0, 0, 200, 300);
        juce::Array<int> hovers;
        juce::StringArray drops;
        list.onDragHover = [&] (int row) { hovers.add (row); };
        list.onDrop = [&] (const juce::String& d, int row) { drops.add (d + "@" + juce::String (row)); };

        // Positions are relative to the list box itself, the same coordinates that a drag's local
        // position uses.
        const auto at = [&] (int row) { return list.getRowPosition (row, true).getCentre(); };
        const juce::String d ("/bank/Alpha.Q57Preset");
        list.itemDragEnter (Details (d, nullptr, at (1)));
        list.itemDragMove (Details (d, nullptr, at (3)));
        list.itemDragMove (Details (d, nullptr, { 100, 250 })); // below the last row
        list.itemDragMove (Details (d, nullptr, { 100, 0 }));   // on the outline above row 0
        // The x of 0 lies on the left outline, yet the row is still 2: what counts is the height
        // of the mouse, not whether it is over the row's contents.
        list.itemDragMove (Details (d, nullptr, { 0, at (2).y }));
        list.itemDragExit (Details (d, nullptr, at (2)));
        // In order: enter on row 1, move to row 3, below the rows, on the outline, the left edge
        // at row 2, and the exit. The exit gives -1 although its position is over row 2, so that a
        // highlight is cleared when the drag leaves.
        EXPECT_EQ (hovers, juce::Array<int> ({ 1, 3, -1, -1, 2, -1 }));

        hovers.clear();
        list.itemDropped (Details (d, nullptr, at (2)));
        // A drop on no row is still passed on, with -1, so the browser can answer it with a
        // sentence instead of silently ignoring it.
        list.itemDropped (Details ("Q57FOLDER:/bank/Pads", nullptr, { 100, 250 }));
        // A drop ends the hover too. No exit is sent here, so without these -1 reports the last
        // highlighted row would stay lit.
        EXPECT_EQ (hovers, juce::Array<int> ({ -1, -1 }));
        EXPECT_EQ (drops.joinIntoString ("|"), "/bank/Alpha.Q57Preset@2|Q57FOLDER:/bank/Pads@-1");

        // Without hooks nothing is called and nothing breaks.
        list.onDragHover = nullptr;
        list.onDrop = nullptr;
        list.itemDragEnter (Details (d, nullptr, at (1)));
        list.itemDropped (Details (d, nullptr, at (1)));
        list.setModel (nullptr);
    });
}

TEST_F (BrowserMove, TheBrowsersFolderListHighlightsTheHoveredRowAndMovesOnADrop)
{
    ui ([&] {
        auto& b = browser();
        auto& list = b.getFolderList();
        const auto padsRow = list.getRowPosition (folderRow ("Pads"), true);
        // A point near the right end of the row, meant to hit its background rather than the
        // folder name, so the colour tells whether the row is highlighted.
        const juce::Point<int> probe (padsRow.getRight() - 12, padsRow.getCentreY());
        // Draws the list anew on each call, so a comparison sees the current state without waiting
        // for a repaint.
        const auto pixel = [&] { return list.createComponentSnapshot (list.getLocalBounds()).getPixelAt (probe.x, probe.y); };

        const auto plain = pixel();
        const juce::String d (presetPath ("Alpha"));
        list.itemDragEnter (Details (d, nullptr, padsRow.getCentre()));
        const auto hovered = pixel();
        EXPECT_NE (hovered, plain);
        // Three pixels above the bottom edge, where there is no row: the highlight has to go
        // although the drag is still over the list.
        list.itemDragMove (Details (d, nullptr, { padsRow.getCentreX(), list.getHeight() - 3 }));
        EXPECT_EQ (pixel(), plain);
        list.itemDragMove (Details (d, nullptr, padsRow.getCentre()));
        EXPECT_EQ (pixel(), hovered);
        list.itemDragExit (Details (d, nullptr, padsRow.getCentre()));
        EXPECT_EQ (pixel(), plain);

        list.itemDragEnter (Details (d, nullptr, padsRow.getCentre()));
        list.itemDropped (Details (d, nullptr, padsRow.getCentre()));
        EXPECT_TRUE (presetFile ("Pads/Alpha").existsAsFile());
        EXPECT_EQ (b.getStatusText(), "Moved \"Alpha\" to \"Pads\".");
        // Compared with the hover colour and not with the plain one, because a successful drop
        // shows the destination and selects this row, which may draw it differently from before.
        EXPECT_NE (pixel(), hovered);
    });
}

TEST_F (BrowserMove, OnlyOneSelectedPresetOrFolderBelowTheRootCanBeDragged)
{
    ui ([&] {
        auto& b = browser();
        auto* folders = b.getFolderList().getModel();
        ASSERT_NE (folders, nullptr);
        // Builds the selection that a list box would pass. The end of a juce::Range is not
        // included, so a single row r is the range from r to r + 1.
        const auto rowsOf = [] (std::initializer_list<int> rows) {
            juce::SparseSet<int> set;
            for (int r : rows)
                set.addRange ({ r, r + 1 });
            return set;
        };
        const int pads = folderRow ("Pads");
        // A void description is how a ListBoxModel says no: JUCE then starts no drag for these
        // rows.
        EXPECT_TRUE (folders->getDragSourceDescription (rowsOf ({ 0 })).isVoid()) << "Favorites";
        EXPECT_TRUE (folders->getDragSourceDescription (rowsOf ({ 1 })).isVoid()) << "Search";
        EXPECT_TRUE (folders->getDragSourceDescription (rowsOf ({ 2 })).isVoid()) << "the bank root";
        EXPECT_TRUE (folders->getDragSourceDescription (rowsOf ({ pads, pads + 1 })).isVoid()) << "two rows";
        // A selection can name a row that no longer exists, so the index has to be checked before
        // the folder list is read.
        EXPECT_TRUE (folders->getDragSourceDescription (rowsOf ({ 99 })).isVoid()) << "no row";
        EXPECT_EQ (folders->getDragSourceDescription (rowsOf ({ pads })).toString(), folderDrag ("Pads"));

        const int alpha = rowOf ("Alpha");
        // The preset list asks the browser itself for its descriptions, while the folder list has
        // a model of its own. Both must return exactly the text that handleListDrop() reads.
        EXPECT_EQ (b.getDragSourceDescription (rowsOf ({ alpha })).toString(), presetPath ("Alpha"));
        EXPECT_TRUE (b.getDragSourceDescription (rowsOf ({ alpha, alpha + 1 })).isVoid());
        EXPECT_TRUE (b.getDragSourceDescription (rowsOf ({ 99 })).isVoid());
        EXPECT_TRUE (b.getDragSourceDescription (rowsOf ({})).isVoid());
    });
}

TEST_F (BrowserMove, AStarListThatCannotBeSavedIsSaidAndTheMoveStands)
{
    // No file may grow while the move's star update writes the settings:
    // the save fails as it would on a full disk (also for root).
    using NoFileWrites = q57test::ScopedFileSizeLimit;

    ui ([&] {
        auto& b = browser();
        // The stars are set before the limit applies, because saving them has to write the same
        // list.
        star ("Alpha");
        star ("Pads/Soft/Deep");
        {
            // The limit lasts as long as this object, so the inner block confines it to the drop.
            // The move still works under it, because giving a file a new place adds no bytes to
            // any file, while saving the list does.
            const NoFileWrites full (0);
            b.handleListDrop (presetPath ("Alpha"), folderRow ("Pads"));
        }
        EXPECT_EQ (b.getStatusText(), "Moved \"Alpha\" to \"Pads\". ITS STAR DID NOT FOLLOW: the favorites list could "
                                      "not be saved.");
        EXPECT_TRUE (presetFile ("Pads/Alpha").existsAsFile());

        {
            const NoFileWrites full (0);
            b.handleListDrop (folderDrag ("Pads/Soft"), folderRow (""));
        }
        // Unlike the sentence for a name that cannot be stored, this one gives no count: the list
        // is saved as a whole, so a failed save concerns all the stars inside.
        EXPECT_EQ (b.getStatusText(), "Moved folder \"Soft\" to the top of the bank, with everything in it. The stars "
                                      "inside DID NOT FOLLOW: the favorites list could not be saved.");
        EXPECT_TRUE (presetFile ("Soft/Deep").existsAsFile());
    });
}
