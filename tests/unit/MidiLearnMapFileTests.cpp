// The MIDI map files: reading rules, refused documents, the written format,
// start-up loading, the default map, and instances merging through the one
// current map file.

#include "MidiLearnTestHelpers.h"

#include "core/Vocabulary.h"
#include "core/bank/SafeFileOps.h"

using namespace midilearntest;

namespace
{
using MidiLearnMapFiles = MidiFiles;

// The body goes in unescaped and has to end with its own line break. The root name is a parameter
// so that a test can write the root in another case or give the file a foreign one.
juce::String mapXml (const juce::String& body, const juce::String& root = "Q57MIDIMAP")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + ">\n" + body + "</" + root + ">\n";
}

// The number is text because some tests need what no int could carry, such as "7abc", an empty
// string or 4294967303, which is 2^32 + 7.
juce::String mapEntry (const juce::String& cc, const juce::String& id)
{
    return "  <map cc=\"" + cc + "\" param=\"" + id + "\"/>\n";
}

juce::String noteEntry (const juce::String& n, const juce::String& id)
{
    return "  <note n=\"" + n + "\" param=\"" + id + "\"/>\n";
}

// The live tables as {number, parameter ID} lists.
std::vector<std::pair<int, juce::String>> named (const MidiLearnManager& m, bool notes)
{
    // Indexes are turned into IDs so that expectations read by parameter and two managers can be
    // compared directly. The comparisons are order-sensitive: the expected lists in this file run
    // in ascending number order.
    std::vector<std::pair<int, juce::String>> result;
    for (const auto& [number, index] : notes ? m.notePairs() : m.ccPairs())
        result.emplace_back (number, m.paramId (index));
    return result;
}

using Named = std::vector<std::pair<int, juce::String>>;
} // namespace

// One file mixes good and bad entries, so the test also shows that a bad entry is skipped without
// refusing the whole document.
TEST_F (MidiLearnMapFiles, ReadingDropsWhatCannotBeLearntAndKeepsTheRest)
{
    auto p = makeProcessor();
    // The footswitch has to hold controller 64 before the file is read, because the entry for 64
    // is dropped on reading.
    useFootswitch (*p, 64, false, 0);

    using namespace q57::ids;
    // Entries take effect in document order, so their sequence here matters. Pitch on note 60
    // covers 60 - 12 = 48 to 60 + 12 = 72, which shuts out the later notes 70 and 50, while 73 is
    // the first free note above it. Reverse then moves from 73 to 90, and Sidechain, asking for 90
    // after that, gets nothing.
    const auto body =
        mapEntry ("1", delayB) + mapEntry ("120", delayB) + mapEntry ("127", delayB) + mapEntry ("-3", delayB)
        + "  <map param=\"" + delayB + "\"/>\n"                                                  // no controller
        + mapEntry ("7abc", recircA) + mapEntry ("", recircA) + mapEntry ("4294967303", recircA) // not numbers
        + mapEntry ("64", recircA)                                                               // the footswitch's
        + mapEntry ("20", "vl_q57_nosuch_s") + mapEntry ("21", infoDump)                         // not learnable
        + mapEntry ("7", delayA) + mapEntry ("9", delayA)                                        // the later controller wins
        + mapEntry ("10", adjust) + mapEntry ("10", mute)                                        // the later parameter wins
        + "  <MAP cc=\"11\" param=\"" + tune + "\"/>\n"                                          // tag case does not matter
        + "  <other cc=\"12\" param=\"" + tune + "\"/>\n"
        + noteEntry ("30", delayA) // cannot take notes
        + noteEntry ("200", hold) + noteEntry ("-1", hold) + noteEntry ("x", hold)
        + noteEntry ("60", pitch) + noteEntry ("70", mute)      // overlaps the pitch range: dropped
        + noteEntry ("50", hold)                                // inside the range too
        + noteEntry ("73", reverse) + noteEntry ("90", reverse) // the later note wins
        + noteEntry ("90", sidechain);                          // occupied by Reverse

    const auto file = MidiLearnManager::mapFolder().getChildFile ("User.q57midi");
    // The root tag is written in mixed case on purpose: it has to match Q57MIDIMAP regardless of
    // case.
    writeText (file, mapXml (body, "q57MidiMap"));

    ASSERT_TRUE (p->midiLearn.loadFile (file));
    // Controller 7 is missing because delayA moved on to 9, and adjust has no mapping left because
    // mute took controller 10 from it.
    EXPECT_EQ (named (p->midiLearn, false), (Named { { 9, delayA }, { 10, mute }, { 11, tune } }));
    EXPECT_EQ (named (p->midiLearn, true), (Named { { 60, pitch }, { 90, reverse } }));
    // A loaded map counts as a change still to be merged into the current map file, so a
    // successful load leaves the manager dirty.
    EXPECT_TRUE (p->midiLearn.isDirty());
}

// A refusal must be complete: parseMapXml returns false without touching the tables it was given,
// and loadFile leaves both the live mappings and the dirty flag alone.
TEST_F (MidiLearnMapFiles, ForeignOrBrokenFilesLoadNothing)
{
    auto p = makeProcessor();
    auto& m = p->midiLearn;

    // The root is itself level 1, so deep (63) reaches exactly 64 levels and deep (64) reaches 65.
    // The map entry follows the nested tags as a direct child of the root, which lets the accepted
    // case prove that reading goes on after them.
    const auto deep = [] (int extraLevels) {
        juce::String s ("<Q57MIDIMAP>");
        for (int i = 0; i < extraLevels; ++i)
            s << "<x>";
        for (int i = 0; i < extraLevels; ++i)
            s << "</x>";
        return s + mapEntry ("7", q57::ids::delayA) + "</Q57MIDIMAP>";
    };

    const auto file = MidiLearnManager::mapFolder().getChildFile ("Broken.q57midi");
    struct Case
    {
        const char* what;
        juce::String text;
        bool loads;
    };
    // The limit on nesting is tested from both sides, 64 accepted and 65 refused, so a change that
    // shifts it by one fails here.
    const Case cases[] = {
        { "another root", mapXml (mapEntry ("7", q57::ids::delayA), "Q57"), false },
        { "empty file", "", false },
        { "not XML", "cc=7 param=vl_q57_delaya_s", false },
        { "cut off", "<Q57MIDIMAP><map cc=\"7\" param=", false },
        { "65 levels deep", deep (64), false },
        { "64 levels deep", deep (63), true },
        { "document type", "<!DOCTYPE Q57MIDIMAP [<!ENTITY a \"b\">]>" + mapXml (mapEntry ("7", q57::ids::delayA)), false },
    };

    for (const auto& c : cases)
    {
        writeText (file, c.text);
        MidiLearnManager::Table cc, notes;
        // Both tables start filled with 5 to make an untouched table recognisable. The index of
        // delayA is 0, so a successful read visibly changes cc[7].
        std::fill (std::begin (cc), std::end (cc), 5);
        std::fill (std::begin (notes), std::end (notes), 5);

        EXPECT_EQ (m.parseMapXml (file, cc, notes), c.loads) << c.what;
        if (c.loads)
            EXPECT_EQ (cc[7], m.indexOf (q57::ids::delayA)) << c.what;
        else
            EXPECT_TRUE (cc[7] == 5 && notes[0] == 5) << c.what << ": the tables stay untouched";
    }

    // A file that does not exist and a path that is a folder are ordinary failures: both return
    // false.
    EXPECT_FALSE (m.loadFile (MidiLearnManager::mapFolder().getChildFile ("Missing.q57midi")));
    EXPECT_FALSE (m.loadFile (MidiLearnManager::mapFolder()));
    writeText (file, mapXml (mapEntry ("7", q57::ids::delayA), "Other"));
    EXPECT_FALSE (m.loadFile (file));
    // The accepted 64-level document went through parseMapXml into local tables, so the live map
    // must still be empty here.
    EXPECT_TRUE (m.ccPairs().empty());
    EXPECT_FALSE (m.isDirty());
}

TEST_F (MidiLearnMapFiles, WrittenFileListsControllersThenNotesInOrder)
{
    auto p = makeProcessor();
    auto& m = p->midiLearn;
    // Storing into the tables directly skips arming and learning. The higher number is stored
    // first in both tables, so the sorted output cannot come from the order of insertion. Pitch on
    // 40 covers 28 to 52, which leaves Hold on 62 free to survive the later reading.
    m.ccMap[7].store (m.indexOf (q57::ids::delayA));
    m.ccMap[3].store (m.indexOf (q57::ids::mute));
    m.noteMap[62].store (m.indexOf (q57::ids::hold));
    m.noteMap[40].store (m.indexOf (q57::ids::pitch));

    const auto file = MidiLearnManager::mapFolder().getChildFile ("Saved.q57midi");
    ASSERT_TRUE (m.writeFile (file));

    // The comparison is byte for byte: it fixes the CRLF line ends, the blank line after the
    // declaration, the two-space indent and the lower-case tags.
    EXPECT_EQ (readBytes (file),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
               "<Q57MIDIMAP>\r\n"
               "  <map cc=\"3\" param=\"vl_q57_mute_b\"/>\r\n"
               "  <map cc=\"7\" param=\"vl_q57_delaya_s\"/>\r\n"
               "  <note n=\"40\" param=\"vl_q57_pitch_s\"/>\r\n"
               "  <note n=\"62\" param=\"vl_q57_hold_b\"/>\r\n"
               "</Q57MIDIMAP>\r\n");

    EXPECT_TRUE (MidiLearnManager::mapFolder().findChildFiles (juce::File::findFiles, false, "*temp*").isEmpty())
        << "no temporary file is left behind";

    // The file reads back to the same tables.
    auto q = makeProcessor();
    // The second processor started empty, since Saved.q57midi is neither the current nor the
    // default map. What it holds now comes from this load.
    ASSERT_TRUE (q->midiLearn.loadFile (file));
    EXPECT_EQ (named (q->midiLearn, false), named (m, false));
    EXPECT_EQ (named (q->midiLearn, true), named (m, true));
}

// The processors live in inner blocks so that each is destroyed before the next step looks at the
// files. Destruction may write the map, so a check made after a block covers that as well.
TEST_F (MidiLearnMapFiles, StartUpTakesTheCurrentElseTheDefaultMapWithoutWriting)
{
    using namespace q57::ids;
    const auto current = MidiLearnManager::currentMapFile();
    const auto fallback = MidiLearnManager::defaultMapFile();
    // These names are asserted, not expected, because the steps below write to the same paths.
    ASSERT_EQ (current.getFileName(), "Current.q57midi");
    ASSERT_EQ (fallback.getFileName(), "Default.q57midi");
    ASSERT_EQ (current.getParentDirectory().getFileName(), "Q57 Skelmar");
    ASSERT_EQ (current.getParentDirectory().getParentDirectory().getFileName(), "Veltrane MIDI");

    {
        auto p = makeProcessor();
        EXPECT_TRUE (p->midiLearn.ccPairs().empty());
        EXPECT_FALSE (MidiLearnManager::mapFolder().exists()) << "the folder is created only by a write";
    }

    writeText (fallback, mapXml (mapEntry ("7", delayA) + noteEntry ("60", hold)));
    {
        auto p = makeProcessor();
        EXPECT_EQ (named (p->midiLearn, false), (Named { { 7, delayA } }));
        EXPECT_EQ (named (p->midiLearn, true), (Named { { 60, hold } }));
        EXPECT_FALSE (p->midiLearn.isDirty());
    }
    EXPECT_FALSE (current.exists()) << "a map from the default file is not written until something changes";

    // A current map file that is no map falls back to the default one.
    writeText (current, "<Other/>");
    {
        auto p = makeProcessor();
        EXPECT_EQ (named (p->midiLearn, false), (Named { { 7, delayA } }));
    }
    // Falling back to the default map is no change, so the unusable current file is left as it was
    // when the processor goes.
    EXPECT_EQ (readBytes (current), "<Other/>");

    writeText (current, mapXml (mapEntry ("8", mute)));
    {
        auto p = makeProcessor();
        EXPECT_EQ (named (p->midiLearn, false), (Named { { 8, mute } }));
        // The current file replaces the default one as a whole: the default's Hold on note 60 is
        // not added to it.
        EXPECT_TRUE (p->midiLearn.notePairs().empty());

        // The first change merges the map into the current file.
        p->midiLearn.arm (p->midiLearn.indexOf (tune));
        // No syncIfDirty follows. The learnt controller reaches the file when the processor is
        // destroyed at the end of this block.
        p->midiLearn.handleCC (9, 0, 0);
    }
    auto q = makeProcessor();
    EXPECT_EQ (named (q->midiLearn, false), (Named { { 8, mute }, { 9, tune } }));
}

// Two runs start from the same file: one changes nothing and must leave the bytes alone, the other
// learns a note and must rewrite them.
TEST_F (MidiLearnMapFiles, DestructionRewritesTheMapOnlyWhenMappingsChanged)
{
    using namespace q57::ids;
    const auto current = MidiLearnManager::currentMapFile();
    // Written by hand: a rewrite would change the bytes (and drop the CC 1 entry).
    const auto handWritten = mapXml ("<!-- mine -->" + mapEntry ("7", delayA) + mapEntry ("1", delayB));
    writeText (current, handWritten);

    {
        auto p = makeProcessor();
        // The entry for CC 1 is dropped on reading, yet dropping it does not count as a change.
        // Otherwise opening and closing a project would rewrite the user's file.
        EXPECT_EQ (named (p->midiLearn, false), (Named { { 7, delayA } }));
    }
    EXPECT_EQ (readBytes (current), handWritten);

    {
        auto p = makeProcessor();
        p->midiLearn.arm (p->midiLearn.indexOf (mute));
        p->midiLearn.handleNote (61, true, 0);
    }
    // The rewrite is made from the mappings, not from the old text: the XML comment and the CC 1
    // entry are gone and the line ends are now CRLF, while delayA is carried over next to the new
    // note.
    EXPECT_EQ (readBytes (current),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Q57MIDIMAP>\r\n"
               "  <map cc=\"7\" param=\"vl_q57_delaya_s\"/>\r\n"
               "  <note n=\"61\" param=\"vl_q57_mute_b\"/>\r\n</Q57MIDIMAP>\r\n");
}

TEST_F (MidiLearnMapFiles, LoadedUserFileBecomesTheCurrentMapAtTheNextMerge)
{
    using namespace q57::ids;
    const auto user = MidiLearnManager::mapFolder().getChildFile ("Live Set.q57midi");
    writeText (user, mapXml (mapEntry ("21", lfoRate) + mapEntry ("1", lfoDepth) + noteEntry ("48", triggerFire)));

    auto p = makeProcessor();
    p->midiLearn.ccMap[5].store (p->midiLearn.indexOf (tune)); // replaced by the loaded map
    ASSERT_TRUE (p->midiLearn.loadFile (user));
    // This merge writes the file while p is still alive, so the next processor does not depend on
    // p's destruction to see the map.
    p->midiLearn.syncIfDirty();

    auto q = makeProcessor();
    // Controller 5 is absent, which shows that a loaded file replaces the tables and is not added
    // to them. CC 1 was dropped on reading.
    EXPECT_EQ (named (q->midiLearn, false), (Named { { 21, lfoRate } }));
    EXPECT_EQ (named (q->midiLearn, true), (Named { { 48, triggerFire } }));
    EXPECT_EQ (named (p->midiLearn, false), named (q->midiLearn, false));
}

TEST_F (MidiLearnMapFiles, TwoInstancesMergeTheirOwnChangesThroughOneFile)
{
    using namespace q57::ids;
    // Both instances start before any map file exists, so each begins with empty tables and learns
    // without knowing of the other.
    auto one = makeProcessor();
    auto two = makeProcessor();
    auto& a = one->midiLearn;
    auto& b = two->midiLearn;

    a.arm (a.indexOf (delayA));
    a.handleCC (7, 0, 0);
    a.syncIfDirty();

    b.arm (b.indexOf (mute));
    b.handleCC (8, 0, 0);
    // The merge works in both directions: it starts from the file's { 7, delayA }, adds this
    // instance's own { 8, mute }, writes the result and takes it over as its live table.
    b.syncIfDirty();

    EXPECT_EQ (named (b, false), (Named { { 7, delayA }, { 8, mute } })) << "the other instance's change arrives";
    auto reader = makeProcessor();
    EXPECT_EQ (named (reader->midiLearn, false), (Named { { 7, delayA }, { 8, mute } }));
    EXPECT_EQ (named (a, false), (Named { { 7, delayA } })) << "nothing arrives between merges";
}

TEST_F (MidiLearnMapFiles, TheLaterMergeWinsASlotBothChanged)
{
    using namespace q57::ids;
    auto one = makeProcessor();
    auto two = makeProcessor();
    auto& a = one->midiLearn;
    auto& b = two->midiLearn;

    a.arm (a.indexOf (delayA));
    a.handleCC (7, 0, 0);
    a.syncIfDirty();

    b.arm (b.indexOf (mute));
    // Instance 2 has not seen the file yet, so controller 7 looks free to it and the learning
    // succeeds.
    b.handleCC (7, 0, 0);
    b.syncIfDirty();
    EXPECT_EQ (named (b, false), (Named { { 7, mute } }));
    EXPECT_EQ (named (makeProcessor()->midiLearn, false), (Named { { 7, mute } }));
    EXPECT_EQ (named (a, false), (Named { { 7, delayA } })) << "instance 1 keeps its table until it merges";

    // Instance 1 merges a change elsewhere and adopts the file's controller 7.
    a.arm (a.indexOf (delayB));
    a.handleCC (20, 0, 0);
    // Its earlier change to controller 7 was already merged and is no longer pending. The one
    // pending change is controller 20, so the file's mute on 7 stands and replaces delayA in the
    // live table.
    a.syncIfDirty();
    EXPECT_EQ (named (a, false), (Named { { 7, mute }, { 20, delayB } }));
    EXPECT_EQ (named (makeProcessor()->midiLearn, false), (Named { { 7, mute }, { 20, delayB } }));
}

TEST_F (MidiLearnMapFiles, MergedNotesDisplaceWhatTheyOverlapButRemovalsDisplaceNothing)
{
    using namespace q57::ids;
    // Three instances that all start before any map file exists.
    auto one = makeProcessor();
    auto two = makeProcessor();
    auto three = makeProcessor();
    auto& a = one->midiLearn;
    auto& b = two->midiLearn;
    auto& c = three->midiLearn;

    // Conflicts are checked against an instance's own tables while it learns and settled against
    // the file at the merge. The three instances learn notes that would refuse one another within
    // a single manager.
    a.arm (a.indexOf (mute));
    a.handleNote (60, true, 0);
    a.syncIfDirty();

    // The Pitch Slider's range covers Mute's note, which leaves the file.
    c.arm (c.indexOf (pitch));
    // Pitch on 65 covers 53 to 77. Instance 3 knows nothing of Mute on 60, so the learning is
    // accepted and the overlap is resolved by its merge.
    c.handleNote (65, true, 0);
    c.syncIfDirty();
    EXPECT_EQ (named (c, true), (Named { { 65, pitch } }));
    EXPECT_EQ (named (makeProcessor()->midiLearn, true), (Named { { 65, pitch } }));

    // Instance 1 forgets Mute. A removal occupies no note, so the Pitch
    // Slider that another instance placed stays.
    a.forget (a.indexOf (mute));
    // The pending change is "note 60 is empty". Applied to the file it finds nothing to remove
    // there, and an empty slot must not push out the range around it.
    a.syncIfDirty();
    EXPECT_EQ (named (a, true), (Named { { 65, pitch } }));
    EXPECT_EQ (named (makeProcessor()->midiLearn, true), (Named { { 65, pitch } }));

    // A new note inside the range displaces the Pitch Slider.
    b.arm (b.indexOf (hold));
    // Instance 2 has not merged so far and its note table is empty. That is why it can learn 70,
    // although the file's Pitch Slider covers it.
    b.handleNote (70, true, 0);
    b.syncIfDirty();
    EXPECT_EQ (named (b, true), (Named { { 70, hold } }));
    EXPECT_EQ (named (makeProcessor()->midiLearn, true), (Named { { 70, hold } }));
}

TEST_F (MidiLearnMapFiles, FailedWriteKeepsTheChangesForTheNextMerge)
{
    using namespace q57::ids;
    auto p = makeProcessor();
    auto& m = p->midiLearn;

    m.arm (m.indexOf (delayA));
    m.handleCC (7, 0, 0);
    m.syncIfDirty();
    const auto current = MidiLearnManager::currentMapFile();
    // The snapshot holds the first mapping alone and is what a failed write has to leave behind.
    const auto before = readBytes (current);

    m.arm (m.indexOf (mute));
    m.handleCC (8, 0, 0);
    // The fault hits one write and is then used up, so it is set after the learning and directly
    // before the merge it should break. The second merge below succeeds.
    q57::safefile::failNextWriteForTesting (q57::safefile::Fault::renameFails);
    m.syncIfDirty();

    EXPECT_EQ (readBytes (current), before);
    EXPECT_TRUE (m.isDirty()) << "the merge is to be retried";
    EXPECT_EQ (named (m, false), (Named { { 7, delayA }, { 8, mute } }));

    // The retry writes the change; the file's older content does not win.
    m.syncIfDirty();
    EXPECT_FALSE (m.isDirty());
    EXPECT_EQ (named (makeProcessor()->midiLearn, false), (Named { { 7, delayA }, { 8, mute } }));
}

TEST_F (MidiLearnMapFiles, DefaultMapIsWrittenAndDeletedOnRequestOnly)
{
    auto p = makeProcessor();
    auto& m = p->midiLearn;
    const auto fallback = MidiLearnManager::defaultMapFile();

    // Clearing a default map that does not exist does nothing and creates no file.
    m.clearDefault();
    EXPECT_FALSE (fallback.exists());

    // The direct store does not mark the manager dirty, so the checks after saveAsDefault show
    // that saving the default neither sets the flag nor writes the current map.
    m.ccMap[12].store (m.indexOf (q57::ids::recircA));
    m.saveAsDefault();
    ASSERT_TRUE (fallback.existsAsFile());
    EXPECT_FALSE (m.isDirty());
    EXPECT_FALSE (MidiLearnManager::currentMapFile().exists());

    auto q = makeProcessor();
    EXPECT_EQ (named (q->midiLearn, false), (Named { { 12, q57::ids::recircA } }));

    m.clearDefault();
    EXPECT_FALSE (fallback.exists());
    // Deleting the file affects later start-ups, not a running instance.
    EXPECT_EQ (named (m, false), (Named { { 12, q57::ids::recircA } })) << "the live tables stay";
}
