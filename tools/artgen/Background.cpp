// The faceplate: one 2284 x 744 picture of the whole unit with every printed
// legend, scale, slot, window and frame, placed from the panel's layout so
// that each legend sits by its control. The panel paints three legends of
// the top strip itself (GAIN 20dB, EMULATION, RAM): they are left out here.

#include "tools/artgen/Art.h"
#include "tools/artgen/PanelLayout.h"

namespace Art
{
namespace
{
using namespace Layout;
using P = juce::Point<float>;

// Paints the faceplate into one opaque image, back to front: plate and grain, top strip, screws,
// recesses and windows, then the section frames with their scales and legends. The helpers take
// the Graphics they draw on and keep no state of their own, but the last colour or gradient stays
// set in that Graphics, so a new step has to set its own first. Positions come from the Layout
// rectangles plus fixed offsets, some of which match pixel positions inside the control images
// drawn in Controls.cpp. Text goes through legendFont or brandFont, so the faces must be loaded
// before background() is called. Order matters wherever a fill covers an area: a section or window
// has to come before the marks that lie in it.
constexpr float pi = juce::MathConstants<float>::pi;

// Colours are ARGB with full alpha; where a mark should recede, the helpers thin them with
// withAlpha or use inkDim instead of ink.
const juce::Colour ink (0xffe6e3da);      // silk-screen white
const juce::Colour inkDim (0xff9ea3ab);   // secondary legends
const juce::Colour rule (0xff5b6069);     // section lines
const juce::Colour accentA (0xffff7847);  // tap A
const juce::Colour accentB (0xffffd34d);  // tap B
const juce::Colour glassInk (0xffc87a5a); // legends printed on the display glass

// Font heights in image pixels. Several helpers derive the height of their text box from the size
// as well, so a change here moves the box edges but leaves the text centred on its point.
constexpr float legendSize = 17.0f;
constexpr float titleSize = 19.0f;
constexpr float scaleSize = 15.0f;

// A legend centred on a point, shrunk to fit maxWidth when needed.
void legend (juce::Graphics& g, const juce::String& text, P centre, float size = legendSize,
             juce::Colour colour = ink, float maxWidth = 1.0e6f)
{
    // The text is measured at the wanted size first, since its width is known only once a font
    // exists.
    auto font = legendFont (size);
    const float width = font.getStringWidthFloat (text);
    // Width follows font height nearly in proportion, so one scaling step is enough. At size 15
    // with maxWidth 78, a text measuring 100 is set again at 15 * 78 / 100 = 11.7. The huge
    // default limit leaves the size alone.
    if (width > maxWidth)
        font = legendFont (size * maxWidth / width);
    // Measured again because the font may have shrunk; the 4 extra pixels leave room for rounding.
    // The box height still uses the requested size, which keeps the box centred on the point: size
    // 15 gives 9.5 pixels above and 9.5 below.
    const float w = font.getStringWidthFloat (text) + 4.0f;
    drawText (g, text, { centre.x - w / 2.0f, centre.y - size / 2.0f - 2.0f, w, size + 4.0f },
              juce::Justification::centred, font, colour);
}

// The point is the middle of the text's left edge, so the text grows to the right. There is no
// width limit as in legend(): the caller must leave enough room.
void legendLeft (juce::Graphics& g, const juce::String& text, P leftMiddle, float size = legendSize,
                 juce::Colour colour = ink)
{
    const auto font = legendFont (size);
    const float w = font.getStringWidthFloat (text) + 4.0f;
    drawText (g, text, { leftMiddle.x, leftMiddle.y - size / 2.0f - 2.0f, w, size + 4.0f },
              juce::Justification::centredLeft, font, colour);
}

// Mirror of legendLeft: the box ends at the given point and the text grows to the left. Numbers of
// unequal width, such as 10 and 8, therefore line up at the edge next to their ticks.
void legendRight (juce::Graphics& g, const juce::String& text, P rightMiddle, float size = legendSize,
                  juce::Colour colour = ink)
{
    const auto font = legendFont (size);
    const float w = font.getStringWidthFloat (text) + 4.0f;
    drawText (g, text, { rightMiddle.x - w, rightMiddle.y - size / 2.0f - 2.0f, w, size + 4.0f },
              juce::Justification::centredRight, font, colour);
}

// A legend turned to read upwards, centred on a point.
void legendUp (juce::Graphics& g, const juce::String& text, P centre, float size = legendSize, juce::Colour colour = ink)
{
    // Restores the transform when the function returns; without it, whatever is drawn later would
    // be turned as well.
    juce::Graphics::ScopedSaveState save (g);
    // A negative angle turns anticlockwise on the screen, so the text reads from bottom to top.
    // The pivot is the legend's own centre, which therefore stays where it is, and legend() can be
    // used with unturned coordinates.
    g.addTransform (juce::AffineTransform::rotation (-pi / 2.0f, centre.x, centre.y));
    legend (g, text, centre, size, colour);
}

// A section: a thin frame with its title set into the top line.
void section (juce::Graphics& g, R box, const juce::String& title)
{
    const auto font = legendFont (titleSize);
    // The 18 extra pixels become the gap in the top line: 9 clear pixels on either side of the
    // centred title.
    const float titleWidth = font.getStringWidthFloat (title) + 18.0f;
    const float cx = box.getCentreX();
    // The section's field: printed a shade lighter than the plate.
    g.setColour (juce::Colours::white.withAlpha (0.022f));
    // This fill covers the whole box, so a section must be drawn before the scales, slots and
    // legends inside it, or it would lay a faint veil over them.
    g.fillRoundedRectangle (box, 6.0f);
    juce::Path frame;
    // The outline starts at the left end of the title gap, runs left, down, along the bottom and
    // up the right side, and stops at the right end of the gap. It is left open on purpose:
    // closing the path would draw a line through the title.
    frame.startNewSubPath (cx - titleWidth / 2.0f, box.getY());
    frame.lineTo (box.getX() + 6.0f, box.getY());
    // The box corner itself is the control point, and the curve begins and ends 6 pixels from it,
    // to match the corner size of the fill above.
    frame.quadraticTo (box.getX(), box.getY(), box.getX(), box.getY() + 6.0f);
    frame.lineTo (box.getX(), box.getBottom() - 6.0f);
    frame.quadraticTo (box.getX(), box.getBottom(), box.getX() + 6.0f, box.getBottom());
    frame.lineTo (box.getRight() - 6.0f, box.getBottom());
    frame.quadraticTo (box.getRight(), box.getBottom(), box.getRight(), box.getBottom() - 6.0f);
    frame.lineTo (box.getRight(), box.getY() + 6.0f);
    frame.quadraticTo (box.getRight(), box.getY(), box.getRight() - 6.0f, box.getY());
    frame.lineTo (cx + titleWidth / 2.0f, box.getY());
    g.setColour (rule);
    g.strokePath (frame, juce::PathStrokeType (1.4f));
    // The title box is titleSize + 6 = 25 pixels high and starts 12.5 above the frame, so the text
    // is centred on the top line.
    drawText (g, title, { cx - titleWidth / 2.0f, box.getY() - titleSize / 2.0f - 3.0f, titleWidth, titleSize + 6.0f },
              juce::Justification::centred, font, ink);
}

// A recessed window: dark glass in a bevelled frame.
void window (juce::Graphics& g, R glass, float corner, juce::Colour tint)
{
    // The bevel is a larger rounded box painted first; the glass then covers its middle and leaves
    // a 4 pixel rim. Dark at the top and light at the bottom makes the rim read as sunk into the
    // plate.
    const auto outer = glass.expanded (4.0f);
    juce::ColourGradient bevel (juce::Colour (0xff0c0d0f), outer.getX(), outer.getY(), juce::Colour (0xff5a5f68), outer.getX(), outer.getBottom(), false);
    g.setGradientFill (bevel);
    g.fillRoundedRectangle (outer, corner + 3.0f);
    // The glass is darkest at its upper edge, where the frame would shade it, and reaches the
    // plain tint at the bottom.
    juce::ColourGradient deep (tint.darker (0.6f), glass.getX(), glass.getY(), tint, glass.getX(), glass.getBottom(), false);
    g.setGradientFill (deep);
    g.fillRoundedRectangle (glass, corner);
    // Reflection across the top of the glass.
    juce::ColourGradient sheen (juce::Colours::white.withAlpha (0.05f), glass.getX(), glass.getY(),
                                juce::Colours::white.withAlpha (0.0f), glass.getX(), glass.getY() + glass.getHeight() * 0.45f, false);
    // The gradient ends in zero alpha at 45 % of the height and stays there, so filling the whole
    // glass changes just its upper part. For a glass 135 high the sheen is gone after about 61
    // rows.
    g.setGradientFill (sheen);
    g.fillRoundedRectangle (glass, corner);
    g.setColour (juce::Colours::black);
    g.drawRoundedRectangle (glass, corner, 1.0f);
}

// Tick marks around a knob on its arc; every `major`-th is longer.
void knobScale (juce::Graphics& g, P c, float inner, float outer, Arc arc, int ticks, int major, juce::Colour colour = ink)
{
    // Assumes at least two ticks, since the arc is divided into ticks - 1 steps.
    for (int i = 0; i < ticks; ++i)
    {
        // Ticks use the same angle rule as the knob frames, with the tick count in place of the
        // frame count, so the first and last tick sit at the ends of the arc. Eleven ticks on
        // defaultArc (288 degrees) are 28.8 degrees apart.
        const float a = frameAngle (arc, i, ticks);
        // The test for major > 0 comes first and keeps the modulo from dividing by zero; with
        // major at 0 the ticks are all short. With 21 ticks and major 5, the long ones are 0, 5,
        // 10, 15 and 20.
        const bool isMajor = major > 0 && i % major == 0;
        g.setColour (isMajor ? colour : colour.withAlpha (0.6f));
        // Both kinds start at the inner radius; a minor tick loses 45 % of the length at its outer
        // end. Between radii 20 and 25 it stops at 22.75.
        g.drawLine ({ polar (c, inner, a), polar (c, isMajor ? outer : outer - (outer - inner) * 0.45f, a) }, isMajor ? 2.0f : 1.2f);
    }
}

// A screw head with a cross slot.
void screw (juce::Graphics& g, P c)
{
    // The shadow disc is 2 pixels wider than the head and centred 1 pixel lower, so it shows below
    // and at the sides but not above.
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.fillEllipse (c.x - 7.5f, c.y - 6.5f, 15.0f, 15.0f);
    juce::ColourGradient head (juce::Colour (0xffb9bec6), c.x - 5, c.y - 6, juce::Colour (0xff3f434a), c.x + 5, c.y + 6, false);
    g.setGradientFill (head);
    g.fillEllipse (c.x - 6.5f, c.y - 6.5f, 13.0f, 13.0f);
    g.setColour (juce::Colour (0xff202226));
    const float s = 4.2f;
    // The two strokes are perpendicular, as (1, 0.3) and (0.3, -1) show, and turned about 17
    // degrees so that the cross does not look machine-aligned with the panel.
    g.drawLine (c.x - s, c.y - s * 0.3f, c.x + s, c.y + s * 0.3f, 1.6f);
    g.drawLine (c.x - s * 0.3f, c.y + s, c.x + s * 0.3f, c.y - s, 1.6f);
}

// A slot cut into the plate, lit from above (dark at its upper or left edge).
void groove (juce::Graphics& g, const R& slot)
{
    // The longer side decides the direction of the slot, and the gradient then runs across the
    // shorter one: left to right for a vertical slot, top to bottom for a horizontal one. A square
    // counts as horizontal.
    const bool vertical = slot.getHeight() > slot.getWidth();
    // Half of the shorter side as the radius gives fully round ends.
    const float r = std::min (slot.getWidth(), slot.getHeight()) / 2.0f;
    juce::ColourGradient inside (juce::Colour (0xff020203), slot.getX(), slot.getY(), juce::Colour (0xff2a2c31),
                                 vertical ? slot.getRight() : slot.getX(), vertical ? slot.getY() : slot.getBottom(), false);
    g.setGradientFill (inside);
    g.fillRoundedRectangle (slot, r);
    g.setColour (juce::Colours::white.withAlpha (0.16f));
    // The light rim lies just outside the slot, so it does not brighten the dark cut.
    g.drawRoundedRectangle (slot.expanded (0.8f), r + 0.5f, 0.8f);
}

// The slot a fader runs in, with its scale beside it.
void faderSlot (juce::Graphics& g, float x, float top, float travel, bool numbers)
{
    // The slot runs 10 pixels past both ends of the travel, so the cap's end positions do not sit
    // on its rounded ends. The scale below covers the travel alone.
    const float over = 10.0f;
    groove (g, { x - 3.5f, top - over, 7.0f, travel + 2 * over });
    for (int i = 0; i <= 10; ++i)
    {
        const float y = top + travel * static_cast<float> (i) / 10.0f;
        // Ticks 0, 5 and 10 are long: the two ends and the middle of the travel.
        const bool major = i % 5 == 0;
        g.setColour (major ? ink : inkDim);
        const float len = major ? 14.0f : 9.0f;
        g.drawLine (x - 12.0f - len, y, x - 12.0f, y, major ? 1.6f : 1.0f);
        g.drawLine (x + 12.0f, y, x + 12.0f + len, y, major ? 1.6f : 1.0f);
        // The top tick is 10 and the bottom one 0, with numbers at the even ticks: i = 2 prints 8.
        // A long tick ends 26 pixels left of the slot's centre and the number ends at 29, which
        // leaves 3 pixels between them.
        if (numbers && i % 2 == 0)
            legendRight (g, juce::String (10 - i), { x - 29.0f, y }, 12.5f, inkDim);
    }
}

void bandSlot (juce::Graphics& g, const R& band, const juce::String& tap, juce::Colour accent)
{
    // x and y swap roles compared with faderSlot: the travel runs from left to right, the ticks
    // stand below the slot, and the tap letter sits at its left end.
    const float y = band.getY() + bandSlotY;
    const float left = band.getX() + bandTravelLeft;
    groove (g, { left - 10.0f, y - 3.5f, bandTravel + 20.0f, 7.0f });
    for (int i = 0; i <= 10; ++i)
    {
        const float x = left + bandTravel * static_cast<float> (i) / 10.0f;
        const bool major = i % 5 == 0;
        g.setColour (major ? ink : inkDim);
        g.drawLine (x, y + 12.0f, x, y + (major ? 22.0f : 18.0f), major ? 1.6f : 1.0f);
    }
    legend (g, tap, { band.getX() + 14.0f, y }, 20.0f, accent);
}

void algorithmKeys (juce::Graphics& g)
{
    // The order is that of the routingChart() numbers, 0 to 5, and must stay in step with them.
    static const char* names[] = { "CLASSIC", "REVERB", "PARALLEL", "SERIES", "PING-PONG", "CRISS-X" };
    for (int i = 0; i < 6; ++i)
    {
        // The grid fills column by column, three rows each: index 2 is the bottom of the left
        // column and index 3 the top of the right one.
        const int column = i / 3, row = i % 3;
        const P cell (algorithmTable.getX() + 148.0f * static_cast<float> (column), algorithmTable.getY() + 43.0f * static_cast<float> (row));
        // The right column starts 148 pixels after the left one and the text starts 79 into its
        // cell, so a left legend has 69 pixels before the next cell; 68 keeps it inside.
        const float maxWidth = column == 0 ? 68.0f : 100.0f;
        auto font = legendFont (15.0f);
        const float width = font.getStringWidthFloat (names[i]);
        // The same single shrinking step as in legend(), repeated here because these texts are
        // left-aligned and legend() centres.
        if (width > maxWidth)
            font = legendFont (15.0f * maxWidth / width);
        drawText (g, names[i], { cell.x + 79.0f, cell.y + keyCentre.y - 10.0f, maxWidth + 4.0f, 20.0f },
                  juce::Justification::centredLeft, font, ink);
    }
}

// The SHAPE positions' waveforms, beside the slot.
void shapeIcons (juce::Graphics& g)
{
    const float top = shape.getY() + faderTravelTop;
    // Four positions need three steps. The height less 81 is the travel, and background() cuts the
    // SHAPE groove from the same expression, so the two must change together or the icons leave
    // their stops.
    const float step = (shape.getHeight() - 81.0f) / 3.0f;
    for (int i = 0; i < 4; ++i)
    {
        const float y = top + step * static_cast<float> (i);
        const float x = shape.getX() - 32.0f;
        juce::Path wave;
        const float w = 24.0f, h = 10.0f;
        // y grows downwards, so y0 is the foot of the wave and y1 its top.
        const float y0 = y + h / 2.0f, y1 = y - h / 2.0f;
        switch (i)
        {
            case 0: // ramp
                // The rise takes 85 % of the width; after the vertical drop a short run along the
                // foot makes the jump visible.
                wave.startNewSubPath (x, y0);
                wave.lineTo (x + w * 0.85f, y1);
                wave.lineTo (x + w * 0.85f, y0);
                wave.lineTo (x + w, y0);
                break;
            case 1: // triangle
                // Two full periods, with the tops at one and three quarters of the width.
                wave.startNewSubPath (x, y0);
                wave.lineTo (x + w * 0.25f, y1);
                wave.lineTo (x + w * 0.5f, y0);
                wave.lineTo (x + w * 0.75f, y1);
                wave.lineTo (x + w, y0);
                break;
            case 2: // square
                wave.startNewSubPath (x, y0);
                wave.lineTo (x, y1);
                wave.lineTo (x + w * 0.5f, y1);
                wave.lineTo (x + w * 0.5f, y0);
                wave.lineTo (x + w, y0);
                break;
            default: // sine
                // Unlike the other three, the sine starts at the middle height, since it swings to
                // both sides of y.
                wave.startNewSubPath (x, y);
                for (int k = 1; k <= 24; ++k)
                {
                    const float t = static_cast<float> (k) / 24.0f;
                    // 24 straight pieces of 15 degrees each look smooth at this size. The minus
                    // sign makes the first half-wave point up: at k = 6 the point is 5 pixels
                    // above y.
                    wave.lineTo (x + w * t, y - h / 2.0f * std::sin (t * 2.0f * pi));
                }
                break;
        }
        g.setColour (ink);
        g.strokePath (wave, juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        // Detent mark from the waveform to the slot.
        g.setColour (ink);
        // Ends 12 pixels short of the slot's centre line, the same clearance the ticks of
        // faderSlot have.
        g.drawLine (shape.getX() - 3.0f, y, shape.getX() + faderSlotX - 12.0f, y, 1.6f);
    }
}

// A scale legend placed in its box, pulled towards the ray of its tick.
void scaleLegend (juce::Graphics& g, const juce::String& text, const R& box, P centre, float angle)
{
    const auto font = legendFont (scaleSize);
    const float w = font.getStringWidthFloat (text);
    // How far the text's centre may move sideways while the text stays in the box with a 1 pixel
    // margin: a 30 pixel text in a 40 pixel box may move 4. A text too wide for its box gets 0 and
    // stays centred, which also keeps the lower limit of jlimit from passing the upper one.
    const float slack = std::max (0.0f, (box.getWidth() - w) / 2.0f - 1.0f);
    const float distance = centre.getDistanceFrom (box.getCentre());
    // The point on the tick's ray as far from the knob as the box is. Just its x is used; the
    // height stays that of the box.
    const auto onRay = polar (centre, distance, angle);
    const float x = juce::jlimit (box.getCentreX() - slack, box.getCentreX() + slack, onRay.x);
    legend (g, text, { x, box.getCentreY() }, scaleSize, ink);
}
} // namespace

juce::Image background()
{
    // RGB has no alpha, as the plate covers the whole image. The size is repeated as literals in
    // the fills and grain calls below and has to be changed in all of them together.
    auto image = juce::Image (juce::Image::RGB, 2284, 744, true, juce::SoftwareImageType());
    juce::Graphics g (image);

    // The faceplate: dark anodised aluminium, brushed.
    {
        juce::ColourGradient plate (juce::Colour (0xff33363c), 0, 0, juce::Colour (0xff222428), 0, 744, false);
        // An extra stop near row 89 lets the upper part darken faster than the rest.
        plate.addColour (0.12, juce::Colour (0xff2d3035));
        g.setGradientFill (plate);
        g.fillAll();
        // Two passes: long brushed streaks, then a finer unbrushed mottle. The fixed seeds give
        // the same picture on each run.
        grain (g, { 0, 0, 2284, 744 }, 0.035f, 57, true);
        grain (g, { 0, 0, 2284, 744 }, 0.06f, 91, false);
        // The top strip: a darker band with a chrome edge.
        juce::ColourGradient strip (juce::Colour (0xff1a1b1e), 0, 0, juce::Colour (0xff141517), 0, 70, false);
        // Painted over the plate and its grain, so the strip needs a grain pass of its own.
        g.setGradientFill (strip);
        g.fillRect (0, 0, 2284, 70);
        grain (g, { 0, 0, 2284, 70 }, 0.03f, 13, true);
        g.setColour (juce::Colour (0xff070708));
        // Two dark rows and one light row below them form the edge between strip and plate.
        g.fillRect (0, 70, 2284, 2);
        g.setColour (juce::Colour (0xff6a6f78));
        g.fillRect (0, 72, 2284, 1);
        // Edge bevel of the whole plate.
        g.setColour (juce::Colours::white.withAlpha (0.10f));
        g.drawRect (0, 0, 2284, 744, 1);
        g.setColour (juce::Colours::black.withAlpha (0.5f));
        g.drawRect (1, 1, 2282, 742, 1);
    }

    for (auto p : { P (16, 35), P (2273, 35), P (16, 726), P (2268, 726), P (16, 400), P (2268, 400) })
        screw (g, p);

    // Maker and model along the bottom edge, right of centre: the top
    // strip's left end holds the editor's preset bar and A/B keys.
    {
        // The block hangs on x0 and top, so it can be moved as one.
        const float x0 = 1400.0f, top = 664.0f;
        const auto maker = brandFont (24.0f);
        drawText (g, "Veltrane", { x0, top, 130, 28 }, juce::Justification::centredLeft, maker, ink);
        const auto model = brandFont (24.0f);
        drawText (g, "Q57", { x0 + 112.0f, top, 56, 28 }, juce::Justification::centredLeft, model, accentA);
        // drawSpaced centres on a point, where drawText above takes a box: top + 14 is the middle
        // of the 28 pixel boxes, which puts the texts on one line.
        drawSpaced (g, "SKELMAR", { x0 + 250.0f, top + 14.0f }, legendFont (19.0f), 0.28f, ink);
        drawSpaced (g, "DIGITAL DELAY  /  LOOPER  /  TRIGGER SAMPLER", { x0 + 590.0f, top + 14.0f }, legendFont (11.0f),
                    0.16f, inkDim);
    }

    // Top strip: recesses behind the panel's own buttons, small legends.
    {
        // The two gain buttons are joined into one rectangle and share a recess.
        for (const auto& r : { gainIn.getUnion (gainAux), emulation, ram, sideChain })
        {
            g.setColour (juce::Colours::black.withAlpha (0.55f));
            g.fillRoundedRectangle (r.expanded (5.0f), 7.0f);
            g.setColour (juce::Colours::white.withAlpha (0.08f));
            g.drawRoundedRectangle (r.expanded (5.5f), 7.5f, 1.0f);
        }
        legend (g, "MIDI", { midiLearn.getCentreX(), 65.0f }, 10.5f, inkDim);
        legend (g, "MENU", { gear.getCentreX(), 65.0f }, 10.5f, inkDim);
    }

    // A vent grille in the open plate between POWER and the keys.
    {
        for (int i = 0; i < 12; ++i)
        {
            // Twelve slots 15 pixels apart run from x = 236 to 407. They are taller than wide, so
            // groove() shades them from the left.
            const R slot (236.0f + 15.0f * static_cast<float> (i), 104.0f, 6.0f, 112.0f);
            groove (g, slot);
        }
    }

    // POWER.
    legend (g, "POWER", { power.getX() + 80.0f, 190.0f });

    // REPEAT HOLD and MUTE: legends between lamp and key.
    legend (g, "REPEAT HOLD", { repeatHold.getX() + keyCentre.x, 172.0f }, 15.0f, ink, 78.0f);
    legend (g, "MUTE", { mute.getX() + keyCentre.x, 172.0f }, 15.0f);

    // The display window: LED digits above, the loop strip below.
    {
        const R glass (649, 108, 917, 135);
        window (g, glass, 5.0f, juce::Colour (0xff120a07));
        // Faint separation and the strip's centre line.
        g.setColour (juce::Colour (0xffff4500).withAlpha (0.10f));
        g.fillRect (glass.getX() + 8.0f, 183.0f, glass.getWidth() - 16.0f, 1.0f);
        g.setColour (juce::Colour (0xffff4500).withAlpha (0.07f));
        g.fillRect (glass.getX() + 4.0f, loopDisplay.getCentreY(), glass.getWidth() - 8.0f, 1.0f);
        // Tap and loop captions over the three numbers.
        // Printed above the window: the digits fill its top.
        const float captionY = glass.getY() - 14.0f;
        legendLeft (g, "DELAY A", { ledDisplay.getX() + 31.0f, captionY }, 13.0f, inkDim);
        legendLeft (g, "DELAY B", { ledDisplay.getX() + 255.0f, captionY }, 13.0f, inkDim);
        legendLeft (g, "LOOP ms", { ledDisplay.getX() + 479.0f, captionY }, 13.0f, inkDim);
        // The marks' legends, beside the marks at x 709 (rows 19, 39, 57).
        const float markX = ledDisplay.getX() + 709.0f + 15.0f;
        legendLeft (g, "HOLD", { markX, ledDisplay.getY() + 19.0f + 6.0f }, 11.5f, glassInk);
        legendLeft (g, "PRIME", { markX, ledDisplay.getY() + 39.0f + 6.0f }, 11.5f, glassInk);
        legendLeft (g, "UNCAL", { markX, ledDisplay.getY() + 57.0f + 6.0f }, 11.5f, glassInk);
    }

    // Algorithm selector and chart.
    {
        section (g, { 1578, 86, 592, 166 }, "ALGORITHM");
        algorithmKeys (g);
        window (g, algorithmChart, 4.0f, juce::Colour (0xff0d0807));
    }

    // Sections of the lower face.
    section (g, { 40, 258, 340, 403 }, "LOOP  PLAYBACK");
    // The lower sections share the top row 258 and end at row 661. They are drawn before the
    // groups that follow because their fill would otherwise veil the legends and scales.
    section (g, { 386, 258, 200, 403 }, "DELAY");
    section (g, { 592, 258, 274, 403 }, "VCO");
    section (g, { 872, 258, 444, 403 }, "INPUT MIX");
    section (g, { 1322, 258, 252, 403 }, "TAPS");
    section (g, { 1582, 258, 364, 403 }, "OUTPUT MIX");
    section (g, { 1952, 258, 300, 403 }, "OUTPUT");

    // Left: REVERSE, strobe, PITCH, FX, SNAP, pad, pad GAIN and TUNE.
    {
        legend (g, "REVERSE", { reverse.getX() + keyCentre.x, 328.0f }, 15.0f);
        legend (g, "STROBE", { strobe.getCentreX(), 332.0f }, 13.0f, inkDim);
        // The strobe sits in a small dark well.
        g.setColour (juce::Colours::black.withAlpha (0.7f));
        g.fillEllipse (strobe.expanded (3.0f));
        g.setColour (juce::Colours::white.withAlpha (0.12f));
        g.drawEllipse (strobe.expanded (3.5f), 1.0f);

        const float slotX = pitch.getX() + pitchSlotX;
        const float top = pitch.getY() + pitchTravelTop;
        const float over = 8.0f;
        const R slot (slotX - 4.0f, top - over, 8.0f, pitchTravel + 2 * over);
        g.setColour (juce::Colour (0xff040509));
        g.fillRoundedRectangle (slot, 4.0f);
        g.setColour (juce::Colours::white.withAlpha (0.16f));
        g.drawRoundedRectangle (slot.expanded (0.8f), 4.5f, 0.8f);
        // Five labels for nine ticks: the even ticks are labelled through i / 2, so i = 2 prints
        // +6 and i = 4 prints 0, which gets the brighter ink. One tick step is worth 3 on this
        // scale.
        static const char* marks[] = { "+12", "+6", "0", "-6", "-12" };
        for (int i = 0; i <= 8; ++i)
        {
            const float y = top + pitchTravel * static_cast<float> (i) / 8.0f;
            const bool major = i % 2 == 0;
            g.setColour (major ? ink : inkDim);
            g.drawLine (slotX - 40.0f, y, slotX - 12.0f, y, major ? 1.6f : 1.0f);
            g.drawLine (slotX + 12.0f, y, slotX + (major ? 34.0f : 26.0f), y, major ? 1.6f : 1.0f);
            if (major)
                legendLeft (g, marks[i / 2], { slotX + 37.0f, y }, 13.0f, i == 4 ? ink : inkDim);
        }
        legendUp (g, "PITCH", { 70.0f, top + pitchTravel / 2.0f }, 16.0f);

        // Switch legends start 112 pixels from the control's left edge; the plate drawn by
        // leverSwitch() ends at 106.
        legendLeft (g, "FX", { fx.getX() + 112.0f, fx.getY() + switchNut.y }, legendSize);
        // SNAP shows its lever up while off: glide above, snap below.
        legendLeft (g, "GLIDE", { snapMode.getX() + 112.0f, snapMode.getY() + switchNut.y - 12.0f }, 13.0f, inkDim);
        legendLeft (g, "SNAP", { snapMode.getX() + 112.0f, snapMode.getY() + switchNut.y + 12.0f }, 15.0f);

        legend (g, "TRIGGER PAD", { trigger.getX() + 103.5f, 642.0f }, 15.0f);
        for (const auto* knob : { &padGain, &tune })
        {
            // The knob's centre is given as an offset from the top edge, not as the rectangle's
            // middle, since the legend sits 57 pixels down from the same edge.
            const P c (knob->getCentreX(), knob->getY() + 22.5f);
            knobScale (g, c, 20.0f, 25.0f, defaultArc, 11, 5);
        }
        legend (g, "GAIN", { padGain.getCentreX(), padGain.getY() + 57.0f }, 14.0f);
        legend (g, "TUNE", { tune.getCentreX(), tune.getY() + 57.0f }, 14.0f);
    }

    // DELAY: SYNC, A and B.
    {
        legend (g, "SYNC", { delaySync.getX() + keyCentre.x, 326.0f }, 14.0f);
        for (const auto* knob : { &delayA, &delayB })
        {
            const P c (knob->getCentreX(), knob->getY() + 62.5f);
            knobScale (g, c, 55.0f, 62.0f, defaultArc, 21, 5);
        }
        legend (g, "DELAY A", { delayA.getCentreX(), delayA.getY() + 140.0f }, 16.0f, accentA);
        legend (g, "DELAY B", { delayB.getCentreX(), delayB.getY() + 140.0f }, 16.0f, accentB);
    }

    // VCO: SYNC, SHAPE, ADJUST, RATE and DEPTH.
    {
        legend (g, "SYNC", { vcoSync.getX() + keyCentre.x, 326.0f }, 14.0f);
        // Same travel as in shapeIcons(), plus 10 pixels at each end.
        groove (g, { shape.getX() + faderSlotX - 3.5f, shape.getY() + faderTravelTop - 10.0f, 7.0f, shape.getHeight() - 81.0f + 20.0f });
        shapeIcons (g);
        legend (g, "SHAPE", { shape.getX() + faderSlotX - 8.0f, 540.0f }, 15.0f);

        const P adjust (delayAdjust.getCentreX(), delayAdjust.getY() + 44.0f);
        knobScale (g, adjust, 40.0f, 46.0f, defaultArc, 11, 5);
        scaleLegend (g, "1.5X", scale15X, adjust, defaultArc.start);
        // The middle of defaultArc is 2 pi, which is straight up, so this legend stands over the
        // knob.
        scaleLegend (g, "(cal) 1X", scaleCal, adjust, (defaultArc.start + defaultArc.end) / 2.0f);
        scaleLegend (g, ".5X", scale05X, adjust, defaultArc.end);
        legend (g, "ADJUST", { adjust.x, delayAdjust.getY() + 101.0f }, 13.5f, ink, 48.0f);

        const P ring (rate.getX() + 10.0f + 57.5f, rate.getY() + 10.0f + 57.5f);
        // 300 degrees in 20 steps: one tick every 15 degrees.
        knobScale (g, ring, 58.0f, 65.0f, rateArc, 21, 5);
        scaleLegend (g, ".1Hz", scale01Hz, ring, rateArc.start);
        scaleLegend (g, "256Hz", scale256Hz, ring, rateArc.end);
        legend (g, "RATE", { ring.x, 622.0f }, 15.0f);
        legend (g, "DEPTH", { ring.x, 645.0f }, 12.5f, inkDim);
    }

    // INPUT MIX faders, the recirculation pair and HEADROOM.
    {
        // Names, colours and faders are matched by index; the bracket below relies on entries 2
        // and 3 being A and B.
        static const char* names[] = { "IN", "AUX", "A", "B", "MASTER" };
        const juce::Colour colours[] = { ink, ink, accentA, accentB, ink };
        for (int i = 0; i < 5; ++i)
        {
            const auto& f = inputFaders[i];
            faderSlot (g, f.getX() + faderSlotX, f.getY() + faderTravelTop, faderTravel, i == 0);
            legend (g, names[i], { f.getX() + faderSlotX, 582.0f }, 16.0f, colours[i]);
        }
        // RECIRCULATE spans its two faders.
        const float left = inputFaders[2].getX() + faderSlotX - 22.0f;
        const float right = inputFaders[3].getX() + faderSlotX + 22.0f;
        g.setColour (rule);
        g.drawLine (left, 296.0f, right, 296.0f, 1.2f);
        g.drawLine (left, 296.0f, left, 302.0f, 1.2f);
        g.drawLine (right, 296.0f, right, 302.0f, 1.2f);
        legend (g, "RECIRCULATE", { (left + right) / 2.0f, 284.0f }, 13.0f, ink);

        legend (g, "HEADROOM", { headroomLeds.getCentreX() + 8.0f, 286.0f }, 12.5f, ink);
        static const char* db[] = { "0", "-10", "-20", "-30", "-40" };
        // Lamp offsets matched to db by index. The 31 added to them is the middle row of the 62
        // pixel lamp that led() draws.
        const float ledY[] = { 0, 58, 115, 173, 231 };
        for (int i = 0; i < 5; ++i)
            legendLeft (g, db[i], { headroomLeds.getRight() - 14.0f, headroomLeds.getY() + ledY[i] + 31.0f }, 12.0f, i == 0 ? accentA : inkDim);
    }

    // TAPS: the band sliders and DELAY MULTIPLY.
    {
        legendLeft (g, "LOW CUT", { bandA.getX() + 38.0f, 284.0f }, 13.0f, ink);
        legendRight (g, "ROLLOFF", { bandA.getRight() - 14.0f, 284.0f }, 13.0f, ink);
        bandSlot (g, bandA, "A", accentA);
        bandSlot (g, bandB, "B", accentB);

        const P c (multiply.getCentreX(), multiply.getY() + 61.5f);
        static const char* names[] = { "1X", "2X", "4X", "8X" };
        for (int i = 0; i < 4; ++i)
        {
            // Four positions over 1.8 radians are 0.6 apart, about 34 degrees, symmetric about
            // straight up.
            const float a = frameAngle (multiplyArc, i, 4);
            g.setColour (ink);
            g.drawLine ({ polar (c, 49.0f, a), polar (c, 58.0f, a) }, 2.2f);
            scaleLegend (g, names[i], multiplyScale[i], c, a);
        }
        legend (g, "DELAY MULTIPLY", { c.x, multiply.getY() + 136.0f }, 14.0f, ink, 110.0f);
    }

    // OUTPUT MIX faders, PAN and MUTE.
    {
        static const char* names[] = { "IN", "AUX", "A", "B", "MASTER" };
        const juce::Colour colours[] = { ink, ink, accentA, accentB, ink };
        for (int i = 0; i < 5; ++i)
        {
            const auto& f = outputFaders[i];
            faderSlot (g, f.getX() + faderSlotX, f.getY() + faderTravelTop, faderTravel, i == 0);
            const bool underMute = i == 2 || i == 3;
            // The names of A and B go 24 pixels lower than the other three.
            legend (g, names[i], { f.getX() + faderSlotX, underMute ? 606.0f : 582.0f }, 16.0f, colours[i]);
        }
        for (const auto* knob : { &panA, &panB })
            knobScale (g, knob->getCentre(), 20.0f, 25.0f, defaultArc, 11, 5);
        legendRight (g, "PAN", { panA.getX() - 6.0f, panA.getCentreY() }, 14.0f, ink);
        for (const auto* knob : { &panA, &panB })
        {
            // Radius 30 lies 5 pixels beyond the ticks, at the two ends of the arc: lower left and
            // lower right.
            legend (g, "L", polar (knob->getCentre(), 30.0f, defaultArc.start), 11.0f, inkDim);
            legend (g, "R", polar (knob->getCentre(), 30.0f, defaultArc.end), 11.0f, inkDim);
        }
    }

    // OUTPUT: overload, PHASE, DELAY BYPASS, ECHO OUT.
    {
        legendLeft (g, "OVERLOAD", { overloadLed.getRight() + 2.0f, overloadLed.getCentreY() }, 14.0f, ink);
        const float x = phaseIn.getX() + 112.0f;
        legendLeft (g, "IN", { x, phaseIn.getY() + switchNut.y }, 15.0f);
        legendLeft (g, "DLY A", { x, phaseA.getY() + switchNut.y }, 15.0f, accentA);
        legendLeft (g, "DLY B", { x, phaseB.getY() + switchNut.y }, 15.0f, accentB);
        const float bracket = x + 62.0f;
        g.setColour (rule);
        // The bracket spans the three phase switches, and its turned legend is level with the
        // middle one.
        g.drawLine (bracket, phaseIn.getY() + 14.0f, bracket, phaseB.getY() + 46.0f, 1.2f);
        legendUp (g, "PHASE", { bracket + 14.0f, phaseA.getY() + switchNut.y }, 14.0f);
        legendLeft (g, "DELAY BYPASS", { x, delayBypass.getY() + switchNut.y }, 15.0f);
        legendLeft (g, "ECHO OUT 3-4", { x, echoOut.getY() + switchNut.y }, 15.0f);
    }

    // The help strip stays clear: a plain recess for the editor's text.
    {
        g.setColour (juce::Colours::black.withAlpha (0.5f));
        g.fillRoundedRectangle (helpStrip, 5.0f);
        g.setColour (juce::Colours::white.withAlpha (0.07f));
        g.drawRoundedRectangle (helpStrip.expanded (0.5f), 5.5f, 1.0f);
    }
    return image;
}
} // namespace Art
