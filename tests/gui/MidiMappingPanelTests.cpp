// The MIDI mapping panel on a real processor's learn tables: its place in
// the editor, the rows, search, sort, removal and clearing through its
// confirmation card, the five buttons and the 500 ms poll.

#include "editor/PluginEditor.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <thread>

namespace
{
// The processor is declared before the editor that refers to it, so it is built first and
// destroyed last. The tests create and destroy the rig on the message thread.
struct PanelRig
{
    PluginProcessor processor;
    PluginEditor editor { processor };
    MidiLearnManager& learn { processor.midiLearn };

    PanelRig()
    {
        // Clears whatever the processor started with, before the panel opens and reads the tables.
        learn.clearAll();
        editor.openMidiPanel();
    }

    MidiMapManagePanel& panel() { return *editor.getMidiPanel(); }

    int index (const char* id) const { return learn.indexOf (id); }

    // Writes the table directly, past the learn mechanism. The panel shows the change after
    // refresh() or its next poll.
    void mapController (int controller, int paramIndex) { learn.ccMap[controller].store (paramIndex); }
    void mapNote (int note, int paramIndex) { learn.noteMap[note].store (paramIndex); }

    // Row keys in display order. A controller's key is its number and a note's is 1000 plus its
    // number, so controller 7 is 7 and note 60 is 1060.
    juce::Array<int> keys()
    {
        juce::Array<int> k;
        for (const auto& row : panel().getRows())
            k.add (row.key);
        return k;
    }

    // The text of one column from top to bottom, as the panel would draw it.
    juce::StringArray column (int id)
    {
        juce::StringArray texts;
        for (int r = 0; r < panel().getNumRows(); ++r)
            texts.add (panel().cellText (r, id));
        return texts;
    }
};

// Three learnable parameters that every build has.
struct Ids
{
    int first, second, third;
};

// The first, middle and last learnable index. They differ as long as there are at least three, so
// each can carry its own mapping.
Ids someIds (PanelRig& rig)
{
    const int n = rig.learn.numLearnable();
    return { 0, n / 2, n - 1 };
}

// Drives a rig from the test thread: the steps run on the message thread,
// and a button click (delivered by a message, as a user's is) has run
// before the next step.
struct ThreadedRig
{
    std::unique_ptr<PanelRig> rig;

    ThreadedRig()
    {
        // The rig sits behind a pointer so that it can be both built and destroyed on the message
        // thread, although the test's own code runs on another.
        q57test::onMessageThread ([this] { rig = std::make_unique<PanelRig>(); });
    }
    ~ThreadedRig()
    {
        q57test::onMessageThread ([this] { rig.reset(); });
    }
    void step (const std::function<void (PanelRig&)>& fn)
    {
        q57test::onMessageThread ([this, &fn] { fn (*rig); });
    }
    void click (const std::function<juce::Button&(PanelRig&)>& button)
    {
        step ([&button] (PanelRig& r) { button (r).triggerClick(); });
        // triggerClick() only posts a message. This empty step queues behind it, so once it
        // returns the click has been handled.
        step ([] (PanelRig&) {});
    }
};

// A placeholder for calling cellClicked directly. It has no components and no useful position, so
// it suits a handler that does not read its event. It is built on first use because it needs the
// Desktop.
const juce::MouseEvent& noEvent()
{
    static const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f,
                                     0.0f, nullptr, nullptr, {}, {}, {}, 1, false);
    return e;
}

TEST (MidiPanel, SitsInTheMiddleOfTheContentAtThePanelsShare)
{
    q57test::onMessageThread ([] {
        PanelRig rig;
        EXPECT_EQ (rig.editor.getWidth(), 1142);
        // The panel is centred: (1142 - 628) / 2 = 257 pixels remain on either side. Its width is
        // about 55 percent of the editor's.
        EXPECT_EQ (rig.panel().getBounds(), juce::Rectangle<int> (257, 36, 628, 300));
        EXPECT_TRUE (rig.panel().isVisible());
        // Clicking a button must not pull the keyboard focus out of the search box.
        for (int i = 0; i < 5; ++i)
            EXPECT_FALSE (rig.panel().getButton (i).getWantsKeyboardFocus()) << i;

        // The buttons share the row from the left; "Close" takes the rest.
        const int right = rig.panel().getButton (4).getRight();
        // The row starts and ends flush with the title, so rounding in the button widths must not
        // leave a gap on the right.
        EXPECT_EQ (rig.panel().getButton (0).getX(), rig.panel().getTitle().getX());
        EXPECT_EQ (right, rig.panel().getTitle().getRight());
    });
}

TEST (MidiPanel, EmptyTablesSayHowToMapAndSearchesThatMatchNothingSaySo)
{
    q57test::onMessageThread ([] {
        PanelRig rig;
        EXPECT_EQ (rig.panel().getNumRows(), 0);
        EXPECT_EQ (rig.panel().emptyMessage(), "No MIDI mappings yet -- use the MIDI Learn button in the header.");
        // Blanks alone count as no search, so the hint on how to map must stay. The false argument
        // suppresses the change message, which is why later searches call refresh() themselves.
        rig.panel().getSearchBox().setText ("   ", false);
        EXPECT_EQ (rig.panel().emptyMessage(), "No MIDI mappings yet -- use the MIDI Learn button in the header.");
        // With one mapping present, an empty list can only be due to the search.
        rig.mapController (7, 0);
        rig.panel().refresh();
        rig.panel().getSearchBox().setText ("zzz", false);
        rig.panel().refresh();
        EXPECT_EQ (rig.panel().emptyMessage(), "No mappings match your search.");
    });
}

// Pixels of the search box, drawn three times as large, in the hint's
// colour (the strokes of its letters), inside the outline.
int hintPixels (juce::TextEditor& box)
{
    // At normal size the letters are mostly blended edges. Enlarging them gives strokes with
    // enough pixels in the pure hint colour to count.
    constexpr float scale = 3.0f;
    const auto image = box.createComponentSnapshot (box.getLocalBounds(), true, scale);
    const juce::Colour hint (MidiMapManagePanel::panelMutedText);
    // 4 pixels of the box are 12 in the enlarged image, enough to leave out the outline.
    const int margin = (int) (4 * scale);
    int count = 0;
    for (int y = margin; y < image.getHeight() - margin; ++y)
        for (int x = margin; x < image.getWidth() - margin; ++x)
        {
            const auto c = image.getPixelAt (x, y);
            // The three channel differences are added up. A pixel off by 13 in each gives 39 and
            // counts; one off by 14 in each gives 42 and does not.
            if (std::abs (c.getRed() - hint.getRed()) + std::abs (c.getGreen() - hint.getGreen())
                    + std::abs (c.getBlue() - hint.getBlue())
                < 40)
                ++count;
        }
    return count;
}

TEST (MidiPanel, TheSearchHintShowsWheneverTheBoxIsEmptyFocusedOrNot)
{
    if (! q57test::haveDisplay())
        GTEST_SKIP() << "focus needs a window on a display";
    q57test::onMessageThread ([] {
        PanelRig rig;
        rig.editor.addToDesktop (0);
        rig.editor.setVisible (true);
        // The rig opened the panel before the editor had a window, when nothing could take the
        // focus. Closing and reopening it lets the search box grab the focus.
        rig.panel().onClose();
        rig.editor.openMidiPanel();
        auto& box = rig.panel().getSearchBox();
        ASSERT_TRUE (box.hasKeyboardFocus (false)) << "the box has the focus when the panel opens";
        const int focused = hintPixels (box);
        // Also guards the comparisons below: with a count of 0 they would hold even if no hint
        // were ever drawn.
        EXPECT_GT (focused, 400) << "the hint shows in the focused, empty box";

        box.giveAwayKeyboardFocus();
        ASSERT_FALSE (box.hasKeyboardFocus (false));
        // Allows 5 percent either way, so 1000 focused pixels accept 950 to 1050.
        EXPECT_NEAR (hintPixels (box), focused, focused / 20) << "and in the unfocused one, in the same place";

        box.grabKeyboardFocus();
        box.setText ("zz", false);
        // Not zero, because the blended edges of the typed letters can come close to the hint's
        // colour.
        EXPECT_LT (hintPixels (box), focused / 4) << "typed text replaces the hint";
        box.setText ({}, false);
        EXPECT_NEAR (hintPixels (box), focused, focused / 20);
        rig.editor.removeFromDesktop();
    });
}

TEST (MidiPanel, AMappingLearntWhileOpenAppearsWithinHalfASecond)
{
    // The rig outlives the single calls so that the message thread is free between them; the poll
    // could not run while a test step held it.
    int index = 0;
    std::unique_ptr<PanelRig> rig;
    q57test::onMessageThread ([&] {
        rig = std::make_unique<PanelRig>();
        index = rig->learn.numLearnable() / 2;
        // Arming makes the next controller that arrives bind to this parameter.
        rig->learn.arm (index);
    });
    // The audio thread learns controller 21.
    rig->learn.handleCC (21, 64, 0);
    // 100 ms longer than the poll interval. The test does not call refresh(), so the row must come
    // from the poll itself.
    std::this_thread::sleep_for (std::chrono::milliseconds (600));
    q57test::onMessageThread ([&] {
        ASSERT_EQ (rig->panel().getNumRows(), 1);
        EXPECT_EQ (rig->panel().getRows()[0].key, 21);
        EXPECT_EQ (rig->panel().getRows()[0].paramIndex, index);
        rig.reset();
    });
}

TEST (MidiPanel, SearchFindsNamesControllersAsPrefixesAndNotes)
{
    q57test::onMessageThread ([] {
        PanelRig rig;
        const auto ids = someIds (rig);
        // Controllers 7, 70 and 17 tell a prefix search from a plain substring search: "cc7" must
        // find 7 and 70 but not 17, where the 7 comes second.
        rig.mapController (7, ids.first);
        rig.mapController (70, ids.second);
        rig.mapController (17, ids.third);
        rig.mapNote (60, ids.second);
        rig.panel().refresh();
        ASSERT_EQ (rig.panel().getNumRows(), 4);

        auto keysFor = [&rig] (const juce::String& query) {
            rig.panel().getSearchBox().setText (query, false);
            rig.panel().refresh();
            return rig.keys();
        };
        EXPECT_EQ (keysFor ("cc7"), juce::Array<int> ({ 7, 70 }));
        // Case, surrounding blanks and the "#" make no difference.
        EXPECT_EQ (keysFor ("  CC#7 "), juce::Array<int> ({ 7, 70 }));
        EXPECT_EQ (keysFor ("cc17"), juce::Array<int> ({ 17 }));
        EXPECT_EQ (keysFor ("note c4"), juce::Array<int> ({ 1060 }));
        // The upper-case query shows that names match regardless of case. The test asks only that
        // controller 7 be among the results, since other names may contain this one.
        const auto name = rig.learn.paramName (ids.first).toUpperCase();
        EXPECT_TRUE (keysFor (name).contains (7)) << name;
        EXPECT_EQ (keysFor (""), juce::Array<int> ({ 7, 17, 70, 1060 }));
    });
}

TEST (MidiPanel, SortsByControlThenNoteAndByNameWithTheKeyAsTieBreak)
{
    q57test::onMessageThread ([] {
        PanelRig rig;
        const auto ids = someIds (rig);
        // Mapped out of order, so the sorted result cannot be the order of entry. The first
        // parameter gets a controller and a note to create a tie between names.
        rig.mapController (30, ids.third);
        rig.mapController (5, ids.first);
        rig.mapNote (40, ids.first);
        rig.mapController (9, ids.second);
        rig.panel().refresh();

        auto keys = [&rig] { return rig.keys(); };
        EXPECT_EQ (keys(), juce::Array<int> ({ 5, 9, 30, 1040 }));
        // The second argument is the direction: false is descending. Notes then come first,
        // because their keys start at 1000.
        rig.panel().sortOrderChanged (MidiMapManagePanel::controlColumn, false);
        EXPECT_EQ (keys(), juce::Array<int> ({ 1040, 30, 9, 5 }));

        rig.panel().sortOrderChanged (MidiMapManagePanel::parameterColumn, true);
        auto names = rig.column (MidiMapManagePanel::parameterColumn);
        for (int i = 1; i < names.size(); ++i)
            EXPECT_LE (names[i - 1].compareNatural (names[i], false), 0) << names.joinIntoString (", ");
        // The first parameter's two rows follow the key order.
        const int a = names.indexOf (rig.learn.paramName (ids.first));
        // The index found is the first of the two tied rows. Controller 5 must come before note
        // 40, whose key is 1040.
        EXPECT_EQ (rig.panel().getRows()[(size_t) a].key, 5);
        EXPECT_EQ (rig.panel().getRows()[(size_t) a + 1].key, 1040);

        rig.panel().sortOrderChanged (MidiMapManagePanel::parameterColumn, false);
        auto backwards = rig.column (MidiMapManagePanel::parameterColumn);
        juce::StringArray reversed;
        for (int i = names.size(); --i >= 0;)
            reversed.add (names[i]);
        EXPECT_EQ (backwards, reversed);

        // Other columns are not sortable.
        rig.panel().sortOrderChanged (MidiMapManagePanel::modeColumn, true);
        // A request for this column must leave the descending order by name as it was.
        EXPECT_EQ (rig.column (MidiMapManagePanel::parameterColumn), backwards);
    });
}

TEST (MidiPanel, CellsReadTheControlTheNoteAndThePitchSlidersRange)
{
    q57test::onMessageThread ([] {
        PanelRig rig;
        int pitchIndex = -1;
        for (int i = 0; i < rig.learn.numLearnable(); ++i)
            if (rig.learn.isPitchParam (i))
                pitchIndex = i;
        // Stops the test when no pitch parameter exists, before -1 is used as an index.
        ASSERT_GE (pitchIndex, 0);
        const int other = pitchIndex == 0 ? 1 : 0;
        rig.mapController (7, other);
        rig.mapNote (62, other);
        rig.mapNote (60, pitchIndex);
        rig.panel().refresh();
        // The rows have the keys 7, 1060 and 1062. A note on a pitch parameter reads as a centre
        // note with its range, not as "Note C4". The "12" is kept out of the escaped literal
        // because a hex escape would swallow the digits that follow it.
        EXPECT_EQ (rig.column (MidiMapManagePanel::controlColumn),
                   juce::StringArray (juce::String ("CC 7"), "C4" + juce::String (juce::CharPointer_UTF8 (" \xc2\xb1")) + "12",
                                      juce::String ("Note D4")));
        EXPECT_EQ (rig.panel().cellText (0, MidiMapManagePanel::channelColumn), "Any");
        EXPECT_EQ (rig.panel().cellText (0, MidiMapManagePanel::modeColumn), "Absolute");
        EXPECT_EQ (rig.panel().cellText (0, MidiMapManagePanel::removeColumn), "Clear");
        // Three mappings fill rows 0 to 2, so row 3 is past the end and must give an empty text.
        EXPECT_EQ (rig.panel().cellText (3, MidiMapManagePanel::parameterColumn), "");

        // The removal question names the pitch slider's note.
        rig.panel().cellClicked (1, MidiMapManagePanel::removeColumn, noEvent());
        EXPECT_TRUE (rig.panel().getConfirm().message.endsWith ("      Note C4")) << rig.panel().getConfirm().message;
    });
}

TEST (MidiPanel, RemovingARowAsksThenForgetsEveryMappingOfItsParameter)
{
    ThreadedRig t;
    // Kept outside the steps so that the last one checks the same indices the first one mapped.
    Ids ids {};
    t.step ([&ids] (PanelRig& rig) {
        ids = someIds (rig);
        // The first parameter has both a controller and a note. Removing its controller row must
        // take the note away as well, which leaves controller 8 alone.
        rig.mapController (7, ids.first);
        rig.mapNote (64, ids.first);
        rig.mapController (8, ids.second);
        rig.panel().refresh();

        // Outside the remove column or the rows: nothing.
        rig.panel().cellClicked (0, MidiMapManagePanel::modeColumn, noEvent());
        rig.panel().cellClicked (3, MidiMapManagePanel::removeColumn, noEvent());
        EXPECT_FALSE (rig.panel().getConfirm().isVisible());

        // Row 0 is controller 7, the lowest key.
        rig.panel().cellClicked (0, MidiMapManagePanel::removeColumn, noEvent());
        auto& confirm = rig.panel().getConfirm();
        ASSERT_TRUE (confirm.isVisible());
        EXPECT_EQ (confirm.message, "Remove this MIDI mapping?\n\n" + rig.learn.paramName (ids.first) + "      CC 7");
    });
    t.click ([] (PanelRig& rig) -> juce::Button& { return rig.panel().getConfirm().deleteButton; });
    t.step ([&ids] (PanelRig& rig) {
        EXPECT_FALSE (rig.panel().getConfirm().isVisible());
        EXPECT_EQ (rig.learn.ccForParam (ids.first), -1);
        EXPECT_EQ (rig.learn.noteForParam (ids.first), -1);
        // No refresh() is called here: the panel must have rebuilt its rows after the removal.
        ASSERT_EQ (rig.panel().getNumRows(), 1);
        EXPECT_EQ (rig.panel().getRows()[0].key, 8);
    });
}

TEST (MidiPanel, ClearAllAsksWithTheCountAndCancelKeepsEverything)
{
    ThreadedRig t;
    // The return type is spelled out because a lambda would otherwise return the button by value,
    // and a component cannot be copied.
    auto clearAll = [] (PanelRig& rig) -> juce::Button& { return rig.panel().getButton (0); };
    // The first click meets empty tables and must not bring up the card.
    t.click (clearAll);
    t.step ([] (PanelRig& rig) {
        EXPECT_FALSE (rig.panel().getConfirm().isVisible()) << "nothing to clear";
        const auto ids = someIds (rig);
        rig.mapController (7, ids.first);
        rig.mapController (9, ids.second);
        rig.mapNote (50, ids.third);
        rig.panel().refresh();
        // Typed, as a user does.
        for (auto c : juce::String ("cc7"))
            rig.panel().getSearchBox().keyPressed (juce::KeyPress (c, {}, c));
    });
    // Read in a step of its own, because the text editor reports typed text to its listeners by a
    // message.
    t.step ([] (PanelRig& rig) { EXPECT_EQ (rig.panel().getNumRows(), 1) << "typing filters the rows"; });
    t.click (clearAll);
    t.step ([] (PanelRig& rig) {
        auto& confirm = rig.panel().getConfirm();
        ASSERT_TRUE (confirm.isVisible());
        // The search still hides all but one row, yet the count covers every mapping, as clearing
        // does.
        EXPECT_EQ (confirm.message, "Remove ALL 3 MIDI mappings?");
        // The card covers the whole panel, so the controls beneath it cannot be clicked while it
        // waits for an answer.
        EXPECT_EQ (confirm.getBounds(), rig.panel().getLocalBounds());
    });
    t.click ([] (PanelRig& rig) -> juce::Button& { return rig.panel().getConfirm().cancelButton; });
    t.step ([] (PanelRig& rig) {
        EXPECT_FALSE (rig.panel().getConfirm().isVisible());
        // Two controllers and one note: Cancel has removed none of them.
        EXPECT_EQ (rig.learn.ccPairs().size() + rig.learn.notePairs().size(), 3u);
    });
    t.click (clearAll);
    t.click ([] (PanelRig& rig) -> juce::Button& { return rig.panel().getConfirm().deleteButton; });
    t.step ([] (PanelRig& rig) {
        EXPECT_TRUE (rig.learn.ccPairs().empty());
        EXPECT_TRUE (rig.learn.notePairs().empty());
        EXPECT_EQ (rig.panel().getNumRows(), 0);
    });
}

TEST (MidiPanel, TheFiveButtonsRunTheirActions)
{
    ThreadedRig t;
    int loads = 0, saves = 0;
    t.step ([&] (PanelRig& rig) {
        // Counters replace the real actions, so no file dialog opens during the test.
        rig.editor.loadMidiMappingsAction = [&loads] { ++loads; };
        rig.editor.saveMidiMappingsAction = [&saves] { ++saves; };
        const juce::StringArray texts { "Clear All", "Load...", "Save...", "Set As Default", "Close" };
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (rig.panel().getButton (i).getButtonText(), texts[i]);
        // Removed first, so that the file found later must have been written by the "Set As
        // Default" click.
        MidiLearnManager::defaultMapFile().deleteFile();
        rig.mapController (11, 0);
    });
    // Makes an accessor for button i. The inner lambda holds i by value because it outlives the
    // call that made it.
    auto button = [] (int i) { return [i] (PanelRig& rig) -> juce::Button& { return rig.panel().getButton (i); }; };
    t.click (button (1));
    t.click (button (2));
    EXPECT_EQ (loads, 1);
    EXPECT_EQ (saves, 1);
    t.click (button (3));
    t.step ([] (PanelRig& rig) {
        EXPECT_TRUE (MidiLearnManager::defaultMapFile().existsAsFile());
        EXPECT_FALSE (rig.panel().getConfirm().isVisible()) << "no question";
    });
    t.click (button (4));
    t.step ([] (PanelRig& rig) {
        EXPECT_FALSE (rig.panel().isVisible());
        EXPECT_TRUE (rig.editor.getPanel().isVisible());
        // Removes the default map again so that it does not reach processors created by later
        // tests.
        MidiLearnManager::defaultMapFile().deleteFile();
    });
}

TEST (MidiPanel, TheChecksumTakesControllersThenNotesAndWrapsWithoutOverflow)
{
    using P = MidiLearnManager::Pair;
    // The sum starts at 1, so empty tables give 1 and not 0.
    EXPECT_EQ (MidiMapManagePanel::checksumOf ({}, {}), 1);
    // A controller step multiplies by 131 and adds 1000 times the number, plus the parameter
    // index, plus 1. For controller 7 and index 3 that is 131 + 7000 + 3 + 1 = 7135.
    EXPECT_EQ (MidiMapManagePanel::checksumOf ({ P { 7, 3 } }, {}), 131 + 7004);
    // A note multiplies by 137 instead, after the controllers: 7135 * 137 + 60009 = 1037504.
    EXPECT_EQ (MidiMapManagePanel::checksumOf ({ P { 7, 3 } }, { P { 60, 2 } }), (131 + 7004) * 137 + 60009);
    // The same pair counts differently as a controller and as a note, so a mapping that moves
    // between the tables changes the sum.
    EXPECT_NE (MidiMapManagePanel::checksumOf ({ P { 7, 3 } }, {}), MidiMapManagePanel::checksumOf ({}, { P { 7, 3 } }));

    // Every slot mapped: far past 64 bits, wrapping as unsigned arithmetic does.
    std::vector<P> all;
    for (int i = 0; i < 128; ++i)
        all.push_back ({ i, 57 });
    // The expected value is built in unsigned arithmetic, which wraps modulo 2^64 by definition,
    // whereas signed overflow is undefined. The 58 is parameter index 57 plus 1. The result is
    // cast to unsigned so that the two are compared bit for bit.
    uint64_t h = 1;
    for (int i = 0; i < 128; ++i)
        h = h * 131u + (uint64_t) (i * 1000 + 58);
    EXPECT_EQ ((uint64_t) MidiMapManagePanel::checksumOf (all, {}), h);
}
} // namespace
