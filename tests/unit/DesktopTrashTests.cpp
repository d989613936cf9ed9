// The home Trash writer: info files, names, no-replace moves and failures.

#include "browser/model/DesktopTrash.h"
#include "core/UserFolders.h"
#include "core/bank/SafeFileOps.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace tr = q57::trash;
namespace sf = q57::safefile;

namespace
{
// folder must be an absolute path. name may span several levels, such as "sub/p.Q57Preset".
juce::File at (const juce::File& folder, const juce::String& name)
{
    return juce::File (folder.getFullPathName() + "/" + name);
}

// Uses lstat, so a link reports its own mode and not its target's. The mask drops the file type
// and keeps the permission bits; -1 for an absent entry can equal no real mode.
int modeOf (const juce::File& f)
{
    struct stat st;
    return ::lstat (f.getFullPathName().toRawUTF8(), &st) == 0 ? (int) (st.st_mode & 07777) : -1;
}

// Sorted, with case taken into account, so results do not depend on the order the file system
// lists them in. A folder that does not exist gives an empty list.
juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
        names.add (f.getFileName());
    names.sort (false);
    return names;
}

struct DesktopTrash : ::testing::Test
{
    void SetUp() override
    {
        work = q57test::freshFolder ("trash-test");
        bank = at (work, "bank");
        // Only named here, not created, so each test sees whether the writer makes the folder
        // itself.
        trash = at (work, "Trash");
        ASSERT_TRUE (bank.createDirectory());
    }
    void TearDown() override
    {
        // Both settings live outside the fixture and would carry over into the next test. They are
        // reset here so that this also happens when an ASSERT ends a test early.
        sf::setBeforeMoveHookForTesting ({});
        sf::simulateNoReplaceUnsupportedForTesting (false);
        work.deleteRecursively();
    }

    // Creates or overwrites an item in the bank. EXPECT is used because ASSERT cannot return from
    // a function with a result.
    juce::File file (const juce::String& name, const juce::String& text = "preset") const
    {
        auto f = at (bank, name);
        EXPECT_TRUE (f.replaceWithText (text));
        return f;
    }
    juce::File files (const juce::String& name) const { return at (at (trash, "files"), name); }
    // The suffix goes after the complete stored name, so the partner of files/a.Q57Preset.2 is
    // info/a.Q57Preset.2.trashinfo.
    juce::File info (const juce::String& name) const { return at (at (trash, "info"), name + ".trashinfo"); }

    juce::File work, bank, trash;
};
} // namespace

TEST (DesktopTrashText, PercentEncodesEveryByteOutsideTheUnreservedSet)
{
    struct Case
    {
        const char* path;
        const char* encoded;
    };
    // Encoding works on UTF-8 bytes: the two bytes of the accented letter become "%C3%A9", in
    // upper-case hex. Slashes stay as separators, and "%" itself becomes "%25" so that the text
    // can be decoded without doubt.
    const Case cases[] = {
        { "/a b/c", "/a%20b/c" },
        { "/caf\xc3\xa9", "/caf%C3%A9" },
        { "/AZaz09-._~/x", "/AZaz09-._~/x" },
        { "/100%+[x]#?&", "/100%25%2B%5Bx%5D%23%3F%26" },
        { "/\xe2\x82\xac\t", "/%E2%82%AC%09" },
    };
    for (auto& c : cases)
        EXPECT_EQ (tr::percentEncodePath (juce::String::fromUTF8 (c.path)), c.encoded) << c.path;
}

TEST_F (DesktopTrash, WritesTheInfoFileWithMode0600AndMovesTheItem)
{
    const auto item = file (juce::String::fromUTF8 ("My caf\xc3\xa9.Q57Preset"), "keep me");
    const auto before = juce::Time::getCurrentTime();

    ASSERT_EQ (tr::moveToTrash (item, trash), tr::Outcome::moved);

    const auto name = item.getFileName();
    EXPECT_FALSE (sf::entryExists (item));
    EXPECT_EQ (files (name).loadFileAsString(), "keep me");
    EXPECT_EQ (modeOf (info (name)), 0600);

    const auto text = info (name).loadFileAsString();
    juce::StringArray lines;
    lines.addTokens (text, "\n", "");
    ASSERT_EQ (lines.size(), 4) << text; // three lines, each ending in a line feed
    EXPECT_EQ (lines[0], "[Trash Info]");
    // Only the item name is written in encoded form here, so the match relies on the bank's own
    // path holding no character that needs encoding.
    EXPECT_EQ (lines[1], "Path=" + bank.getFullPathName() + "/My%20caf%C3%A9.Q57Preset");
    EXPECT_EQ (lines[3], "");

    ASSERT_TRUE (lines[2].startsWith ("DeletionDate="));
    const auto date = lines[2].fromFirstOccurrenceOf ("=", false, false);
    ASSERT_EQ (date.length(), 19) << date;
    // juce::Time counts months from 0, so "03" is passed as 2. The final true reads the fields as
    // local time.
    const auto t = juce::Time (date.substring (0, 4).getIntValue(), date.substring (5, 7).getIntValue() - 1,
                               date.substring (8, 10).getIntValue(), date.substring (11, 13).getIntValue(),
                               date.substring (14, 16).getIntValue(), date.substring (17, 19).getIntValue(), 0, true);
    // Formatting the parsed time again checks what the substrings skip: the dashes, the T, the
    // colons and the leading zeros.
    EXPECT_EQ (date, t.formatted ("%Y-%m-%dT%H:%M:%S"));
    // The written date has no milliseconds, so it can lie slightly before the time taken earlier;
    // hence the absolute difference.
    EXPECT_LE (std::abs ((t - before).inSeconds()), 5.0) << date;
}

TEST_F (DesktopTrash, ASecondItemOfTheSameNameGetsTheNextSuffix)
{
    const auto first = file ("a.Q57Preset", "one");
    ASSERT_EQ (tr::moveToTrash (first, trash), tr::Outcome::moved);
    const auto second = file ("a.Q57Preset", "two");
    ASSERT_EQ (tr::moveToTrash (second, trash), tr::Outcome::moved);

    EXPECT_EQ (namesIn (at (trash, "files")), juce::StringArray ("a.Q57Preset", "a.Q57Preset.2"));
    // "a.Q57Preset.2.trashinfo" sorts first because "2" comes before "t". The suffix starts at 2
    // and follows the extension.
    EXPECT_EQ (namesIn (at (trash, "info")), juce::StringArray ("a.Q57Preset.2.trashinfo", "a.Q57Preset.trashinfo"));
    EXPECT_EQ (files ("a.Q57Preset").loadFileAsString(), "one");
    EXPECT_EQ (files ("a.Q57Preset.2").loadFileAsString(), "two");
    // The info file records the original path without the suffix, so the item can go back under
    // its old name. The line feeds on both sides pin the complete line.
    EXPECT_TRUE (info ("a.Q57Preset.2").loadFileAsString().contains ("\nPath=" + second.getFullPathName() + "\n"));
}

TEST_F (DesktopTrash, NeverReplacesWhatHoldsTheNameAlready)
{
    // Another program's info file, a stored item without info file, a dangling
    // link, and a name that appears between our check and the move.
    struct Case
    {
        const char* what;
        std::function<void (DesktopTrash&)> prepare;
        // Runs through the hook just before the move, after the name was found free.
        std::function<void (DesktopTrash&)> duringMove;
        // The text info/x must still hold afterwards, or null if info/x must not exist at all.
        const char* leftInInfo;
    };
    const Case cases[] = {
        { "info file", [] (DesktopTrash& t) { EXPECT_TRUE (t.info ("x").replaceWithText ("theirs")); }, {}, "theirs" },
        { "stored item", [] (DesktopTrash& t) { EXPECT_TRUE (t.files ("x").replaceWithText ("theirs")); }, {}, nullptr },
        { "dangling link",
          [] (DesktopTrash& t) { EXPECT_EQ (::symlink ("/nowhere", t.files ("x").getFullPathName().toRawUTF8()), 0); },
          {},
          nullptr },
        { "race", {}, [] (DesktopTrash& t) { EXPECT_TRUE (t.files ("x").replaceWithText ("theirs")); }, nullptr },
    };

    // Runs the four cases with the no-replace flag and again without it, since the replacement
    // path must protect existing entries just as well.
    for (bool noFlag : { false, true })
        for (auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.what) + (noFlag ? " without the no-replace flag" : ""));
            sf::simulateNoReplaceUnsupportedForTesting (noFlag);
            EXPECT_TRUE (at (trash, "files").createDirectory() && at (trash, "info").createDirectory());
            // Made anew in each round, because the round before moved it away.
            const auto item = file ("x", "ours");
            if (c.prepare)
                c.prepare (*this);
            if (c.duringMove)
                sf::setBeforeMoveHookForTesting ([this, &c] { c.duringMove (*this); });

            ASSERT_EQ (tr::moveToTrash (item, trash), tr::Outcome::moved);
            // The hook refers to the loop's case, so it is cleared before the round goes on.
            sf::setBeforeMoveHookForTesting ({});

            // In all four cases the first name is lost and the item lands on the next one.
            EXPECT_EQ (files ("x.2").loadFileAsString(), "ours");
            EXPECT_TRUE (info ("x.2").existsAsFile());
            if (c.leftInInfo != nullptr)
            {
                EXPECT_EQ (info ("x").loadFileAsString(), c.leftInInfo);
            }
            else
            {
                EXPECT_FALSE (sf::entryExists (info ("x"))); // our own info file was taken back
            }
            // False for the info file case, where files/x was never made, and for the dangling
            // link, whose target does not exist. The other two must keep their content.
            if (files ("x").existsAsFile())
            {
                EXPECT_EQ (files ("x").loadFileAsString(), "theirs");
            }
            EXPECT_TRUE (trash.deleteRecursively());
        }
}

TEST_F (DesktopTrash, MovesAFolderWithEverythingInIt)
{
    const auto folder = at (bank, "Live");
    ASSERT_TRUE (at (folder, "sub").createDirectory());
    ASSERT_TRUE (at (folder, "sub/p.Q57Preset").replaceWithText ("p"));
    ASSERT_TRUE (at (folder, "notes.txt").replaceWithText ("n"));

    ASSERT_EQ (tr::moveToTrash (folder, trash), tr::Outcome::moved);

    EXPECT_FALSE (sf::entryExists (folder));
    EXPECT_EQ (at (files ("Live"), "sub/p.Q57Preset").loadFileAsString(), "p");
    EXPECT_EQ (at (files ("Live"), "notes.txt").loadFileAsString(), "n");
    EXPECT_TRUE (info ("Live").loadFileAsString().contains ("\nPath=" + folder.getFullPathName() + "\n"));
}

TEST_F (DesktopTrash, AMissingItemIsReportedAsGoneAndTouchesNothing)
{
    EXPECT_EQ (tr::moveToTrash (at (bank, "never.Q57Preset"), trash), tr::Outcome::gone);
    EXPECT_EQ (tr::moveToTrash (juce::File(), trash), tr::Outcome::gone);
    // The item is checked before any folder is made, so asking for something that is not there
    // leaves no empty Trash behind.
    EXPECT_FALSE (sf::entryExists (trash));
}

TEST_F (DesktopTrash, AFailedMoveLeavesTheItemAndNoInfoFile)
{
    // /dev/shm is another file system here: a rename cannot reach the Trash,
    // and the item must not be copied and deleted instead.
    struct stat shm, home;
    // The order matters: the device numbers are compared only after both stat calls have filled
    // their structures.
    if (::stat ("/dev/shm", &shm) != 0 || ::stat (work.getFullPathName().toRawUTF8(), &home) != 0 || shm.st_dev == home.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";

    const auto elsewhere = juce::File ("/dev/shm").getNonexistentChildFile ("q57-trash-test", "");
    ASSERT_TRUE (elsewhere.createDirectory());
    const auto item = at (elsewhere, "far.Q57Preset");
    ASSERT_TRUE (item.replaceWithText ("far"));

    for (bool noFlag : { false, true })
    {
        sf::simulateNoReplaceUnsupportedForTesting (noFlag);
        EXPECT_EQ (tr::moveToTrash (item, trash), tr::Outcome::failed) << noFlag;
        EXPECT_EQ (item.loadFileAsString(), "far");
        // The info file is written before the move, so a move that fails has to take it back.
        // Otherwise the Trash would list an item it does not hold.
        EXPECT_TRUE (namesIn (at (trash, "info")).isEmpty());
        EXPECT_TRUE (namesIn (at (trash, "files")).isEmpty());
    }
    elsewhere.deleteRecursively();
}

TEST_F (DesktopTrash, FailsWhenAllThousandNamesAreTaken)
{
    ASSERT_TRUE (at (trash, "info").createDirectory());
    // Takes x and then x.2 to x.1000, which makes 1000 names in all; there is no x.1. Info files
    // alone are enough to block a name.
    for (int i = 1; i <= 1000; ++i)
        ASSERT_TRUE (info (i == 1 ? juce::String ("x") : "x." + juce::String (i)).create());
    const auto item = file ("x", "ours");

    EXPECT_EQ (tr::moveToTrash (item, trash), tr::Outcome::failed);
    EXPECT_EQ (item.loadFileAsString(), "ours");
    // Still 1000: the writer gave up without adding x.1001 and without removing an info file that
    // was not its own.
    EXPECT_EQ (namesIn (at (trash, "info")).size(), 1000);
    EXPECT_TRUE (namesIn (at (trash, "files")).isEmpty());
}

TEST_F (DesktopTrash, CreatesMissingFoldersWithMode0700AndRefusesAFileInTheirPlace)
{
    const auto deep = at (work, "data/share/Trash");
    ASSERT_EQ (tr::moveToTrash (file ("a"), deep), tr::Outcome::moved);
    // Each level that had to be created is private to the user, not just the Trash folder itself.
    for (auto* sub : { "data", "data/share", "data/share/Trash", "data/share/Trash/files", "data/share/Trash/info" })
        EXPECT_EQ (modeOf (at (work, sub)), 0700) << sub;

    ASSERT_TRUE (trash.createDirectory() && at (trash, "info").createDirectory());
    // A regular file where the files folder belongs cannot be used or replaced, so the move must
    // fail with the item still in the bank.
    ASSERT_TRUE (at (trash, "files").replaceWithText ("not a folder"));
    const auto item = file ("b");
    EXPECT_EQ (tr::moveToTrash (item, trash), tr::Outcome::failed);
    EXPECT_TRUE (item.existsAsFile());
    EXPECT_TRUE (namesIn (at (trash, "info")).isEmpty());
}

TEST_F (DesktopTrash, TheHomeTrashLiesInTheBanksDataFolder)
{
    // Copied into a String at once, because setenv may invalidate the pointer that getenv
    // returned.
    const juce::String saved (std::getenv ("XDG_DATA_HOME"));
    const auto home = juce::String (std::getenv ("HOME"));
    struct Case
    {
        const char* value;
        juce::String expected;
    };
    const Case cases[] = {
        { "/srv/data", "/srv/data/Trash" },
        { "relative/data", home + "/.local/share/Trash" },
        { "~/data", home + "/.local/share/Trash" }, // the core's rule: only "/" counts as absolute
    };
    for (auto& c : cases)
    {
        ::setenv ("XDG_DATA_HOME", c.value, 1);
        EXPECT_EQ (tr::homeTrashFolder().getFullPathName(), c.expected) << c.value;
    }
    ::setenv ("XDG_DATA_HOME", saved.toRawUTF8(), 1);

    // Called without a folder, so the item goes to the home Trash. The variable was put back
    // first, so that this and userDataHome() below agree on the place.
    const auto item = file ("home.Q57Preset", "h");
    ASSERT_EQ (tr::moveToTrash (item), tr::Outcome::moved);
    const auto stored = juce::File (q57::userDataHome().getFullPathName() + "/Trash/files/home.Q57Preset");
    EXPECT_EQ (stored.loadFileAsString(), "h");
    // These two files lie outside the work folder that TearDown deletes, so the test removes them
    // itself.
    EXPECT_TRUE (stored.deleteFile());
    EXPECT_TRUE (juce::File (q57::userDataHome().getFullPathName() + "/Trash/info/home.Q57Preset.trashinfo").deleteFile());
}
