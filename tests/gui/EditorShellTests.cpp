// The editor window in-process: its initial size from the host state, the
// width every layout records, the black bands outside the content, the
// two design spaces, and what construction sets up (learn timer, pending
// message, keyboard focus, the panel's pause while not viewable).

#include "editor/PluginEditor.h"

#include "core/GlobalSettings.h"
#include "core/Vocabulary.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
// These tests check how an editor takes up its processor's state and what it writes back. Most
// build both inside q57test::onMessageThread, with the processor made first so that it outlives
// the editor that refers to it. Values meant for the constructor, such as a stored width, learn
// mode or a pending message, have to be set before the editor is made. Scale follow-ups are posted
// messages, so those tests keep their objects across several onMessageThread calls. The default
// look and feel and q57::helpLinesEnabled belong to the whole process and must be left as they
// were found.
int storedWidthOf (PluginProcessor& processor)
{
    // The fallback of -1 tells a width that was never recorded from a real one.
    return (int) processor.getParameterTree().state.getProperty (q57::keys::windowWidth, -1);
}

TEST (EditorShell, OpensAtTheDesignSizeAndRecordsTheWidth)
{
    q57test::onMessageThread ([] {
        PluginProcessor processor;
        PluginEditor editor (processor);
        EXPECT_EQ (editor.getWidth(), 1142);
        EXPECT_EQ (editor.getHeight(), 372);
        EXPECT_EQ (storedWidthOf (processor), 1142);

        // 800 x 600 is too tall for the design shape: at full width the content needs only about
        // 261 rows (800 * 372 / 1142), so the width sets the scale and the spare space lies above
        // and below.
        editor.setSize (800, 600);
        EXPECT_EQ (editor.getContentBounds().getWidth(), 800);
        EXPECT_EQ (storedWidthOf (processor), 800);
        EXPECT_NEAR (editor.getOverlayScale(), 800.0f / 1142.0f, 1e-6f);
    });
}

TEST (EditorShell, OpensAtTheWidthTheHostStored)
{
    q57test::onMessageThread ([] {
        // 300 is below the smallest width and is raised to 571 x 186, half the design size. 900 is
        // accepted, and its height follows from the aspect: 900 * 372 / 1142 = 293.2, giving 293.
        const std::pair<int, juce::Point<int>> cases[] = { { 300, { 571, 186 } }, { 900, { 900, 293 } } };
        for (const auto& [stored, size] : cases)
        {
            PluginProcessor processor;
            // The width has to be in the state before the editor exists, because the constructor
            // takes its size from it.
            processor.getParameterTree().state.setProperty (q57::keys::windowWidth, stored, nullptr);
            PluginEditor editor (processor);
            // getStoredWidth still gives the width as the host stored it, 300 in the first case,
            // although the layout has by then replaced the property with 571.
            EXPECT_EQ (editor.getStoredWidth(), stored);
            EXPECT_EQ (juce::Point<int> (editor.getWidth(), editor.getHeight()), size) << stored;
            EXPECT_EQ (storedWidthOf (processor), size.x);
        }
    });
}

TEST (EditorShell, PaintsBlackOutsideTheContentUnlessWithinAPixel)
{
    q57test::onMessageThread ([] {
        PluginProcessor processor;
        PluginEditor editor (processor);

        // The height allows exactly the design width, so 1300 - 1142 = 158 spare columns are split
        // into 79 on each side.
        editor.setSize (1300, 372);
        const auto content = editor.getContentBounds();
        EXPECT_EQ (content, juce::Rectangle<int> (79, 0, 1142, 372));
        auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
        // The content covers columns 79 to 1220, so 78 and 1221 are the black columns that touch
        // it; an error of one pixel in either band shows here.
        for (int x : { 0, 40, 78, 1221, 1299 })
            EXPECT_EQ (image.getPixelAt (x, 186), juce::Colours::black) << x;
        EXPECT_NE (image.getPixelAt (600, 100), juce::Colours::black);

        // The panel space maps onto the content at half the overlay scale.
        const auto panelArea = editor.getLocalArea (&editor.getPanel(), editor.getPanel().getLocalBounds());
        EXPECT_EQ (panelArea, content);

        // One spare column is too little for a band: the content takes the whole window and is
        // stretched by that pixel.
        editor.setSize (1143, 372);
        EXPECT_EQ (editor.getContentBounds(), editor.getLocalBounds());
    });
}

TEST (EditorShell, TheAbButtonsSitInThePanelSpace)
{
    q57test::onMessageThread ([] {
        PluginProcessor processor;
        PluginEditor editor (processor);
        // At twice the design size the overlay scale is 2 and the panel scale 1, so one panel unit
        // is one editor pixel and the panel rectangles below can be read directly as panel
        // coordinates.
        editor.setSize (2284, 744);
        EXPECT_EQ (editor.getLocalArea (&editor.getAbButton(), editor.getAbButton().getLocalBounds()),
                   juce::Rectangle<int> (606, 11, 124, 46));
        EXPECT_EQ (editor.getLocalArea (&editor.getAbCopyButton(), editor.getAbCopyButton().getLocalBounds()),
                   juce::Rectangle<int> (747, 11, 83, 46));
        EXPECT_EQ (editor.getHelpStripBounds(), juce::Rectangle<int> (109, 697, 2057, 42));
        EXPECT_EQ (editor.getAbButton().getName(), "tt_ab");
        EXPECT_FALSE (editor.getAbButton().getWantsKeyboardFocus());
        EXPECT_FALSE (editor.getAbCopyButton().getWantsKeyboardFocus());
        EXPECT_TRUE (editor.getAbButton().getClickingTogglesState());
        EXPECT_FALSE (editor.getAbCopyButton().getClickingTogglesState());
        // The editor's two buttons are registered after the panel's own
        // controls, then the preset bar.
        const auto& entries = editor.getPanel().helpEntries;
        // The size is unsigned, so with fewer than three entries the subtractions below would wrap
        // round and index far outside the list.
        ASSERT_GE (entries.size(), 3u);
        EXPECT_EQ (entries[entries.size() - 3].control, &editor.getAbButton());
        EXPECT_EQ (entries[entries.size() - 2].control, &editor.getAbCopyButton());
        EXPECT_EQ (entries.back().control, editor.getBankBar());
        // The bar and the browser in the overlay space (1142 x 372 at half
        // the panel's scale).
        const auto inEditor = [&editor] (juce::Component& c) { return editor.getLocalArea (&c, c.getLocalBounds()); };
        // Overlay coordinates are doubled at this size: the bar lies at (7, 6, 276, 21) in its own
        // space, the browser at (120, 30, 720, 338).
        EXPECT_EQ (inEditor (*editor.getBankBar()), juce::Rectangle<int> (14, 12, 552, 42));
        EXPECT_EQ (inEditor (*editor.getBankBrowser()), juce::Rectangle<int> (240, 60, 1440, 676));
        EXPECT_TRUE (editor.getBankBar()->isVisible());
        EXPECT_FALSE (editor.getBankBrowser()->isVisible());
    });
}

TEST (EditorShell, ConstructionStartsTheLearnTimerAndShowsThePendingMessage)
{
    q57test::onMessageThread ([] {
        PluginProcessor processor;
        {
            PluginEditor editor (processor);
            EXPECT_FALSE (editor.isTimerRunning (PluginEditor::learnTimer));
            // These timers run from construction on, whether or not learn mode is on; only the
            // learn timer depends on it.
            for (int id : { 0, 6, 100 })
                EXPECT_TRUE (editor.isTimerRunning (id)) << id;
        }

        // Both values are set while no editor is open, so only the next constructor can pick them
        // up.
        processor.midiLearn.learnModeOn = true;
        processor.pendingStatusText = "The Default preset could not be written.";
        {
            PluginEditor editor (processor);
            EXPECT_TRUE (editor.isTimerRunning (PluginEditor::learnTimer));
            EXPECT_EQ (editor.getHelpStripText(), "The Default preset could not be written.");
            EXPECT_TRUE (editor.isStatusHeld());
            // While the message holds, hover help is dropped.
            editor.showHoverHelp ("Delay time.");
            EXPECT_EQ (editor.getHelpStripText(), "The Default preset could not be written.");
        }
        processor.midiLearn.learnModeOn = false;
        // Showing the message also took it out of the processor, so an editor opened later doesn't
        // show it again.
        EXPECT_TRUE (processor.pendingStatusText.isEmpty());

        PluginEditor later (processor);
        EXPECT_FALSE (later.isStatusHeld());
        later.showHoverHelp ("Delay time.");
        EXPECT_EQ (later.getHelpStripText(), "Delay time.");
        EXPECT_TRUE (later.helpStripFits (""));
        ASSERT_TRUE (helpLinesQuery());
        EXPECT_TRUE (helpLinesQuery()());
        // With help lines off, showHelpLine leaves the strip as it is rather than clearing it,
        // which is why "Delay time." is still expected below.
        q57::helpLinesEnabled = 0;
        EXPECT_FALSE (helpLinesQuery()());
        later.showHelpLine ("Feedback.");
        EXPECT_EQ (later.getHelpStripText(), "Delay time.");
        // The switch is shared by the process; left at 0 it would silence help lines in tests that
        // run later.
        q57::helpLinesEnabled = 1;
    });
}

TEST (EditorShell, AnEditorThatIsNotShowingPausesThePanel)
{
    q57test::onMessageThread ([] {
        PluginProcessor processor;
        PluginEditor editor (processor);
        EXPECT_FALSE (editor.getPanel().widgetsPaused);
        // The editor was never made visible or put on a desktop. Construction alone doesn't pause
        // the panel; the first tick finds the editor not showing and does.
        editor.hostWindowTick();
        EXPECT_TRUE (editor.isPanelPaused());
        EXPECT_TRUE (editor.getPanel().widgetsPaused);
    });
}

// Counts size changes only. A pure move also reaches the callback, but with wasResized false, and
// adds nothing.
struct ResizeCounter : juce::ComponentListener
{
    int resizes = 0;
    void componentMovedOrResized (juce::Component&, bool, bool wasResized) override { resizes += wasResized ? 1 : 0; }
};

TEST (EditorShell, ScaleFollowUpNudgesAndNeverOutlivesTheEditor)
{
    // These live outside the lambdas because the follow-up runs between the two message-thread
    // calls, and the editor and counter must still exist then.
    std::unique_ptr<PluginProcessor> processor;
    std::unique_ptr<PluginEditor> gone, kept;
    ResizeCounter counter;
    q57test::onMessageThread ([&] {
        processor = std::make_unique<PluginProcessor>();
        gone = std::make_unique<PluginEditor> (*processor);
        gone->setScaleFactor (1.25f);
        gone.reset(); // its posted follow-up must find no editor

        kept = std::make_unique<PluginEditor> (*processor);
        kept->addComponentListener (&counter);
        kept->setScaleFactor (1.25f);
        EXPECT_FLOAT_EQ (kept->getTransformScale(), 1.25f);
        // Resizes made directly by setScaleFactor are dropped here, so the count holds only what
        // the posted follow-up does.
        counter.resizes = 0;
    });
    // The follow-ups posted above have run once this call gets its turn.
    q57test::onMessageThread ([&] {
        EXPECT_EQ (counter.resizes, 2); // one pixel narrower and back
        EXPECT_EQ (kept->getWidth(), 1142);
        EXPECT_EQ (kept->getHeight(), 372);
        // The counter is a local of this test, so it is taken off the editor before either of them
        // goes away.
        kept->removeComponentListener (&counter);
        kept.reset();
        processor.reset();
    });
}

TEST (EditorShell, ACallThatKeepsTheScaleDoesNotNudge)
{
    // The wrapper sets the scale the editor already has as it creates the
    // view; a nudge then would only resize a window that has just shown.
    struct Case
    {
        float first, second;
        int resizesAfterSecond;
    };
    const Case cases[] = {
        { 1.0f, 1.0f, 0 },  // the wrapper's call on a new view
        { 1.5f, 1.5f, 0 },  // the host repeats its scale
        { 1.5f, 1.0f, 2 },  // back to 1: a change, nudged
        { 1.0f, 1.25f, 2 }, // a change that still fits, nudged
    };
    for (const auto& c : cases)
    {
        std::unique_ptr<PluginProcessor> processor;
        std::unique_ptr<PluginEditor> editor;
        ResizeCounter counter;
        // Three separate calls keep the steps apart: the follow-up of the first scale has run
        // before the counter is attached in the second, and that of the second scale has run
        // before the third reads the count.
        q57test::onMessageThread ([&] {
            processor = std::make_unique<PluginProcessor>();
            editor = std::make_unique<PluginEditor> (*processor);
            editor->setScaleFactor (c.first);
        });
        q57test::onMessageThread ([&] {
            editor->addComponentListener (&counter);
            editor->setScaleFactor (c.second);
            EXPECT_FLOAT_EQ (editor->getTransformScale(), c.second);
        });
        q57test::onMessageThread ([&] {
            EXPECT_EQ (counter.resizes, c.resizesAfterSecond) << c.first << " -> " << c.second;
            EXPECT_EQ (editor->getWidth(), 1142);
            editor->removeComponentListener (&counter);
            editor.reset();
            processor.reset();
        });
    }
}

TEST (EditorShell, FiftyOpenAndCloseCyclesShareOneFontLookAtATime)
{
    q57test::onMessageThread ([] {
        PluginProcessor processor;
        for (int cycle = 0; cycle < 50; ++cycle)
        {
            // Two editors overlap in each cycle, so closing the first must leave the shared look
            // in place for the second, and only closing the last may remove it. Repeating this
            // shows that the look can be installed again after each removal.
            auto first = std::make_unique<PluginEditor> (processor);
            auto second = std::make_unique<PluginEditor> (processor);
            auto* look = &juce::LookAndFeel::getDefaultLookAndFeel();
            ASSERT_NE (dynamic_cast<Q57FontLookAndFeel*> (look), nullptr);
            EXPECT_EQ (Q57FontLookAndFeel::getSharedInstance().get(), look);
            first.reset();
            EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), look);
            second.reset();
            EXPECT_EQ (dynamic_cast<Q57FontLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
        }
    });
}

TEST (EditorShell, StatusHoldsAcrossTheCountersWrap)
{
    struct Case
    {
        juce::uint32 until, now;
        bool held;
    };
    // The deadline itself no longer counts as held. Around the wrap the 32-bit distance decides,
    // not the larger number: 3000 - 0xfffff000 wraps to 7096 ms still to go, while the reverse is
    // 7096 ms ago. A plain comparison would get both rows wrong.
    const Case cases[] = {
        { 5000, 1000, true },
        { 5000, 5000, false },
        { 5000, 6000, false },
        { 3000, 0xfffff000u, true },  // the deadline lies past the wrap
        { 0xfffff000u, 3000, false }, // the deadline passed before the wrap
        { 0, 1000, false },           // nothing held
    };
    for (const auto& c : cases)
        EXPECT_EQ (PluginEditor::isStatusHeldAt (c.until, c.now), c.held) << c.until << " " << c.now;
}
TEST (EditorShell, TheDisplayCheckLeavesAWindowOffTheAspectAlone)
{
    q57test::onMessageThread ([] {
        PluginProcessor processor;
        PluginEditor editor (processor);
        // 1300 / 372 is about 3.49 against the design's 3.07, a shape a host can impose. The
        // display check is called directly, several times over, so a correction that came only on
        // a later call would show too.
        editor.setSize (1300, 372);
        for (int i = 0; i < 3; ++i)
            editor.timerCallback (PluginEditor::displayTimer);
        EXPECT_EQ (editor.getWidth(), 1300);
        EXPECT_EQ (editor.getHeight(), 372);
    });
}
} // namespace
