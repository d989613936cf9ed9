// Search over the bank index and the sentences that explain it: built on
// indexes made by hand, so no file is needed.

#include "BankTestBank.h"
#include "browser/model/BankSearch.h"
#include "browser/model/OwnChanges.h"
#include "core/bank/SearchFolding.h"

using namespace bankTest;

namespace
{
// Builds an entry in memory; the path lies below ps::presetRoot() but no file has to exist there.
// With read set to false the entry keeps only its name and folder in searchText, so a note or tags
// passed along with it are ignored.
q57::BankEntry entry (const juce::String& relative, const juce::String& note, const juce::StringArray& tags, bool read = true)
{
    q57::BankEntry e;
    e.file = juce::File (ps::presetRoot().getFullPathName() + "/" + relative + ".Q57Preset");
    // A preset directly in the root gets an empty folder. The check is needed because
    // upToLastOccurrenceOf returns the whole string when there is no slash, which would make the
    // preset's own name its folder. "Pads/Dark/b" gives "Pads/Dark".
    const auto folder = relative.containsChar ('/') ? relative.upToLastOccurrenceOf ("/", false, false) : juce::String();
    auto text = e.file.getFileNameWithoutExtension() + " " + folder;
    if (read)
    {
        e.read = e.readable = 1;
        e.note = note;
        e.tags = tags;
        for (auto& t : tags)
            e.foldedTags.add (ps::foldForSearch (t));
        text << " " << note << " " << tags.joinIntoString (" ");
    }
    // Name, folder, note and tags are folded together as one text, which is why one query can take
    // its words from different fields.
    e.searchText = ps::foldForSearch (text);
    return e;
}

// Adds what a list of entries needs to be an index: each path's position and the number of unread
// entries. The positions hold only while the entries keep their order, and if two entries share a
// path the later one wins.
q57::BankIndex indexOf (std::vector<q57::BankEntry> entries)
{
    q57::BankIndex index;
    index.entries = std::move (entries);
    for (size_t i = 0; i < index.entries.size(); ++i)
    {
        index.pathIndex[index.entries[i].file.getFullPathName()] = (int) i;
        index.unreadCount += index.entries[i].read == 0 ? 1 : 0;
    }
    return index;
}

// Keeps the order of the result, so the comparisons below check the order of the matches as well
// as their names.
juce::StringArray names (const q57::SearchResult& r)
{
    juce::StringArray out;
    for (auto& f : r.files)
        out.add (f.getFileNameWithoutExtension());
    return out;
}

// The query holds a bare pointer to own, so the record must live through the call. Without a
// record isSuppressed stays an empty function.
q57::SearchResult search (const q57::BankIndex& index, const juce::String& text, bool favouritesOnly = false,
                          const juce::StringArray& favourites = {}, const q57::OwnChangeRecord* own = nullptr)
{
    q57::SearchQuery q;
    q.words = ps::searchWords (text);
    q.favouritesOnly = favouritesOnly;
    q.favourites = favourites;
    if (own != nullptr)
        q.isSuppressed = [own] (const juce::File& f) { return own->isSuppressed (f); };
    return q57::searchIndex (&index, q);
}

// Built once and shared, so tests may only read it. "Voc" stands in a tag, in a name and in the
// name of an unread entry to tell those cases apart. In the last entry the plain letters after
// some bytes are escaped too, because a hex escape would otherwise swallow a following hex digit.
const q57::BankIndex& sampleIndex()
{
    static const auto index = indexOf ({
        entry ("Pads/Warm Pad", "soft", { "Ambient" }),
        entry ("Pads/Cold", "a WARM start", { "pad" }),
        entry ("Pads 2/Vocal", "", { "Vocals", "vocoder" }),
        entry ("Leads/Voc Lead", "", {}),
        entry ("Leads/Unread Voc", "", {}, false),
        entry (juce::String::fromUTF8 ("Cr\xc3\xa8me Br\xc3\xbbl\xc3\xa9\x65"), juce::String::fromUTF8 ("\xc3\x87\x61 va"), { "Dessert" }),
    });
    return index;
}
} // namespace

TEST (BankSearchIndex, WordsAndTagWordsMatchAsThePartSays)
{
    struct Case
    {
        const char* text;
        juce::StringArray expected;
    };
    // Expected names stand in index order. "pad warm" finds Cold through its note and its tag, and
    // "#dessert leads" finds nothing because the one entry with that tag has no "leads" in its
    // text.
    const Case cases[] = {
        { "pad warm", { "Warm Pad", "Cold" } },   // both words, any field, any order
        { "WARM   pad", { "Warm Pad", "Cold" } }, // case and repeated blanks do not count
        { "#voc", { "Vocal" } },                  // tags only, not names
        { "voc", { "Vocal", "Voc Lead", "Unread Voc" } },
        { "#", { "Warm Pad", "Cold", "Vocal", juce::String::fromUTF8 ("Cr\xc3\xa8me Br\xc3\xbbl\xc3\xa9\x65") } }, // any tag; unread entries have none
        { "creme brulee ca", { juce::String::fromUTF8 ("Cr\xc3\xa8me Br\xc3\xbbl\xc3\xa9\x65") } },                // folding
        { "#dessert leads", {} },
        { "pads 2", { "Vocal" } }, // the folder path is searched
    };
    for (auto& c : cases)
        EXPECT_EQ (names (search (sampleIndex(), c.text)), c.expected) << c.text;
}

// Favourites are paths relative to the root, with the extension. Without the star "pad" would also
// match Cold and Vocal; with the star and an empty list it must match nothing, not everything.
TEST (BankSearchIndex, TheStarLimitsToFavouritesIgnoringCase)
{
    const auto r = search (sampleIndex(), "pad", true, { "pads/warm pad.q57preset" });
    EXPECT_EQ (names (r), juce::StringArray ({ "Warm Pad" }));
    EXPECT_EQ (search (sampleIndex(), "pad", true, {}).matchCount, 0);
}

TEST (BankSearchIndex, AtMost500AreListedWhileEveryMatchIsCounted)
{
    std::vector<q57::BankEntry> many;
    for (int i = 0; i < 1234; ++i)
        many.push_back (entry ("Big/Pad " + juce::String (i), "", {}));
    const auto index = indexOf (std::move (many));

    const auto r = search (index, "pad");
    EXPECT_EQ (r.files.size(), q57::kSearchListLimit);
    EXPECT_EQ (r.matchCount, 1234);
    EXPECT_EQ (q57::countLabelText (r.files.size(), r.matchCount), "500 / 1234");
    // The cut keeps the front of the index, so the first entry is still the first one listed.
    EXPECT_EQ (r.files.getFirst(), index.entries.front().file);

    q57::SearchStatus s { true, &index, r.matchCount, "pad", false };
    EXPECT_EQ (q57::searchStatusText (s), "showing the first 500 of 1234 matches - type another word.");
}

TEST (BankSearchIndex, OwnChangesAreHiddenButNotSiblingFolders)
{
    const auto index = indexOf ({
        entry ("Pads/a", "zz", {}),
        entry ("Pads/Dark/b", "zz", {}),
        entry ("Pads 2/c", "zz", {}),
        entry ("Padsy/d", "zz", {}),
        entry ("Leads/e", "zz", {}),
    });
    // Noting the folder Pads hides a and Dark/b. "Pads 2" and "Padsy" begin with the same
    // characters, so comparing bare path prefixes would wrongly hide c and d too.
    const auto root = ps::presetRoot().getFullPathName();

    q57::OwnChangeRecord own;
    own.noteOwnFolderChange (juce::File (root + "/Pads"));
    own.noteOwnChange (juce::File (root + "/Leads/e.Q57Preset"));
    // Each of the two notes raised the generation by one, whether it named a folder or a file.
    EXPECT_EQ (own.generation(), 2);

    EXPECT_EQ (names (search (index, "zz", false, {}, &own)), juce::StringArray ({ "c", "d" }));

    // A result from a scan started before the latest change keeps the record.
    EXPECT_FALSE (own.clearIfCurrent (1));
    EXPECT_TRUE (own.isSuppressed (juce::File (root + "/Pads/Dark/b.Q57Preset")));
    EXPECT_TRUE (own.clearIfCurrent (2));
    EXPECT_TRUE (own.isEmpty());
}

TEST (BankSearchIndex, TheStatusSentences)
{
    // One unread entry out of two gives both "Still reading 1 presets" and "1 of 2 presets" below.
    const auto oneUnread = indexOf ({ entry ("a", "", {}), entry ("b", "", {}, false) });
    const auto allRead = indexOf ({ entry ("a", "", {}) });

    struct Case
    {
        q57::SearchStatus status;
        const char* expected;
    };
    // A null index means that no pass has finished yet, and the blanks around " pad " are dropped
    // in the sentence. Exactly 500 matches get the ordinary sentence, since nothing is cut off;
    // the "first 500" wording tested above needs more.
    const Case cases[] = {
        { { false, &allRead, 3, "pad", false }, "hover a preset to read what it does. Click loads; double-click loads and closes." },
        { { true, nullptr, 0, " pad ", false }, "still reading the bank - \"pad\" will be answered as soon as the first pass finishes." },
        { { true, &allRead, 1, "pad", false }, "1 match for \"pad\" - the folder each one lives in is on the right." },
        { { true, &oneUnread, 2, "pad", false }, "2 matches for \"pad\" - the folder each one lives in is on the right. Still reading 1 presets." },
        { { true, &allRead, 500, "x", false }, "500 matches for \"x\" - the folder each one lives in is on the right." },
        { { true, &oneUnread, 0, "pad", false }, "no match yet for \"pad\" - still reading 1 of 2 presets." },
        { { true, &allRead, 0, "pad", false }, "nothing matches \"pad\". Descriptions and tags are searched too; type #tag to search tags only." },
        { { true, &allRead, 0, "pad", true }, "nothing matches \"pad\". Descriptions and tags are searched too; type #tag to search tags only. The star is lit, so only favorites were considered." },
    };
    for (auto& c : cases)
        EXPECT_EQ (q57::searchStatusText (c.status), c.expected);
}
