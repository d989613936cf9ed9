// The browser's and the name bar's geometry at their design sizes and
// scaled, the rows' texts, the panels' counters and layout, the looks, and
// a picture of the open browser over a panel-sized background.

#include "BrowserTestSupport.h"

#include "panel/FontLook.h"
#include "panel/SharedPalette.h"

#ifndef Q57_BROWSER_SNAPSHOT
// The test writes a second picture under the same name with ".png" replaced by "-save.png". A path
// set by the build must therefore contain ".png", or the second picture overwrites the first.
#  define Q57_BROWSER_SNAPSHOT "browser-snapshot.png"
#endif

using namespace browserTest;

namespace
{
using R = juce::Rectangle<int>;

// The expected layout for one browser size. The rectangles are in the browser's own coordinates,
// the two panels included.
struct LayoutCase
{
    int width, height;
    R search, tags, star, count, folders, presets, info, save, warning;
    // The six buttons form one row, so their bounds are worked out from the first one. rowHeight
    // is both the height of these buttons and the row height of the two lists.
    int firstButtonX, buttonWidth, buttonY, rowHeight;
};

// 720 x 338 is the design size; 1080 x 507 is 1.5 times it.
const LayoutCase layoutCases[] = {
    { 720, 338, { 10, 10, 474, 22 }, { 492, 10, 90, 22 }, { 590, 10, 22, 22 }, { 620, 10, 90, 22 }, { 10, 38, 190, 216 }, { 208, 38, 502, 216 }, { 10, 260, 700, 38 }, { 120, 42, 480, 254 }, { 72, 101, 576, 135 }, 10, 111, 304, 24 },
    { 1080, 507, { 15, 15, 711, 33 }, { 738, 15, 135, 33 }, { 885, 15, 33, 33 }, { 930, 15, 135, 33 }, { 15, 57, 285, 324 }, { 312, 57, 753, 324 }, { 15, 390, 1050, 57 }, { 180, 63, 720, 381 }, { 108, 152, 864, 203 }, 15, 167, 456, 36 },
};
} // namespace

TEST_F (BrowserFixture, ChildrenLieAsTheTablesSayAtDesignSizeAndScaled)
{
    for (const auto& c : layoutCases)
    {
        ui ([&] {
            auto& b = browser();
            // The same browser is resized for each case, so the second one also shows that nothing
            // is left over from the first layout.
            b.setSize (c.width, c.height);
            EXPECT_EQ (b.getSearchBox().getBounds(), c.search) << c.width;
            EXPECT_EQ (b.getTagsButton().getBounds(), c.tags) << c.width;
            EXPECT_EQ (b.getStarButton().getBounds(), c.star) << c.width;
            EXPECT_EQ (b.getCountLabel().getBounds(), c.count) << c.width;
            EXPECT_EQ (b.getFolderList().getBounds(), c.folders) << c.width;
            EXPECT_EQ (b.getPresetList().getBounds(), c.presets) << c.width;
            EXPECT_EQ (b.getInfoBoxBounds(), c.info) << c.width;
            EXPECT_EQ (b.getSavePanel().getBounds(), c.save) << c.width;
            EXPECT_EQ (b.getWarningPanel().getBounds(), c.warning) << c.width;
            EXPECT_EQ (b.getPresetList().getRowHeight(), c.rowHeight) << c.width;
            EXPECT_EQ (b.getFolderList().getRowHeight(), c.rowHeight) << c.width;
            // The gap is 6 at width 720 and 9 at 1080. The second button thus starts at 10 + 111 +
            // 6 = 127 in the first case and at 15 + 167 + 9 = 191 in the second.
            const int gap = juce::roundToInt (6.0f * (float) c.width / 720.0f);
            for (int i = 0; i < 6; ++i)
                EXPECT_EQ (b.getButton (i).getBounds(),
                           R (c.firstButtonX + i * (c.buttonWidth + gap), c.buttonY, c.buttonWidth, c.rowHeight))
                    << c.width << " button " << i;
        });
    }
}

TEST_F (BrowserFixture, ABrowserSmallerThanItsInsetsGivesNoNegativeSizes)
{
    ui ([&] {
        auto& b = browser();
        // Less than the 10 at the left and right edges of the design layout together, so a width
        // found by plain subtraction would fall below zero.
        b.setSize (12, 9);
        for (auto* child : b.getChildren())
        {
            EXPECT_GE (child->getWidth(), 0);
            EXPECT_GE (child->getHeight(), 0);
        }
        // The rows of the SavePanel are stacked, so its height is what runs out; their widths are
        // not checked.
        for (auto* child : b.getSavePanel().getChildren())
            EXPECT_GE (child->getHeight(), 0);
    });
}

TEST_F (BrowserFixture, NameBarLaysOutItsBoxesAndTextAtNominalAndNarrowWidths)
{
    ui ([&] {
        // The local reference hides the fixture's method of the same name, hence the explicit
        // this.
        auto& bar = this->bar();
        // Each arrow takes 20 and a gap of 2, which leaves 276 - 44 = 232 for the name. The text
        // is inset by 16 on both sides: 22 + 16 = 38, and 232 - 32 = 200.
        bar.setSize (276, 21);
        EXPECT_EQ (bar.getPrevBounds(), R (0, 0, 20, 21));
        EXPECT_EQ (bar.getNextBounds(), R (256, 0, 20, 21));
        EXPECT_EQ (bar.getNameBounds(), R (22, 0, 232, 21));
        EXPECT_EQ (bar.getTextBounds(), R (38, 0, 200, 21));
        // 14.28 is 0.68 of the height of 21.
        EXPECT_NEAR (bar.getTextFont().getHeight(), 14.28f, 0.01f);

        // A long name: the dot stops 6 from the name box's left edge.
        bar.setPresetName (juce::String::repeatedString ("Long name ", 10));
        EXPECT_FLOAT_EQ (bar.getModifiedDotBounds().getX(), 28.0f);

        // Too narrow for both arrows: the left one keeps its 20, the right one gets the remaining
        // 10, and the name box shrinks to nothing.
        bar.setSize (30, 21);
        EXPECT_EQ (bar.getPrevBounds(), R (0, 0, 20, 21));
        EXPECT_EQ (bar.getNextBounds(), R (20, 0, 10, 21));
        EXPECT_EQ (bar.getNameBounds().getWidth(), 0);
    });
}

TEST_F (BrowserFixture, NameBarClicksStepOrToggleAndARightClickOnTheNameDoesNothing)
{
    ui ([&] {
        // A bar of its own, so the clicks reach only the two counters set here and do not step
        // real presets.
        VLBankBar bar (*processor);
        bar.setSize (276, 21);
        juce::Array<int> steps;
        int nameClicks = 0;
        bar.onStep = [&] (int d) { steps.add (d); };
        bar.onNameClicked = [&] { ++nameClicks; };

        struct Click
        {
            int x;
            juce::ModifierKeys mods;
        };
        // Against the boxes of a 276 wide bar: 5 is the left arrow, 270 and 265 the right one, 100
        // the name, and 21 the gap between the left arrow and the name. The arrows also step on a
        // right click, the name ignores it, and the gap does nothing. That leaves three steps and
        // one click on the name.
        for (auto c : { Click { 5, leftButton }, Click { 270, leftButton }, Click { 265, rightButton },
                        Click { 100, leftButton }, Click { 100, rightButton }, Click { 21, leftButton } })
            bar.mouseDown (mouseAt (bar, { c.x, 10 }, c.mods));

        EXPECT_EQ (steps, juce::Array<int> ({ -1, 1, 1 }));
        EXPECT_EQ (nameClicks, 1);
        // Stepping with the mouse must not take the keyboard from the component that has it.
        EXPECT_FALSE (bar.getMouseClickGrabsKeyboardFocus());
    });
}

TEST_F (BrowserFixture, FolderRowsReadAsTheirViewsAndFoldersAreIndentedByDepth)
{
    ui ([&] {
        auto& b = browser();
        // Saved before the refresh, which is what makes the browser pick the list up.
        ps::saveFavourites ({ "Alpha.Q57Preset", "Pads/Soft/Deep.Q57Preset", "Gone.Q57Preset" });
        b.refresh();
        VLBankBrowser::CatModel cats;
        // This model is a separate one, made only to read its rows, so its owner is set by hand
        // and cleared again at the end.
        cats.owner = &b;
        const auto star = juce::String (juce::CharPointer_UTF8 ("\xe2\x98\x85"));
        const auto magnifier = juce::String (juce::CharPointer_UTF8 ("\xe2\x8c\x95"));

        // The favourite whose file is gone is pruned with the bank present (one of three).
        EXPECT_EQ (cats.getNumRows(), 2 + 3);
        EXPECT_EQ (cats.rowText (0), star + "  Favorites (2)");
        EXPECT_EQ (cats.rowText (1), magnifier + "  Search (type above)");
        EXPECT_EQ (cats.rowText (2), "All / root");
        EXPECT_EQ (cats.rowText (3), "Pads");
        EXPECT_EQ (cats.rowText (4), "Soft");
        // The root starts at 10 and each level of depth adds 13, so Pads is at 23 and Soft, one
        // level deeper, at 36.
        EXPECT_EQ (cats.rowTextX (2, 24), 10);
        EXPECT_EQ (cats.rowTextX (3, 24), 10 + 13);
        EXPECT_EQ (cats.rowTextX (4, 24), 10 + 26);

        // Folder column: Favorites and Search only.
        b.getModel().showFavourites();
        ASSERT_EQ (b.getNumRows(), 2);
        // A preset at the top of the bank reads "root"; one in nested folders lists them from the
        // outside in.
        EXPECT_EQ (b.folderColumnText (0), "root");
        EXPECT_EQ (b.folderColumnText (1), juce::String (juce::CharPointer_UTF8 ("Pads \xc2\xb7 Soft")));

        b.getModel().setSearchText ("pad");
        // Setting a text is enough to leave Favorites for the search view; no view has to be
        // chosen first.
        EXPECT_EQ (b.getModel().getViewMode(), q57::BankModel::searchView);
        // The number is taken from the model, so the test holds whatever the bank contains, as
        // long as the row and the model agree.
        EXPECT_EQ (cats.rowText (1), magnifier + "  Search (" + juce::String (b.getModel().getMatchCount()) + ")");
        cats.owner = nullptr;
    });
}

TEST_F (BrowserFixture, PanelCountersTurnBlueOnlyPastTheirLimits)
{
    struct Case
    {
        juce::String description, tags, descriptionCount, tagsCount;
        bool descriptionOver, tagsOver;
    };
    const juce::String twelve = "a,b,c,d,e,f,g,h,i,j,k,l";
    // The description counts down from 200 and the tags count up to 12. The first case sits
    // exactly on both limits and is not over: the spaces around the 200 characters are not
    // counted. One more character gives -1, one more tag gives 13 / 12, and both turn the colour.
    for (const auto& c : { Case { "  " + juce::String::repeatedString ("x", 200) + "  ", twelve, "0", "12 / 12", false, false },
                           Case { juce::String::repeatedString ("x", 201), twelve + ",m", "-1", "13 / 12", true, true },
                           Case { {}, {}, "200", "0 / 12", false, false } })
    {
        // Typed text: the fields' change hooks run on the next message-loop turn.
        ui ([&] {
            auto& panel = browser().getSavePanel();
            panel.descriptionEditor.setText (c.description, true);
            panel.tagsEditor.setText (c.tags, true);
        });
        settle();
        ui ([&] {
            auto& panel = browser().getSavePanel();
            const auto& palette = SharedPalette::get();
            EXPECT_EQ (panel.descriptionCounter.getText(), c.descriptionCount);
            EXPECT_EQ (panel.tagsCounter.getText(), c.tagsCount);
            EXPECT_EQ (panel.descriptionCounter.findColour (juce::Label::textColourId),
                       c.descriptionOver ? palette.accentDark : palette.textDim);
            EXPECT_EQ (panel.tagsCounter.findColour (juce::Label::textColourId),
                       c.tagsOver ? palette.accentDark : palette.textDim);
        });
    }
}

TEST_F (BrowserFixture, ButtonLooksFollowTheirRules)
{
    ui ([&] {
        VLBankBrowser::BrowserLAF laf;
        juce::TextButton button ("X");
        // The font height is 0.6 of the height passed in: 40 gives 24.
        EXPECT_FLOAT_EQ (laf.getTextButtonFont (button, 40).getHeight(), 24.0f);

        // The star button draws a star (no glyph) in the on or off colour.
        auto& star = browser().getStarButton();
        // At this size the middle pixel lies inside the star and the pixel at (1, 1) in an empty
        // corner.
        star.setSize (22, 22);
        for (bool on : { false, true })
        {
            star.setToggleState (on, juce::dontSendNotification);
            // The image starts out cleared, so an alpha of 0 later means that nothing was drawn
            // there.
            juce::Image image (juce::Image::ARGB, 22, 22, true);
            juce::Graphics g (image);
            VLBankBrowser::GlyphFitLAF glyph;
            glyph.drawButtonText (g, star, false, false);
            const auto want = star.findColour (on ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId);
            // Both sides are made opaque, so the comparison is about the colour alone and not
            // about how strongly it is drawn.
            EXPECT_EQ (image.getPixelAt (11, 11).withAlpha (1.0f), want.withAlpha (1.0f)) << on;
            EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 0) << on;
        }

        // OK fills, CANCEL only outlines until hovered.
        VLBankBrowser::EdgeButtonLAF primary (true), secondary (false);
        juce::TextButton ok ("OK");
        ok.setSize (90, 24);
        // An opaque colour, so a filled button gives an alpha of 255 in the middle.
        ok.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff3a8fd8));
        for (auto* look : { &primary, &secondary })
        {
            juce::Image image (juce::Image::ARGB, 90, 24, true);
            juce::Graphics g (image);
            // The two false arguments mean neither hovered nor pressed, the state in which the two
            // looks differ.
            look->drawButtonBackground (g, ok, {}, false, false);
            EXPECT_EQ (image.getPixelAt (45, 12).getAlpha(), look->primary ? 255 : 0);
        }
    });
}

TEST_F (BrowserFixture, PictureOfTheOpenBrowserOverAPanelSizedBackground)
{
    ui ([&] {
        // The editor's default face, as every window of the plug-in has it.
        auto fonts = Q57FontLookAndFeel::getSharedInstance();
        // The shared pointer above keeps the look alive while it is the default. The typeface
        // cache is cleared on both changes so that faces found under one look are not reused under
        // the other.
        juce::LookAndFeel::setDefaultLookAndFeel (fonts.get());
        juce::Typeface::clearTypefaceCache();

        ps::saveFavourites ({ "Alpha.Q57Preset" });
        writeDelayPreset ("Pads/A very long preset name that has to end in an ellipsis somewhere", 0.3f,
                          "Wide and warm. Two taps.", { "warm", "pad" });
        auto& b = browser();
        b.setBrowserVisible (true);
        // Folder 0 is the root and folder 1 is Pads, where the preset with the long name was
        // written.
        b.getModel().showFolder (1);
        b.getPresetList().selectRow (0);
        // Fills the info box directly, without a mouse over the row.
        b.showPresetInfo (0);
        bar().setPresetName ("Pad Two");
        bar().setModified (true);

        const auto writeSnapshot = [&] (const juce::String& path) {
            // At scale 1 a pixel in the image has the same coordinates as a point in the host,
            // which the check below relies on.
            const auto image = host->createComponentSnapshot (host->getLocalBounds(), true, 1.0f);
            juce::File file (path);
            // A FileOutputStream appends to an existing file, so the picture of an earlier run has
            // to go first.
            file.deleteFile();
            juce::FileOutputStream out (file);
            // EXPECT and not ASSERT, because ASSERT returns without a value and this function has
            // to return the image.
            EXPECT_TRUE (out.openedOk()) << path;
            EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out)) << path;
            return image;
        };
        const auto image = writeSnapshot (Q57_BROWSER_SNAPSHOT);

        // Something of the frame and of the info box is drawn where they lie.
        const auto frame = b.getBounds().getTopLeft();
        // The info box is given in the browser's coordinates and the picture is of the host, so
        // the box is shifted by the browser's position.
        const auto infoBox = b.getInfoBoxBounds().translated (frame.x, frame.y);
        // Three pixels in from the corner is past the frame and clear of the text, so the plain
        // fill colour must show.
        EXPECT_EQ (image.getPixelAt (infoBox.getX() + 3, infoBox.getBottom() - 3), SharedPalette::get().well);

        // The same with SAVE open over it.
        b.loadRow (1, false);
        // A preset was loaded just before, since SAVE opens its panel only when there is something
        // to overwrite.
        b.doSave (false);
        // A long message, so the picture also shows how the status line copes with one.
        b.setStatus ("Changed on disk since you loaded it (another instance, or the file manager). Reload it, or use SAVE AS.");
        writeSnapshot (juce::String (Q57_BROWSER_SNAPSHOT).replace (".png", "-save.png"));

        b.setBrowserVisible (false);
        // The default look is global. It is reset before the local pointer to it goes away, and so
        // that later tests start without it.
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        juce::Typeface::clearTypefaceCache();
    });
}
