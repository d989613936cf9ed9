// Renders the inline menu in its row kinds and states, and a toast, into
// one picture in the build tree (menu-contact-sheet.png) for a person to
// look at, and checks in it what each row kind and state must show.

#include "panel/FontLook.h"
#include "panel/SharedPalette.h"
#include "panel/ToastMessage.h"
#include "panel/menu/InlineMenu.h"

#include "gui/GuiEvents.h"
#include "gui/LookTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
using Item = InlineMenu::Item;
using Segment = InlineMenu::Segment;
using Page = InlineMenu::Page;

// The build tree: the test binary lives in <build>/tests/gui.
juce::File buildTree()
{
    // The first parent is the gui folder, the second tests and the third the build folder, so
    // moving the test binary to another depth means changing this chain.
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
        .getParentDirectory()
        .getParentDirectory()
        .getParentDirectory();
}

// The sample menu for the first two pictures. Its rows have fixed heights, and the test finds them
// by pixel offsets, so adding, removing or reordering rows on the first page shifts the tops
// listed there. An item built without arguments is a separator, one with just a string a title.
std::vector<Page> gearMenu()
{
    Page main;
    main.emplace_back ("Q57 SKELMAR");
    main.emplace_back (1, "About Q57", true, false, "");
    main.emplace_back (2, "Show value labels", true, true, "");
    main.emplace_back (3, "Show help lines", true, true, "");
    main.emplace_back();
    // Links follow the rule -100 minus the id: -101 opens the second page returned below, -102 the
    // third, and -100 on those pages leads back to the first.
    main.emplace_back (-101, "Footswitch", true, false, "");
    main.emplace_back (-102, "MIDI channel", true, false, "");
    main.emplace_back (4, "Open user guide (not installed)", false, false, "");
    main.emplace_back();
    // This row forces the menu to its greatest width, which the checks near the right edge depend
    // on.
    main.emplace_back (5, "A row whose text is far too long to fit the widest menu the editor allows", true, false, "");

    Page footswitch;
    footswitch.emplace_back (-100, "Back", true, false, "");
    footswitch.emplace_back ("FOOTSWITCH DRIVES");
    footswitch.emplace_back (11, "REPEAT HOLD", true, true, "");
    footswitch.emplace_back (12, "MUTE", true, false, "");
    footswitch.emplace_back (13, "DELAY BYPASS", true, false, "");

    // A string list makes a header with one caption per column, and each segment list fills one
    // row beneath it. A segment with id 0 and no text keeps its column empty, so 2 and 10 stay
    // under Low and High.
    Page channels;
    channels.emplace_back (-100, "Back", true, false, "");
    channels.emplace_back (juce::StringArray { "Omni", "Low", "High" });
    channels.emplace_back (std::vector<Segment> { { 20, "All", true, "" }, { 21, "1", false, "" }, { 29, "9", false, "" } });
    channels.emplace_back (std::vector<Segment> { { 0, "", false, "" }, { 22, "2", false, "" }, { 30, "10", false, "" } });
    channels.emplace_back (std::vector<Segment> { { 0, "", false, "" }, { 23, "3", false, "" }, { 31, "11", false, "" } });
    return { main, footswitch, channels };
}

// A single page in three columns with one ticked cell, 1/16. The last segment row ends in a blank
// cell, because 1/1 has no triplet entry.
Page gridMenu()
{
    Page page;
    page.emplace_back ("GRID SUBDIVISION");
    page.emplace_back (juce::StringArray { "Straight", "Dotted", "Triplet" });
    page.emplace_back (std::vector<Segment> { { 1, "1/4", false, "" }, { 2, "1/4 D", false, "" }, { 3, "1/4 T", false, "" } });
    page.emplace_back (std::vector<Segment> { { 4, "1/8", false, "" }, { 5, "1/8 D", false, "" }, { 6, "1/8 T", false, "" } });
    page.emplace_back (std::vector<Segment> { { 7, "1/16", true, "" }, { 8, "1/16 D", false, "" }, { 9, "1/16 T", false, "" } });
    page.emplace_back (std::vector<Segment> { { 10, "1/1", false, "" }, { 11, "1/1 D", false, "" }, { 0, "", false, "" } });
    page.emplace_back();
    page.emplace_back (20, "CUT ON RELEASE", true, false, "");
    return page;
}

// The shared font look as the process default for the guard's lifetime,
// so the sheet shows the faces an open editor gives.
struct EditorFonts
{
    // Holds the shared look for as long as it is the default, as JUCE keeps a bare pointer to it.
    std::shared_ptr<Q57FontLookAndFeel> look { Q57FontLookAndFeel::getSharedInstance() };

    // The typeface cache is cleared after the switch so that faces cached under the previous look
    // are not used again.
    EditorFonts()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (look.get());
        juce::Typeface::clearTypefaceCache();
    }

    // Members are destroyed after this body has run, so the default is reset while the look still
    // exists and no dangling pointer is left behind.
    ~EditorFonts()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        juce::Typeface::clearTypefaceCache();
    }
};

// One menu state drawn on a plain dark surface.
struct Tile
{
    // Declared before the menu and so destroyed after it: the menu has left its parent by the time
    // the surface goes.
    juce::Component surface;
    InlineMenu menu;

    Tile()
    {
        // The tests count on this size: a menu near the right edge has to end at 420 - 4.
        surface.setBounds (0, 0, 420, 330);
        surface.setVisible (true);
    }

    // Drawn at scale 1, so a pixel in the image has the same coordinates as the point on the
    // surface.
    juce::Image render() { return surface.createComponentSnapshot (surface.getLocalBounds(), true, 1.0f); }
};

// Draws four scenes and checks each one before it goes on the sheet. The assertions are inside a
// lambda, so a failed one skips the remaining scenes and the writing of the picture.
TEST (MenuContactSheet, RendersEveryRowKindAndAToast)
{
    q57test::onMessageThread ([] {
        // Must exist before the first menu is shown, as menus are measured and drawn with the
        // default look's fonts.
        const EditorFonts fonts;
        const auto& palette = SharedPalette::get();
        // Room for three tiles of 420 at x = 10, 440 and 870, the last ending at 1290, and for two
        // toasts of 620 at y = 380, below the tiles' captions.
        juce::Image sheet (juce::Image::ARGB, 1300, 720, true);
        juce::Graphics g (sheet);
        g.fillAll (juce::Colour (0xff101010));
        g.setColour (juce::Colours::grey);
        g.setFont (13.0f);

        // Draws a picture with its caption 2 pixels below it, so what is placed underneath has to
        // leave at least 18 pixels free.
        const auto place = [&] (juce::Image image, int x, int y, const juce::String& caption) {
            g.drawImageAt (image, x, y);
            g.setColour (juce::Colours::grey);
            g.drawText (caption, x, y + image.getHeight() + 2, image.getWidth(), 16, juce::Justification::centredLeft);
        };

        // Page 0 with a plain row highlighted by the mouse.
        {
            Tile tile;
            auto pages = gearMenu();
            tile.menu.show (&tile.surface, { 10, 10 }, tile.surface.getLocalBounds(), gearMenu(), [] (int) {});
            // The overlong row would need more, so the menu stops at its limit of 380.
            EXPECT_EQ (tile.menu.getWidth(), 380);
            // The border takes 4, the title 18 and the About row 22, so this row starts at 44. The
            // mouse is put 11 lower, at its middle. The highlighted index is 2 because the title
            // counts as row 0.
            const int rowTop = 4 + 18 + 22; // the second plain row
            tile.menu.mouseMove (q57guitest::mouseEventAt (tile.menu, { 60, rowTop + 11 }));
            ASSERT_EQ (tile.menu.getHighlightedRow(), 2);
            auto image = tile.render();

            const auto origin = tile.menu.getPosition();
            const auto background = palette.menuBackground;
            const auto highlight = palette.menuHighlight;
            // Two pixels from the top lies above the title's text, where plain background shows.
            // The next check takes a point just inside the highlighted row and expects the
            // highlight blended over that background.
            EXPECT_TRUE (looktest::near (image.getPixelAt (origin.x + 200, origin.y + 2), background, 3));
            EXPECT_TRUE (looktest::near (image.getPixelAt (origin.x + 100, origin.y + rowTop + 2),
                                         looktest::over (background, highlight, highlight.getFloatAlpha()), 3));
            EXPECT_TRUE (looktest::near (image.getPixelAt (origin.x + 1, origin.y + 40), palette.outline, 40));
            // The tick of a ticked row is drawn in the tick blue.
            bool tickSeen = false;
            // Searches a box of 11 by 11 pixels in the tick column, so the test does not depend on
            // the tick's exact shape.
            for (int x = 6; x <= 16; ++x)
                for (int y = rowTop + 6; y <= rowTop + 16; ++y)
                    tickSeen = tickSeen || image.getPixelAt (origin.x + x, origin.y + y).getBlue() > 90;
            EXPECT_TRUE (tickSeen);

            // Each row kind as drawn: every row with text shows it, a disabled
            // row dimmer than the enabled ones, the title between; the page
            // rows carry their arrow at the right edge; the separators are
            // lines; the long row's text fills the width and stops inside.
            const int w = tile.menu.getWidth();
            const auto menuImage = image.getClippedImage (tile.menu.getBounds());
            // Leaves out 20 pixels on the left for the tick and 24 on the right for the arrow, so
            // neither can pass for text. At width 380 it looks at x from 20 to 356, and arrowOf at
            // 360 to 376.
            const auto textOf = [&] (int top, int height) {
                return looktest::brightest (menuImage.getClippedImage ({ 20, top, w - 44, height }));
            };
            const auto arrowOf = [&] (int top) {
                return looktest::brightest (menuImage.getClippedImage ({ w - 20, top, 16, 22 }));
            };
            struct Row
            {
                const char* name;
                int top;
            };
            // Tops add up from 4: title 18, rows 22, separators 7. Three rows from 22 end at 88;
            // the separator brings Footswitch to 95, MIDI channel to 117 and the disabled row to
            // 139. The second separator at 161 puts the long row at 168.
            const Row enabled[] = { { "About", 22 }, { "Show value labels", 44 }, { "Show help lines", 66 }, { "Footswitch", 95 }, { "MIDI channel", 117 }, { "long row", 168 } };
            for (const auto& row : enabled)
                EXPECT_GT (textOf (row.top, 22), 0.8f) << row.name;
            const float title = textOf (4, 18), disabled = textOf (139, 22);
            EXPECT_GT (title, 0.35f);
            EXPECT_LT (title, 0.75f);
            // Measured against the background, so a row that vanished altogether does not pass as
            // merely dim.
            EXPECT_GT (disabled, looktest::brightness (background) + 0.1f) << "the disabled row shows its text";
            EXPECT_LT (disabled, textOf (22, 22) - 0.3f) << "the disabled row is dimmer";
            EXPECT_GT (arrowOf (95), 0.4f) << "Footswitch's arrow";
            EXPECT_GT (arrowOf (117), 0.4f) << "MIDI channel's arrow";
            EXPECT_LT (arrowOf (22), looktest::brightness (background) + 0.05f) << "no arrow on a plain row";
            // Each strip is as high as a separator and 340 pixels wide. A line drawn across it
            // changes far more than the 190 pixels required, while stray marks do not reach that
            // number.
            for (const int top : { 88, 161 })
                EXPECT_GE (looktest::pixelsDifferingFrom (menuImage.getClippedImage ({ 20, top, w - 40, 7 }), background, 8),
                           w / 2)
                    << "the separator at " << top;
            // At width 380 this looks at x from 250 to 350, and the next check at 370 to 378,
            // where bright text would mean that the row runs over the border.
            EXPECT_GT (looktest::brightest (menuImage.getClippedImage ({ w / 2 + 60, 168, w / 2 - 90, 22 })), 0.8f)
                << "the long row's text reaches the right half";
            EXPECT_LT (looktest::brightest (menuImage.getClippedImage ({ w - 10, 168, 8, 22 })), 0.5f)
                << "and stops inside the border";
            place (image, 10, 10, "page 0, a row highlighted");
        }

        // Page 2 of the same menu: header and segment rows, cell highlighted.
        {
            Tile tile;
            tile.menu.show (&tile.surface, { 20, 20 }, tile.surface.getLocalBounds(), gearMenu(), [] (int) {});
            // Three downs reach Show help lines, where right has no page to open. Two more pass
            // over the separator to MIDI channel, and right opens page 2. The last three keys go
            // to a segment row and its second cell, index 1.
            for (int code : { juce::KeyPress::downKey, juce::KeyPress::downKey, juce::KeyPress::downKey,
                              juce::KeyPress::rightKey, juce::KeyPress::downKey, juce::KeyPress::downKey, juce::KeyPress::rightKey,
                              juce::KeyPress::downKey, juce::KeyPress::downKey, juce::KeyPress::rightKey })
                tile.menu.keyPressed (juce::KeyPress (code));
            ASSERT_EQ (tile.menu.getCurrentPage(), 2);
            ASSERT_EQ (tile.menu.getHighlightedSegment(), 1);
            const auto image = tile.render();
            // The highlighted cell is filled, in the middle column only.
            const auto menuArea = tile.menu.getBounds();
            // The highlight is translucent, so the colour to look for is its blend with the
            // background.
            const auto filled = looktest::over (palette.menuBackground, palette.menuHighlight,
                                                palette.menuHighlight.getFloatAlpha());
            int inMiddle = 0, elsewhere = 0;
            for (int y = menuArea.getY(); y < menuArea.getBottom(); ++y)
                for (int x = menuArea.getX(); x < menuArea.getRight(); ++x)
                    if (looktest::near (image.getPixelAt (x, y), filled, 2))
                    {
                        // Integer division gives column 0, 1 or 2; in a menu 300 wide, x = 150
                        // gives 450 / 300 = 1, the middle one.
                        const int third = (x - menuArea.getX()) * 3 / menuArea.getWidth();
                        (third == 1 ? inMiddle : elsewhere) += 1;
                    }
            EXPECT_GT (inMiddle, 300) << "the highlighted cell's fill";
            // Allows a few pixels of text edges that happen to have the fill's colour.
            EXPECT_LT (elsewhere, inMiddle / 10);
            place (image, 440, 10, "page 2 by keys, a cell highlighted");
        }

        // A segment grid opened near the bottom-right corner (opens upwards).
        {
            Tile tile;
            tile.menu.show (&tile.surface, { 400, 320 }, tile.surface.getLocalBounds(), { gridMenu() }, [] (int) {});
            // Border 4, title 18, header 18 and two rows of 22 give 84; 11 more is the middle of
            // the third segment row. Twenty pixels from the right edge lies in the last column, on
            // 1/16 T.
            tile.menu.mouseMove (q57guitest::mouseEventAt (tile.menu, { tile.menu.getWidth() - 20, 4 + 18 + 18 + 22 * 2 + 11 }));
            // At (400, 320) there is room neither to the right nor below, so the menu is moved
            // left to keep 4 pixels from the edge, and its bottom sits on the requested y.
            EXPECT_EQ (tile.menu.getBounds().getRight(), 420 - 4);
            EXPECT_EQ (tile.menu.getBottom(), 320);
            const auto image = tile.render();
            EXPECT_TRUE (looktest::near (image.getPixelAt (412, 316), palette.menuBackground, 3)) << "the menu's corner";
            EXPECT_TRUE (looktest::isFlat (image.getClippedImage ({ 0, 0, 200, 100 }))) << "and nothing at the top left";
            place (image, 870, 10, "opened at the bottom-right corner");
        }

        // A toast over a mock control surface, mid-hold and mid-fade.
        float toastCover[2] = {};
        // The first pass shows the toast at full strength, the second while it fades, so that
        // their effect on the surface can be compared.
        for (int i = 0; i < 2; ++i)
        {
            juce::Component surface;
            surface.setBounds (0, 0, 620, 150);
            surface.setVisible (true);
            juce::TextButton button ("A CONTROL UNDER THE TOAST");
            button.setBounds (160, 55, 300, 40);
            surface.addAndMakeVisible (button);
            ToastMessage toast;
            toast.show (i == 0 ? "Loop saved as Loop 003.wav." : "No sample is loaded, so there is nothing to trigger.", surface);
            // The timer steps are called directly, so the toast reaches an exact stage without
            // waiting. Five steps complete the fade-in; ending the hold and taking two fade-out
            // steps of 0.2 leaves alpha 0.6.
            for (int s = 0; s < 5; ++s)
                toast.timerCallback (ToastMessage::fadeInTimer);
            if (i == 1)
            {
                toast.timerCallback (ToastMessage::holdTimer);
                toast.timerCallback (ToastMessage::fadeOutTimer);
                toast.timerCallback (ToastMessage::fadeOutTimer);
            }
            const auto shot = surface.createComponentSnapshot (surface.getLocalBounds(), true, 1.0f);
            // The same surface is drawn again without the toast, so any difference between the two
            // pictures comes from the toast alone.
            toast.setVisible (false);
            const auto bare = surface.createComponentSnapshot (surface.getLocalBounds(), true, 1.0f);
            toast.setVisible (true);
            EXPECT_GT (looktest::pixelsDiffering (shot, bare), 2000) << "the toast covers the surface " << i;
            toastCover[i] = looktest::meanDifference (shot, bare);
            place (shot, 10 + i * 640, 380, i == 0 ? "toast at full opacity" : "toast fading out (alpha 0.6)");
        }
        // At alpha 0.6 the second toast should change the surface by roughly that share; 0.8
        // leaves room for the two texts being of different length.
        EXPECT_LT (toastCover[1], toastCover[0] * 0.8f) << "the fading toast covers the surface less";

        const auto file = buildTree().getChildFile ("menu-contact-sheet.png");
        // Removed first because FileOutputStream would append to the picture of an earlier run.
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
        juce::PNGImageFormat png;
        ASSERT_TRUE (png.writeImageToStream (sheet, out));
        std::cout << "contact sheet: " << file.getFullPathName() << std::endl;
    });
}
} // namespace
