// Favourites: stored form, stars, following moves, renames and deletes,
// pruning and order. Run on the message thread, like the browser.

#include "PresetBankTestHelpers.h"

#include "core/GlobalSettings.h"
#include "core/UserFolders.h"
#include "core/bank/SafeFileOps.h"
#include "support/FileSizeLimit.h"

#include <optional>

using namespace bankTest;

namespace
{
// The tests share one settings file and one preset root, so SetUp and TearDown both clear the
// favourites. The static helpers wrap their settings calls in onMessage, so a test body may call
// them directly.
class PresetBankFavourites : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An assertion that fails inside the lambda returns from the lambda alone, but GoogleTest
        // still records it as fatal and then skips the test body.
        q57test::onMessageThread ([] { ASSERT_TRUE (ps::saveFavourites ({})); });
        folder = bankFolder ("Fav");
    }
    void TearDown() override
    {
        // This has to come before the list is cleared: while a folder stands in for the settings
        // file the save would fail, and restoring afterwards would bring the test's stars back.
        restoreSettingsFile();
        q57test::onMessageThread ([] { ps::saveFavourites ({}); });
        folder.deleteRecursively();
        // The rename and prefix tests use these names directly under the preset root, outside the
        // fixture's own folder. Dub and dub are two folders where the file system tells letter
        // case apart.
        for (auto* name : { "Dub", "dub", "Echoes", "Dubstep" })
            child (ps::presetRoot(), name).deleteRecursively();
    }

    static void onMessage (std::function<void()> fn) { q57test::onMessageThread (std::move (fn)); }

    // Reads the raw setting, so a test can check the exact text that was written. list() goes
    // through the loader and shows the cleaned entries instead.
    static juce::String stored()
    {
        juce::String value;
        onMessage ([&] { value = q57::openGlobalSettings()->getValue (q57::settingsKeys::favourites); });
        return value;
    }

    // Writes the raw setting past saveFavourites, which lets a test plant blank lines, duplicates
    // or keys that lead nowhere.
    static void store (const juce::String& value)
    {
        onMessage ([&] { q57::writeGlobalSetting (q57::settingsKeys::favourites, value); });
    }

    static juce::StringArray list()
    {
        juce::StringArray l;
        onMessage ([&] { l = ps::loadFavouritesList(); });
        return l;
    }

    // Makes the settings file unwritable even for root: a folder takes its
    // place (the list then reads as empty, and saving fails).
    void breakSettingsFile()
    {
        settingsFile = q57::globalSettingsOptions().getDefaultFile();
        // The bytes must be read before the file is deleted, since they are the sole copy that
        // restoreSettingsFile can put back.
        saved = readBytes (settingsFile);
        settingsFile.deleteFile();
        settingsFile.createDirectory();
    }
    void restoreSettingsFile()
    {
        // An empty settingsFile means that nothing was broken, so TearDown can call this after
        // each test. Without the check, a test that never broke the file would go on to delete and
        // write through an empty path.
        if (settingsFile == juce::File())
            return;
        settingsFile.deleteRecursively();
        writeBytes (settingsFile, saved);
        // Clearing the path marks the restore as done, so a second call does not write the old
        // bytes again.
        settingsFile = juce::File();
    }

    // Makes a key lead to a file that exists. Its content is a single byte, because these tests
    // depend on the file being there and not on what it holds.
    static juce::File preset (const juce::String& key)
    {
        auto f = ps::fileForKey (key);
        writeBytes (f, "x");
        return f;
    }

    // settingsFile is set only between breakSettingsFile and restoreSettingsFile, and saved is
    // meaningful during that same span.
    juce::File folder, settingsFile;
    std::string saved;
};
} // namespace

TEST_F (PresetBankFavourites, StoredFormIsCleanedOnLoad)
{
    // Covers mixed line endings, a duplicate in another letter case, an empty line and a line of
    // blanks. Five lines with text or blanks and one empty line go in, and two keys come out; the
    // first spelling, a.Q57Preset, wins over A.Q57Preset.
    store ("a.Q57Preset\r\nA.Q57Preset\n\n  \nb.Q57Preset");
    EXPECT_EQ (list(), juce::StringArray ({ "a.Q57Preset", "b.Q57Preset" }));

    store (" padded \nx");
    EXPECT_EQ (list(), juce::StringArray ({ " padded ", "x" })); // lines are not trimmed

    // The saved form puts one line feed between keys and none after the last.
    onMessage ([] { ASSERT_TRUE (ps::saveFavourites ({ "Dub/a.Q57Preset", "b.Q57Preset" })); });
    EXPECT_EQ (stored(), "Dub/a.Q57Preset\nb.Q57Preset");

    // The first spelling stays and later ones go, without sorting: X falls to x and y falls to Y,
    // which leaves x, Y, z.
    juce::StringArray dups { "x", "Y", "X", "y", "z" };
    ps::dropCaseInsensitiveDuplicates (dups);
    EXPECT_EQ (dups, juce::StringArray ({ "x", "Y", "z" }));
}

TEST_F (PresetBankFavourites, ToggleStarsUnstarsAndKeepsOrder)
{
    // B is starred before A below, so the stored text shows that new stars go to the end and are
    // not sorted by name.
    const auto a = preset ("Fav/A.Q57Preset"), b = preset ("Fav/B.Q57Preset");
    onMessage ([&] {
        // The message starts with text in it to show that a successful call clears it, and does
        // not merely leave it alone.
        juce::String message = "stale";
        // The return value is the state after the call, not whether the call worked: true means
        // that the preset is now starred.
        EXPECT_TRUE (ps::toggleFavourite (b, message));
        EXPECT_EQ (message, "");
        EXPECT_TRUE (ps::toggleFavourite (a, message));
        EXPECT_TRUE (ps::isFavourite (a));
        EXPECT_FALSE (ps::isFavourite (child (folder, "C.Q57Preset")));
    });
    EXPECT_EQ (stored(), "Fav/B.Q57Preset\nFav/A.Q57Preset");

    // A stored key differing only in case is the same favourite.
    store ("fav/a.Q57Preset\nFav/B.Q57Preset");
    // The stored key is fav/a and the file's key is Fav/A. The star must be found, and the toggle
    // must remove the entry under its stored spelling instead of adding a second one.
    onMessage ([&] {
        juce::String message;
        EXPECT_TRUE (ps::isFavourite (a));
        EXPECT_FALSE (ps::toggleFavourite (a, message));
        EXPECT_EQ (message, "");
    });
    EXPECT_EQ (stored(), "Fav/B.Q57Preset");
}

TEST_F (PresetBankFavourites, UnstorableAndUnsavedStars)
{
    // A file outside the bank has no key relative to the preset root, so there is nothing to store
    // for it.
    const auto outside = child (q57test::freshFolder ("notbank"), "x.Q57Preset");
    // The list is separated by line breaks, so this name would be read back as two entries.
    const auto lineBreak = child (folder, "Two\nlines.Q57Preset");
    onMessage ([&] {
        for (auto& f : { outside, lineBreak, juce::File() })
        {
            juce::String message;
            EXPECT_FALSE (ps::toggleFavourite (f, message));
            EXPECT_EQ (message, ps::favouritesNotStorableMessage());
        }
    });
    // The full wording is pinned here, so a change to the text has to be made in both places.
    EXPECT_EQ (ps::favouritesNotStorableMessage(),
               "That preset cannot be starred: its name or its folder's name holds a character the favorites "
               "list cannot store (a line break or a backslash), or it is not inside the preset bank. "
               "Rename it to star it.");

    const auto a = preset ("Fav/A.Q57Preset");
    breakSettingsFile();
    onMessage ([&] {
        juce::String message;
        // False is the state after the call. The message is what tells a star that could not be
        // saved from a successful unstar, which also returns false.
        EXPECT_FALSE (ps::toggleFavourite (a, message)); // adding failed: still not a favourite
        EXPECT_EQ (message, "The favorites list could not be saved (the settings file is not writable, or the disk "
                            "is full). Nothing was changed; the stars are as they were.");
        EXPECT_EQ (message, ps::favouritesNotSavedMessage());
        EXPECT_FALSE (ps::saveFavourites ({ "x" }));
    });
}

TEST_F (PresetBankFavourites, FollowMovesAndRenames)
{
    // Two keys lie in Dub, one of them spelled dub, and Dubstep merely begins with the same
    // letters. Moving Dub must therefore change two entries, which needs a match on whole folder
    // names that ignores letter case.
    store ("Dub/Slow.Q57Preset\ndub/x.Q57Preset\nDubstep/y.Q57Preset\nTop.Q57Preset");
    const auto root = ps::presetRoot();

    // No file or folder is moved here. The call works on the stored keys and returns how many of
    // them it changed.
    onMessage ([&] {
        juce::String message;
        EXPECT_EQ (ps::favouritesOnMovedOrRenamed (child (root, "Dub"), child (root, "Echoes"), message), 2);
        EXPECT_EQ (message, "");
    });
    EXPECT_EQ (list(), juce::StringArray ({ "Echoes/Slow.Q57Preset", "Echoes/x.Q57Preset",
                                            "Dubstep/y.Q57Preset", "Top.Q57Preset" }));

    // These calls build on one another. Top joins the two keys already in echoes, so the later
    // move out of the bank finds three favourites and reports them as -3: the count of those that
    // could not follow.
    onMessage ([&] {
        juce::String message;
        // Letter case only.
        EXPECT_EQ (ps::favouritesOnMovedOrRenamed (child (root, "Echoes"), child (root, "echoes"), message), 2);
        // Source and target are the same, so nothing is rewritten, although Dubstep does hold a
        // favourite.
        EXPECT_EQ (ps::favouritesOnMovedOrRenamed (child (root, "Dubstep"), child (root, "Dubstep"), message), 0);
        // One preset into a folder.
        EXPECT_EQ (ps::favouritesOnMovedOrRenamed (child (root, "Top.Q57Preset"),
                                                   child (root, "echoes/Top.Q57Preset"), message),
                   1);
        // Nothing stored under the old key.
        EXPECT_EQ (ps::favouritesOnMovedOrRenamed (child (root, "None"), child (root, "Other"), message), 0);
        // Outside the bank: the favourites cannot follow and stay.
        EXPECT_EQ (ps::favouritesOnMovedOrRenamed (child (root, "echoes"),
                                                   q57test::freshFolder ("away"), message),
                   -3);
        // A source outside the bank cannot have stored favourites, so this is 0 and not a negative
        // count.
        EXPECT_EQ (ps::favouritesOnMovedOrRenamed (q57test::freshFolder ("from"), child (root, "x"), message), 0);
    });
    EXPECT_EQ (list(), juce::StringArray ({ "echoes/Slow.Q57Preset", "echoes/x.Q57Preset",
                                            "Dubstep/y.Q57Preset", "echoes/Top.Q57Preset" }));

    // Two favourites that meet under one key become one.
    store ("A/p.Q57Preset\nB/P.Q57Preset");
    // B/P would become A/P, which equals the stored A/p when case is ignored. One key was moved,
    // so the result is 1, but the earlier entry A/p is the one that stays.
    onMessage ([&] {
        juce::String message;
        EXPECT_EQ (ps::favouritesOnMovedOrRenamed (child (root, "B"), child (root, "A"), message), 1);
    });
    EXPECT_EQ (list(), juce::StringArray ({ "A/p.Q57Preset" }));

    // With a folder in place of the file the list reads as empty. There is nothing to follow, so
    // the result is 0 and no failed save is involved.
    breakSettingsFile();
    onMessage ([&] {
        juce::String message;
        EXPECT_EQ (ps::favouritesOnMovedOrRenamed (child (root, "A"), child (root, "C"), message), 0); // list unreadable
    });
}

TEST_F (PresetBankFavourites, ReadableButUnwritableSettingsKeepTheStoredList)
{
    // A settings file that can be read but not replaced: a copy in a folder
    // that is read-only for an unprivileged user, used by a child process.
    SharedScratch shared;
    const auto root = ps::presetRoot();
    store ("Dub/Slow.Q57Preset\nOther.Q57Preset");

    const auto config = child (shared.folder, "config");
    // The copy sits at the same path below the new config folder as the real file does below the
    // user's, so the child finds it once XDG_CONFIG_HOME points there.
    const auto relative = q57::globalSettingsOptions().getDefaultFile().getRelativePathFrom (q57::userConfigHome());
    const auto copy = child (config, relative);
    writeBytes (copy, readBytes (q57::globalSettingsOptions().getDefaultFile()));
    // Opens each folder from the copy up to the scratch folder, so the child can reach the file.
    // The tighter mode on the copy's own folder has to follow the loop, which would otherwise set
    // it back to 0755.
    for (auto f = copy.getParentDirectory(); f != shared.folder; f = f.getParentDirectory())
        ::chmod (f.getFullPathName().toRawUTF8(), 0755);
    ::chmod (copy.getParentDirectory().getFullPathName().toRawUTF8(), 0555);
    ::chmod (copy.getFullPathName().toRawUTF8(), 0444);

    const auto before = readBytes (copy);
    // The child reports through its exit code, because a GoogleTest failure recorded in another
    // process would not reach this one. Each step has its own number, so the code names the step
    // that failed.
    const int code = runUnprivileged ([&] {
        ::setenv ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);
        if (ps::loadFavouritesList().size() != 2)
            return 1;

        juce::String message;
        // The count still says how many favourites were affected, even when the save fails. The
        // message is what shows that the stored list did not change.
        if (ps::favouritesOnMovedOrRenamed (child (root, "Dub"), child (root, "Echoes"), message) != 1)
            return 2;
        if (message != ps::favouritesNotSavedMessage())
            return 3;
        if (ps::favouritesOnDeleted (child (root, "Other.Q57Preset"), message) != 1)
            return 4;
        if (message != ps::favouritesNotSavedMessage())
            return 5;
        // Other is still in the stored list, as the delete above could not be saved. The failed
        // unstar therefore returns true.
        if (! ps::toggleFavourite (child (root, "Other.Q57Preset"), message))
            return 6; // unstar failed: still one
        if (message != ps::favouritesNotSavedMessage())
            return 7;
        if (ps::toggleFavourite (child (root, "New.Q57Preset"), message))
            return 8; // star failed: still none
        return ps::loadFavouritesList().size() == 2 ? 0 : 10;
    });

    EXPECT_EQ (code, 0);
    EXPECT_EQ (readBytes (copy), before);
    ::chmod (copy.getParentDirectory().getFullPathName().toRawUTF8(), 0755);
}

// Every writer of the settings file, on a disk that cannot take the new
// file: a file-size limit (a full disk, also for root) and a settings folder
// that is read-only (for an unprivileged user). Each says so as its Part
// says (the favourites' sentence, or false), and the file stays byte for
// byte as it was, with every favourite still in it.
TEST_F (PresetBankFavourites, EveryWriterThatCannotSaveLeavesTheFileAsItWas)
{
    const auto root = ps::presetRoot();
    const auto key = [&] (const char* relative) { return child (root, relative); };
    // The favourites' functions return a state or a count, so a failed save shows up in this
    // message and not in the result alone.
    const auto notSaved = [] (const juce::String& message) { return message == ps::favouritesNotSavedMessage(); };

    struct Writer
    {
        const char* what;
        std::function<bool()> failsAsSaid; // runs the writer; true when it reported the failure
        bool needsTheBank = false;         // looks at the preset files (not visible to the unprivileged child)
    };
    // The expected counts come from the starred list below: A and B lie in Fav, so a single preset
    // gives 1 and the folder gives 2. Prune has no message; its 0 means failure because one
    // missing entry out of three would otherwise be removed.
    const Writer writers[] = {
        { "star", [&] { juce::String m; return ! ps::toggleFavourite (key ("Fav/New.Q57Preset"), m) && notSaved (m); } },
        { "unstar", [&] { juce::String m; return ps::toggleFavourite (key ("Fav/A.Q57Preset"), m) && notSaved (m); } },
        { "rename a starred preset", [&] {
             juce::String m;
             return ps::favouritesOnMovedOrRenamed (key ("Fav/A.Q57Preset"), key ("Fav/~A.Q57Preset"), m) == 1 && notSaved (m);
         } },
        { "move a starred preset", [&] {
             juce::String m;
             return ps::favouritesOnMovedOrRenamed (key ("Fav/B.Q57Preset"), key ("Dub/B.Q57Preset"), m) == 1 && notSaved (m);
         } },
        { "rename a folder with stars", [&] {
             juce::String m;
             return ps::favouritesOnMovedOrRenamed (key ("Fav"), key ("Echoes"), m) == 2 && notSaved (m);
         } },
        { "move a folder with stars", [&] {
             juce::String m;
             return ps::favouritesOnMovedOrRenamed (key ("Fav"), key ("Dub/Fav"), m) == 2 && notSaved (m);
         } },
        { "trash a starred preset", [&] {
             juce::String m;
             return ps::favouritesOnDeleted (key ("Fav/A.Q57Preset"), m) == 1 && notSaved (m);
         } },
        { "trash a folder with stars", [&] {
             juce::String m;
             return ps::favouritesOnDeleted (key ("Fav"), m) == 2 && notSaved (m);
         } },
        { "prune a vanished favourite", [] { return ps::pruneMissingFavourites (true) == 0; }, true },
        { "the list itself", [] { return ! ps::saveFavourites ({ "Other.Q57Preset" }); } },
        { "labels", [] { return ! q57::writeGlobalSetting (q57::settingsKeys::labelsOn, 0); } },
        { "help lines", [] { return ! q57::writeGlobalSetting (q57::settingsKeys::tooltipOn, 0); } },
        { "Delay Bypass mode", [] { return ! q57::writeGlobalSetting (q57::settingsKeys::bypassKeepRunning, 1); } },
    };

    // Two starred presets that exist and one that has vanished (so that a
    // prune wants to write), beside the editor's three keys.
    preset ("Fav/A.Q57Preset");
    preset ("Fav/B.Q57Preset");
    const juce::StringArray starred { "Fav/A.Q57Preset", "Fav/B.Q57Preset", "Gone.Q57Preset" };
    const auto settings = q57::globalSettingsOptions().getDefaultFile();
    // Sets each option to the opposite of what its writer tries to store, for example labelsOn to
    // 1 where the writer sends 0. Each write would thus change the file. The fill runs again for
    // each writer, so none sees an earlier one's result.
    const auto fill = [&] {
        onMessage ([&] {
            ASSERT_TRUE (q57::writeGlobalSetting (q57::settingsKeys::labelsOn, 1));
            ASSERT_TRUE (q57::writeGlobalSetting (q57::settingsKeys::tooltipOn, 1));
            ASSERT_TRUE (q57::writeGlobalSetting (q57::settingsKeys::bypassKeepRunning, 0));
            ASSERT_TRUE (ps::saveFavourites (starred));
        });
    };

    for (auto& w : writers)
    {
        SCOPED_TRACE (w.what);

        // A file-size limit below the size of any new file.
        fill();
        const auto before = readBytes (settings);
        // Makes sure that the 60-byte limit below really gets in the way: a rewritten file of
        // similar size could not fit.
        ASSERT_GT (before.size(), 200u);
        bool said = false;
        onMessage ([&] {
            // The limit object ends with the lambda, so the checks that follow run without it.
            const q57test::ScopedFileSizeLimit full (60);
            said = w.failsAsSaid();
        });
        EXPECT_TRUE (said) << "file-size limit";
        EXPECT_EQ (readBytes (settings), before) << "file-size limit";
        EXPECT_EQ (list(), starred) << "file-size limit";
        // A failed save must also clear away the temporary file it had begun.
        EXPECT_TRUE (leftoverTempFiles (settings.getParentDirectory()).isEmpty()) << "file-size limit";

        // The child cannot see the preset files, so a prune there would not be judging the same
        // bank.
        if (w.needsTheBank)
            continue;

        // A copy of the file in a folder the unprivileged child may read but
        // not write.
        SharedScratch shared;
        const auto config = child (shared.folder, "config");
        const auto copy = child (config, settings.getRelativePathFrom (q57::userConfigHome()));
        // Uses the bytes taken after the fill, so the child starts from the same list and options
        // as the first half.
        writeBytes (copy, before);
        for (auto f = copy.getParentDirectory(); f != shared.folder; f = f.getParentDirectory())
            ::chmod (f.getFullPathName().toRawUTF8(), 0755);
        ::chmod (copy.getParentDirectory().getFullPathName().toRawUTF8(), 0555);
        ::chmod (copy.getFullPathName().toRawUTF8(), 0644);

        // Code 1 means that the writer did not report the failure, and 2 that the list read back
        // afterwards had changed.
        const int code = runUnprivileged ([&] {
            ::setenv ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);
            if (! w.failsAsSaid())
                return 1;
            return ps::loadFavouritesList() == starred ? 0 : 2;
        });
        EXPECT_EQ (code, 0) << "read-only folder";
        EXPECT_EQ (readBytes (copy), before) << "read-only folder";
        ::chmod (copy.getParentDirectory().getFullPathName().toRawUTF8(), 0755);
    }
}

// A settings file that is there but did not load (it cannot be read, or it
// is not a settings document) holds keys that a writer never saw. A writer
// must not put a file with its own key alone in its place: an unreadable file
// stays as it is and the writer says it failed; a damaged one is kept beside
// the new file, byte for byte. Readers see the defaults and change nothing.
// Run as "nobody" in a child (root ignores permissions), in a folder it may
// write to.
TEST_F (PresetBankFavourites, AWriterNeverDropsASettingsFileItCouldNotLoad)
{
    const auto root = ps::presetRoot();
    std::string valid;
    onMessage ([&] {
        ASSERT_TRUE (q57::writeGlobalSetting (q57::settingsKeys::labelsOn, 1));
        ASSERT_TRUE (ps::saveFavourites ({ "Fav/A.Q57Preset", "Fav/B.Q57Preset" }));
        // A snapshot of a good file with labels on and two stars. The cases reuse it whole, cut in
        // half or made unreadable.
        valid = readBytes (q57::globalSettingsOptions().getDefaultFile());
    });
    const juce::StringArray starred { "Fav/A.Q57Preset", "Fav/B.Q57Preset" };

    // What must have become of the old file after the write: untouched under its own name, moved
    // to a name ending in .damaged, or overwritten in the normal way.
    enum class Old
    {
        keptInPlace,
        keptAside,
        replaced
    };
    struct Case
    {
        const char* what;
        // No value and an empty string are different cases: a missing file is simply created,
        // while an empty one counts as damaged and is kept aside.
        std::optional<std::string> bytes; // none: no file
        mode_t fileMode = 0644, folderMode = 0777;
        bool asideTaken = false; // "<name>.damaged" already holds an earlier one
        Old old = Old::keptAside;
        bool loads = false;      // readers see the stored keys
        bool writeFails = false; // the new file cannot be written
    };
    // Entries that give no more than a name and bytes take the defaults: a damaged file, a
    // writable folder and the old file kept aside. The garbage bytes pass a length because they
    // contain a zero, where a plain string constructor would stop. When the new file cannot be
    // written, the old one must end up under its own name again.
    const Case cases[] = {
        { "unreadable", valid, 0000, 0777, false, Old::keptInPlace },
        { "garbage bytes", std::string ("\x01\x02 not settings \xff\xfe\x00 at all", 27) },
        { "truncated XML", valid.substr (0, valid.size() / 2) },
        { "empty", std::string() },
        { "another XML document", xmlHeader + "<PRESET name=\"x\"/>" },
        { "damaged, a copy already kept aside", std::string ("garbage"), 0644, 0777, true },
        { "damaged in a read-only folder", std::string ("garbage"), 0644, 0555, false, Old::keptInPlace },
        { "damaged, the new file cannot be written", std::string ("garbage"), 0644, 0777, false, Old::keptInPlace,
          false, true },
        { "valid", valid, 0644, 0777, false, Old::replaced, true },
        { "missing", std::nullopt, 0644, 0777, false, Old::replaced },
    };

    struct Writer
    {
        const char* what;
        std::function<int()> write; // 1 saved, 0 failed and said so, 2 anything else
        juce::String addedStar;     // the star it adds ("" for none)
    };
    const Writer writers[] = {
        { "a star", [&] {
             // Toggling a preset that is not in the list: true with no message is a saved star,
             // and false with the not-saved sentence is a reported failure. Any other pairing
             // gives 2, which no case accepts.
             juce::String m;
             const bool star = ps::toggleFavourite (child (root, "Fav/New.Q57Preset"), m);
             if (star && m.isEmpty())
                 return 1;
             return ! star && m == ps::favouritesNotSavedMessage() ? 0 : 2;
         },
          "Fav/New.Q57Preset" },
        { "a global option", [] { return q57::writeGlobalSetting (q57::settingsKeys::labelsOn, 0) ? 1 : 0; }, "" },
    };

    const auto relative = q57::globalSettingsOptions().getDefaultFile().getRelativePathFrom (q57::userConfigHome());
    // Ten cases with two writers each, and a fresh scratch folder every time, so no run sees files
    // that an earlier one left.
    for (auto& c : cases)
        for (auto& w : writers)
        {
            SCOPED_TRACE (juce::String (c.what) + ", " + w.what);

            SharedScratch shared;
            const auto config = child (shared.folder, "config");
            const auto target = child (config, relative);
            const auto dir = target.getParentDirectory();
            // Created explicitly because the missing case writes no file that would bring the
            // folder with it.
            dir.createDirectory();
            if (c.bytes)
            {
                // JUCE's replaceWithData deletes the file when it is given no bytes, so the empty
                // case has to use create().
                ASSERT_TRUE (c.bytes->empty() ? target.create().wasOk()
                                              : target.replaceWithData (c.bytes->data(), c.bytes->size()));
            }
            const juce::File damaged (target.getFullPathName() + ".damaged");
            // When .damaged is taken, the next copy must go to .damaged2 and the earlier one must
            // survive.
            const juce::File aside (target.getFullPathName() + (c.asideTaken ? ".damaged2" : ".damaged"));
            if (c.asideTaken)
                writeBytes (damaged, "earlier");
            // Modes are set last, after the files are in place, because some cases close the
            // folder or the file itself.
            for (auto f = dir; f != shared.folder; f = f.getParentDirectory())
                ::chmod (f.getFullPathName().toRawUTF8(), 0755);
            ::chmod (dir.getFullPathName().toRawUTF8(), c.folderMode);
            ::chmod (target.getFullPathName().toRawUTF8(), c.fileMode);

            const bool succeeds = c.old != Old::keptInPlace;
            const int code = runUnprivileged ([&] {
                ::setenv ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);
                // The names are taken before the first read, so a file that a reader moves or
                // creates shows up in the comparison below.
                const auto entries = entryNames (dir);
                // The default 7 is neither the stored 1 nor the 0 that the writer sends, so
                // getting it back proves that the setting was not loaded.
                if (q57::readGlobalSetting (q57::settingsKeys::labelsOn, 7) != (c.loads ? 1 : 7))
                    return 10;
                if (ps::loadFavouritesList() != (c.loads ? starred : juce::StringArray()))
                    return 11;
                if (entryNames (dir) != entries)
                    return 12; // a reader moved or wrote something
                // The fault is set up after the readers have run, just before the write it is
                // meant for.
                if (c.writeFails)
                    q57::safefile::failNextWriteForTesting (q57::safefile::Fault::renameFails);
                return w.write() == (succeeds ? 1 : 0) ? 0 : 20;
            });
            // The modes are opened again next, so that the checks can read a file that was left at
            // 0000.
            EXPECT_EQ (code, 0);
            ::chmod (dir.getFullPathName().toRawUTF8(), 0755);
            ::chmod (target.getFullPathName().toRawUTF8(), 0644);

            if (c.old == Old::keptInPlace)
            {
                // Reading c.bytes without a test is allowed here and in the next check: the one
                // case without bytes is marked as replaced.
                EXPECT_EQ (readBytes (target), *c.bytes) << "the file was changed";
            }
            if (c.old == Old::keptAside)
            {
                // The text (none) stands in for a missing copy, so the failure output says that
                // nothing was kept aside.
                EXPECT_EQ (aside.existsAsFile() ? readBytes (aside) : std::string ("(none)"), *c.bytes)
                    << "the file was not kept aside";
            }
            else
            {
                EXPECT_FALSE (aside.exists()) << "a file was moved aside";
            }
            if (c.asideTaken)
            {
                EXPECT_EQ (readBytes (damaged), "earlier");
            }
            EXPECT_TRUE (leftoverTempFiles (dir).isEmpty());

            // The favourites the settings file holds afterwards: the stored
            // ones wherever they were there to keep, and the new star.
            juce::StringArray expected;
            // The old stars are expected in two cases: the valid file, which loads, and the
            // unreadable one, which stays in place. After garbage was moved aside, the list holds
            // just the new star, or nothing if the option was written.
            if (c.bytes == valid && (c.loads || ! succeeds))
                expected = starred;
            if (succeeds && w.addedStar.isNotEmpty())
                expected.add (w.addedStar);
            // Opens the target directly instead of through the global settings, as this process
            // still uses its own config folder.
            juce::PropertiesFile after (target, q57::globalSettingsOptions());
            juce::StringArray stars;
            stars.addLines (after.getValue (q57::settingsKeys::favourites));
            stars.removeEmptyStrings();
            EXPECT_EQ (stars, expected);
            if (succeeds && w.addedStar.isEmpty())
            {
                EXPECT_EQ (after.getIntValue (q57::settingsKeys::labelsOn, 7), 0);
            }
        }
}

TEST_F (PresetBankFavourites, DeletingAFolderRemovesWhatIsInside)
{
    // Dub/a and dub/Deep/c go, which covers letter case and a deeper folder. Dubstep/b stays,
    // although its name begins with Dub.
    store ("Dub/a.Q57Preset\nDubstep/b.Q57Preset\ndub/Deep/c.Q57Preset\nTop.Q57Preset");
    const auto root = ps::presetRoot();
    onMessage ([&] {
        juce::String message;
        EXPECT_EQ (ps::favouritesOnDeleted (child (root, "Dub"), message), 2);
        EXPECT_EQ (message, "");
        EXPECT_EQ (ps::favouritesOnDeleted (child (root, "Nothing"), message), 0);
        // Every key lies below the root, yet passing the root itself must not empty the list.
        EXPECT_EQ (ps::favouritesOnDeleted (root, message), 0);
    });
    EXPECT_EQ (list(), juce::StringArray ({ "Dubstep/b.Q57Preset", "Top.Q57Preset" }));
}

TEST_F (PresetBankFavourites, PruneOnlyWhenFewAreMissing)
{
    struct Case
    {
        int entries, missing, removed;
    };
    // The cases mark the threshold: 4 missing out of 10 are removed, but at 5 out of 10, or 2 out
    // of 3, nothing is. A list with a single entry is the exception, where the one missing key
    // does go.
    const Case cases[] = { { 10, 1, 1 }, { 10, 2, 2 }, { 10, 4, 4 }, { 10, 5, 0 }, { 3, 2, 0 }, { 1, 1, 1 }, { 4, 0, 0 } };

    for (auto& c : cases)
    {
        juce::StringArray keys, kept;
        for (int i = 0; i < c.entries; ++i)
        {
            const auto key = "Fav/P" + juce::String (i) + ".Q57Preset";
            keys.add (key);
            // The cases reuse the same file names, so a preset made by an earlier case has to be
            // deleted. P1 exists after the first case, for example, and must be missing in the
            // second.
            if (i < c.missing)
                ps::fileForKey (key).deleteFile();
            else
            {
                preset (key);
                kept.add (key);
            }
        }
        store (keys.joinIntoString ("\n"));

        // Starts at a value that no case expects, so a prune that never ran cannot pass as 0.
        int removed = -1;
        onMessage ([&] {
            // With false nothing is removed, even when entries are missing. It runs first, so a
            // removal here would also upset the count taken next.
            EXPECT_EQ (ps::pruneMissingFavourites (false), 0);
            removed = ps::pruneMissingFavourites (true);
        });
        EXPECT_EQ (removed, c.removed) << c.entries << "/" << c.missing;
        // Pruning takes out all the missing keys or none of them, and what remains keeps its
        // stored order.
        EXPECT_EQ (list(), c.removed > 0 ? kept : keys) << c.entries << "/" << c.missing;
    }

    // A key that leads nowhere counts as missing.
    preset ("Fav/Ok.Q57Preset");
    // The middle key points out of the bank and leads to no preset. It is one of three, below the
    // threshold, so it is removed and the other two stay in order.
    store ("Fav/Ok.Q57Preset\n../escape.Q57Preset\nFav/Ok2.Q57Preset");
    preset ("Fav/Ok2.Q57Preset");
    onMessage ([] { EXPECT_EQ (ps::pruneMissingFavourites (true), 1); });
    EXPECT_EQ (list(), juce::StringArray ({ "Fav/Ok.Q57Preset", "Fav/Ok2.Q57Preset" }));
}

TEST_F (PresetBankFavourites, ExistingFavouritesInNaturalOrder)
{
    for (auto* key : { "Fav/x/10.Q57Preset", "Fav/x/9.Q57Preset", "Fav/x/B.Q57Preset", "Fav/x/a.Q57Preset",
                       "Fav/x.Q57Preset", "Fav/x/y/z.Q57Preset" })
        preset (key);
    // Eight keys are stored in mixed order and six come back. The missing preset and the absolute
    // path are left out.
    store ("Fav/x/10.Q57Preset\nFav/x/B.Q57Preset\nFav/x/9.Q57Preset\nFav/missing.Q57Preset\n"
           "Fav/x/y/z.Q57Preset\nFav/x/a.Q57Preset\n/etc/passwd\nFav/x.Q57Preset");

    juce::Array<juce::File> files;
    onMessage ([&] { files = ps::existingFavourites(); });

    juce::StringArray keys;
    for (auto& f : files)
        keys.add (ps::relativeKey (f));
    // Numbers compare by value, so 9 comes before 10, and letters ignore case, so a comes before
    // B. The presets directly in x precede those in its subfolder y, and the whole folder x
    // precedes the preset x beside it.
    EXPECT_EQ (keys, juce::StringArray ({ "Fav/x/9.Q57Preset", "Fav/x/10.Q57Preset", "Fav/x/a.Q57Preset",
                                          "Fav/x/B.Q57Preset", "Fav/x/y/z.Q57Preset", "Fav/x.Q57Preset" }));
}
