// The editor's overlays in-process: the frosted backdrop and its blur, the
// order in which cards hide and restore the window, the clicks that close
// them, the help-strip click rules and "Set Default Size".

#include "editor/PluginEditor.h"
#include "editor/overlay/EditorOverlays.h"

#include "GuiEvents.h"
#include "core/GlobalSettings.h"
#include "core/Vocabulary.h"
#include "core/bank/PresetBank.h"
#include "core/bank/PresetFile.h"
#include "panel/HelpTexts.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
namespace ov = q57::overlays;

// The fixed seed gives the same pixels on each run, so a failing comparison can be repeated. Alpha
// is forced to 1 because an ARGB image stores premultiplied colours: an opaque pixel comes back
// from getPixelAt exactly as it was set, while a translucent one could lose low bits.
juce::Image noiseImage (int w, int h)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Random random (57);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint32) random.nextInt()).withAlpha (1.0f));
    return image;
}

// Runs the overlay blur and JUCE's own convolution over the same noise and compares them pixel by
// pixel. The 3 x 2 image is smaller than the kernel in both directions, so there each pixel
// depends on how the edges are treated.
TEST (Backdrop, TheSeparableBlurMatchesTheFrameworksSevenBySevenGaussian)
{
    // Borders included: the image is barely larger than the kernel.
    for (const auto size : { juce::Point<int> (3, 2), juce::Point<int> (7, 7), juce::Point<int> (9, 8),
                             juce::Point<int> (40, 23) })
    {
        const auto source = noiseImage (size.x, size.y);
        // Size and radius come from the overlay code's own constants, so the reference follows
        // them if they are changed.
        juce::ImageConvolutionKernel kernel (ov::blurTaps);
        kernel.createGaussianBlur (ov::blurRadius);
        // The copy gives the kernel a destination with the size and format of the source, as
        // applyToImage requires. Its pixels are then overwritten.
        juce::Image expected = source.createCopy();
        kernel.applyToImage (expected, source, source.getBounds());

        const auto blurred = ov::blurredCopy (source);
        // Must stop the test on a mismatch, since the loops below read both images at the same
        // coordinates.
        ASSERT_EQ (blurred.getBounds(), source.getBounds());
        int worst = 0;
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x)
            {
                const auto a = blurred.getPixelAt (x, y), b = expected.getPixelAt (x, y);
                worst = juce::jmax (worst, std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                    std::abs (a.getBlue() - b.getBlue()));
                // Alpha goes through a second call because jmax takes at most four values and the
                // first call already uses them.
                worst = juce::jmax (worst, std::abs (a.getAlpha() - b.getAlpha()));
            }
        // One step of difference per channel is accepted, as two ways of summing the same weights
        // may round differently. The limit applies to the worst pixel, not to an average.
        EXPECT_LE (worst, 1) << size.x << " x " << size.y;
    }
    // A null image must come back as a null image rather than be blurred.
    EXPECT_FALSE (ov::blurredCopy ({}).isValid());
}

// A toggle is due when more than 60 ms have passed since the last one. The subtraction has to stay
// in unsigned 32-bit arithmetic, or a counter that has wrapped would give a huge or negative gap.
TEST (Backdrop, TheHelpToggleDebounceIsAnUnsignedDifference)
{
    EXPECT_FALSE (ov::helpToggleIsDue (1060, 1000));
    // 1061 - 1000 = 61, the first difference that counts; the 60 above is still refused.
    EXPECT_TRUE (ov::helpToggleIsDue (1061, 1000));
    // Across the counter's wrap.
    EXPECT_FALSE (ov::helpToggleIsDue (12, 0xffffffd0u));
    // 0xffffffd0 lies 48 below the wrap, so 13 is 48 + 13 = 61 ms later and due, while 12 is 60 ms
    // later and not.
    EXPECT_TRUE (ov::helpToggleIsDue (13, 0xffffffd0u));
}

TEST (Backdrop, WidthsAreStoredRoundedHalfToEven)
{
    // The two .5 widths are exact in a float, so they are true ties: 1000.5 goes down to the even
    // 1000 and 1001.5 up to the even 1002. Rounding half up would fail the first case. The other
    // two widths check ordinary rounding.
    const std::pair<float, int> cases[] = { { 1000.5f, 1000 }, { 1001.5f, 1002 }, { 1000.4f, 1000 }, { 999.6f, 1000 } };
    for (const auto& [width, stored] : cases)
        EXPECT_EQ (ov::widthToStore (width), stored) << width;
}

//==============================================================================
struct OverlayRig
{
    // The processor must be declared before the editor, which is built from a reference to it.
    // Members are destroyed in reverse order, so the editor also goes first.
    PluginProcessor processor;
    PluginEditor editor { processor };

    // Finds the corner resizer by type among the editor's direct children. Returns null when there
    // is none, so callers assert before they use it.
    juce::Component* resizer()
    {
        for (auto* child : editor.getChildren())
            if (dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr)
                return child;
        return nullptr;
    }

    // A left click of the panel at a point of the editor.
    void clickPanelAt (juce::Point<float> inEditor, juce::uint32 now, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        // The click is handed straight to the handler with a time chosen by the test, so the
        // debounce doesn't depend on the real clock. The point is converted because the event
        // belongs to the panel and carries the panel's coordinates.
        auto& panel = editor.getPanel();
        const auto local = panel.getLocalPoint (&editor, inEditor);
        editor.handleHelpStripClick (q57guitest::mouseEventWith (panel, local, mods, local), now);
    }
};

// Opens the three cards in turn, each in a new editor, and checks the same state after each: the
// normal controls hidden, the resizer still visible and the blurred picture drawn behind.
TEST (Overlays, EachCardOpensOverTheFrostedCopyWithTheResizerLeftUsable)
{
    // JUCE components may be created and changed only on the message thread, so the body of the
    // test is handed over to it.
    q57test::onMessageThread ([] {
        for (int card = 0; card < 3; ++card)
        {
            OverlayRig rig;
            auto& editor = rig.editor;
            // The later check on the resizer dereferences this pointer, so a missing resizer has
            // to end the test here.
            ASSERT_NE (rig.resizer(), nullptr);
            EXPECT_FALSE (editor.isModalOverlayOpen());

            if (card == 0)
                editor.openAboutCard();
            else if (card == 1)
                editor.openModifierKeysCard();
            else
                editor.openMidiPanel();

            EXPECT_TRUE (editor.isModalOverlayOpen()) << card;
            EXPECT_TRUE (editor.isOverlayOpen());
            EXPECT_FALSE (editor.canShowHoverHelp());
            EXPECT_FALSE (editor.getPanel().isVisible());
            EXPECT_FALSE (editor.getHelpStrip().isVisible());
            EXPECT_FALSE (editor.getAbButton().isVisible());
            EXPECT_TRUE (rig.resizer()->isVisible());
            // The editor keeps a list of what it hid, and closing the card shows those components
            // again.
            EXPECT_TRUE (editor.getHiddenChildren().contains (&editor.getPanel()));

            const auto& backdrop = editor.getBackdropImage();
            ASSERT_TRUE (backdrop.isValid());
            // The image has the size of the content area but starts at 0, 0, so its pixels are
            // addressed from the content's own corner.
            EXPECT_EQ (backdrop.getBounds(), editor.getContentBounds().withZeroOrigin());

            // The window draws the blurred copy under the veil.
            const auto picture = editor.createComponentSnapshot (editor.getLocalBounds(), false, 1.0f);
            const auto under = backdrop.getPixelAt (5, 5);
            // Repeats in plain colour arithmetic what the paint code should produce: the veil
            // composited over the blurred pixel.
            const auto expected = under.overlaidWith (ov::veilColour());
            const auto drawn = picture.getPixelAt (5, 5);
            // The margin of 2 leaves room for rounding when the renderer blends the image and the
            // veil.
            EXPECT_NEAR (drawn.getRed(), expected.getRed(), 2);
            EXPECT_NEAR (drawn.getGreen(), expected.getGreen(), 2);
            EXPECT_NEAR (drawn.getBlue(), expected.getBlue(), 2);
        }
    });
}

TEST (Overlays, TheBackdropShowsTheStripAtRestOrTheHeldStatus)
{
    // The editor's strip may be showing hover help when a card opens. That text must not be frozen
    // into the backdrop, whereas a status message must survive.
    q57test::onMessageThread ([] {
        // The help switch is shared by the whole process, so its value is kept here and put back
        // at the end for the tests that follow.
        const int before = q57::helpLinesEnabled.load();
        struct Case
        {
            int helpLines;
            bool status;
            juce::String expected;
        };
        // With help lines on, the strip falls back to its default text; with them off, it is
        // empty. In the third case the status wins over both the hover help and the default.
        const Case cases[] = { { 1, false, q57::kHelpStripDefaultText }, { 0, false, {} }, { 1, true, "Saved." } };
        for (const auto& c : cases)
        {
            q57::helpLinesEnabled = c.helpLines;
            OverlayRig rig;
            // Puts a text in the strip that none of the cases expects, so a card that left the
            // strip alone would fail.
            rig.editor.showHoverHelp ("Some control's help");
            if (c.status)
                rig.editor.showStatus ("Saved.", 4000);
            rig.editor.openAboutCard();
            // The target is the text the strip is heading for, the shown text what it draws now.
            // Without a status both must already agree and no fade may be running.
            EXPECT_EQ (rig.editor.getHelpStrip().getTargetText(), c.expected);
            if (! c.status)
            {
                // Shown at once, so the snapshot holds it.
                EXPECT_EQ (rig.editor.getHelpStrip().getShownText(), c.expected);
                EXPECT_FALSE (rig.editor.getHelpStrip().isFading());
            }
        }
        q57::helpLinesEnabled = before;
    });
}

// Opens two cards over each other and closes them one by one. The window may come back only when
// the last one has gone.
TEST (Overlays, ClosingOneCardWithAnotherOpenKeepsTheRestHidden)
{
    q57test::onMessageThread ([] {
        OverlayRig rig;
        auto& editor = rig.editor;
        editor.openMidiPanel();
        // Remembers how many components the first card hid. If the second card added them again,
        // the list would hold duplicates.
        const int hidden = editor.getHiddenChildren().size();
        editor.openAboutCard();
        EXPECT_EQ (editor.getHiddenChildren().size(), hidden) << "a second card hides nothing again";

        auto& about = editor.getAboutCard();
        about.mouseDown (q57guitest::mouseEventAt (about, { 10, 10 }));
        EXPECT_EQ (about.isOpen, 0);
        EXPECT_FALSE (about.isVisible());
        // The MIDI panel is still open, so closing the About card must leave the panel hidden.
        EXPECT_FALSE (editor.getPanel().isVisible());
        EXPECT_TRUE (editor.isModalOverlayOpen());

        // Closes the MIDI panel through its own callback. As the last open card, it triggers the
        // restore, which also empties the list of hidden children.
        editor.getMidiPanel()->onClose();
        EXPECT_FALSE (editor.getMidiPanel()->isVisible());
        EXPECT_TRUE (editor.getPanel().isVisible());
        EXPECT_TRUE (editor.getHelpStrip().isVisible());
        EXPECT_TRUE (editor.getHiddenChildren().isEmpty());
        EXPECT_FALSE (editor.isModalOverlayOpen());
    });
}

// Uses one editor for the whole run, so each opening also proves that the close before it left a
// state from which a card can open again.
TEST (Overlays, AnyClickHidesTheAboutAndModifierKeysCards)
{
    q57test::onMessageThread ([] {
        OverlayRig rig;
        auto& editor = rig.editor;
        const juce::ModifierKeys buttons[] = { juce::ModifierKeys::leftButtonModifier,
                                               juce::ModifierKeys::rightButtonModifier };
        for (auto mods : buttons)
        {
            editor.openAboutCard();
            auto& about = editor.getAboutCard();
            about.mouseDown (q57guitest::mouseEventWith (about, { 300, 100 }, mods, { 300, 100 }));
            EXPECT_FALSE (editor.isModalOverlayOpen());
            EXPECT_TRUE (editor.getPanel().isVisible());

            // On the card itself and on the backdrop around it.
            for (bool onBackdrop : { false, true })
            {
                editor.openModifierKeysCard();
                auto& card = editor.getModKeysCard();
                EXPECT_TRUE (card.getBackdrop().isVisible());
                // The cast gives both branches of the conditional the common type Component, so
                // one mouseDown call serves the card and its backdrop.
                juce::Component& target = onBackdrop ? (juce::Component&) card.getBackdrop() : card;
                target.mouseDown (q57guitest::mouseEventWith (target, { 2, 2 }, mods, { 2, 2 }));
                EXPECT_FALSE (card.isVisible());
                // The backdrop is a separate component, so it has to be hidden along with the card
                // whichever of the two was clicked.
                EXPECT_FALSE (card.getBackdrop().isVisible());
                EXPECT_TRUE (editor.getPanel().isVisible()) << onBackdrop;
                EXPECT_TRUE (editor.getHiddenChildren().isEmpty());
            }
        }
    });
}

TEST (Overlays, TheModifierKeysCardIsShrunkIntoTheWindowWhenTwelveDoesNotFit)
{
    q57test::onMessageThread ([] {
        OverlayRig rig;
        for (int width : { 1142, 700, 2000 })
        {
            // The height is derived from the width, so the window keeps the editor's proportions
            // at each size.
            rig.editor.setSize (width, q57::editorGeometry::heightForWidth (width));
            rig.editor.openModifierKeysCard();
            auto& card = rig.editor.getModKeysCard();
            // Maps the card's bounds into the editor, so a scale or an offset on the way is
            // included and the result is the area really covered.
            const auto shown = rig.editor.getLocalArea (&card, card.getLocalBounds());
            EXPECT_TRUE (rig.editor.getContentBounds().contains (shown)) << width << ": " << shown.toString();
            // The backdrop covers the whole content, within a pixel of rounding.
            const auto backdrop = rig.editor.getLocalArea (&card.getBackdrop(), card.getBackdrop().getLocalBounds());
            // Together with the next check this bounds the backdrop from both sides: at most one
            // pixel beyond the content and at most one pixel short of it.
            EXPECT_TRUE (rig.editor.getContentBounds().expanded (1).contains (backdrop)) << backdrop.toString();
            EXPECT_TRUE (backdrop.contains (rig.editor.getContentBounds().reduced (1))) << backdrop.toString();
            // Closes the card before the next resize, so each width is tested with a fresh
            // opening.
            card.hide();
        }
    });
}

// restoreHiddenChildren can be called at any time, so it must check for itself that no card is
// open. Otherwise the controls would reappear beneath the card.
TEST (Overlays, RestoringDoesNothingWhileACardIsOpen)
{
    q57test::onMessageThread ([] {
        OverlayRig rig;
        rig.editor.openModifierKeysCard();
        rig.editor.restoreHiddenChildren();
        EXPECT_FALSE (rig.editor.getPanel().isVisible());
        EXPECT_FALSE (rig.editor.getHiddenChildren().isEmpty());
    });
}

TEST (Overlays, OnlyTheAboutCardTakesTheFocus)
{
    // A component can hold the keyboard focus only inside a real window, so without a display the
    // test is skipped rather than failed.
    if (! q57test::haveDisplay())
        GTEST_SKIP() << "focus needs a window on a display";
    q57test::onMessageThread ([] {
        OverlayRig rig;
        // Gives the editor a native window of its own, as no host is there to provide one.
        rig.editor.addToDesktop (0);
        rig.editor.setVisible (true);
        rig.editor.openModifierKeysCard();
        // Passing true also counts a focused child, so neither the card nor anything in it may
        // have taken the focus.
        EXPECT_FALSE (rig.editor.getModKeysCard().hasKeyboardFocus (true));
        rig.editor.getModKeysCard().hide();
        rig.editor.openAboutCard();
        EXPECT_TRUE (rig.editor.getAboutCard().hasKeyboardFocus (true));
        rig.editor.removeFromDesktop();
    });
}

//==============================================================================
TEST (HelpStripClick, TogglesOnceForClicksSixtyMillisecondsApartAndTwiceForSixtyOne)
{
    q57test::onMessageThread ([] {
        const int before = q57::helpLinesEnabled.load();
        for (const auto& [apart, toggles] : { std::pair<juce::uint32, int> { 60, 1 }, { 61, 2 } })
        {
            // A new editor for each pair, so the time of the last toggle doesn't carry over from
            // the pair before.
            OverlayRig rig;
            int count = 0;
            // Replacing the action counts the toggles and leaves the process-wide switch alone.
            rig.editor.toggleHelpLinesAction = [&count] { ++count; };
            const auto strip = rig.editor.getHelpStripBounds().toFloat().getCentre();
            rig.clickPanelAt (strip, 100000);
            // Sixty after the first click is refused, giving one toggle; sixty-one after it is
            // accepted, giving two.
            rig.clickPanelAt (strip, 100000 + apart);
            EXPECT_EQ (count, toggles) << apart;
        }
        // The default action flips the process-wide switch.
        OverlayRig rig;
        q57::helpLinesEnabled = 1;
        rig.clickPanelAt (rig.editor.getHelpStripBounds().toFloat().getCentre(), 200000);
        EXPECT_EQ (q57::helpLinesEnabled.load(), 0);
        q57::helpLinesEnabled = before;
    });
}

TEST (HelpStripClick, CountsOnlyLeftClicksOfThePanelInsideTheHalfOpenStrip)
{
    q57test::onMessageThread ([] {
        OverlayRig rig;
        auto& editor = rig.editor;
        editor.setSize (2284, 744);
        const auto strip = editor.getHelpStripBounds();
        // Pins the geometry that the points below rely on: the strip ends at 109 + 2057 = 2166 on
        // the right and at 697 + 42 = 739 at the bottom.
        ASSERT_EQ (strip, juce::Rectangle<int> (109, 697, 2057, 42));

        int count = 0;
        editor.toggleHelpLinesAction = [&count] { ++count; };
        juce::uint32 now = 500000;
        auto clicks = [&] (juce::Point<float> p) {
            const int was = count;
            // Moving the time on by 1000 puts each click well past the debounce, so a click that
            // isn't counted was refused for its position.
            rig.clickPanelAt (p, now += 1000);
            return count - was;
        };
        EXPECT_EQ (clicks ({ 109.0f, 697.0f }), 1) << "left and top edges inside";
        EXPECT_EQ (clicks ({ 2165.5f, 738.5f }), 1);
        EXPECT_EQ (clicks ({ 2166.0f, 700.0f }), 0) << "right edge outside";
        EXPECT_EQ (clicks ({ 500.0f, 739.0f }), 0) << "bottom edge outside";
        EXPECT_EQ (clicks ({ 500.0f, 600.0f }), 0);

        const juce::Point<float> inside { 800.0f, 710.0f };
        rig.clickPanelAt (inside, now += 1000, juce::ModifierKeys::rightButtonModifier);
        // The count stays at 2, from the two accepted clicks above.
        EXPECT_EQ (count, 2) << "right button";

        // An event of another component (a child of the panel, the editor).
        const auto e = q57guitest::mouseEventWith (editor, inside, juce::ModifierKeys::leftButtonModifier, inside);
        // Same point and button as an accepted click, but the event belongs to the editor, so the
        // handler must look at the event's component as well as its position.
        editor.handleHelpStripClick (e, now += 1000);
        EXPECT_EQ (count, 2) << "not the panel's own event";
    });
}

// Clicks the middle of the strip, which toggles in the tests above, in six situations where it
// must be ignored.
TEST (HelpStripClick, DoesNothingUnderACardAMenuOrLearnMode)
{
    q57test::onMessageThread ([] {
        struct Case
        {
            const char* name;
            std::function<void (OverlayRig&)> arrange;
        };
        const Case cases[] = {
            { "About", [] (OverlayRig& r) { r.editor.openAboutCard(); } },
            { "modifier keys", [] (OverlayRig& r) { r.editor.openModifierKeysCard(); } },
            { "MIDI panel", [] (OverlayRig& r) { r.editor.openMidiPanel(); } },
            { "browser", [] (OverlayRig& r) { r.editor.browser.isVisible = [] { return true; }; } },
            { "menu",
              [] (OverlayRig& r) {
                  InlineMenu::Page page;
                  // A single-row menu is enough, since only the fact that a menu is open matters
                  // here.
                  page.push_back ({ 1, "One", true, false, {} });
                  r.editor.openSimpleInlineMenu (&r.editor, { 100, 100 }, page, [] (int) {});
              } },
            { "learn mode", [] (OverlayRig& r) { r.processor.midiLearn.learnModeOn = true; } },
        };
        for (const auto& c : cases)
        {
            OverlayRig rig;
            // The point is taken before the situation is set up, so it is where the strip lies in
            // the normal window.
            const auto strip = rig.editor.getHelpStripBounds().toFloat().getCentre();
            c.arrange (rig);
            int count = 0;
            rig.editor.toggleHelpLinesAction = [&count] { ++count; };
            rig.clickPanelAt (strip, 900000);
            EXPECT_EQ (count, 0) << c.name;
            rig.processor.midiLearn.learnModeOn = false;
        }
    });
}

//==============================================================================
TEST (SetDefaultSize, StoresTheRoundedWidthInTheHostStateAndTheDefault)
{
    q57test::onMessageThread ([] {
        OverlayRig rig;
        for (const auto& [width, stored] : { std::pair<float, int> { 1001.5f, 1002 }, { 1000.5f, 1000 } })
        {
            rig.editor.setDefaultSize (width);
            // The width is written to two places: the processor's state, which belongs to this
            // instance, and the default preset, read back through the store.
            EXPECT_EQ ((int) rig.processor.getParameterTree().state.getProperty (q57::keys::windowWidth), stored);
            EXPECT_EQ (q57::PresetStore::readDefaultWindowWidth(), stored);
        }
    });
}

// The editor compares the loaded file's time with a recorded one to notice outside edits. Its own
// write of the default must therefore refresh the record.
TEST (SetDefaultSize, WithTheDefaultLoadedItRecordsTheNewFileTime)
{
    q57test::onMessageThread ([] {
        OverlayRig rig;
        const auto defaultFile = q57::PresetStore::defaultPresetFile();
        // Makes sure the default file exists before its time is changed and it is set as the
        // loaded preset.
        ASSERT_TRUE (q57::PresetStore::storeDefaultWindowWidth (900));
        // An hour back is far more than the resolution of file times, so the rewrite is certain to
        // show a later time.
        const auto old = juce::Time::getCurrentTime() - juce::RelativeTime::hours (1);
        ASSERT_TRUE (defaultFile.setLastModificationTime (old));
        rig.processor.setLoadedPresetFile (defaultFile, "Default");
        ASSERT_EQ (rig.processor.loadedPresetModTime, q57::PresetStore::modificationTimeMs (defaultFile));

        rig.editor.setDefaultSize (1100.0f);
        EXPECT_EQ (q57::PresetStore::readDefaultWindowWidth(), 1100);
        const auto now = q57::PresetStore::modificationTimeMs (defaultFile);
        EXPECT_GT (now, old.toMilliseconds());
        EXPECT_EQ (rig.processor.loadedPresetModTime, now) << "the rewrite is not an outside edit";
        EXPECT_EQ (rig.processor.loadedPresetName, "Default");
    });
}

TEST (SetDefaultSize, RefreshesTheBrowserOnlyWhenShownWithoutASubPanel)
{
    q57test::onMessageThread ([] {
        struct Case
        {
            bool visible, subPanel;
            int refreshes;
        };
        // One refresh is expected only for a visible browser without a sub-panel. An open
        // sub-panel or a hidden browser each suppress it.
        for (const auto& c : { Case { true, false, 1 }, Case { true, true, 0 }, Case { false, false, 0 } })
        {
            OverlayRig rig;
            int refreshes = 0;
            // The hooks hold the case by reference, which is fine because it outlives the rig made
            // in this pass.
            rig.editor.browser.isVisible = [&c] { return c.visible; };
            rig.editor.browser.isSubPanelOpen = [&c] { return c.subPanel; };
            rig.editor.browser.refresh = [&refreshes] { ++refreshes; };
            rig.editor.setDefaultSize (1000.0f);
            EXPECT_EQ (refreshes, c.refreshes) << c.visible << c.subPanel;
        }
    });
}

TEST (Overlays, OpeningAndClosingEveryCardManyTimesLeavesTheWindowAsItWas)
{
    q57test::onMessageThread ([] {
        OverlayRig rig;
        auto& editor = rig.editor;
        // Counted before the first card opens, so components added by later openings show up in
        // the difference.
        const int children = editor.getNumChildComponents();
        for (int i = 0; i < 100; ++i)
        {
            editor.openAboutCard();
            editor.getAboutCard().mouseDown (q57guitest::mouseEventAt (editor.getAboutCard(), { 1, 1 }));
            editor.openModifierKeysCard();
            editor.getModKeysCard().hide();
            editor.openMidiPanel();
            editor.getMidiPanel()->onClose();
        }
        // The growth of one after a hundred rounds means that repeated openings reuse their
        // components instead of adding new ones.
        EXPECT_EQ (editor.getNumChildComponents(), children + 1) << "the MIDI panel is made once";
        EXPECT_TRUE (editor.getHiddenChildren().isEmpty());
        EXPECT_TRUE (editor.getPanel().isVisible());
    });
}
} // namespace
