// Stepping through the bank and the shown lists, the description cut for
// the help strip, and the tag menu's order.

#include "BankTestBank.h"
#include "browser/model/BankModel.h"
#include "browser/model/BankTags.h"
#include "browser/model/FitDescription.h"
#include "core/bank/SearchFolding.h"

using namespace bankTest;

namespace
{
// A hidden browser model over a test bank, with the processor's loaded
// preset and the overlay's loading played by plain members.
struct Stepper
{
    TestBank bank;
    juce::File loaded;
    // step() empties loads before it moves, while statuses collects every message over the life of
    // the Stepper.
    juce::StringArray loads, statuses;
    // Declared last so that it is destroyed first, while the members its hooks refer to still
    // exist.
    std::unique_ptr<q57::BankModel> model;

    // The hooks capture this, so a Stepper must stay where it was built and not be copied or
    // moved. The bank is a member declared earlier, so its root is already emptied when the model
    // is made.
    Stepper()
    {
        q57::BankModel::Hooks hooks;
        hooks.loadedPresetFile = [this] { return loaded; };
        hooks.setStatus = [this] (const juce::String& s) { statuses.add (s); };
        // Plays the overlay's part: takes the file from the shown list, makes it the loaded one
        // and only then reports the row back to the model. It uses model, so it can run only after
        // the constructor has assigned it.
        hooks.loadRow = [this] (int row) {
            loaded = model->getShownPresets()[row];
            loads.add (name (loaded));
            model->rowLoaded (row);
        };
        model = std::make_unique<q57::BankModel> (bank.root, hooks);
    }

    // Path below the root without the extension. The root itself gives ".", which the cut at the
    // last dot turns into an empty string; the tests expect "" for the root folder.
    juce::String name (const juce::File& f) const { return f.getRelativePathFrom (bank.root).upToLastOccurrenceOf (".", false, false); }

    // Presets in withNote carry the note "bright", which a search can find once the bank is
    // indexed. The files are written after the model was built, so it has to read the folders
    // again to see them.
    void makeBank (std::initializer_list<const char*> presets, std::initializer_list<const char*> withNote = {})
    {
        for (auto* p : presets)
            bank.preset (p);
        for (auto* p : withNote)
            bank.preset (p, "bright");
    }

    // Sets the loaded preset without going through rowLoaded, so the model is told a name but no
    // row it was loaded from.
    void setLoaded (const char* relative)
    {
        loaded = bank.path (juce::String (relative) + ".Q57Preset");
        model->loadedName = loaded.getFileNameWithoutExtension();
    }

    // Returns the names loaded by this one step. An empty string means nothing was loaded, and a
    // comma would show that one step loaded more than once.
    juce::String step (int delta)
    {
        loads.clear();
        model->stepPreset (delta);
        return loads.joinIntoString (",");
    }

    // Scans at once and delivers the result the way a finished scan would, under the model's
    // current generation. Call it after the presets are written, because the index holds only what
    // the scan found.
    void installIndex()
    {
        auto index = std::make_shared<q57::BankIndex> (bank.scan());
        model->onScanResult (index->fingerprint, index, model->getGeneration());
    }
};
} // namespace

TEST (BankStepping, FolderViewWalksTheWholeBankAndWraps)
{
    struct Case
    {
        const char* loaded;
        int delta;
        const char* expected;
        const char* shownFolder;
    };
    // The walk is Default, a, Pads/p1, Pads/p2, Pads/Dark/d1: a folder's own presets come before
    // its subfolder's, Default leads the root, and names are sorted although p2 was written before
    // p1.
    const Case cases[] = {
        { "Pads/Dark/d1", +1, "Default", "" }, // last of the last folder -> the root's Default
        { "Default", -1, "Pads/Dark/d1", "Pads/Dark" },
        { "Pads/p1", -1, "a", "" }, // first of a folder -> last of the one before
        { "a", +1, "Pads/p1", "Pads" },
        { "Pads/p2", +1, "Pads/Dark/d1", "Pads/Dark" },
    };

    for (auto& c : cases)
    {
        Stepper s;
        s.makeBank ({ "a", "Default", "Pads/p2", "Pads/p1", "Pads/Dark/d1" });
        s.setLoaded (c.loaded);
        EXPECT_EQ (s.step (c.delta), c.expected) << c.loaded << " " << c.delta;
        const auto& folders = s.model->getFolders();
        EXPECT_EQ (s.name (folders[s.model->getShownFolder()]), c.shownFolder) << c.loaded;
        // Folder rows start two below the top of the list, so the root, folder 0, is row 2.
        EXPECT_EQ (s.model->currentFolderRow(), s.model->getShownFolder() + 2);
    }
}

TEST (BankStepping, AVanishedLoadedPresetStepsFromItsRememberedNeighbours)
{
    for (int delta : { +1, -1 })
    {
        Stepper s;
        s.makeBank ({ "a", "Pads/p1", "Pads/p2" });
        s.setLoaded ("a");
        // This step loads p1 through the hook and so lets the model record its neighbours a and
        // p2. Setting p1 with setLoaded would leave no such record.
        ASSERT_EQ (s.step (+1), "Pads/p1");

        // Deleted (or renamed) outside the program: the record still names it.
        s.bank.path ("Pads/p1.Q57Preset").moveFileTo (s.bank.path ("Pads/renamed.Q57Preset"));
        EXPECT_EQ (s.step (delta), delta > 0 ? "Pads/p2" : "a");
    }
}

TEST (BankStepping, SmallBanksSayWhyNothingMoves)
{
    struct Case
    {
        std::vector<const char*> presets;
        const char* expected;
    };
    // Only a Default in the root gets its own sentence; one inside a folder counts as an ordinary
    // preset that has no other beside it.
    const Case cases[] = {
        { {}, "The bank has no presets." },
        { { "Default" }, "Only the Default is in the bank." },
        { { "Pads/Default" }, "No other preset in the bank." },
        { { "Solo" }, "No other preset in the bank." },
    };
    for (auto& c : cases)
    {
        Stepper s;
        for (auto* p : c.presets)
            s.bank.preset (p);
        EXPECT_EQ (s.step (+1), "");
        EXPECT_EQ (s.statuses, juce::StringArray (c.expected));
    }
}

TEST (BankStepping, FavouritesAreListedAndSteppedInStoredOrder)
{
    Stepper s;
    s.makeBank ({ "a", "Default", "Pads/p2", "Pads/Dark/d1" });
    // The order is deliberately not alphabetical, and the last two paths have no file, so they
    // must drop out of the shown list.
    ASSERT_TRUE (ps::saveFavourites ({ "Pads/p2.Q57Preset", "a.Q57Preset", "Pads/Dark/d1.Q57Preset", "gone.Q57Preset", "x/y.Q57Preset" }));
    s.model->startInFavourites();
    s.setLoaded ("Default");

    EXPECT_EQ (s.step (+1), "Pads/p2"); // not a favourite, no context: the first
    juce::StringArray shown;
    for (auto& f : s.model->getShownPresets())
        shown.add (s.name (f));
    EXPECT_EQ (shown, juce::StringArray ({ "Pads/p2", "a", "Pads/Dark/d1" }));
    EXPECT_EQ (s.step (+1), "a");
    EXPECT_EQ (s.step (-1), "Pads/p2");
    EXPECT_EQ (s.step (-1), "Pads/Dark/d1"); // wraps

    // Building a second Stepper empties the same bank root and the stored favourites, so s must
    // not be used from here on.
    Stepper fresh;
    fresh.makeBank ({ "a", "b" });
    fresh.model->startInFavourites();
    fresh.setLoaded ("a");
    // Empty Favorites does not fall back to the bank, though b could be stepped to there.
    EXPECT_EQ (fresh.step (-1), "");
    EXPECT_EQ (fresh.statuses, juce::StringArray ("Favorites is empty. Pick a folder."));
}

TEST (BankStepping, ANewSearchTextIsANewContext)
{
    for (int delta : { +1, -1 })
    {
        Stepper s;
        s.makeBank ({ "Pads/p1" }, { "Pads/p2", "Pads/p3" });
        // The search is answered from the index, so it has to be installed before the text is set.
        // All three presets match "pads" through their folder.
        s.installIndex();
        s.model->setSearchText ("pads");
        ASSERT_EQ (s.model->getShownPresets().size(), 3);
        s.loaded = s.model->getShownPresets()[0];
        s.model->rowLoaded (0);
        ASSERT_EQ (s.name (s.loaded), "Pads/p1");
        EXPECT_EQ (s.model->stepContext, "?pads");

        // The new list holds only p2 and p3, the presets with the note. The loaded p1 is not in
        // it, so a step enters from the end it comes from: forward at p2, backward at p3.
        s.model->setSearchText ("bright");
        EXPECT_EQ (s.step (delta), delta > 0 ? "Pads/p2" : "Pads/p3");
    }
}

TEST (BankStepping, FitDescriptionKeepsWholeSentencesThenWholeWords)
{
    struct Case
    {
        const char* text;
        int room; // the strip takes texts of at most this many characters
        const char* expected;
    };
    // The second text fits exactly: "One two. Three four!" has 20 characters. In the fourth no
    // sentence fits, so words are kept: "Version 1.5" has 11 characters and adding " is" would
    // make 14. A first word is returned even when too long, here 22 characters for a room of 5.
    const Case cases[] = {
        { "Short.", 40, "Short." },
        { "One two. Three four! Five six?", 20, "One two. Three four!" },
        { "Version 1.5 is here. More text follows", 25, "Version 1.5 is here." }, // "1.5" ends no sentence
        { "Version 1.5 is longer than this", 12, "Version 1.5" },
        { "alpha beta, gamma delta", 12, "alpha beta" }, // trailing comma dropped
        { "Unbreakable-first-word then more", 5, "Unbreakable-first-word" },
        { "", 5, "" },
    };
    for (auto& c : cases)
    {
        const int room = c.room;
        EXPECT_EQ (q57::fitDescription (c.text, [room] (const juce::String& t) { return t.length() <= room; }), c.expected)
            << c.text;
    }
    // With an empty test function there is nothing to measure by, and the text comes back whole.
    EXPECT_EQ (q57::fitDescription ("Anything. Goes", {}), "Anything. Goes");
}

TEST (BankStepping, TagCountsComeMostFrequentFirstThenByFoldedKey)
{
    q57::BankIndex index;
    auto add = [&] (const juce::StringArray& tags, bool read = true) {
        q57::BankEntry e;
        e.read = read ? 1 : 0;
        if (read)
            e.tags = tags;
        index.entries.push_back (e);
    };
    for (int i = 0; i < 5; ++i)
        add ({ "lead" });
    // The spelling met first is the one displayed, so "Bass" stands for all three although "bass"
    // is more frequent.
    for (int i = 0; i < 3; ++i)
        add ({ "ambient", i == 0 ? "Bass" : "bass" });
    add ({ "Piano", "zed", "_x", "9lives", "" });
    add ({ "piano" });
    add ({ "never" }, false);

    juce::StringArray display;
    const auto counts = q57::bankTagCounts (&index, display);
    // Ambient and bass tie at 3 and are ordered by key. Among the tags used once "_x" comes last,
    // though a comparison by character code would put it before "zed". The empty tag is not
    // counted.
    EXPECT_EQ (display, juce::StringArray ({ "lead", "ambient", "Bass", "Piano", "9lives", "zed", "_x" }));
    ASSERT_EQ (counts.size(), 7u);
    EXPECT_EQ (counts[0], std::make_pair (juce::String ("lead"), 5));
    EXPECT_EQ (counts[2], std::make_pair (juce::String ("bass"), 3));
    EXPECT_EQ (counts[3], std::make_pair (juce::String ("piano"), 2));

    // The old content shows that a null index clears the list instead of leaving it alone.
    display = { "stale" };
    EXPECT_TRUE (q57::bankTagCounts (nullptr, display).empty());
    EXPECT_TRUE (display.isEmpty());
}

TEST (BankStepping, LeftoversOfInterruptedSavesAreListedNowhereAndKept)
{
    Stepper s;
    // The last two only look like leftovers and must stay listed: Slow_temp has nothing after
    // "_temp", and Mine_tempABC has capitals there and no Mine beside it. Each real leftover below
    // has its target in the same folder, even "Slow_temp_temp9", whose target is Slow_temp.
    s.makeBank ({ "Default", "Slow", "Dub/Slow", "Dub/Slow_temp", "Dub/Mine_tempABC" });
    // What saves killed between writing and renaming leave beside their
    // targets: whole copies under the temporary names.
    const char* leftovers[] = { "Slow_temp1a2b3c4d", "Dub/Slow_tempf", "Dub/Slow_temp_temp9", "Default_temp00" };
    for (auto* l : leftovers)
        s.bank.preset (l);

    // Listed: the folders' lists.
    const auto names = [&] {
        juce::StringArray out;
        for (auto& f : s.model->getShownPresets())
            out.add (s.name (f));
        return out.joinIntoString (", ");
    };
    s.model->rebuildView();
    s.model->showFolder (0);
    EXPECT_EQ (names(), juce::String ("Default, Slow"));
    s.model->showFolder (s.model->getFolders().indexOf (s.bank.path ("Dub")));
    EXPECT_EQ (names(), juce::String ("Dub/Mine_tempABC, Dub/Slow, Dub/Slow_temp"));

    // Stepped: once round the bank.
    s.setLoaded ("Default");
    juce::StringArray stepped;
    // Five presets are listed, so the fifth step must arrive back at Default; a leftover in the
    // walk would shift the sequence.
    for (int i = 0; i < 5; ++i)
        stepped.add (s.step (+1));
    EXPECT_EQ (stepped.joinIntoString (", "), "Slow, Dub/Mine_tempABC, Dub/Slow, Dub/Slow_temp, Default");

    // Indexed and searched.
    s.installIndex();
    s.model->setSearchText ("slow");
    EXPECT_EQ (names(), juce::String ("Dub/Slow, Dub/Slow_temp, Slow"));

    // A star left on one from before shows no row in Favorites.
    ASSERT_TRUE (ps::saveFavourites ({ "Dub/Slow_tempf.Q57Preset", "Slow.Q57Preset" }));
    // The favourites were saved behind the model's back, so it has to load them again before
    // showing them.
    s.model->reloadFavourites();
    s.model->showFavourites();
    EXPECT_EQ (names(), juce::String ("Slow"));

    // Hidden must not mean deleted: every leftover is still on disk after listing, stepping,
    // scanning and searching.
    for (auto* l : leftovers)
        EXPECT_TRUE (s.bank.path (juce::String (l) + ".Q57Preset").existsAsFile()) << l << " was removed";
}
