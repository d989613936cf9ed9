// The editor's window services in-process: its one inline menu in the
// overlay space, the help strip as the menu's lower edge and its help
// lines, the hover-help query, and the shared font look it installs.

#include "editor/PluginEditor.h"

#include "core/GlobalSettings.h"
#include "gui/GuiEvents.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
using Item = InlineMenu::Item;
using Page = InlineMenu::Page;

// Holds a processor, its editor and the ids the menu reports, for use inside one message-thread
// job. open() hands pages to the editor, tests then send keys or presses straight to the
// components, and the effects are checked at once, with no waiting in between. The callback given
// by open() keeps a pointer to the rig, so the rig must stay where it is while a menu is open.
struct EditorRig
{
    // Declared before the editor, which is built from it, so that it is constructed first and
    // destroyed last.
    PluginProcessor processor;
    std::unique_ptr<PluginEditor> editor { std::make_unique<PluginEditor> (processor) };
    // Destroyed before the editor, so closing the editor with a menu open must not report an id
    // here.
    std::vector<int> results;

    EditorRig() { editor->setVisible (true); }

    InlineMenu& menu() { return editor->getInlineMenu(); }

    // The menu's and the backdrop's bounds as the editor shows them.
    juce::Rectangle<int> shownBounds (juce::Component& c) { return editor->getLocalArea (&c, c.getLocalBounds()); }

    // The point is in the anchor's coordinates, or in the editor's own when the anchor is null.
    void open (juce::Component* anchor, juce::Point<int> at, std::vector<Page> pages)
    {
        editor->openInlineMenu (anchor, at, std::move (pages), [this] (int id) { results.push_back (id); });
    }
};

// A heading that cannot be highlighted, an ordinary choice with id 1, and a page link: -101 leads
// to the page at index 1. Tests that open this page alone may highlight the link but do not follow
// it.
Page simplePage()
{
    return { Item ("Heading"), Item (1, "First", true, false, "help first"), Item (-101, "More", true, false, "help more") };
}

TEST (EditorMenu, OpensWhereThePointIsInTheScaledOverlaySpace)
{
    q57test::onMessageThread ([] {
        EditorRig rig;
        EXPECT_EQ (rig.editor->getWidth(), 1142);
        // At width 720 the content is about 235 high (720 x 372 / 1142), leaving bands of about
        // 163, so the point (100, 240) used below lies inside the content.
        rig.editor->setSize (720, 560); // black bands above and below the content

        rig.open (nullptr, { 100, 240 }, { simplePage() });
        ASSERT_TRUE (rig.menu().isVisible());
        EXPECT_EQ (rig.menu().getParentComponent(), rig.editor.get());
        EXPECT_EQ (rig.menu().getTransform(), rig.editor->getOverlayTransform());
        EXPECT_EQ (rig.menu().getBackdrop().getTransform(), rig.editor->getOverlayTransform());
        EXPECT_NEAR (rig.editor->getOverlayScale(), 720.0f / 1142.0f, 1e-5f);
        // The overlay's origin is the content's top edge, not the window's, so the band's height
        // appears as the translation.
        EXPECT_EQ (rig.editor->getOverlayTransform().getTranslationY(), (float) rig.editor->getContentBounds().getY());

        // Scaled to the window, yet its corner sits on the point.
        auto shown = rig.shownBounds (rig.menu());
        EXPECT_NEAR (shown.getX(), 100, 1);
        EXPECT_NEAR (shown.getY(), 240, 1);
        // The menu's own width is in overlay units; on screen it shrinks by the scale, here about
        // 0.63.
        EXPECT_NEAR (shown.getWidth(), rig.menu().getWidth() * rig.editor->getOverlayScale(), 1);

        // A point given in a child's coordinates lands in the same place.
        auto* strip = &rig.editor->getHelpStrip();
        ASSERT_EQ (strip->getBoundsInParent(), rig.editor->getHelpStripBounds());
        const auto inStrip = strip->getLocalPoint (rig.editor.get(), juce::Point<int> (100, 240));
        // Opened while the first menu is still up: the same component is placed anew.
        rig.open (strip, inStrip, { simplePage() });
        const auto again = rig.shownBounds (rig.menu()).getPosition();
        EXPECT_NEAR (again.x, shown.getX(), 1);
        EXPECT_NEAR (again.y, shown.getY(), 1);
    });
}

TEST (EditorMenu, TheHelpStripBoundsTheMenuArea)
{
    q57test::onMessageThread ([] {
        EditorRig rig;
        rig.editor->setSize (1142, 400);
        // The content is 1142 x 372, 14 pixels down; the strip sits at
        // (109, 697) of the panel space drawn at half scale.
        const auto strip = rig.editor->getHelpStripBounds();
        EXPECT_EQ (rig.editor->getContentBounds(), juce::Rectangle<int> (0, 14, 1142, 372));
        // Half of (109, 697) is (54.5, 348.5), so either rounding has to pass; hence the tolerance
        // of one pixel.
        EXPECT_NEAR (strip.getX(), 54, 1);
        EXPECT_NEAR (strip.getY(), 14 + 348, 1);
        EXPECT_NEAR (strip.getWidth(), 1029, 1);
        EXPECT_NEAR (strip.getHeight(), 21, 1);

        // The content ends at 14 + 372 = 386, so a y of 395 is in the band beneath it, below the
        // strip as well.
        rig.open (nullptr, { 500, 395 }, { simplePage() });
        const auto backdrop = rig.shownBounds (rig.menu().getBackdrop());
        EXPECT_NEAR (backdrop.getBottom(), strip.getY(), 1);
        EXPECT_EQ (rig.menu().getBackdrop().getHeight(), rig.editor->helpStripTopInOverlay());
        // The point below the area is clamped to its bottom: the menu opens upwards.
        EXPECT_NEAR (rig.shownBounds (rig.menu()).getBottom(), strip.getY(), 1);

        // A press on the strip leaves the menu open; above it, it closes.
        q57guitest::pressAt (*rig.editor, strip.getCentre());
        EXPECT_TRUE (rig.menu().isOpen());
        q57guitest::pressAt (*rig.editor, { 1000, 100 });
        EXPECT_FALSE (rig.menu().isOpen());
        // Closing by a press elsewhere is not a choice, and the callback is not told of it.
        EXPECT_TRUE (rig.results.empty());
    });
}

TEST (EditorMenu, HighlightsReachTheHelpStripWhileHelpLinesAreOn)
{
    q57test::onMessageThread ([] {
        EditorRig rig;
        // Taken before the menu opens, to compare with once the highlight is gone.
        const auto idle = rig.editor->getHelpStripText();
        rig.open (nullptr, { 50, 200 }, { simplePage() });

        // Nothing is highlighted on opening, and the first Down passes over the heading to land on
        // "First".
        rig.menu().keyPressed (juce::KeyPress (juce::KeyPress::downKey));
        EXPECT_EQ (rig.editor->getHelpStripText(), "help first");
        rig.menu().keyPressed (juce::KeyPress (juce::KeyPress::downKey));
        EXPECT_EQ (rig.editor->getHelpStripText(), "help more");

        // The highlight moves back to "First" but the strip keeps its old text. The switch is
        // global to the process, so it is set back for the tests that follow; EXPECT does not stop
        // on failure, so that line is still reached.
        q57::helpLinesEnabled = 0;
        rig.menu().keyPressed (juce::KeyPress (juce::KeyPress::upKey));
        EXPECT_EQ (rig.editor->getHelpStripText(), "help more");
        q57::helpLinesEnabled = 1;

        rig.menu().mouseExit (q57guitest::mouseEventAt (rig.menu(), { -5, -5 }));
        EXPECT_EQ (rig.editor->getHelpStripText(), idle);

        // A held status line is not overwritten by menu help.
        rig.editor->showStatus ("Preset saved.", 5000);
        rig.menu().keyPressed (juce::KeyPress (juce::KeyPress::downKey));
        EXPECT_EQ (rig.editor->getHelpStripText(), "Preset saved.");
    });
}

TEST (EditorMenu, ChoicesArriveOnceAfterClosingAndPageLinksNever)
{
    q57test::onMessageThread ([] {
        EditorRig rig;
        Page second { Item (-100, "Back", true, false, ""), Item (5, "Five", true, false, "") };
        std::vector<Page> pages { simplePage(), second };
        // Starts as true, so the check below passes only if the callback ran and found the menu
        // already hidden.
        bool openDuringCallback = true;
        rig.editor->openInlineMenu (nullptr, { 50, 200 }, pages, [&] (int id) {
            rig.results.push_back (id);
            openDuringCallback = rig.menu().isVisible();
        });

        // Two Downs reach "More", and Return follows its link to the second page without calling
        // back.
        for (int code : { juce::KeyPress::downKey, juce::KeyPress::downKey, juce::KeyPress::returnKey })
            rig.menu().keyPressed (juce::KeyPress (code));
        EXPECT_EQ (rig.menu().getCurrentPage(), 1);
        EXPECT_TRUE (rig.results.empty());

        // The new page starts with no highlight again: the first Down lands on "Back", the second
        // on "Five".
        for (int code : { juce::KeyPress::downKey, juce::KeyPress::downKey, juce::KeyPress::returnKey })
            rig.menu().keyPressed (juce::KeyPress (code));
        // The callback has run by the time keyPressed returns, and just once.
        EXPECT_EQ (rig.results, std::vector<int> { 5 });
        EXPECT_FALSE (openDuringCallback);

        // The one-page form.
        rig.editor->openSimpleInlineMenu (nullptr, { 50, 200 }, simplePage(), [&] (int id) { rig.results.push_back (id); });
        rig.menu().keyPressed (juce::KeyPress (juce::KeyPress::downKey));
        rig.menu().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        // The 5 is left from the first menu. The extra parentheses keep the comma in the braces
        // from splitting the macro's arguments.
        EXPECT_EQ (rig.results, (std::vector<int> { 5, 1 }));
    });
}

TEST (EditorMenu, HoverHelpWaitsForMenusAndMidiLearn)
{
    q57test::onMessageThread ([] {
        EditorRig rig;
        EXPECT_FALSE (rig.editor->isOverlayOpen());
        EXPECT_TRUE (rig.editor->canShowHoverHelp());

        rig.open (nullptr, { 50, 200 }, { simplePage() });
        EXPECT_FALSE (rig.editor->canShowHoverHelp());
        rig.menu().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        EXPECT_TRUE (rig.editor->canShowHoverHelp());

        rig.processor.midiLearn.learnModeOn = true;
        // The flag is read when the question is asked, so setting it takes effect without any
        // notification.
        EXPECT_FALSE (rig.editor->canShowHoverHelp());
        rig.processor.midiLearn.learnModeOn = false;
    });
}

TEST (EditorMenu, ClosingTheEditorDismissesTheMenuSilently)
{
    q57test::onMessageThread ([] {
        EditorRig rig;
        bool called = false;
        rig.editor->openSimpleInlineMenu (nullptr, { 50, 200 }, simplePage(), [&] (int) { called = true; });
        ASSERT_TRUE (rig.menu().isOpen());
        // The menu goes with its editor, so rig.menu() must not be called after this.
        rig.editor.reset();
        EXPECT_FALSE (called);
    });
}

TEST (EditorFontLook, EditorsShareOneProcessDefaultWhileTheyLive)
{
    q57test::onMessageThread ([] {
        // A weak pointer, because a shared one would itself keep the look alive and the expiry
        // check below could not pass.
        std::weak_ptr<Q57FontLookAndFeel> first;
        {
            PluginProcessor processor;
            auto one = std::make_unique<PluginEditor> (processor);
            auto* look = dynamic_cast<Q57FontLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel());
            ASSERT_NE (look, nullptr);
            first = Q57FontLookAndFeel::getSharedInstance();
            EXPECT_EQ (first.lock().get(), look);

            auto two = std::make_unique<PluginEditor> (processor);
            EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), look);
            // The editor that came first leaves first; the look has to stay installed for the one
            // that remains.
            one.reset();
            EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), look);
            EXPECT_FALSE (first.expired());
        }

        // The last editor gone, so is the look; the framework's own is back.
        EXPECT_TRUE (first.expired());
        EXPECT_EQ (dynamic_cast<Q57FontLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);

        PluginProcessor processor;
        PluginEditor third (processor);
        // The earlier look was destroyed, so a new editor has to create and install one again. The
        // type is checked and not the address, which would say nothing about a new object.
        EXPECT_NE (dynamic_cast<Q57FontLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
    });
}
} // namespace
