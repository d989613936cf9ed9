// The folder list, a folder's preset list and the bank order.

#include "BankTestBank.h"
#include "browser/model/BankLists.h"

using namespace bankTest;

namespace
{
juce::StringArray relativeTo (const juce::File& root, const juce::Array<juce::File>& files)
{
    juce::StringArray out;
    // The root has no path below itself, so it gets a marker no folder in these tests is called.
    for (auto& f : files)
        out.add (f == root ? juce::String ("<root>") : f.getRelativePathFrom (root));
    return out;
}
} // namespace

TEST (BankLists, FoldersAreInNaturalComponentOrderAfterTheRoot)
{
    TestBank bank;
    // The last accented name is split into two literals because a hex escape takes every hex digit
    // that follows. The c of "code" would otherwise be read as part of \xaf.
    for (auto* f : { "Pads 10", "Pads/Dark", "pads", "Pads 2", "~Home", "Pads/Dark/Deeper", "\xc3\x9cn\xc3\xaf"
                                                                                            "code",
                     "a.b" })
        bank.folder (juce::String::fromUTF8 (f));

    const auto list = q57::listBankFolders (bank.root);
    const auto folders = relativeTo (bank.root, list);
    // Eight paths are created, Pads appears as the parent of Pads/Dark, and the root makes ten.
    ASSERT_EQ (folders.size(), 10);
    EXPECT_EQ (folders[0], "<root>");

    // Against JUCE's own natural order, component by component.
    auto before = [] (const juce::String& a, const juce::String& b) {
        const auto x = juce::StringArray::fromTokens (a, "/", {}), y = juce::StringArray::fromTokens (b, "/", {});
        // The first component that differs decides. Pads/Dark comes before Pads 2 because Pads is
        // less than Pads 2; compared as whole strings, the blank would sort before the slash and
        // turn them round.
        for (int i = 0; i < juce::jmin (x.size(), y.size()); ++i)
            if (const int c = x[i].compareNatural (y[i], false); c != 0)
                return c < 0;
        // When all shared components are equal the shorter path goes first, which puts a parent
        // ahead of its own folders.
        return x.size() < y.size();
    };
    // It starts at 2 because entry 0 is the root's marker and not a path. Asking that no folder
    // belongs before its predecessor lets ties such as Pads and pads pass.
    for (int i = 2; i < folders.size(); ++i)
        EXPECT_FALSE (before (folders[i], folders[i - 1])) << folders[i - 1] << " then " << folders[i];

    // pads and Pads compare equal and come in either order; a folder comes
    // right before its own folders, and numbers compare as numbers.
    const int pads = folders.indexOf ("Pads"), lowerPads = folders.indexOf ("pads");
    EXPECT_EQ (std::abs (pads - lowerPads), 1);
    const int dark = folders.indexOf ("Pads/Dark");
    // Both one-component names come before Pads/Dark whichever of them is first, as pads equals
    // Pads without case and is shorter. Hence the later of the two plus one.
    EXPECT_EQ (dark, juce::jmax (pads, lowerPads) + 1);
    EXPECT_EQ (folders.indexOf ("Pads/Dark/Deeper"), dark + 1);
    // The bank index sorts whole paths and has Pads 2/x before Pads/x. Here the subfolders of Pads
    // come first, so the two orders must not be mixed up.
    EXPECT_EQ (folders.indexOf ("Pads 2"), dark + 2);
    EXPECT_EQ (folders.indexOf ("Pads 10"), dark + 3);
    // A leading "~" is part of the name: the folder is inside the bank.
    EXPECT_TRUE (list[folders.indexOf ("~Home")].isAChildOf (bank.root));
    EXPECT_TRUE (folders.contains (juce::String::fromUTF8 ("\xc3\x9cn\xc3\xaf"
                                                           "code")));
}

TEST (BankLists, DotFoldersAndLinkedFoldersAreNotListed)
{
    TestBank bank;
    // Inside has no dot of its own. It is left out because the walk does not enter a dot-folder.
    bank.folder (".hidden/Inside");
    bank.folder ("Real");
    // The link points at a folder that is listed, so following it would show Real a second time
    // under another name.
    ASSERT_EQ (::symlink (bank.path ("Real").getFullPathName().toRawUTF8(), bank.path ("Link").getFullPathName().toRawUTF8()), 0);
    EXPECT_EQ (relativeTo (bank.root, q57::listBankFolders (bank.root)), juce::StringArray ({ "<root>", "Real" }));
}

TEST (BankLists, APresetListLiftsTheFirstDefaultToTheTop)
{
    struct Case
    {
        const char* what;
        std::vector<const char*> names;
        std::vector<const char*> expected;
    };
    // The first row without the lift would be a, b, Default. The match ignores case but the name
    // keeps its spelling, and the rest stays in natural order.
    const Case cases[] = {
        { "Default among others", { "b", "Default", "a" }, { "Default", "a", "b" } },
        { "upper case", { "b", "DEFAULT", "a" }, { "DEFAULT", "a", "b" } },
        { "lower case", { "Z", "default" }, { "default", "Z" } },
        { "numbers in names", { "Pad 10", "Pad 2", "Default" }, { "Default", "Pad 2", "Pad 10" } },
        { "no Default", { "c", "b" }, { "b", "c" } },
        { "Default already first", { "Default" }, { "Default" } },
    };

    for (auto& c : cases)
    {
        TestBank bank;
        // The presets are created in the order given, which differs from the expected one in the
        // rows with several names.
        for (auto* n : c.names)
            bank.dummy (juce::String ("F/") + n);
        juce::StringArray expected;
        for (auto* n : c.expected)
            expected.add (juce::String (n) + ".Q57Preset");
        juce::StringArray got;
        for (auto& f : q57::listFolderPresets (bank.path ("F")))
            got.add (f.getFileName());
        EXPECT_EQ (got, expected) << c.what;
    }
}

TEST (BankLists, APresetListKeepsDotNamesButNotResourceForksLeftoversFoldersOrPipes)
{
    TestBank bank;
    // A dot-name is kept in a folder's list, although the bank index leaves it out. Only the ._
    // form is dropped here, the one macOS uses for resource forks.
    for (auto* n : { "F/.dot", "F/._fork", "F/x_temp1a", "F/Lower" })
        bank.dummy (n);
    // A folder may carry the preset extension, and so may the pipe below: the name alone does not
    // make a preset.
    bank.folder ("F/Folder.Q57Preset");
    writeBytes (bank.path ("F/Other.txt"), "x");
    ASSERT_EQ (::mkfifo (bank.path ("F/Pipe.Q57Preset").getFullPathName().toRawUTF8(), 0600), 0);

    juce::StringArray got;
    for (auto& f : q57::listFolderPresets (bank.path ("F")))
        got.add (f.getFileName());
    // x_temp1a is what an interrupted save leaves: no preset, but still there.
    EXPECT_EQ (got.joinIntoString (", "), ".dot.Q57Preset, Lower.Q57Preset");
    EXPECT_TRUE (bank.path ("F/x_temp1a.Q57Preset").existsAsFile());
}

TEST (BankLists, BankOrderGroupsByFolderWithTheRootFirst)
{
    TestBank bank;
    for (auto* n : { "z", "Default", "Pads/b", "Pads/Default", "Pads/a", "Pads 2/only", "Pads/Dark/d" })
        bank.dummy (n);

    // The folder list decides the order of the groups, and each group is that folder's own preset
    // list.
    const auto order = relativeTo (bank.root, q57::bankOrder (q57::listBankFolders (bank.root)));
    // The lift of Default works within a folder: the root's own comes first of all, the one in
    // Pads only before a and b. Pads/Dark comes before Pads 2, as in the folder list.
    EXPECT_EQ (order, juce::StringArray ({ "Default.Q57Preset", "z.Q57Preset", "Pads/Default.Q57Preset", "Pads/a.Q57Preset",
                                           "Pads/b.Q57Preset", "Pads/Dark/d.Q57Preset", "Pads 2/only.Q57Preset" }));
}

TEST (BankLists, SavesKilledMidWriteLeaveNoPresetRowAndAWholePreset)
{
    // 100 saves of one preset, each killed at some moment of its write:
    // whatever temporary siblings they leave stay on disk, and the folder's
    // list shows the preset alone, readable whole.
    TestBank bank;
    // The preset is whole before the first kill, so there is a good file to lose if a save wrote
    // straight into its target.
    const auto target = bank.preset ("Kept");
    q57::PresetSnapshot s;
    s.name = "Kept";
    for (int i = 0; i < 40; ++i)
        s.values["vl_q57_p" + juce::String (i) + "_s"] = 0.001f * (float) i;

    // A fixed seed gives the same waits on each run, from 500 to 5499 microseconds. Where in the
    // write a kill lands still depends on the system.
    juce::Random random (57);
    for (int i = 0; i < 100; ++i)
    {
        const pid_t pid = ::fork();
        if (pid == 0)
        {
            // The child saves without end and never returns into the test framework. Only the kill
            // stops it.
            for (;;)
                ps::writePresetFile (target, s);
        }
        // A failed fork gives -1 and must stop the test here: kill with -1 would signal every
        // process this user may signal.
        ASSERT_GT (pid, 0);
        ::usleep ((useconds_t) (500 + random.nextInt (5000)));
        ::kill (pid, SIGKILL);
        // Waiting for the child means no two of them write the same target at once, and no writer
        // is alive when the leftovers are counted.
        int status = 0;
        ::waitpid (pid, &status, 0);
    }

    const auto leftovers = leftoverTempFiles (bank.root);
    EXPECT_GT (leftovers.size(), 0) << "no save was caught mid-write: the test shows nothing";
    juce::StringArray listed;
    for (auto& f : q57::listFolderPresets (bank.root))
        listed.add (f.getFileName());
    EXPECT_EQ (listed.joinIntoString (", "), "Kept.Q57Preset");
    // The bank order has to skip the leftovers as the folder's list does, so one preset gives one
    // entry.
    EXPECT_EQ (q57::bankOrder (q57::listBankFolders (bank.root)).size(), 1);
    q57::PresetSnapshot read;
    EXPECT_TRUE (ps::readPresetFile (target, read));
    // The same set before and after: leaving the temporary files out of a list must not delete
    // them, since another instance could be in the middle of a save.
    EXPECT_EQ (leftoverTempFiles (bank.root), leftovers) << "listing removed nothing";
}
