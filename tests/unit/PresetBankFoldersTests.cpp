// Bank root, seeding, bank keys and the small file-system tests of the bank.

#include "PresetBankTestHelpers.h"

#include <cstdlib>

using namespace bankTest;

namespace
{
// Changes one environment variable for the length of a scope and puts it back at the end, so a
// test cannot alter the folders that later tests in the same process look up. A null value unsets
// the variable, which is not the same as setting it to empty text.
struct ScopedEnv
{
    ScopedEnv (const char* name, const char* value)
        : variable (name)
    {
        // The old text is copied because setenv may overwrite what getenv points to. The flag
        // keeps a variable that was set but empty apart from one that was not set.
        if (const char* old = std::getenv (name))
            saved = old, hadValue = true;
        if (value != nullptr)
            ::setenv (name, value, 1);
        else
            ::unsetenv (name);
    }
    ~ScopedEnv()
    {
        if (hadValue)
            ::setenv (variable, saved.c_str(), 1);
        else
            ::unsetenv (variable);
    }
    // The pointer is kept, not the text, so the name must outlive the object. The string literals
    // passed in do.
    const char* variable;
    std::string saved;
    bool hadValue = false;
};

// The target is stored as given, so it may be relative to the link's own folder or name nothing at
// all. A failed ASSERT leaves just this helper; the calling test goes on.
void makeLink (const juce::File& link, const juce::String& target)
{
    ASSERT_EQ (::symlink (target.toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
}
} // namespace

TEST (PresetBankRoot, FolderPathFollowsAbsoluteDataHomeOnly)
{
    const auto home = juce::String (std::getenv ("HOME"));
    const juce::String tail = "/Veltrane/Q57 Skelmar/Presets";

    struct Case
    {
        const char* value;
        juce::String expected;
    };
    // An absolute path is used as it stands. A relative path, an empty one and an unset variable
    // all lead to the default below the home folder.
    const Case cases[] = {
        { "/srv/data", "/srv/data" + tail },
        { "relative/x", home + "/.local/share" + tail },
        { "", home + "/.local/share" + tail },
        { nullptr, home + "/.local/share" + tail },
    };

    for (auto& c : cases)
    {
        // Lives for one pass of the loop, so each case starts from the original environment. The
        // path is worked out anew on each call and follows the change.
        ScopedEnv env ("XDG_DATA_HOME", c.value);
        EXPECT_EQ (ps::presetFolderPath().getFullPathName(), c.expected) << (c.value ? c.value : "(unset)");
    }
}

TEST (PresetBankRoot, CreatedOnFirstUseAndFixedForTheProcess)
{
    const auto root = ps::presetRoot();
    EXPECT_TRUE (root.isDirectory());
    EXPECT_EQ (root, ps::presetFolderPath());
    EXPECT_EQ (ps::defaultPresetFile().getFullPathName(), root.getFullPathName() + "/Default.Q57Preset");

    // The root is settled once and does not follow a later change of the variable, unlike
    // presetFolderPath. Otherwise open presets and their keys could suddenly belong to different
    // banks.
    ScopedEnv env ("XDG_DATA_HOME", "/somewhere/else");
    EXPECT_EQ (ps::presetRoot(), root);

    const auto seeds = ps::systemSeedFolders();
    // The order matters, because the first folder that exists is the one that seeds a new bank:
    // the local installation comes before the system one.
    ASSERT_EQ (seeds.size(), 2);
    EXPECT_EQ (seeds[0].getFullPathName(), "/usr/local/share/Veltrane/Q57 Skelmar/Presets");
    EXPECT_EQ (seeds[1].getFullPathName(), "/usr/share/Veltrane/Q57 Skelmar/Presets");
}

// The paths are named in setup but not created, since whether the root and the seed folders exist
// is what decides the outcome. Each test creates just the ones it needs.
class PresetBankSeeding : public ::testing::Test
{
protected:
    void SetUp() override
    {
        scratch = q57test::freshFolder ("seeding");
        root = child (scratch, "user/Veltrane/Q57 Skelmar/Presets");
        localSeed = child (scratch, "local/Presets");
        systemSeed = child (scratch, "system/Presets");
    }
    void TearDown() override { scratch.deleteRecursively(); }

    // Three of these seven files are to be copied. The others fail one rule each: another
    // extension, an extension in the wrong case, a hidden name, and a plain name inside a hidden
    // folder.
    void fillSystemSeed()
    {
        writeBytes (child (systemSeed, "Init.Q57Preset"), "init");
        writeBytes (child (systemSeed, "Dub/Slow tape.Q57Preset"), "slow");
        writeBytes (child (systemSeed, "Dub/Deep/Space.Q57Preset"), "space");
        writeBytes (child (systemSeed, "Dub/readme.txt"), "not a preset");
        writeBytes (child (systemSeed, "Dub/lower.q57preset"), "wrong case");
        writeBytes (child (systemSeed, ".Hidden.Q57Preset"), "hidden");
        writeBytes (child (systemSeed, ".secret/Inside.Q57Preset"), "hidden folder");
    }

    juce::File scratch, root, localSeed, systemSeed;
};

TEST_F (PresetBankSeeding, CopiesTheFirstSeedFolderKeepingSubFoldersAndSkippingHidden)
{
    fillSystemSeed();

    // The first seed folder does not exist, so the search moves on to the second. The result is
    // the number of presets copied, and the missing parents of the root are created on the way.
    EXPECT_EQ (ps::prepareBankRoot (root, { localSeed, systemSeed }), 3);
    EXPECT_TRUE (root.isDirectory());
    EXPECT_EQ (readBytes (child (root, "Init.Q57Preset")), "init");
    EXPECT_EQ (readBytes (child (root, "Dub/Slow tape.Q57Preset")), "slow");
    EXPECT_EQ (readBytes (child (root, "Dub/Deep/Space.Q57Preset")), "space");
    EXPECT_FALSE (child (root, "Dub/readme.txt").exists());
    EXPECT_FALSE (child (root, "Dub/lower.q57preset").exists());
    EXPECT_FALSE (child (root, ".Hidden.Q57Preset").exists());
    EXPECT_FALSE (child (root, ".secret").exists());
    EXPECT_TRUE (leftoverTempFiles (child (root, "Dub")).isEmpty());
}

TEST_F (PresetBankSeeding, AnExistingFirstSeedFolderWinsEvenWhenEmpty)
{
    fillSystemSeed();
    localSeed.createDirectory();

    // The empty folder ends the search, so the full one after it is not used. The bank is still
    // created, with nothing in it.
    EXPECT_EQ (ps::prepareBankRoot (root, { localSeed, systemSeed }), 0);
    EXPECT_TRUE (root.isDirectory());
    EXPECT_EQ (root.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST_F (PresetBankSeeding, AnExistingBankIsNeverSeeded)
{
    fillSystemSeed();
    root.createDirectory();

    // An existing root is left alone even when it is empty, so presets that a user has deleted do
    // not come back.
    EXPECT_EQ (ps::prepareBankRoot (root, { systemSeed }), 0);
    EXPECT_FALSE (child (root, "Init.Q57Preset").exists());
}

TEST_F (PresetBankSeeding, TheRootItselfIsNoSeedFolder)
{
    // The root does not exist before the call and is created by it. Listing it as its own seed
    // must lead neither to a copy onto itself nor to an error.
    EXPECT_EQ (ps::prepareBankRoot (root, { root }), 0);
    EXPECT_TRUE (root.isDirectory());
}

TEST_F (PresetBankSeeding, LinksAreFollowedButCyclesEndTheWalk)
{
    writeBytes (child (systemSeed, "Dub/Slow.Q57Preset"), "slow");
    makeLink (child (systemSeed, "Dub/up"), "..");     // a folder linking to its parent
    // hop1 points to hop2, which leads back to the folder that holds them both. Comparing a link
    // with its direct target would miss this, so the walk has to know where the chain ends.
    makeLink (child (systemSeed, "Dub/hop1"), "hop2"); // a two-step chain back up
    makeLink (child (systemSeed, "Dub/hop2"), "../Dub");
    writeBytes (child (scratch, "elsewhere/Linked.Q57Preset"), "linked");
    makeLink (child (systemSeed, "Outside"), child (scratch, "elsewhere").getFullPathName());

    // One preset inside the seed folder and one behind the outside link make two. Any pass through
    // the cycle would copy "Slow" again under a longer path and raise the count.
    EXPECT_EQ (ps::prepareBankRoot (root, { systemSeed }), 2);
    EXPECT_EQ (readBytes (child (root, "Dub/Slow.Q57Preset")), "slow");
    EXPECT_EQ (readBytes (child (root, "Outside/Linked.Q57Preset")), "linked");
}

//==============================================================================
TEST (PresetBankKeys, RelativeKeyOnlyForStorableFilesInsideTheBank)
{
    const auto root = ps::presetRoot();
    const auto outside = q57test::freshFolder ("outside");

    struct Case
    {
        juce::File file;
        juce::String expected;
    };
    // A key is the path relative to the root, and an empty key means that the file cannot be
    // stored as one. That goes for the root itself, an empty file, paths that end up outside, and
    // names with a backslash, tab or line break, the same characters that fileForKey refuses.
    const Case cases[] = {
        { child (root, "Dub/Slow tape.Q57Preset"), "Dub/Slow tape.Q57Preset" },
        { child (root, "Top.Q57Preset"), "Top.Q57Preset" },
        { child (root, "a/~b/c.Q57Preset"), "a/~b/c.Q57Preset" },
        { root, "" },
        { juce::File(), "" },
        { child (outside, "x.Q57Preset"), "" },
        { child (root, "Tab\there.Q57Preset"), "" },
        { child (root, "Back\\slash.Q57Preset"), "" },
        { child (root, "Line\nbreak.Q57Preset"), "" },
        { child (root, "~Tilde.Q57Preset"), "~Tilde.Q57Preset" }, // a leading "~" is part of the name
        { child (root, "~/x.Q57Preset"), "~/x.Q57Preset" },
        { child (root, "a/../../x.Q57Preset"), "" },
    };

    for (auto& c : cases)
        EXPECT_EQ (ps::relativeKey (c.file), c.expected) << c.file.getFullPathName();
}

TEST (PresetBankKeys, FileForKeyNeverLeavesTheBank)
{
    const auto root = ps::presetRoot().getFullPathName();

    // Besides paths that climb out, these are spellings that would give one file several keys,
    // such as "a//b", "a/./b" and "Dub/". A part that starts with two dots is refused even when
    // more text follows, while dots inside a name, as in "x..y", are accepted below.
    const char* refused[] = { "", "..", "../x", "..x", "/etc/passwd", "~/../x", "~/../../x",
                              "a/../../x", "a/..", "a/./b", ".", "a//b", "Dub/", "a\\b", "a\tb",
                              "a\nb" };
    // A refusal is an empty file, which a caller has to check for before using the result.
    for (auto* key : refused)
        EXPECT_EQ (ps::fileForKey (key), juce::File()) << key;

    struct Case
    {
        const char* key;
        juce::String path;
    };
    // JUCE takes a path string that starts with "~" as absolute and expands it to a home folder,
    // so such a key cannot simply be resolved as a child path.
    const Case accepted[] = {
        { "Dub/Slow tape.Q57Preset", root + "/Dub/Slow tape.Q57Preset" },
        { "a/~b/x", root + "/a/~b/x" },
        { "x..y.Q57Preset", root + "/x..y.Q57Preset" },
        // A leading "~" is a name inside the bank, never the home folder.
        { "~", root + "/~" },
        { "~/x", root + "/~/x" },
        { "~root/x", root + "/~root/x" },
        { "~Beta.Q57Preset", root + "/~Beta.Q57Preset" },
        { "~Alpha.Q57Preset", root + "/~Alpha.Q57Preset" },
    };
    for (auto& c : accepted)
    {
        EXPECT_EQ (ps::fileForKey (c.key).getFullPathName(), c.path);
        // The way back has to give the identical key, or a stored key would no longer match the
        // file it came from.
        EXPECT_EQ (ps::relativeKey (ps::fileForKey (c.key)), juce::String (c.key));
    }
}

TEST (PresetBankKeys, KeyContainmentIgnoresCaseAndNeedsAWholeComponent)
{
    struct Case
    {
        const char* key;
        const char* folder;
        bool within;
    };
    // A folder contains itself, and letter case plays no part. A bare prefix is not enough:
    // "Dubstep/x" starts with "Dub", but its first component is another name. An empty folder key
    // contains nothing, so it cannot stand for the whole bank.
    const Case cases[] = {
        { "Dub/x", "dub", true },
        { "Dub", "Dub", true },
        { "DUB", "dub", true },
        { "Dub/a/b", "Dub/A", true },
        { "Dubstep/x", "Dub", false },
        { "Du", "Dub", false },
        { "x", "", false },
        { "", "", false },
    };
    for (auto& c : cases)
        EXPECT_EQ (ps::isKeyWithin (c.key, c.folder), c.within) << c.key << " in " << c.folder;
}

TEST (PresetBankKeys, TemporaryFileNames)
{
    struct Case
    {
        const char* name;
        bool temp;
    };
    // The name must end in "_temp" and one to eight lower-case hex digits, with something before
    // it. Nine digits, capitals or an "x" disqualify it. In "x_temp_temp9" the last "_temp" is the
    // one that counts.
    const Case cases[] = {
        { "Mine_temp1a2b3c4d", true },
        { "A_tempf", true },
        { "x_temp_temp9", true },
        { "_temp12", false },
        { "Mine_temp", false },
        { "Mine_temp123456789", false },
        { "Mine_tempABC", false },
        { "Mine_temp12x", false },
        { "Plain", false },
    };
    for (auto& c : cases)
        EXPECT_EQ (ps::isTempName (c.name), c.temp) << c.name;
}

//==============================================================================
TEST (PresetBankFolders, EnsureFolderCreatesMissingParents)
{
    const auto base = bankFolder ("EnsureFolder");

    EXPECT_TRUE (ps::ensureFolderInBank (child (base, "a/b/c")).wasOk());
    EXPECT_TRUE (child (base, "a/b/c").isDirectory());
    // Asking for a folder that exists is a success, so callers need not look first.
    EXPECT_TRUE (ps::ensureFolderInBank (child (base, "a/b/c")).wasOk()); // already there

    writeBytes (child (base, "file"), "x");
    // A file blocks the path, so the folder cannot be made. The failure must carry a message,
    // since an empty one would leave nothing to show.
    const auto blocked = ps::ensureFolderInBank (child (base, "file/sub"));
    EXPECT_TRUE (blocked.failed());
    EXPECT_TRUE (blocked.getErrorMessage().isNotEmpty());
    base.deleteRecursively();
}

TEST (PresetBankFolders, CountFolderContentsSkipsHiddenAndSurvivesLinkCycles)
{
    const auto f = bankFolder ("Counting");
    // The three presets are a, b and Sub/c. Anything under a hidden folder is left out along with
    // hidden files, and the folder "Sub" itself counts as neither kind.
    for (auto* name : { "a.Q57Preset", "b.Q57Preset", "Sub/c.Q57Preset", "x.txt", "Sub/y.txt", ".hidden",
                        ".hid/d.Q57Preset", "Sub/e.q57preset" })
        writeBytes (child (f, name), "x");

    makeLink (child (f, "Sub/up"), "..");
    makeLink (child (f, "Sub/hop1"), "hop2");
    makeLink (child (f, "Sub/hop2"), "../Sub");
    makeLink (child (f, "dangling"), "nowhere");

    // The starting values of -1 cannot be results, so they show that the call sets both numbers.
    int presets = -1, others = -1;
    ps::countFolderContents (f, presets, others);
    EXPECT_EQ (presets, 3);
    EXPECT_EQ (others, 4); // x.txt, y.txt, e.q57preset (case counts), the dangling link

    // A file or a missing path in place of a folder sets both counts to 0; the earlier 3 and 4
    // must not remain.
    ps::countFolderContents (child (f, "a.Q57Preset"), presets, others);
    EXPECT_EQ (presets, 0);
    EXPECT_EQ (others, 0);
    ps::countFolderContents (child (f, "missing"), presets, others);
    EXPECT_EQ (presets, 0);
    EXPECT_EQ (others, 0);
    f.deleteRecursively();
}

TEST (PresetBankFolders, CountOfTheSpecimenFolder)
{
    const auto f = bankFolder ("Specimen");
    for (auto* name : { "1.Q57Preset", "2.Q57Preset", "3.Q57Preset", "a.txt", "b.txt", ".hidden" })
        writeBytes (child (f, name), "x");

    int presets = 0, others = 0;
    ps::countFolderContents (f, presets, others);
    EXPECT_EQ (presets, 3);
    EXPECT_EQ (others, 2);
    f.deleteRecursively();
}

TEST (PresetBankFolders, NameOnDisk)
{
    const auto onlyLower = bankFolder ("OnDiskLower");
    writeBytes (child (onlyLower, "slow.Q57Preset"), "x");
    // Without an exact match, a name that differs just in letter case is found and returned in its
    // stored spelling.
    EXPECT_EQ (ps::onDiskFileName (child (onlyLower, "Slow.Q57Preset")), "slow.Q57Preset");

    const auto both = bankFolder ("OnDiskBoth");
    writeBytes (child (both, "slow.Q57Preset"), "x");
    writeBytes (child (both, "Slow.Q57Preset"), "x");
    // With both spellings present the exact one wins, whatever order the folder is listed in.
    // Having both needs a file system that tells letter case apart.
    EXPECT_EQ (ps::onDiskFileName (child (both, "Slow.Q57Preset")), "Slow.Q57Preset");

    const auto neither = bankFolder ("OnDiskNeither");
    EXPECT_EQ (ps::onDiskFileName (child (neither, "Slow.Q57Preset")), "");
    // A missing folder gives the same empty answer as a missing file.
    EXPECT_EQ (ps::onDiskFileName (child (neither, "gone/Slow.Q57Preset")), "");

    for (auto& f : { onlyLower, both, neither })
        f.deleteRecursively();
}

TEST (PresetBankFolders, ChangedOnDisk)
{
    const auto f = bankFolder ("Changed");
    const auto preset = child (f, "P.Q57Preset");
    writeBytes (preset, "x");
    const auto loadedAt = ps::modificationTimeMs (preset);

    // Times are kept in whole seconds, so the recorded and the current time must both be cut the
    // same way or an unchanged file would seem changed.
    EXPECT_EQ (loadedAt % 1000, 0);
    EXPECT_FALSE (ps::changedOnDisk (preset, loadedAt));
    EXPECT_FALSE (ps::changedOnDisk (child (f, "Missing.Q57Preset"), 0)); // nothing recorded
    // With a time on record, a file that has vanished counts as changed.
    EXPECT_TRUE (ps::changedOnDisk (child (f, "Missing.Q57Preset"), loadedAt));

    // Five seconds is well above the one-second resolution; a shift of a few milliseconds could be
    // lost when the time is cut.
    preset.setLastModificationTime (juce::Time (loadedAt + 5000));
    EXPECT_TRUE (ps::changedOnDisk (preset, loadedAt));
    f.deleteRecursively();
}

TEST (PresetBankFolders, LoadedFileGoneMessages)
{
    // What is found at the path picks the message: a folder in the file's place, nothing there, or
    // no parent folder either. The last two both lack the file, so the parent has to be looked at
    // to tell them apart.
    const auto f = bankFolder ("Gone");
    child (f, "NowAFolder.Q57Preset").createDirectory();

    EXPECT_EQ (ps::loadedFileGoneMessage (child (f, "NowAFolder.Q57Preset")),
               "A folder now has the loaded preset's name. The preset file is gone. Use SAVE AS.");
    EXPECT_EQ (ps::loadedFileGoneMessage (child (f, "Deleted.Q57Preset")),
               "The loaded preset's file is gone (moved or deleted outside Q57). Use SAVE AS.");
    EXPECT_EQ (ps::loadedFileGoneMessage (child (f, "NoFolder/Deleted.Q57Preset")),
               "The folder that held the loaded preset was renamed, moved or deleted outside Q57. "
               "Q57 does not guess which folder it became. Open the preset again, or use SAVE AS.");
    f.deleteRecursively();
}
