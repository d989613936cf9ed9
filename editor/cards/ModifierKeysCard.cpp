/*
 * Lays out and paints a card of shortcut sections side by side, and hides it again when it or its
 * backdrop is clicked. Content comes in through setContent, fitInto then tries font sizes through
 * measure, and show brings the card up. measure stores column positions and row geometry for
 * paint, so both must agree on fontSize, rowHeight and headingHeight. The width helpers repeat the
 * advances of the drawing code term by term, so a change to one side needs the same change on the
 * other.
 */
#include "editor/cards/ModifierKeysCard.h"

#include "panel/SharedPalette.h"

#include <cmath>

namespace
{
// These are bits of Row::mods and are combined with |, so shift | alt is 5.
constexpr int shift = 1, ctrl = 2, alt = 4;

// Expects a single bit, not a combination. Everything except 1 and 4 falls through to "Ctrl",
// which is how bit 8 gets its word.
const char* modifierWord (int bit)
{
    return bit == shift ? "Shift" : (bit == alt ? "Alt" : "Ctrl");
}

// Only the drawn position is rounded to whole pixels. Callers keep advancing their own float x, so
// the rounding does not add up along a line.
void drawLine (juce::Graphics& g, const juce::String& text, float x, float baseline)
{
    g.drawSingleLineText (text, juce::roundToInt (x), juce::roundToInt (baseline), juce::Justification::left);
}
} // namespace

ModKeysCard::Backdrop::Backdrop()
{
    // Takes clicks over its whole area although it paints nothing, so they do not reach what lies
    // beneath.
    setInterceptsMouseClicks (true, false);
}

void ModKeysCard::Backdrop::mouseDown (const juce::MouseEvent&)
{
    if (onClick)
        onClick();
}

// Neither the card nor the backdrop takes the keyboard focus, so opening the card by show leaves
// the focus where it was. The backdrop is a member, so the this captured by its callback lives as
// long as the callback does.
ModKeysCard::ModKeysCard()
{
    setInterceptsMouseClicks (true, false);
    setWantsKeyboardFocus (false);
    backdrop.setWantsKeyboardFocus (false);
    backdrop.onClick = [this] { hide(); };
}

// Replaces the footer as well, so content without one removes the default text. Clearing
// rowGeometry marks the layout as stale, and paint then measures again at the current fontSize.
// The component's bounds stay as they were until the next fitInto.
void ModKeysCard::setContent (Content content)
{
    sections = std::move (content.sections);
    footer = std::move (content.footer);
    rowGeometry.clear();
    repaint();
}

// Follows fontSize, so every width computed from it holds only for the size last passed to
// measure.
juce::Font ModKeysCard::rowFont() const
{
    return juce::Font (fontSize);
}

// Fixed at 12.0 whatever fontSize is, so headings keep their size while the rows shrink to fit.
juce::Font ModKeysCard::headingFont()
{
    return juce::Font (12.0f);
}

float ModKeysCard::textWidth (const juce::String& text, const juce::Font& font)
{
    return font.getStringWidthFloat (text);
}

// Builds the multiplication sign from its code point, which keeps the source independent of the
// file's encoding.
juce::String ModKeysCard::twiceText()
{
    return juce::String::charToString ((juce::juce_wchar) 0x00d7) + "2";
}

// The letter, a gap of 0.15 font heights and a pointer of 0.95. At a font height of 14.4 that is
// the letter plus 2.16 + 13.68 = 15.84. drawKeys and the legend in paint advance by the same
// fractions.
float ModKeysCard::clickGlyphWidth (const juce::String& letter) const
{
    const auto font = rowFont();
    const float fh = font.getHeight();
    return textWidth (letter, font) + 0.15f * fh + 0.95f * fh;
}

// Must return the distance drawKeys advances for the same row, because measure reserves the key
// column from it. Each modifier brings a trailing space, so Shift and Alt with a drag give "Shift
// Alt Drag" with no space after the last word.
float ModKeysCard::keysWidth (const Row& row) const
{
    const auto font = rowFont();
    const float space = textWidth (" ", font);
    float w = 0.0f;
    for (int bit : { 1, 2, 4, 8 })
        if ((row.mods & bit) != 0)
            w += textWidth (modifierWord (bit), font) + space;

    switch (row.gesture)
    {
        case drag: w += textWidth ("Drag", font); break;
        case held: w += textWidth ("held", font); break;
        case leftClick: w += clickGlyphWidth ("L"); break;
        case doubleClick: w += clickGlyphWidth ("L") + space + textWidth (twiceText(), font); break;
        case rightClick: w += clickGlyphWidth ("R"); break;
        default: break;
    }
    // The separating space is counted only when there is a context, so a row without one ends
    // flush with its gesture.
    if (row.context.isNotEmpty())
        w += space + textWidth (row.context, font);
    return w;
}

// Lists only the glyphs that the current rows use, in a fixed order. No click rows means an empty
// legend, and measure then reserves no line for it.
std::vector<ModKeysCard::LegendEntry> ModKeysCard::legendEntries() const
{
    bool left = false, right = false, twice = false;
    for (const auto& section : sections)
        for (const auto& row : section.rows)
        {
            // A double click is drawn as the left click glyph followed by the twice sign, so one
            // such row calls for both legend entries.
            left = left || row.gesture == leftClick || row.gesture == doubleClick;
            right = right || row.gesture == rightClick;
            twice = twice || row.gesture == doubleClick;
        }
    std::vector<LegendEntry> entries;
    if (left)
        entries.push_back ({ 1, 1, "Left click" });
    if (right)
        entries.push_back ({ 2, 1, "Right click" });
    if (twice)
        entries.push_back ({ 3, 1, "Twice" });
    return entries;
}

// Zero means no legend; measure and paint both test for that. Otherwise it has to match the
// advances in paint, or the legend would be off centre.
float ModKeysCard::legendWidth() const
{
    const auto entries = legendEntries();
    if (entries.empty())
        return 0.0f;
    const auto font = rowFont();
    const float space = textWidth (" ", font);
    // The gaps lie between entries only: three entries at font height 14.4 give 1.2 * 14.4 * 2 =
    // 34.56. The early return above keeps size() - 1 from wrapping round on an empty list.
    float w = 1.2f * font.getHeight() * (float) (entries.size() - 1);
    for (const auto& entry : entries)
    {
        const float glyph = entry.kind == 1   ? clickGlyphWidth ("L")
                            : entry.kind == 2 ? clickGlyphWidth ("R")
                                              : textWidth (twiceText(), font);
        w += glyph + space + textWidth (entry.label, font);
    }
    return w;
}

// Works in two passes: the first finds the column widths, the second places the rows once the full
// content width is known. It overwrites fontSize, the row and heading heights and the stored
// geometry, so the last call decides what paint shows. It does not resize the component.
juce::Point<int> ModKeysCard::measure (float size)
{
    // Has to come first, since rowFont and the width helpers below read fontSize.
    fontSize = size;
    // Rounded up to whole pixels so that rows start on pixel boundaries: 14.4 gives 20.16, hence
    // 21, and 12.0 gives 16.8, hence 17.
    rowHeight = (int) std::ceil (1.4f * size);
    headingHeight = (int) std::ceil (1.6f * headingFont().getHeight());

    const auto font = rowFont();
    const auto heading = headingFont();
    std::vector<float> columnWidth;
    columnKeysWidth.clear();
    columnTextWidth.clear();
    float sectionsWidth = 0.0f;
    size_t maxRows = 0;
    for (const auto& section : sections)
    {
        float keys = 0.0f, text = 0.0f;
        for (const auto& row : section.rows)
        {
            keys = juce::jmax (keys, keysWidth (row));
            text = juce::jmax (text, textWidth (row.text, font));
        }
        columnKeysWidth.push_back (keys);
        columnTextWidth.push_back (text);
        // A title wider than its rows widens the column, so it cannot run into the next one.
        columnWidth.push_back (juce::jmax (textWidth (section.title, heading), (float) keyTextGap + keys + text));
        sectionsWidth += columnWidth.back();
        maxRows = juce::jmax (maxRows, section.rows.size());
    }
    // The test keeps size() - 1 from wrapping round when there are no sections.
    if (sections.size() > 1)
        sectionsWidth += (float) columnGap * (float) (sections.size() - 1);

    const float legendW = legendWidth();
    const float footerW = footer.isEmpty() ? 0.0f : textWidth (footer, font);
    const float contentW = juce::jmax (sectionsWidth, legendW, footerW);

    // The tallest column sets the height. With seven rows of 21, padding 14 and a heading of 20
    // this is 147 + 28 + 20 = 195; the half-row gap, legend and footer add 10 + 21 + 21, making
    // 247.
    int height = (int) maxRows * rowHeight + 2 * padding + headingHeight;
    if (legendW > 0.0f || footerW > 0.0f)
        height += rowHeight / 2;
    if (legendW > 0.0f)
        height += rowHeight;
    if (footerW > 0.0f)
        height += rowHeight;

    columnX.clear();
    rowGeometry.clear();
    // Centres the columns when the legend or footer is wider than they are: content 600 and
    // sections 500 put the first column at 50 + 14 = 64.
    float x = (contentW - sectionsWidth) * 0.5f + (float) padding;
    for (size_t i = 0; i < sections.size(); ++i)
    {
        columnX.push_back (x);
        std::vector<RowGeometry> rows;
        for (size_t r = 0; r < sections[i].rows.size(); ++r)
        {
            // With a heading of 20, padding 14 and rows of 21 the rows start at 34, 55, 76 and so
            // on. paint takes its baselines from these values.
            const float y = (float) (headingHeight + padding + (int) r * rowHeight);
            RowGeometry geometry;
            // The rectangles span the full column widths, so the texts of a section line up
            // however short its keys are. The row's own widths are kept beside them.
            geometry.keys = { x, y, columnKeysWidth[i], (float) rowHeight };
            geometry.text = { x + columnKeysWidth[i] + (float) keyTextGap, y, columnTextWidth[i], (float) rowHeight };
            geometry.ownKeysWidth = keysWidth (sections[i].rows[r]);
            geometry.ownTextWidth = textWidth (sections[i].rows[r].text, font);
            rows.push_back (geometry);
        }
        rowGeometry.push_back (std::move (rows));
        x += columnWidth[i] + (float) columnGap;
    }

    return { (int) std::ceil (contentW) + 2 * padding, height };
}

// The area is in the coordinates of the card's parent, and the backdrop gets the same rectangle,
// so both need the same parent. Call it again after setContent or when the area changes.
void ModKeysCard::fitInto (juce::Rectangle<int> area)
{
    const int w = area.getWidth(), h = area.getHeight();
    juce::Point<int> size;
    bool fitted = false;
    // Counts in tenths so that the sizes are exact steps from 14.4 to 12.0, with no accumulated
    // float error. The first size that fits is the largest, and since the loop stops there,
    // measure has left exactly that layout behind.
    for (int n = 144; n >= 120 && ! fitted; --n)
    {
        size = measure ((float) n / 10.0f);
        fitted = size.x <= juce::jmax (0, w - fitMargin) && size.y <= juce::jmax (0, h - fitMargin);
    }
    // At the smallest size the card is placed even if it is too big, and then extends past the
    // area about equally on opposite sides.
    if (! fitted)
        size = measure (12.0f);

    setBounds (area.getX() + w / 2 - size.x / 2, area.getY() + h / 2 - size.y / 2, size.x, size.y);
    backdrop.setBounds (area);
}

void ModKeysCard::show()
{
    backdrop.setVisible (true);
    setVisible (true);
    // The order matters: the card is raised last, so it lies above the backdrop. Passing false
    // leaves the keyboard focus alone.
    backdrop.toFront (false);
    toFront (false);
}

void ModKeysCard::hide()
{
    setVisible (false);
    backdrop.setVisible (false);
}

void ModKeysCard::mouseDown (const juce::MouseEvent&)
{
    hide();
}

void ModKeysCard::paint (juce::Graphics& g)
{
    // setContent drops the geometry, and the loops below index columnX and rowGeometry by section,
    // so a repaint before the next fitInto has to lay the content out here.
    if (rowGeometry.size() != sections.size())
        measure (fontSize);

    const auto& palette = SharedPalette::get();
    const float w = (float) getWidth(), h = (float) getHeight();
    g.setColour (palette.panel);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 6.0f);
    g.setColour (palette.outline);
    // The inset is half of the 1.4 stroke, which keeps the whole outline inside the component
    // instead of clipping its outer half.
    g.drawRoundedRectangle (0.7f, 0.7f, juce::jmax (0.0f, w - 1.4f), juce::jmax (0.0f, h - 1.4f), 6.0f, 1.4f);

    const auto font = rowFont();
    const auto heading = headingFont();
    const float fh = font.getHeight();
    // Centres the font height in the row and then goes down by the ascent: a row of 21 and a font
    // height of 14.4 leave 3.3 above the text.
    const float baselineOffset = ((float) rowHeight - fh) * 0.5f + font.getAscent();

    size_t maxRows = 0;
    for (size_t i = 0; i < sections.size(); ++i)
    {
        const auto& section = sections[i];
        maxRows = juce::jmax (maxRows, section.rows.size());
        g.setFont (heading);
        g.setColour (palette.textDim);
        drawLine (g, section.title, columnX[i],
                  (float) padding + ((float) headingHeight - 12.0f) * 0.5f + heading.getAscent());

        g.setFont (font);
        g.setColour (palette.text);
        for (size_t r = 0; r < section.rows.size(); ++r)
        {
            const auto& geometry = rowGeometry[i][r];
            const float baseline = geometry.keys.getY() + baselineOffset;
            drawKeys (g, section.rows[r], geometry.keys.getX(), baseline);
            drawLine (g, section.rows[r].text, geometry.text.getX(), baseline);
        }

        // A separator stands in the middle of the gap before the next column, so the last column
        // has none. Its height follows the rows of the column on its left.
        if (i + 1 < sections.size())
        {
            g.setColour (palette.separator);
            g.fillRect (columnX[i + 1] - (float) columnGap * 0.5f, (float) padding, 1.0f,
                        (float) ((int) section.rows.size() * rowHeight + headingHeight));
        }
    }

    // Retraces the height sum in measure: 20 + 14 + 147 + 10 = 191 for seven rows of 21. The
    // legend then takes 191 to 212 and the footer 212 to 233, which leaves the bottom padding of
    // 14.
    int y = headingHeight + padding + (int) maxRows * rowHeight + rowHeight / 2;
    g.setFont (font);
    g.setColour (palette.textDim);
    const float legendW = legendWidth();
    if (legendW > 0.0f)
    {
        const float space = textWidth (" ", font);
        const float baseline = (float) y + baselineOffset;
        float x = (w - legendW) * 0.5f;
        for (const auto& entry : legendEntries())
        {
            if (entry.kind == 1 || entry.kind == 2)
            {
                const juce::String letter (entry.kind == 1 ? "L" : "R");
                drawLine (g, letter, x, baseline);
                x += textWidth (letter, font) + 0.15f * fh;
                drawPointerGlyph (g, x, baseline - 0.95f * fh, 0.95f * fh, juce::jmax (1.0f, 0.085f * fh));
                x += 0.95f * fh;
            }
            else
            {
                drawLine (g, twiceText(), x, baseline);
                x += textWidth (twiceText(), font);
            }
            x += space;
            drawLine (g, entry.label, x, baseline);
            x += textWidth (entry.label, font) + 1.2f * fh;
        }
        // Moves on only when a legend was drawn, so without one the footer takes its place.
        y += rowHeight;
    }

    if (footer.isNotEmpty())
        g.drawText (footer, 0, y, getWidth(), rowHeight, juce::Justification::centred, false);
}

// Draws in the colour and font already set on g and returns the x where the keys end. Steps and
// order match keysWidth.
float ModKeysCard::drawKeys (juce::Graphics& g, const Row& row, float x, float baseline) const
{
    const auto font = rowFont();
    const float fh = font.getHeight();
    const float stroke = juce::jmax (1.0f, 0.085f * fh);
    const float space = textWidth (" ", font);

    for (int bit : { 1, 2, 4, 8 })
        if ((row.mods & bit) != 0)
        {
            drawLine (g, modifierWord (bit), x, baseline);
            x += textWidth (modifierWord (bit), font) + space;
        }

    // Captures x by reference, so each call moves the pen on for whatever is drawn next. The
    // pointer's top is 0.95 font heights above the baseline, which makes its box stand on the
    // baseline.
    auto click = [&] (const char* letter) {
        drawLine (g, letter, x, baseline);
        x += textWidth (letter, font) + 0.15f * fh;
        drawPointerGlyph (g, x, baseline - 0.95f * fh, 0.95f * fh, stroke);
        x += 0.95f * fh;
    };

    switch (row.gesture)
    {
        case drag:
            drawLine (g, "Drag", x, baseline);
            x += textWidth ("Drag", font);
            break;
        case held:
            drawLine (g, "held", x, baseline);
            x += textWidth ("held", font);
            break;
        case leftClick: click ("L"); break;
        case rightClick: click ("R"); break;
        case doubleClick:
            click ("L");
            x += space;
            drawLine (g, twiceText(), x, baseline);
            x += textWidth (twiceText(), font);
            break;
        default: break;
    }

    if (row.context.isNotEmpty())
    {
        x += space;
        drawLine (g, row.context, x, baseline);
        x += textWidth (row.context, font);
    }
    return x;
}

// Draws a pointer with two click arcs at its tip in a square of side d, using the current colour.
// The shape is given in fractions of the square, so it scales with the font.
void ModKeysCard::drawPointerGlyph (juce::Graphics& g, float x, float y, float d, float s)
{
    // Half a stroke is taken off each side. A square smaller than the stroke collapses to zero
    // size rather than a negative one.
    const float bx = x + s / 2, by = y + s / 2;
    const float bw = juce::jmax (0.0f, d - s), bh = bw;
    auto at = [&] (float fx, float fy) { return juce::Point<float> (bx + fx * bw, by + fy * bh); };

    juce::Path arrow;
    const float points[][2] = { { 0.36f, 0.26f }, { 0.36f, 0.98f }, { 0.52f, 0.82f }, { 0.64f, 1.0f }, { 0.75f, 0.95f }, { 0.63f, 0.77f }, { 0.86f, 0.75f } };
    arrow.startNewSubPath (at (points[0][0], points[0][1]));
    for (size_t i = 1; i < std::size (points); ++i)
        arrow.lineTo (at (points[i][0], points[i][1]));
    arrow.closeSubPath();
    g.fillPath (arrow);

    juce::Path arcs;
    const auto tip = at (0.36f, 0.26f);
    for (float fraction : { 0.19f, 0.34f })
    {
        const float rx = fraction * bw, ry = fraction * bh;
        if (rx <= 0.0f || ry <= 0.0f)
            continue;
        // Angles run clockwise from twelve o'clock, so the arcs cover the upper left quarter, just
        // short of nine and twelve. The final true starts a new sub-path; otherwise a line would
        // join the two arcs.
        arcs.addCentredArc (tip.x, tip.y, rx, ry, 0.0f, -0.47f * juce::MathConstants<float>::pi,
                            -0.03f * juce::MathConstants<float>::pi, true);
    }
    g.strokePath (arcs, juce::PathStrokeType (0.9f * s, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

ModKeysCard::Content buildModKeysContent()
{
    using R = ModKeysCard::Row;
    // Sections become columns from left to right in the order they are added. Each row gives
    // modifiers, gesture, context and text; an empty context adds nothing after the gesture.
    ModKeysCard::Content content;
    content.sections.push_back (
        { "Knobs and faders",
          { R { shift, ModKeysCard::drag, {}, "A and B together (DELAY, PAN, RECIRCULATE, OUTPUT MIX)" },
            R { shift | alt, ModKeysCard::drag, {}, "A and B opposite" },
            R { shift, ModKeysCard::drag, "on a MASTER", "The other MASTER counters; the level stays" },
            R { shift | alt, ModKeysCard::drag, "on a MASTER", "Both MASTERs the same way" },
            R { ctrl, ModKeysCard::drag, "on a mix fader", "Sources (IN, AUX) against delays (A, B)" },
            R { alt, ModKeysCard::drag, {}, "Fine adjust" } } });
    content.sections.push_back (
        { "ROLLOFF and LOW CUT",
          { R { shift, ModKeysCard::drag, {}, "The same filter on A and B together" },
            R { shift | alt, ModKeysCard::drag, {}, "The same filter on A and B opposite" },
            R { ctrl, ModKeysCard::drag, {}, "This line's band slides" },
            R { ctrl | alt, ModKeysCard::drag, {}, "This line's band widens or narrows" },
            R { shift | ctrl, ModKeysCard::drag, {}, "Both bands slide" },
            R { shift | ctrl | alt, ModKeysCard::drag, {}, "Both bands widen or narrow" },
            R { alt, ModKeysCard::drag, {}, "Fine adjust" } } });
    // Holds the only click rows of the card, so the legend depends on this section: its left,
    // double and right click rows bring up all three entries.
    content.sections.push_back (
        { "Everything else",
          { R { shift, ModKeysCard::drag, "on TRIM", "The clip goes to the DAW" },
            R { ctrl | alt, ModKeysCard::held, "over a control", "Hear the sound without it" },
            R { shift, ModKeysCard::held, {}, "Show the values" },
            R { shift, ModKeysCard::leftClick, "on MUTE A or B", "The other tap follows" },
            R { 0, ModKeysCard::doubleClick, {}, "Back to the default" },
            R { 0, ModKeysCard::rightClick, {}, "That control's menu" },
            R { 0, ModKeysCard::leftClick, "on a value", "Type it" } } });
    // Needed although the card has a default footer, because setContent overwrites that with
    // whatever the content carries.
    content.footer = "Or map a MIDI controller: gear menu, MIDI.";
    return content;
}
