// The browser's sentences when the favourites list cannot be saved: every
// action that rewrites the stars (star, unstar, a drop on Favorites, rename
// and move of starred presets and folders, SAVE under a new name, the Trash)
// on a disk that still takes preset files but not the settings file. Each
// sentence says so, the action itself stands, and the settings file keeps
// every byte and every star.

#include "BrowserTestSupport.h"

#include "core/GlobalSettings.h"
#include "support/FileSizeLimit.h"

using namespace browserTest;

namespace
{
juce::File presetFile (const juce::String& relative)
{
    return bankFile (relative + q57::kPresetExtension);
}

juce::MemoryBlock bytesOf (const juce::File& f)
{
    juce::MemoryBlock block;
    f.loadFileAsData (block);
    return block;
}

// No file may grow past this many bytes while an action runs: every preset
// file of the bank fits, the settings file (made larger below) does not.
constexpr rlim_t kLimit = 8192;

struct BrowserStarsUnsaved : BrowserFixture
{
    void SetUp() override
    {
        BrowserFixture::SetUp();
        ui ([this] {
            for (auto* relative : { "Alpha", "Pads/Pad One", "Pads/Soft/Deep" })
            {
                juce::String error;
                ASSERT_TRUE (ps::toggleFavourite (presetFile (relative), error)) << relative;
            }
            starred = ps::loadFavouritesList();
            // Another key of the file that makes it larger than the limit.
            ASSERT_TRUE (q57::writeGlobalSetting ("padding", juce::String::repeatedString ("x", 12000)));
            browser().setBrowserVisible (true);
            browser().getModel().showFolder (0);
        });
    }

    int folderRow (const juce::String& relative) const
    {
        const auto folder = relative.isEmpty() ? ps::presetRoot() : bankFile (relative);
        return browser().getModel().getFolders().indexOf (folder) + 2;
    }

    void selectPreset (const juce::String& folder, const juce::String& name)
    {
        auto& b = browser();
        b.getModel().showFolder (b.getModel().getFolders().indexOf (folder.isEmpty() ? ps::presetRoot() : bankFile (folder)));
        b.getPresetList().selectRow (rowOf (name));
    }

    void pickFolder (const juce::String& folder)
    {
        auto& b = browser();
        const int row = folderRow (folder);
        b.getModel().showFolder (row - 2);
        b.getPresetList().deselectAllRows();
        b.getFolderList().selectRow (row);
        b.focusFolderList();
    }

    void renameTo (const juce::String& name)
    {
        browser().doRename();
        browser().getSavePanel().nameEditor.setText (name, true);
        if (auto& ok = browser().getSavePanel().okButton; ok.onClick)
            ok.onClick();
    }

    juce::StringArray starred;
};
} // namespace

TEST_F (BrowserStarsUnsaved, EverySentenceSaysTheStarsStayedAndTheFileKeepsEveryByte)
{
    struct Case
    {
        const char* what;
        std::function<void()> prepare; // before the limit
        std::function<void()> act;     // under the limit
        juce::String status;
        juce::String mustExist; // the action stands: this preset is where it put it
    };
    const juce::String notSaved = ps::favouritesNotSavedMessage();
    const Case cases[] = {
        { "star", [] {}, [this] { browser().toggleStar (rowOf ("Beta")); }, notSaved, "Beta" },
        { "unstar", [] {}, [this] { browser().toggleStar (rowOf ("Alpha")); }, notSaved, "Alpha" },
        { "drop on Favorites", [] {}, [this] { browser().handleListDrop (presetFile ("Beta").getFullPathName(), 0); },
          notSaved, "Beta" },
        { "rename a starred preset", [this] { selectPreset ("", "Alpha"); }, [this] { renameTo ("Alpha Two"); },
          "Renamed to Alpha Two Its star DID NOT FOLLOW: the favorites list could not be saved.", "Alpha Two" },
        { "rename a folder with stars", [this] { pickFolder ("Pads"); }, [this] { renameTo ("Pads 2"); },
          "Folder renamed to \"Pads 2\". The stars inside DID NOT FOLLOW: the favorites list could not be saved.",
          "Pads 2/Pad One" },
        { "move a starred preset", [] {},
          [this] { browser().handleListDrop (presetFile ("Alpha").getFullPathName(), folderRow ("Pads")); },
          "Moved \"Alpha\" to \"Pads\". ITS STAR DID NOT FOLLOW: the favorites list could not be saved.", "Pads/Alpha" },
        { "move a folder with stars", [] {},
          [this] { browser().handleListDrop ("Q57FOLDER:" + bankFile ("Pads/Soft").getFullPathName(), folderRow ("")); },
          "Moved folder \"Soft\" to the top of the bank, with everything in it. The stars inside DID NOT FOLLOW: the "
          "favorites list could not be saved.",
          "Soft/Deep" },
        { "SAVE under a new name", [this] { browser().loadRow (rowOf ("Alpha"), false); },
          [this] { browser().commitSave ("Alpha Two", {}, {}, false); },
          "Saved Alpha Two Its star DID NOT FOLLOW the new name: the favorites list could not be saved.", "Alpha Two" },
        { "trash a starred preset", [] {}, [this] { browser().deletePresetConfirmed (presetFile ("Alpha")); },
          "Deleted (moved to the Trash). Its star is still listed: the favorites list could not be saved.", "" },
        { "trash a folder with stars", [] {}, [this] { browser().trashFolderConfirmed (bankFile ("Pads")); },
          "Folder \"Pads\" moved to the Trash. Its stars are still listed: the favorites list could not be saved.", "" },
    };

    const auto settings = q57::globalSettingsOptions().getDefaultFile();
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TearDown();
        SetUp();
        ui ([&] {
            for (auto& f : ps::presetRoot().findChildFiles (juce::File::findFiles, true, "*"))
                ASSERT_LT (f.getSize(), (juce::int64) kLimit) << f.getFullPathName();
            c.prepare();
            const auto before = bytesOf (settings);
            ASSERT_GT (before.getSize(), (size_t) kLimit);
            {
                const q57test::ScopedFileSizeLimit full (kLimit);
                c.act();
            }
            EXPECT_EQ (browser().getStatusText(), c.status);
            EXPECT_EQ (bytesOf (settings), before);
            EXPECT_EQ (ps::loadFavouritesList(), starred);
            if (c.mustExist.isNotEmpty())
            {
                EXPECT_TRUE (presetFile (c.mustExist).existsAsFile()) << c.mustExist;
            }
        });
    }
}
