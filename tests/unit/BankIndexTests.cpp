// The bank index: what the walk indexes and counts, the read budget, entry
// reuse, the fingerprint and the order of the entries.

#include "BankTestBank.h"
#include "core/bank/SearchFolding.h"

#include <set>

using namespace bankTest;

namespace
{
// A reader that only counts which files it was asked to open.
struct CountingReader
{
    // The set sits behind a shared pointer because reader() copies that pointer into the function
    // it returns. The scan can copy or outlive the function and still count into the set the test
    // reads. A multiset keeps duplicates, so a file opened twice counts as two.
    std::shared_ptr<std::multiset<juce::String>> opened = std::make_shared<std::multiset<juce::String>>();

    q57::PresetReader reader() const
    {
        // Returning false reports a failed read. A failed read still counts as done: in the budget
        // test below every read fails, yet the unread count drops to zero.
        return [seen = opened] (const juce::File& f, q57::PresetSnapshot&) {
            seen->insert (f.getFullPathName());
            return false;
        };
    }
};

void makeLink (const juce::File& link, const juce::File& target)
{
    // ASSERT_EQ needs a function returning void, and on failure it leaves only this helper: the
    // calling test goes on without the link.
    ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
}
} // namespace

TEST (BankIndex, AnEmptyRootGivesAnEmptyIndexAndFingerprintZero)
{
    TestBank bank;
    const auto index = bank.scan();
    EXPECT_TRUE (index.entries.empty());
    EXPECT_EQ (index.unreadCount, 0);
    EXPECT_EQ (index.fingerprint, 0);
    // Both ways to the fingerprint must agree on zero for an empty bank, the one that comes with a
    // scan and the one computed alone.
    EXPECT_EQ (q57::bankFingerprint (bank.root), 0);
}

TEST (BankIndex, ARootThatIsNoFolderFailsAndLeavesTheIndexAlone)
{
    TestBank bank;
    const auto notAFolder = bank.path ("plain");
    writeBytes (notAFolder, "x");

    q57::BankIndex index;
    // The 7 is a mark. A scan that cleared the index before it checked the root would leave 0
    // here.
    index.unreadCount = 7;
    int budget = 1;
    EXPECT_FALSE (q57::scanBank (notAFolder, nullptr, index, nullptr, budget));
    EXPECT_EQ (index.unreadCount, 7);
    // Zero therefore stands for a plain file, a missing path and an empty bank alike. A caller
    // that must tell them apart needs the result of scanBank.
    EXPECT_EQ (q57::bankFingerprint (notAFolder), 0);
    EXPECT_EQ (q57::bankFingerprint (bank.path ("absent")), 0);
}

TEST (BankIndex, ReadEntriesCarryTheFoldedTextNoteAndTags)
{
    TestBank bank;
    // The name has accented capitals, so the search text below shows both steps of the folding:
    // accents are dropped and letters become lower case.
    const auto file = bank.preset (juce::String::fromUTF8 ("Pads/Dark/\xc3\x9cnder W\xc3\xb6rld"), "Deep & wide", { "Ambient", "Pad" });
    const auto garbage = bank.path ("Broken.Q57Preset");
    writeBytes (garbage, "not a preset");

    const auto index = bank.scan();
    // The unreadable file gets an entry too. A failed read marks an entry, it does not remove it.
    ASSERT_EQ (index.entries.size(), 2u);

    const auto* entry = index.find (file);
    ASSERT_NE (entry, nullptr);
    EXPECT_EQ (entry->read, 1);
    EXPECT_EQ (entry->readable, 1);
    EXPECT_EQ (entry->note, "Deep & wide");
    // The tags are kept twice, as written and folded, in the same order. The note and the tags
    // keep their capitals; the folded forms are separate fields.
    EXPECT_EQ (entry->tags, juce::StringArray ({ "Ambient", "Pad" }));
    EXPECT_EQ (entry->foldedTags, juce::StringArray ({ "ambient", "pad" }));
    // The text is built as name, folder below the root, note, then tags, joined by single blanks.
    // The folder keeps its slash, and the path of the root itself is not part of it.
    EXPECT_EQ (entry->searchText, "under world pads/dark deep & wide ambient pad");
    EXPECT_EQ (entry->modTime, file.getLastModificationTime().toMilliseconds());

    const auto* broken = index.find (garbage);
    ASSERT_NE (broken, nullptr);
    // Read with nothing readable means tried and failed, which differs from an entry the budget
    // left untried, where read is 0.
    EXPECT_EQ (broken->read, 1);
    EXPECT_EQ (broken->readable, 0);
    // The separators stay even when the parts are empty: three blanks follow the name, one before
    // each of the three missing parts.
    EXPECT_EQ (broken->searchText, "broken   "); // name, empty folder, no description, no tags
    EXPECT_TRUE (broken->tags.isEmpty());
}

TEST (BankIndex, OnlyVisibleRegularPresetFilesAreIndexed)
{
    TestBank bank;
    // This folder is reached only through the link made below. If the walk followed that link,
    // Far.Q57Preset would be a sixth entry.
    const auto outside = q57test::freshFolder ("outside");
    bankTest::writeBytes (child (outside, "Far.Q57Preset"), "x");

    struct Case
    {
        // The paths are UTF-8 bytes and must go through fromUTF8, since the plain juce::String
        // constructor expects ASCII.
        const char* relative;
        bool indexed;
    };
    // Five rows are true, which is the total checked at the end. The _temp row has the form JUCE's
    // TemporaryFile gives to a file being written beside its target: the stem, _temp, hex digits,
    // then the extension.
    const Case cases[] = {
        { "Plain.Q57Preset", true },
        { "lower.q57preset", true }, // the extension's case does not matter
        { "~Tilde/t.Q57Preset", true },
        { "a.b.c.Q57Preset", true },
        { "\xe6\x97\xa5\xe6\x9c\xac/\xe9\x9f\xb3.Q57Preset", true },
        { ".Hidden.Q57Preset", false },
        { ".dots/inside.Q57Preset", false },
        { "Pad_temp1a2b.Q57Preset", false },
        { "Notes.txt", false },
    };
    for (auto& c : cases)
        writeBytes (bank.path (juce::String::fromUTF8 (c.relative)), "x");

    // The target exists by now, so this link leads to a real preset. It has to be left out for
    // being a link, not for being broken.
    makeLink (bank.path ("Linked.Q57Preset"), bank.path ("Plain.Q57Preset"));
    makeLink (bank.path ("LinkedFolder"), outside);
    // A pipe with a preset's name passes any test of the name alone. Opening it to read would
    // block until someone writes to it, so the walk has to look at the kind of file first.
    ASSERT_EQ (::mkfifo (bank.path ("Pipe.Q57Preset").getFullPathName().toRawUTF8(), 0600), 0);

    const auto index = bank.scan();
    const auto paths = entryPaths (index);
    for (auto& c : cases)
        EXPECT_EQ (paths.contains (bank.path (juce::String::fromUTF8 (c.relative)).getFullPathName()), c.indexed) << c.relative;
    // The rows above name a wrong path, while the total catches what has no row: the two links,
    // the pipe and the file behind the linked folder.
    EXPECT_EQ (index.entries.size(), 5u) << paths.joinIntoString ("\n");
}

TEST (BankIndex, TwoPathsDifferingOnlyInCaseAreTwoEntries)
{
    TestBank bank;
    // This needs a file system that tells case apart. On one that does not, both names are the
    // same file and there is one entry.
    bank.dummy ("Pads/x");
    bank.dummy ("pads/x");
    const auto index = bank.scan();
    EXPECT_EQ (index.entries.size(), 2u);
    // The lookup must use the exact path as its key. A key folded to lower case would merge the
    // two, and find() could then return only one of them.
    EXPECT_EQ (index.pathIndex.size(), 2u);
}

TEST (BankIndex, TheBudgetLeavesTheRestUnreadAndTheNextScanReadsOnlyThose)
{
    TestBank bank;
    // 50 folders with 50 presets each make 2500 files. The first scan opens 2000 and leaves 500,
    // and the second has budget to spare for those.
    for (int f = 0; f < 50; ++f)
        for (int p = 0; p < 50; ++p)
            bank.dummy ("Folder " + juce::String (f) + "/Preset " + juce::String (p));

    CountingReader first;
    // All 2500 files get an entry even though 2000 are opened: the budget limits reading, not
    // walking.
    const auto one = bank.scan (nullptr, q57::kScanReadBudget, first.reader());
    EXPECT_EQ (one.entries.size(), 2500u);
    EXPECT_EQ (one.unreadCount, 500);
    EXPECT_EQ (first.opened->size(), 2000u);

    for (auto& e : one.entries)
    {
        if (e.read == 0)
        {
            // An unread entry can already be found by its name and folder. Its text has no note or
            // tags, nor the trailing blanks that a read entry with empty parts has.
            EXPECT_EQ (e.searchText, q57::PresetStore::foldForSearch (e.file.getFileNameWithoutExtension() + " "
                                                                      + e.file.getParentDirectory().getFileName()));
        }
    }

    CountingReader second;
    // The earlier index is what saves the work. An entry already read is carried over when its
    // file is unchanged, so the budget goes to the files still unread.
    const auto two = bank.scan (&one, q57::kScanReadBudget, second.reader());
    EXPECT_EQ (two.unreadCount, 0);
    EXPECT_EQ (second.opened->size(), 500u);
    // A count of 500 alone would not show which files were opened. No path may be in both sets.
    for (auto& path : *second.opened)
        EXPECT_EQ (first.opened->count (path), 0u) << "read twice: " << path;

    CountingReader third;
    const auto three = bank.scan (&two, q57::kScanReadBudget, third.reader());
    EXPECT_EQ (three.unreadCount, 0);
    EXPECT_TRUE (third.opened->empty());
    // The first scan left 500 files unread and the third none, yet the fingerprints match: it
    // depends on what is on disk, not on how much was read.
    EXPECT_EQ (three.fingerprint, one.fingerprint);
}

TEST (BankIndex, ARewriteWithinTheSameSecondIsReadAgain)
{
    TestBank bank;
    const auto file = bank.preset ("Tagged", "note", { "warm" });
    const juce::int64 second = 1700000000;
    // The last argument sets the part of the time below the second. The steps 100, 200 and 300 are
    // too fine for modTime, which holds milliseconds and comes out equal at the end.
    TestBank::setTime (file, second, 100);
    const auto before = bank.scan();

    // Two tag toggles inside one second: the second brings back the size.
    ASSERT_TRUE (ps::editPresetMetadata (file, "note", { "warm", "dark" }));
    // The time is set after the edit because the write itself stamps the file with the current
    // time.
    TestBank::setTime (file, second, 200);
    // Each scan gets the index of the one before, so a stale entry could be reused at every step.
    // The tags show that it was not.
    const auto afterFirst = bank.scan (&before);
    EXPECT_EQ (afterFirst.find (file)->tags, juce::StringArray ({ "warm", "dark" }));

    ASSERT_TRUE (ps::editPresetMetadata (file, "note", { "warm" }));
    TestBank::setTime (file, second, 300);
    const auto afterSecond = bank.scan (&afterFirst);
    EXPECT_EQ (afterSecond.find (file)->tags, juce::StringArray ({ "warm" }));

    // Whole-second times are equal throughout: only the finer time told.
    EXPECT_EQ (afterSecond.find (file)->modTime, before.find (file)->modTime);

    CountingReader unchanged;
    const auto again = bank.scan (&afterSecond, q57::kScanReadBudget, unchanged.reader());
    // The other half of the rule: an unchanged file must not be opened. This reader fails on every
    // call, so the tags checked next can only come from the earlier index.
    EXPECT_TRUE (unchanged.opened->empty());
    EXPECT_EQ (again.find (file)->tags, juce::StringArray ({ "warm" }));
}

TEST (BankIndex, AnEditedPresetLosesItsOldDescriptionAndTags)
{
    TestBank bank;
    const auto file = bank.preset ("Edited", "old words", { "old" });
    TestBank::setTime (file, 1700000000, 0);
    const auto before = bank.scan();

    ASSERT_TRUE (ps::editPresetMetadata (file, "new words", { "new" }));
    TestBank::setTime (file, 1700000005, 0);
    const auto after = bank.scan (&before);
    EXPECT_EQ (after.find (file)->note, "new words");
    // Neither the file name nor the folder contains "old", so a match could only come from the
    // former note or tag.
    EXPECT_FALSE (after.find (file)->searchText.contains ("old"));
}

TEST (BankIndex, TheFingerprintChangesExactlyWithWhatIsVisible)
{
    struct Case
    {
        const char* what;
        std::function<void (TestBank&)> change;
        bool changes;
    };
    // The fingerprint covers more than the index does. A text file or a _temp file gets no entry,
    // yet it changes the fingerprint; dot-files and links change neither.
    const Case cases[] = {
        { "a preset added", [] (TestBank& b) { b.dummy ("Pads/New"); }, true },
        { "a preset removed", [] (TestBank& b) { b.path ("Pads/One.Q57Preset").deleteFile(); }, true },
        { "a preset renamed", [] (TestBank& b) { b.path ("Pads/One.Q57Preset").moveFileTo (b.path ("Pads/Uno.Q57Preset")); }, true },
        { "a preset touched", [] (TestBank& b) { TestBank::setTime (b.path ("Pads/Dark/Two.Q57Preset"), 1700000100, 0); }, true },
        { "a folder added", [] (TestBank& b) { b.folder ("Leads"); }, true },
        { "a temporary file added", [] (TestBank& b) { writeBytes (b.path ("Pads/x_temp1f.Q57Preset"), "x"); }, true },
        { "another kind of file added", [] (TestBank& b) { writeBytes (b.path ("read me.txt"), "x"); }, true },
        { "a folder renamed", [] (TestBank& b) { b.path ("Pads/Dark").moveFileTo (b.path ("Pads/Light")); }, true },
        { "nothing", [] (TestBank&) {}, false },
        { "a dot-file added", [] (TestBank& b) { writeBytes (b.path ("Pads/.cache"), "x"); }, false },
        { "a file inside a dot-folder", [] (TestBank& b) { writeBytes (b.path (".trash/Old.Q57Preset"), "x"); }, false },
        { "a symbolic link added", [] (TestBank& b) { makeLink (b.path ("Pads/Link"), b.path ("Pads/Dark")); }, false },
        { "a rewrite keeping the time", [] (TestBank& b) { writeBytes (b.path ("Pads/One.Q57Preset"), "other");
                                                           // The whole second stays and only the finer part
                                                           // moves, to 500. The fingerprint ignores that part,
                                                           // although a scan uses it to decide whether to read
                                                           // a file again.
                                                           TestBank::setTime (b.path ("Pads/One.Q57Preset"), 1700000000, 500); }, false },
    };

    for (auto& c : cases)
    {
        // A new bank for each row keeps one change from showing up in the next.
        TestBank bank;
        bank.dummy ("Pads/One");
        bank.dummy ("Pads/Dark/Two");
        // The dot-folder exists before the first fingerprint, so the row that writes into it adds
        // only a file and not a folder too.
        writeBytes (bank.path (".trash/keep"), "x");
        // Fixed times keep the clock out of it: a file written a second later would otherwise
        // change the fingerprint by itself.
        for (auto* f : { "Pads/One.Q57Preset", "Pads/Dark/Two.Q57Preset" })
            TestBank::setTime (bank.path (f), 1700000000, 0);
        // Folder times move with their contents: pin them after each change.
        auto pinFolders = [&] {
            for (auto& f : bank.root.findChildFiles (juce::File::findDirectories, true, "*", juce::File::FollowSymlinks::no))
                TestBank::setTime (f, 1600000000, 0);
        };
        pinFolders();

        const auto before = q57::bankFingerprint (bank.root);
        // The scan and the standalone function must give the same number, as the value from one is
        // compared with the value from the other.
        EXPECT_EQ (bank.scan().fingerprint, before) << c.what;
        c.change (bank);
        pinFolders();
        // Comparing the outcome with the flag checks both directions, a change that is missed and
        // a change reported for nothing.
        EXPECT_EQ (q57::bankFingerprint (bank.root) != before, c.changes) << c.what;
    }
}

TEST (BankIndex, EntriesFollowNaturalPathOrderIgnoringCase)
{
    TestBank bank;
    const char* names[] = { "Pads/x", "Pads 2/x", "Pads 10/x", "pads/y", "Pads/Dark/z", "a10", "a9", "B", "a" };
    for (auto* n : names)
        bank.dummy (n);

    const auto paths = entryPaths (bank.scan());
    // Checking neighbours is enough, because the order carries over from pair to pair. Equality is
    // allowed, as names differing only in case compare equal here.
    for (int i = 1; i < paths.size(); ++i)
        EXPECT_LE (paths[i - 1].compareNatural (paths[i], false), 0) << paths[i - 1] << " / " << paths[i];

    // A blank sorts before the separator: "Pads 2/x" before "Pads/x".
    EXPECT_LT (paths.indexOf (bank.path ("Pads 2/x.Q57Preset").getFullPathName()),
               paths.indexOf (bank.path ("Pads/x.Q57Preset").getFullPathName()));
    // Digits compare as whole numbers, so 9 comes before 10. Character by character a10 would come
    // first, since 1 sorts before 9.
    EXPECT_LT (paths.indexOf (bank.path ("a9.Q57Preset").getFullPathName()),
               paths.indexOf (bank.path ("a10.Q57Preset").getFullPathName()));
}

TEST (BankIndex, TheScanOnlyReadsAndSurvivesFilesComingAndGoing)
{
    TestBank bank;
    for (int i = 0; i < 20; ++i)
    {
        bank.preset ("A/a" + juce::String (i), "note", { "t" });
        bank.preset ("B/b" + juce::String (i));
    }
    // Taken before any scan, this is what the bank must look like again at the end.
    const auto before = bank.contents();

    // While the scan reads, one folder vanishes and another appears.
    int calls = 0;
    // The folder goes to a place outside the bank, so the scan cannot meet it again under another
    // name.
    const auto moved = q57test::freshFolder ("moved-away");
    auto reader = [&] (const juce::File& f, q57::PresetSnapshot& s) {
        // The change happens once, just before the third file is read. Files of B not opened by
        // then are gone when their turn comes, and the scan has to get past them.
        if (++calls == 3)
        {
            bank.path ("B").moveFileTo (child (moved, "B"));
            writeBytes (bank.path ("C/c.Q57Preset"), "x");
        }
        return ps::readPresetFile (f, s);
    };
    const auto during = bank.scan (nullptr, q57::kScanReadBudget, reader);
    // Only a lower bound is certain. The 20 files of A never move, while B and C count or not
    // depending on what the walk had listed before the change.
    EXPECT_GE (during.entries.size(), 20u);

    // The test undoes its own two changes first, so that any difference left would be the scan's
    // doing.
    child (moved, "B").moveFileTo (bank.path ("B"));
    bank.path ("C").deleteRecursively();
    EXPECT_EQ (bank.contents(), before) << "the scan changed a file";

    // The index handed over was taken mid-change and may hold entries for files since gone. The
    // result must still be the 20 files of A and the 20 of B.
    const auto after = bank.scan (&during);
    EXPECT_EQ (after.entries.size(), 40u);
    // Reuse must not keep an entry alive by itself: C/c.Q57Preset is deleted by now and may not
    // come back from the earlier index.
    for (auto& e : after.entries)
        EXPECT_TRUE (e.file.existsAsFile()) << e.file.getFullPathName();
}
