// The About card and the modifier-keys card on their own: what the About
// card says and where, the modifier-keys card's font search and layout,
// and a picture of every card open in the editor for people to look over.

#include "editor/PluginEditor.h"

#include "GuiEvents.h"
#include "panel/FontLook.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Builds cards and checks their text, sizes and positions, then saves pictures of open cards for a
// person to look at. Test bodies run on the message thread, where JUCE components have to be used.
// The About tests make the card straight from a processor and a theme; the modifier-keys tests use
// ModKeysRig, which installs the font look as the default for its lifetime. The picture test opens
// its cards one after another in the same editor, so the order of its shots matters.
TEST (AboutCard, SaysTheProductVersionBuildFormatSystemAndMaker)
{
    q57test::onMessageThread ([] {
        PluginProcessor processor;
        CathodexTheme theme;
        VersionWindowGui card (processor, theme);
        EXPECT_EQ (card.getWidth(), 480);
        EXPECT_EQ (card.getHeight(), 250);
        EXPECT_EQ (card.buildYear, "2026");
        const auto lines = card.textLines();
        EXPECT_EQ (lines[0], "Q57 Skelmar");
        EXPECT_EQ (lines[1], "Version 1.1.0");
        EXPECT_EQ (lines[2], "Built Nov 27 2026");
        // The card is expected to show at most seven characters of the system name: "Windows 11"
        // appears as "Windows", while a shorter name such as "Linux" stays whole.
        EXPECT_EQ (lines[3], processor.formatName + " on " + processor.systemName.substring (0, 7));
        EXPECT_TRUE (lines[4].endsWith ("2026 Veltrane")) << lines[4];
        EXPECT_EQ (processor.systemName, juce::SystemStats::getOperatingSystemName());
    });
}

TEST (AboutCard, PutsTheTextRightInLandscapeAndInTheBottomEightyPercentInPortrait)
{
    q57test::onMessageThread ([] {
        PluginProcessor processor;
        CathodexTheme theme;
        VersionWindowGui card (processor, theme);
        card.setSize (614, 320);
        EXPECT_EQ (card.textArea(), juce::Rectangle<int> (307, 0, 307, 320));
        const auto emblem = card.emblemArea();
        // The emblem is 184.2 wide around x = 153.5, so its right edge lies near 245.6, clear of
        // the text that starts at 307.
        EXPECT_FLOAT_EQ (emblem.getWidth(), 0.3f * 614);
        EXPECT_FLOAT_EQ (emblem.getCentreX(), 0.25f * 614);
        EXPECT_LT (emblem.getRight(), 307.0f);

        card.setSize (250, 480);
        // The top fifth, 96 of 480, is left for the emblem, whose centre at 72 lies inside it.
        EXPECT_EQ (card.textArea(), juce::Rectangle<int> (0, 96, 250, 384));
        EXPECT_FLOAT_EQ (card.emblemArea().getCentreY(), 0.15f * 480);
    });
}

//==============================================================================
struct ModKeysRig
{
    // The default look is set as a raw pointer, so this member keeps the object alive; declared
    // before the card, it is destroyed after it.
    std::shared_ptr<Q57FontLookAndFeel> look = Q57FontLookAndFeel::getSharedInstance();
    ModKeysCard card;

    ModKeysRig()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (look.get());
        card.setContent (buildModKeysContent());
    }
    ~ModKeysRig() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    // Tells whether the card measured at this size fits the area less 16 pixels each way; a 300 by
    // 100 area leaves 284 by 84. The clamp to zero keeps a tiny area from giving a negative limit.
    bool fits (float size, juce::Rectangle<int> area)
    {
        const auto s = card.measure (size);
        return s.x <= juce::jmax (0, area.getWidth() - 16) && s.y <= juce::jmax (0, area.getHeight() - 16);
    }
};

TEST (ModKeysCard, TakesTheLargestFontFromFourteenPointFourThatFitsMeasuredWithTheTerminalFace)
{
    q57test::onMessageThread ([] {
        ModKeysRig rig;
        EXPECT_EQ (rig.card.rowFont().getTypefacePtr()->getName(), rig.look->getSansTypeface()->getName());

        // Wide enough for 14.4, for a size on the way down, and for none.
        for (const auto& area : { juce::Rectangle<int> (0, 0, 1800, 400), juce::Rectangle<int> (0, 0, 1500, 372),
                                  juce::Rectangle<int> (0, 0, 1142, 372) })
        {
            rig.card.fitInto (area);
            const float chosen = rig.card.getFontSize();
            const auto bounds = rig.card.getBounds();
            // 12 is the floor and is used whether or not it fits, so the fit is checked only above
            // it. The 0.05 margins keep float rounding from putting a size in the wrong group.
            if (chosen > 12.05f)
            {
                EXPECT_TRUE (rig.fits (chosen, area)) << chosen;
            }
            // Below the 14.4 ceiling the next tenth up must fail to fit, which together with the
            // check above shows that the search did not stop too low.
            if (chosen < 14.35f)
            {
                EXPECT_FALSE (rig.fits (chosen + 0.1f, area)) << chosen << " is not the largest";
            }
            EXPECT_GE (chosen, 11.95f);
            if (area.getWidth() == 1800)
                EXPECT_FLOAT_EQ (chosen, 14.4f);
            else if (area.getWidth() == 1500)
                EXPECT_TRUE (chosen > 12.05f && chosen < 14.35f) << chosen;
            else
                EXPECT_FLOAT_EQ (chosen, 12.0f);
            EXPECT_EQ (bounds.getCentreX() / 2, (area.getWidth() / 2) / 2); // centred within a pixel
            EXPECT_NEAR (bounds.getCentreY(), area.getCentreY(), 1);
            EXPECT_EQ (rig.card.getBackdrop().getBounds(), area);
        }
    });
}

TEST (ModKeysCard, StaysCentredAtTwelveInAnAreaTooSmall)
{
    q57test::onMessageThread ([] {
        ModKeysRig rig;
        const juce::Rectangle<int> area (10, 20, 300, 100);
        rig.card.fitInto (area);
        EXPECT_FLOAT_EQ (rig.card.getFontSize(), 12.0f);
        const auto size = rig.card.measure (12.0f);
        rig.card.fitInto (area);
        EXPECT_EQ (rig.card.getBounds(),
                   juce::Rectangle<int> (10 + 150 - size.x / 2, 20 + 50 - size.y / 2, size.x, size.y));
        // The area's centre is at x = 160, so the card's left edge turns negative once the card is
        // 322 pixels or wider.
        EXPECT_LT (rig.card.getX(), 0) << "it may extend past the area";
    });
}

TEST (ModKeysCard, TheLegendAndFooterFollowTheContent)
{
    q57test::onMessageThread ([] {
        ModKeysRig rig;
        auto labels = [&rig] {
            juce::StringArray l;
            for (const auto& e : rig.card.legendEntries())
                l.add (e.label);
            return l;
        };
        EXPECT_EQ (labels(), juce::StringArray ({ "Left click", "Right click", "Twice" }));
        const int full = rig.card.measure (12.0f).y;

        ModKeysCard::Content drags;
        drags.sections.push_back ({ "Only", { { 1, ModKeysCard::drag, {}, "Something" } } });
        drags.footer = "Footer";
        rig.card.setContent (drags);
        EXPECT_TRUE (labels().isEmpty());
        EXPECT_EQ (rig.card.legendWidth(), 0.0f);
        // 1.4 * 12 = 16.8 rounds up to a row of 17, so the expected height is 17 + 28 + 20 + 8 +
        // 17 = 90; the half row is an integer division and drops its fraction.
        const int rowH = (int) std::ceil (1.4f * 12.0f);
        // One row, one heading, padding, the half row and the footer; no legend row.
        EXPECT_EQ (rig.card.measure (12.0f).y, rowH + 2 * 14 + 20 + rowH / 2 + rowH);
        EXPECT_LT (rig.card.measure (12.0f).y, full);

        ModKeysCard::Content clicks;
        clicks.sections.push_back ({ "Only", { { 0, ModKeysCard::leftClick, {}, "Click" } } });
        rig.card.setContent (clicks);
        EXPECT_EQ (labels(), juce::StringArray ({ "Left click" }));
    });
}

//==============================================================================
TEST (CardPictures, EveryOpenCardOverTheFrostedPanel)
{
    q57test::onMessageThread ([] {
        PluginProcessor processor;
        processor.midiLearn.clearAll();
        processor.midiLearn.ccMap[7].store (0);
        processor.midiLearn.ccMap[21].store (3);
        processor.midiLearn.noteMap[60].store (5);
        PluginEditor editor (processor);
        const auto folder = juce::File (Q57_PANEL_SNAPSHOT).getParentDirectory();
        struct Shot
        {
            const char* file;
            std::function<void()> open;
        };
        // The confirm shot needs the MIDI panel that the shot before it opened, so these two must
        // stay in this order.
        const Shot shots[] = { { "card-about.png", [&] { editor.openAboutCard(); } },
                               { "card-modkeys.png", [&] { editor.openModifierKeysCard(); } },
                               { "card-midi.png", [&] { editor.openMidiPanel(); } },
                               { "card-midi-confirm.png", [&] { editor.getMidiPanel()->askConfirm ("Remove ALL 3 MIDI mappings?", {}); } } };
        for (const auto& shot : shots)
        {
            shot.open();
            const auto picture = editor.createComponentSnapshot (editor.getLocalBounds(), true, 2.0f);
            juce::FileOutputStream out (folder.getChildFile (shot.file));
            // JUCE opens an existing file for writing at its end, so without the rewind and the
            // truncate a new picture would be appended to the one from the last run.
            out.setPosition (0);
            out.truncate();
            EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, out)) << shot.file;
            if (juce::String (shot.file) == "card-about.png")
                editor.getAboutCard().mouseDown (q57guitest::mouseEventAt (editor.getAboutCard(), { 1, 1 }));
            if (juce::String (shot.file) == "card-modkeys.png")
                editor.getModKeysCard().hide();
        }
    });
}
} // namespace
