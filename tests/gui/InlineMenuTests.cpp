// The inline menu driven in-process: its records, width and placement,
// mouse and keyboard handling, pages, the backdrop and the result callback.

#include "panel/menu/InlineMenu.h"

#include "gui/GuiEvents.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Item = InlineMenu::Item;
using Segment = InlineMenu::Segment;
using Page = InlineMenu::Page;

// The overlay space of an editor with a help strip below the menu area.
struct MenuRig
{
    // The parent is 372 high, so the strip gets the lowest 42 pixels and the menu area ends where
    // the strip begins. The backdrop test relies on the two not overlapping.
    static constexpr int stripTop = 330;

    juce::Component parent;
    juce::Label helpStrip;
    // Declared after the parent and the strip, so it is destroyed before the component it was
    // shown on.
    InlineMenu menu;
    // Handed to show as the space the menu may use; anchors and the resulting bounds are in the
    // parent's coordinates, not relative to this rectangle.
    juce::Rectangle<int> area { 0, 0, 1142, stripTop };
    // Ids in the order they were delivered. An empty list means that nothing was chosen, which
    // differs from a list holding 0, since 0 is a valid row id.
    std::vector<int> results;
    // Help texts in the order they were reported, with an empty string for a cleared highlight.
    // Tests look at the last entry for the text and at the size to prove that nothing was
    // reported.
    juce::StringArray highlights;

    MenuRig()
    {
        parent.setSize (1142, 372);
        // The parent never goes on a desktop, so the tests ask isVisible, which is a component's
        // own flag, and not isShowing, which would be false here.
        parent.setVisible (true);
        helpStrip.setBounds (0, stripTop, 1142, 372 - stripTop);
        parent.addAndMakeVisible (helpStrip);
        menu.onHighlight = [this] (const juce::String& help) { highlights.add (help); };
    }

    // May be called again on the same rig without closing first: the new pages replace the old
    // ones. The pages are moved into the menu, so tests that need them for geometry build a second
    // copy with sampleMenu.
    void open (std::vector<Page> pages, juce::Point<int> at = { 100, 40 })
    {
        menu.show (&parent, at, area, std::move (pages), [this] (int id) { results.push_back (id); });
    }

    // The centre of a row of the shown page, in the menu's coordinates.
    juce::Point<int> rowCentre (const Page& shown, int row) const
    {
        // Rows are stacked below a 4 pixel inset. On the sample's first page, row 1 has its centre
        // at 4 + 18 + 11 = 33 and row 4 at 4 + 18 + 22 + 7 + 22 + 11 = 84. The page passed in must
        // be the one on show, because the menu's current width is used as well.
        int top = 4;
        for (int i = 0; i < row; ++i)
            top += InlineMenu::rowHeight (shown[(size_t) i]);
        return { menu.getWidth() / 2, top + InlineMenu::rowHeight (shown[(size_t) row]) / 2 };
    }

    // The centre of cell j of a row with n cells.
    juce::Point<int> cellCentre (const Page& shown, int row, int j, int n) const
    {
        // Cells share the width left after 2 pixels on either side, rounded down. With a width of
        // 150 and three cells a cell is 146 / 3 = 48 wide, and the centre of cell 1 is at 48 + 2 +
        // 24 = 74. Blank cells count in n.
        const int cellWidth = (menu.getWidth() - 4) / n;
        return { j * cellWidth + 2 + cellWidth / 2, rowCentre (shown, row).y };
    }

    // Events go straight to the menu's handlers, so hit testing by the parent is not involved; the
    // backdrop test covers that part.
    void move (juce::Point<int> p) { menu.mouseMove (q57guitest::mouseEventAt (menu, p)); }

    // No move is sent between press and release, so the release has to find its row from its own
    // position and cannot lean on a highlight left by an earlier move.
    void drag (juce::Point<int> down, juce::Point<int> up)
    {
        menu.mouseDown (q57guitest::mouseEventAt (menu, down));
        menu.mouseUp (q57guitest::mouseEventAt (menu, up));
    }

    void click (juce::Point<int> p) { drag (p, p); }
};

// The menu the keyboard and mouse tests share: every row kind, an empty
// cell, links forward and back and a link to a page that does not exist.
std::vector<Page> sampleMenu()
{
    // A negative id of -100 or below is a link to page -100 - id: -101 leads to page 1, -102 to
    // page 2 and -100 back to page 0. The key and mouse tests hard-code the row numbers and ids
    // used here, so changing a row means changing their tables.
    Page first;
    first.emplace_back ("Options");
    first.emplace_back (1, "Alpha", true, false, "help alpha");
    // An item made without arguments is a separator.
    first.emplace_back();
    first.emplace_back (2, "Disabled", false, false, "help disabled");
    // A cell with id 0 and no label is blank and cannot be selected. The third field does not
    // decide that: Three has it true, Four has it false, and both can be chosen.
    first.emplace_back (std::vector<Segment> { { 0, "", false, "" }, { 3, "Three", true, "help three" }, { 4, "Four", false, "help four" } });
    // The blank sits in the last column here and in the first column of the row above, so moving
    // down from Four meets a blank cell and has to settle on another one.
    first.emplace_back (std::vector<Segment> { { 5, "Five", false, "help five" }, { 6, "Six", false, "help six" }, { 0, "", false, "" } });
    first.emplace_back (-101, "More", true, false, "help more");
    first.emplace_back (-102, "Even more", true, false, "help even more");
    // In a plain row, id 0 is an ordinary choice that must reach the callback, unlike id 0 in a
    // blank cell.
    first.emplace_back (0, "Zero", true, false, "help zero");

    Page second;
    second.emplace_back (-100, "Back", true, false, "help back");
    second.emplace_back (11, "Eleven", true, false, "help eleven");

    Page third;
    third.emplace_back (-100, "Back", true, false, "help back");
    third.emplace_back (21, "Twenty-one", true, false, "help twenty-one");
    // This id would mean page 5, but there are three pages (0 to 2), so following it must leave
    // the menu as it is.
    third.emplace_back (-105, "Nowhere", true, false, "help nowhere");

    return { first, second, third };
}

//==============================================================================
TEST (InlineMenuRecords, ConstructorsMakeEachRowKind)
{
    const Item plain (7, "Plain", true, true, "help");
    EXPECT_EQ (plain.id, 7);
    EXPECT_TRUE (plain.enabled && plain.ticked);
    EXPECT_FALSE (plain.isSeparator || plain.isTitle);
    EXPECT_EQ (InlineMenu::rowHeight (plain), 22);

    // A lone string makes a title. It is not enabled, which keeps both the keyboard and the mouse
    // from selecting it.
    const Item title ("Title");
    EXPECT_TRUE (title.isTitle);
    EXPECT_FALSE (title.enabled || title.isSeparator);
    EXPECT_EQ (title.id, 0);
    EXPECT_EQ (InlineMenu::rowHeight (title), 18);

    const Item separator;
    EXPECT_TRUE (separator.isSeparator);
    EXPECT_FALSE (separator.enabled);
    EXPECT_TRUE (separator.text.isEmpty() && separator.help.isEmpty());
    EXPECT_EQ (InlineMenu::rowHeight (separator), 7);

    // The row itself carries id 0 and is enabled; the ids that can be delivered belong to its
    // cells.
    const Item cells (std::vector<Segment> { { 1, "a", false, "" }, { 2, "b", true, "hb" } });
    EXPECT_EQ (cells.id, 0);
    EXPECT_TRUE (cells.enabled);
    EXPECT_FALSE (cells.isTitle);
    ASSERT_EQ (cells.segments.size(), 2u);
    EXPECT_EQ (cells.segments[1].help, "hb");
    EXPECT_EQ (InlineMenu::rowHeight (cells), 22);

    // A string array makes a header with one cell per string. Its cells have id 0, and being a
    // title it gets the 18 pixel height and is not enabled.
    const Item header (juce::StringArray { "Left", "Right" });
    EXPECT_TRUE (header.isTitle);
    EXPECT_FALSE (header.enabled);
    ASSERT_EQ (header.segments.size(), 2u);
    EXPECT_EQ (header.segments[0].id, 0);
    EXPECT_EQ (header.segments[1].label, "Right");
    EXPECT_EQ (InlineMenu::rowHeight (header), 18);

    // The 8 is the inset above and below the rows. Then come the title, Alpha, the separator and
    // six more rows of 22, which makes 187 in all.
    EXPECT_EQ (InlineMenu::pageHeight (sampleMenu()[0]), 8 + 18 + 22 + 7 + 22 * 6);
}

//==============================================================================
// Widths from a fixed measure: rows need text + 38, cell rows n x (widest
// cell + 30) + 4; the result lies in 150..min (380, area - 8).
struct WidthCase
{
    const char* name;
    Page page;
    int areaWidth;
    int expected;
};

// The returned width is a float so that the cases can check rounding: pageWidth has to round up
// before it adds margins.
float fixedMeasure (const juce::String& text, bool isTitle)
{
    // Titles measure as half their character count times 10, rows as the
    // character count times 10, so the font choice shows in the result;
    // "w:<n>" gives exactly n.
    if (text.startsWith ("w:"))
        return text.substring (2).getFloatValue();
    return (float) text.length() * (isTitle ? 5.0f : 10.0f);
}

TEST (InlineMenuLayout, WidthFollowsTheWidestRowWithinItsLimits)
{
    // Text is rounded up first: 200.2 gives 201 + 38 = 239. Cells are rounded before they are
    // multiplied: 51.2 becomes 52, and 3 x (52 + 30) + 4 = 250, where rounding at the end would
    // give 248. A 32-character title measures 160 and a 40-character header cell 200. In an area
    // of 120 the upper limit of 112 beats the minimum of 150, so the upper limit has the last
    // word.
    const std::vector<WidthCase> cases {
        { "short rows keep the minimum", { Item (1, "abc", true, false, "") }, 1142, 150 },
        { "a row's text plus its margins", { Item (1, "w:200.2", true, false, "") }, 1142, 201 + 38 },
        { "three cells of 40, 51.2 and 12", { Item (std::vector<Segment> { { 1, "w:40", false, "" }, { 2, "w:51.2", false, "" }, { 3, "w:12", false, "" } }) }, 1142, 250 },
        { "titles measure in the title font", { Item (1, "twenty-five characters...", true, false, "") }, 1142, 250 + 38 },
        { "a title of the same text", { Item (juce::String ("twenty-five characters..........")) }, 1142, 160 + 38 },
        { "header cells use the title font", { Item (juce::StringArray { "0123456789012345678901234567890123456789" }) }, 1142, 1 * (200 + 30) + 4 },
        { "separators need nothing", { Item(), Item (1, "w:100", true, false, "") }, 1142, 150 },
        { "never wider than 380", { Item (1, "w:900", true, false, "") }, 1142, 380 },
        { "never wider than the area less 8", { Item (1, "w:900", true, false, "") }, 300, 292 },
        { "a narrow area wins over the minimum", { Item (1, "a", true, false, "") }, 120, 112 },
    };

    // The measure is passed in, so the expected widths do not depend on the fonts installed on the
    // machine.
    for (const auto& c : cases)
        EXPECT_EQ (InlineMenu::pageWidth (c.page, c.areaWidth, &fixedMeasure), c.expected) << c.name;
}

TEST (InlineMenuLayout, ShownWidthComesFromTheRowFontsMeasure)
{
    q57test::onMessageThread ([] {
        MenuRig rig;
        const juce::String text ("Loads, saves and manages the MIDI mappings");
        const juce::String title ("A rather long heading for the menu's title row");
        // The title has more characters than the row but is set in the smaller font, so which of
        // the two is wider depends on the font; the expected width takes the larger need.
        rig.open ({ { Item (title), Item (1, text, true, false, "") } });

        const int need = juce::jmax (150, (int) std::ceil (InlineMenu::rowFont().getStringWidthFloat (text)) + 38,
                                     (int) std::ceil (InlineMenu::titleFont().getStringWidthFloat (title)) + 38);
        EXPECT_EQ (rig.menu.getWidth(), juce::jmin (need, 380));
        // Guards the check above: if both texts were narrow, the minimum of 150 would hide a
        // mistake in the measuring.
        EXPECT_GT (rig.menu.getWidth(), 150);
        EXPECT_EQ (rig.menu.getHeight(), 8 + 18 + 22);
        EXPECT_FLOAT_EQ (InlineMenu::rowFont().getHeight(), 14.4f);
        EXPECT_FLOAT_EQ (InlineMenu::titleFont().getHeight(), 12.0f);
    });
}

//==============================================================================
struct PlaceCase
{
    // Shown with a failed case, as the rectangles alone do not tell which edge was being tried.
    const char* name;
    juce::Point<int> anchor;
    int width, height;
    juce::Rectangle<int> expected;
};

TEST (InlineMenuLayout, PlacementNearEveryEdge)
{
    const juce::Rectangle<int> area (0, 0, 1142, 330);
    // Sideways, 938 + 200 = 1138 is below 1139 and stays, while 939 moves back to 1142 - 4 - 200 =
    // 938. Downwards, a menu that does not fit opens up from the anchor: 300 - 100 = 200. If
    // neither way fits, as with height 250 at y 160, it is pinned at 330 - 4 - 250 = 76 and set 4
    // pixels beside the anchor, on the right at 304 or on the left at 1000 - 4 - 200 = 796, so it
    // does not cover the anchor.
    const std::vector<PlaceCase> cases {
        { "room everywhere: opens down from the anchor", { 100, 40 }, 200, 100, { 100, 40, 200, 100 } },
        { "top-left corner: kept 4 inside", { 0, 0 }, 200, 100, { 4, 4, 200, 100 } },
        { "left edge: kept 4 inside", { -20, 100 }, 200, 100, { 4, 100, 200, 100 } },
        { "top edge: kept 4 inside", { 300, -10 }, 200, 100, { 300, 4, 200, 100 } },
        { "right edge: right-aligned inside", { 1000, 40 }, 200, 100, { 938, 40, 200, 100 } },
        { "just fits right: x + w < right - 3", { 938, 40 }, 200, 100, { 938, 40, 200, 100 } },
        { "one more pixel: right-aligned", { 939, 40 }, 200, 100, { 938, 40, 200, 100 } },
        { "bottom edge: opens upwards", { 300, 300 }, 200, 100, { 300, 200, 200, 100 } },
        { "bottom-right corner: upwards and right-aligned", { 1100, 320 }, 200, 100, { 938, 220, 200, 100 } },
        { "bottom-left corner: upwards, kept 4 inside", { -5, 320 }, 200, 100, { 4, 220, 200, 100 } },
        { "fits neither way: pinned to the bottom beside the anchor", { 300, 160 }, 200, 250, { 304, 76, 200, 250 } },
        { "pinned at the right: left of the anchor", { 1000, 160 }, 200, 250, { 796, 76, 200, 250 } },
        { "pinned with no room either side: right-aligned", { 150, 160 }, 1000, 250, { 138, 76, 1000, 250 } },
        { "taller than the area: pinned, kept 4 below the top", { 300, 100 }, 200, 400, { 304, 4, 200, 400 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (InlineMenu::place (c.anchor, c.width, c.height, area), c.expected) << c.name;

    // An area that does not start at the origin.
    const juce::Rectangle<int> offset (100, 50, 400, 200);
    // This area spans 100 to 500 across and 50 to 250 down. The first anchor lies above and left
    // of it and is pulled to 4 inside, which is 104, 54.
    EXPECT_EQ (InlineMenu::place ({ 90, 40 }, 150, 60, offset), juce::Rectangle<int> (104, 54, 150, 60));
    // 480 + 150 passes the right edge, so x is 500 - 4 - 150 = 346; 240 + 60 passes the bottom, so
    // the menu opens up to y 180. The result keeps the area's offset.
    EXPECT_EQ (InlineMenu::place ({ 480, 240 }, 150, 60, offset), juce::Rectangle<int> (346, 180, 150, 60));
}

TEST (InlineMenuLayout, ShownMenuStaysInsideItsArea)
{
    q57test::onMessageThread ([] {
        MenuRig rig;
        // 1142 and 330 are the area's right and bottom, one past its last pixel, so these anchors
        // are the furthest ones at its edge.
        const juce::Point<int> anchors[] = { { 0, 0 }, { 1142, 0 }, { 0, 330 }, { 1142, 330 }, { 571, 165 } };
        for (auto at : anchors)
        {
            rig.open (sampleMenu(), at);
            const auto bounds = rig.menu.getBounds();
            EXPECT_TRUE (rig.area.contains (bounds)) << at.toString() << " -> " << bounds.toString();
            // The backdrop fills the area wherever the menu lands, so a press beside the menu can
            // be caught at any distance from it.
            EXPECT_EQ (rig.menu.getBackdrop().getBounds(), rig.area);
        }
    });
}

//==============================================================================
struct KeyCase
{
    const char* keys; // D down, U up, H home, E end, R right, L left, N return, X escape
    // The return value of the last key alone; those of the keys before it are not checked.
    bool lastConsumed;
    // The state after the last key, with -1 for no highlighted row or cell.
    int page, row, cell;
    bool open;
    std::vector<int> results;
    // The last text reported, which need not match the current highlight: after a choice the row
    // is -1, yet this is still the chosen row's help, because closing reports nothing.
    const char* lastHelp;
};

// A letter not listed here acts as escape, so a mistyped key string closes the menu.
int keyCode (char c)
{
    switch (c)
    {
        case 'D': return juce::KeyPress::downKey;
        case 'U': return juce::KeyPress::upKey;
        case 'H': return juce::KeyPress::homeKey;
        case 'E': return juce::KeyPress::endKey;
        case 'R': return juce::KeyPress::rightKey;
        case 'L': return juce::KeyPress::leftKey;
        case 'N': return juce::KeyPress::returnKey;
        default: return juce::KeyPress::escapeKey;
    }
}

// Down starts at the first usable row, skips separators and disabled rows, and stops at the end:
// six presses visit rows 1, 4, 5, 6, 7 and 8, and a seventh stays on 8. Between cell rows the
// column is kept if it can be used; from column 2, row 5 has a blank there, so Five is taken.
// Right and left walk the cells and are passed on at either end. Right on a link follows it, and
// left on a further page returns to page 0 from whatever row.
TEST (InlineMenuKeys, EveryKeyOfTheTable)
{
    // Rows of page 0: 0 title, 1 Alpha, 2 separator, 3 disabled, 4 cells
    // (blank, Three, Four), 5 cells (Five, Six, blank), 6 link to page 1,
    // 7 link to page 2, 8 Zero (id 0).
    const std::vector<KeyCase> cases {
        { "X", true, 0, -1, -1, false, {}, "" },
        { "D", true, 0, 1, -1, true, {}, "help alpha" },
        { "DD", true, 0, 4, 1, true, {}, "help three" },
        { "DDD", true, 0, 5, 1, true, {}, "help six" },
        { "DDRD", true, 0, 5, 0, true, {}, "help five" },
        { "DDDDDD", true, 0, 8, -1, true, {}, "help zero" },
        { "DDDDDDD", true, 0, 8, -1, true, {}, "help zero" },
        { "U", true, 0, -1, -1, true, {}, "" },
        { "DU", true, 0, 1, -1, true, {}, "help alpha" },
        { "DDDU", true, 0, 4, 1, true, {}, "help three" },
        { "H", true, 0, 1, -1, true, {}, "help alpha" },
        { "DDDDH", true, 0, 1, -1, true, {}, "help alpha" },
        { "E", true, 0, 8, -1, true, {}, "help zero" },
        { "DDR", true, 0, 4, 2, true, {}, "help four" },
        { "DDRR", false, 0, 4, 2, true, {}, "help four" },
        { "DDRL", true, 0, 4, 1, true, {}, "help three" },
        { "DDRLL", false, 0, 4, 1, true, {}, "help three" },
        { "DR", false, 0, 1, -1, true, {}, "help alpha" },
        { "R", false, 0, -1, -1, true, {}, "" },
        { "L", false, 0, -1, -1, true, {}, "" },
        { "DL", false, 0, 1, -1, true, {}, "help alpha" },
        { "DDDDR", true, 1, -1, -1, true, {}, "" },
        { "DDDDRL", true, 0, -1, -1, true, {}, "" },
        { "DDDDRDL", true, 0, -1, -1, true, {}, "" },
        { "DDDDDR", true, 2, -1, -1, true, {}, "" },
        { "DDDDDRDDL", true, 0, -1, -1, true, {}, "" },
        { "DDDDDRDDDR", true, 2, 2, -1, true, {}, "help nowhere" },
        { "DDDDDRDDR", false, 2, 1, -1, true, {}, "help twenty-one" },
        { "DDDDDRDDDN", true, 2, 2, -1, true, {}, "help nowhere" },
        { "DN", true, 0, -1, -1, false, { 1 }, "help alpha" },
        { "DDN", true, 0, -1, -1, false, { 3 }, "help three" },
        { "DDRN", true, 0, -1, -1, false, { 4 }, "help four" },
        { "DDDDDDN", true, 0, -1, -1, false, { 0 }, "help zero" },
        { "DDDDN", true, 1, -1, -1, true, {}, "" },
        { "DDDDRDN", true, 0, -1, -1, true, {}, "" },
        { "DDDDRDDN", true, 0, -1, -1, false, { 11 }, "help eleven" },
        { "N", false, 0, -1, -1, true, {}, "" },
    };

    q57test::onMessageThread ([&] {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.keys);
            // A new rig for each case, so results and highlights hold nothing from the case
            // before.
            MenuRig rig;
            rig.open (sampleMenu());

            bool consumed = false;
            // Overwritten by each key, which leaves the answer to the last one.
            for (const char* k = c.keys; *k != 0; ++k)
                consumed = rig.menu.keyPressed (juce::KeyPress (keyCode (*k)));

            EXPECT_EQ (consumed, c.lastConsumed);
            EXPECT_EQ (rig.menu.isOpen(), c.open);
            EXPECT_EQ (rig.menu.isVisible(), c.open);
            // A choice made on another page also ends at page 0: in DDDDRDDN, Eleven is chosen on
            // page 1 and the closed menu reports page 0.
            EXPECT_EQ (rig.menu.getCurrentPage(), c.page);
            EXPECT_EQ (rig.menu.getHighlightedRow(), c.row);
            EXPECT_EQ (rig.menu.getHighlightedSegment(), c.cell);
            EXPECT_EQ (rig.results, c.results);
            EXPECT_EQ (rig.highlights.strings.getLast(), juce::String (c.lastHelp));
        }
    });
}

TEST (InlineMenuKeys, NothingUsableHighlightsNothing)
{
    q57test::onMessageThread ([] {
        MenuRig rig;
        // The last row is enabled as a row but has just a blank cell, so a row's own flag is not
        // enough to make it a stop for the keyboard.
        rig.open ({ { Item ("Heading"), Item(), Item (1, "Off", false, false, "help off"),
                      Item (std::vector<Segment> { { 0, "", false, "x" } }) } });
        // The single entry comes from opening.
        EXPECT_EQ (rig.highlights, juce::StringArray { "" });

        for (int code : { juce::KeyPress::downKey, juce::KeyPress::upKey, juce::KeyPress::homeKey, juce::KeyPress::endKey })
        {
            // The arrow, home and end keys are consumed even when there is nowhere to go, so they
            // do not travel on to the component behind.
            EXPECT_TRUE (rig.menu.keyPressed (juce::KeyPress (code)));
            EXPECT_EQ (rig.menu.getHighlightedRow(), -1);
        }
        // Return is passed on when nothing is highlighted, as there is nothing to choose.
        EXPECT_FALSE (rig.menu.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
        // Still the one entry from opening: a key that finds no usable row reports no highlight.
        EXPECT_EQ (rig.highlights, juce::StringArray { "" });
        EXPECT_TRUE (rig.menu.isOpen());
    });
}

TEST (InlineMenuKeys, KeysWhileClosedArePassedOnExceptEscape)
{
    q57test::onMessageThread ([] {
        // This menu was never shown, so it has no pages, parent or highlight handler for a key to
        // work on.
        InlineMenu menu;
        EXPECT_FALSE (menu.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
        EXPECT_FALSE (menu.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
        EXPECT_TRUE (menu.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    });
}

//==============================================================================
TEST (InlineMenuMouse, MovingHighlightsOnlySelectablePlaces)
{
    q57test::onMessageThread ([] {
        MenuRig rig;
        auto pages = sampleMenu();
        // The menu gets its own copy, and the one kept in pages stays intact for working out row
        // positions.
        rig.open (sampleMenu());
        const auto& shown = pages[0];

        rig.move (rig.rowCentre (shown, 1));
        EXPECT_EQ (rig.menu.getHighlightedRow(), 1);
        EXPECT_EQ (rig.highlights.strings.getLast(), "help alpha");

        // The title, the separator and the disabled row each come right after a highlighted place,
        // so their -1 proves that the old highlight was cleared and not merely that none was set.
        // The last step has y 2, inside the 4 pixel inset above the first row.
        const struct
        {
            juce::Point<int> at;
            int row, cell;
            const char* help;
        } steps[] = {
            { rig.rowCentre (shown, 0), -1, -1, "" },               // title
            { rig.cellCentre (shown, 4, 2, 3), 4, 2, "help four" }, // a cell
            { rig.rowCentre (shown, 2), -1, -1, "" },               // separator
            { rig.cellCentre (shown, 5, 1, 3), 5, 1, "help six" },  // a cell
            { rig.rowCentre (shown, 3), -1, -1, "" },               // disabled
            { rig.cellCentre (shown, 4, 0, 3), -1, -1, "" },        // the blank cell
            { rig.rowCentre (shown, 6), 6, -1, "help more" },       // a link
            { { rig.menu.getWidth() / 2, 2 }, -1, -1, "" },         // the top inset
        };
        for (const auto& s : steps)
        {
            rig.move (s.at);
            EXPECT_EQ (rig.menu.getHighlightedRow(), s.row) << s.help;
            EXPECT_EQ (rig.menu.getHighlightedSegment(), s.cell) << s.help;
            EXPECT_EQ (rig.highlights.strings.getLast(), juce::String (s.help));
        }

        // Moving within the same row reports nothing new.
        rig.move (rig.rowCentre (shown, 1));
        const int reports = rig.highlights.size();
        // A row is 22 high, so 3 pixels below its centre is still the same row.
        rig.move (rig.rowCentre (shown, 1) + juce::Point<int> (20, 3));
        EXPECT_EQ (rig.highlights.size(), reports);

        // Leaving clears the highlight and reports it once, which lets the listener drop the help
        // text.
        rig.menu.mouseExit (q57guitest::mouseEventAt (rig.menu, { -5, -5 }));
        EXPECT_EQ (rig.menu.getHighlightedRow(), -1);
        EXPECT_EQ (rig.highlights.strings.getLast(), "");
        EXPECT_EQ (rig.highlights.size(), reports + 1);

        // A second exit with nothing highlighted stays quiet.
        rig.menu.mouseExit (q57guitest::mouseEventAt (rig.menu, { -5, -5 }));
        EXPECT_EQ (rig.highlights.size(), reports + 1);
    });
}

TEST (InlineMenuMouse, ReleaseChoosesTheRowUnderIt)
{
    q57test::onMessageThread ([] {
        auto pages = sampleMenu();
        const auto& shown = pages[0];

        {
            // This rig has a scope of its own because the choice closes its menu, while the checks
            // below need one that stays open.
            MenuRig rig;
            rig.open (sampleMenu());
            // Pressed on Alpha and released on Zero: the result is Zero's id 0, so the press does
            // not fix the choice.
            rig.drag (rig.rowCentre (shown, 1), rig.rowCentre (shown, 8));
            EXPECT_EQ (rig.results, std::vector<int> { 0 });
            EXPECT_FALSE (rig.menu.isOpen());
            EXPECT_FALSE (rig.menu.getBackdrop().isVisible());
        }

        // Releasing over a title, a separator, a disabled row, the blank
        // cell or outside the menu chooses nothing and leaves it open.
        MenuRig rig;
        rig.open (sampleMenu());
        // The last two points are 10 pixels beyond the right edge and at x 1, in the 2 pixel
        // margin to the left of the first cell.
        const juce::Point<int> nothing[] = { rig.rowCentre (shown, 0), rig.rowCentre (shown, 2), rig.rowCentre (shown, 3), rig.cellCentre (shown, 4, 0, 3), { rig.menu.getWidth() + 10, 30 }, { 1, rig.cellCentre (shown, 4, 0, 3).y } };
        for (auto at : nothing)
        {
            rig.drag (rig.rowCentre (shown, 1), at);
            EXPECT_TRUE (rig.menu.isOpen()) << at.toString();
        }
        EXPECT_TRUE (rig.results.empty());

        // The same menu still takes a choice after all those releases, so none of them left it in
        // a dead state.
        rig.click (rig.cellCentre (shown, 4, 2, 3));
        EXPECT_EQ (rig.results, std::vector<int> { 4 });
    });
}

TEST (InlineMenuMouse, PlainRowsDeliverZeroAndSmallNegativeIds)
{
    q57test::onMessageThread ([] {
        // -99 is the last id before the link range that starts at -100. It has to arrive as a
        // result, where -100 would switch to page 0.
        for (int id : { 0, -5, -99, 42 })
        {
            MenuRig rig;
            Page page { Item (id, "Row", true, false, "") };
            rig.open ({ page });
            rig.click (rig.rowCentre (page, 0));
            EXPECT_EQ (rig.results, std::vector<int> { id });
        }
    });
}

TEST (InlineMenuMouse, LinksSwitchPagesWithoutAResult)
{
    q57test::onMessageThread ([] {
        MenuRig rig;
        auto pages = sampleMenu();
        rig.open (sampleMenu());

        // Row 7 has the id -102, which leads to page 2.
        rig.click (rig.rowCentre (pages[0], 7));
        EXPECT_EQ (rig.menu.getCurrentPage(), 2);
        // Three rows of 22 and the inset make 74, against 187 for the first page: the menu is
        // resized when the page changes.
        EXPECT_EQ (rig.menu.getHeight(), InlineMenu::pageHeight (pages[2]));
        // Changing page drops the highlight and reports an empty text, as the row it belonged to
        // is gone.
        EXPECT_EQ (rig.highlights.strings.getLast(), "");

        // A link to a page that does not exist does nothing.
        rig.click (rig.rowCentre (pages[2], 2));
        EXPECT_EQ (rig.menu.getCurrentPage(), 2);
        EXPECT_TRUE (rig.menu.isOpen());

        // Back goes to page 0 without closing.
        rig.click (rig.rowCentre (pages[2], 0));
        EXPECT_EQ (rig.menu.getCurrentPage(), 0);
        EXPECT_EQ (rig.menu.getHeight(), InlineMenu::pageHeight (pages[0]));
        EXPECT_TRUE (rig.menu.isOpen());
        EXPECT_TRUE (rig.results.empty());

        // Row 6 leads to page 1, where row 1 is Eleven. The list then holds 11 alone, so neither
        // this link nor the earlier ones delivered an id.
        rig.click (rig.rowCentre (pages[0], 6));
        rig.click (rig.rowCentre (pages[1], 1));
        EXPECT_EQ (rig.results, std::vector<int> { 11 });
    });
}

//==============================================================================
TEST (InlineMenuBackdrop, PressInsideTheAreaClosesOutsideLeavesOpen)
{
    q57test::onMessageThread ([] {
        MenuRig rig;
        // The menu opens at 100, 40, is at most 380 wide and is 187 high, so it ends by x 480 and
        // y 227. The point 900, 300 used below is therefore clear of it but inside the area.
        rig.open (sampleMenu());
        ASSERT_TRUE (rig.menu.isVisible());

        // On the menu itself a press does nothing.
        EXPECT_EQ (q57guitest::pressAt (rig.parent, rig.menu.getBounds().getCentre()), &rig.menu);
        EXPECT_TRUE (rig.menu.isOpen());

        // Below the area (the help strip) the backdrop does not reach.
        EXPECT_EQ (q57guitest::pressAt (rig.parent, { 600, MenuRig::stripTop + 10 }), &rig.helpStrip);
        EXPECT_TRUE (rig.menu.isOpen());

        // Anywhere else inside the area: closed, no result.
        EXPECT_EQ (q57guitest::pressAt (rig.parent, { 900, 300 }), &rig.menu.getBackdrop());
        EXPECT_FALSE (rig.menu.isOpen());
        EXPECT_FALSE (rig.menu.isVisible());
        // The backdrop has to go with the menu; left visible, it would keep catching clicks over
        // the whole area.
        EXPECT_FALSE (rig.menu.getBackdrop().isVisible());
        EXPECT_TRUE (rig.results.empty());

        // Closed, the area's children take clicks again.
        EXPECT_EQ (q57guitest::componentAt (rig.parent, { 900, 300 }), &rig.parent);
    });
}

//==============================================================================
TEST (InlineMenuShow, EmptyPagesAreIgnored)
{
    q57test::onMessageThread ([] {
        MenuRig rig;
        // Without pages, show returns before it attaches the menu to the parent or reports a
        // highlight.
        rig.menu.show (&rig.parent, { 10, 10 }, rig.area, {}, [] (int) {});
        EXPECT_FALSE (rig.menu.isOpen());
        EXPECT_EQ (rig.menu.getParentComponent(), nullptr);
        EXPECT_TRUE (rig.highlights.isEmpty());

        rig.open (sampleMenu());
        const auto bounds = rig.menu.getBounds();
        bool emptyCallbackCalled = false;
        // An empty show on an open menu changes nothing: neither the pages nor the bounds, and the
        // callback given here is dropped.
        rig.menu.show (&rig.parent, { 500, 200 }, rig.area, {}, [&] (int) { emptyCallbackCalled = true; });
        EXPECT_TRUE (rig.menu.isOpen());
        EXPECT_EQ (rig.menu.getBounds(), bounds);

        EXPECT_TRUE (rig.menu.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
        EXPECT_TRUE (rig.menu.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
        // The id arrives at the callback of the first show, which is still in force.
        EXPECT_EQ (rig.results, std::vector<int> { 1 });
        EXPECT_FALSE (emptyCallbackCalled);
    });
}

TEST (InlineMenuShow, SecondShowReplacesMenuAndCallback)
{
    q57test::onMessageThread ([] {
        MenuRig rig;
        rig.open (sampleMenu());
        // Four times down visits rows 1, 4, 5 and 6, and right follows the link on row 6. The
        // second show thus starts from page 1 and has to reset the page itself.
        rig.menu.keyPressed (juce::KeyPress (juce::KeyPress::downKey));
        rig.menu.keyPressed (juce::KeyPress (juce::KeyPress::downKey));
        rig.menu.keyPressed (juce::KeyPress (juce::KeyPress::downKey));
        rig.menu.keyPressed (juce::KeyPress (juce::KeyPress::downKey));
        rig.menu.keyPressed (juce::KeyPress (juce::KeyPress::rightKey));
        ASSERT_EQ (rig.menu.getCurrentPage(), 1);

        std::vector<int> second;
        Page page { Item (9, "Nine", true, false, "help nine") };
        rig.menu.show (&rig.parent, { 700, 100 }, rig.area, { page }, [&] (int id) { second.push_back (id); });
        EXPECT_EQ (rig.menu.getCurrentPage(), 0);
        EXPECT_EQ (rig.menu.getHighlightedRow(), -1);
        // The anchor is used as it stands: even at the greatest width of 380 the menu would end at
        // x 1080, well inside the area.
        EXPECT_EQ (rig.menu.getPosition(), juce::Point<int> (700, 100));

        rig.click (rig.rowCentre (page, 0));
        EXPECT_EQ (second, std::vector<int> { 9 });
        // The replaced callback is not called, neither by the second show nor by the choice made
        // afterwards.
        EXPECT_TRUE (rig.results.empty());
    });
}

TEST (InlineMenuShow, ADismissedMenuDeliversNothing)
{
    q57test::onMessageThread ([] {
        MenuRig rig;
        rig.open (sampleMenu());
        rig.menu.keyPressed (juce::KeyPress (juce::KeyPress::downKey));
        const int reports = rig.highlights.size();

        rig.menu.dismiss();
        EXPECT_FALSE (rig.menu.isOpen());
        EXPECT_FALSE (rig.menu.isVisible());
        EXPECT_EQ (rig.menu.getHighlightedRow(), -1);
        // Dismissing clears the highlight without a report, unlike leaving with the mouse, so the
        // last help text stays with the listener until something else replaces it.
        EXPECT_EQ (rig.highlights.size(), reports);
        // The row highlighted before dismissing must not be chosen by a later return, which a
        // closed menu passes on.
        EXPECT_FALSE (rig.menu.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
        EXPECT_TRUE (rig.results.empty());

        // Still children of their parent while hidden; a show on another
        // parent moves both.
        EXPECT_EQ (rig.menu.getParentComponent(), &rig.parent);
        juce::Component other;
        other.setSize (400, 300);
        rig.menu.show (&other, { 10, 10 }, other.getLocalBounds(), sampleMenu(), [] (int) {});
        EXPECT_EQ (rig.menu.getParentComponent(), &other);
        EXPECT_EQ (rig.menu.getBackdrop().getParentComponent(), &other);
        // The last child is the frontmost one, so the menu lies above its backdrop on the new
        // parent too.
        EXPECT_EQ (other.getIndexOfChildComponent (&rig.menu), other.getNumChildComponents() - 1);
        rig.menu.dismiss();
        // This parent is destroyed before the rig that holds the menu, so the menu and backdrop
        // are taken off it first.
        other.removeAllChildren();
    });
}

TEST (InlineMenuShow, AChoiceMayOpenAnotherMenu)
{
    q57test::onMessageThread ([] {
        MenuRig rig;
        std::vector<int> chosen;
        bool closedWhenCalled = false;
        const Page follow { Item (7, "Follow-up", true, false, "help follow") };

        // Show is called here from inside the running callback. Copies of the function are handed
        // over, and the reference each copy holds to reopen stays valid because reopen outlives
        // both clicks.
        std::function<void (int)> reopen = [&] (int id) {
            chosen.push_back (id);
            // The menu must be closed before the callback runs. Closing afterwards would shut the
            // menu that the callback has just opened.
            closedWhenCalled = ! rig.menu.isOpen() && ! rig.menu.isVisible();
            // The follow-up's id 7 opens nothing, which ends the chain.
            if (id == 1)
                rig.menu.show (&rig.parent, { 300, 60 }, rig.area, { follow }, std::function<void (int)> (reopen));
        };
        auto pages = sampleMenu();
        rig.menu.show (&rig.parent, { 100, 40 }, rig.area, sampleMenu(), std::function<void (int)> (reopen));

        rig.click (rig.rowCentre (pages[0], 1));
        EXPECT_TRUE (closedWhenCalled);
        ASSERT_TRUE (rig.menu.isOpen());
        EXPECT_TRUE (rig.menu.isVisible());
        EXPECT_TRUE (rig.menu.getBackdrop().isVisible());
        EXPECT_EQ (rig.menu.getPosition(), juce::Point<int> (300, 60));

        rig.click (rig.rowCentre (follow, 0));
        EXPECT_EQ (chosen, (std::vector<int> { 1, 7 }));
        EXPECT_FALSE (rig.menu.isOpen());
    });
}

TEST (InlineMenuShow, OpeningReportsAnEmptyHighlightOnce)
{
    q57test::onMessageThread ([] {
        MenuRig rig;
        rig.open (sampleMenu());
        EXPECT_EQ (rig.highlights, juce::StringArray { "" });
        // The menu is in front and the backdrop right behind it. The other way round the backdrop
        // would take presses meant for rows, and further back other children of the parent could
        // take presses that should close the menu.
        EXPECT_EQ (rig.parent.getIndexOfChildComponent (&rig.menu), rig.parent.getNumChildComponents() - 1);
        EXPECT_EQ (rig.parent.getIndexOfChildComponent (&rig.menu.getBackdrop()), rig.parent.getNumChildComponents() - 2);
    });
}
} // namespace
