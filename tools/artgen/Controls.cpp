// Keys, lever switches, fader and band caps, the trigger pad, the lamp and
// the display mark. Two-state images hold the first state in the upper half
// and the second in the lower half, each on a transparent surround.

#include "tools/artgen/Art.h"

namespace Art
{
namespace
{
// Draws the lit and moving parts, each into a transparent image of fixed size and painted back to
// front: drop shadow, bezel or body, surface, then marks and gloss. Keys, lamp, pad and switches
// pass a lambda to twoStates(), which runs it once for each state; the slider caps are single
// pictures drawn straight into their image. Round keys share bezel() and keyCap(), and a Scheme
// supplies their colours. The shapes sit off-centre at fixed pixels, and Background.cpp places
// legends by some of these positions, so moving a shape here can take it away from its print.
constexpr float pi = juce::MathConstants<float>::pi;

// The callback draws as if it had a w by h picture of its own. It is called with false for the
// upper half and then with true for the lower half, before this function returns.
juce::Image twoStates (int w, int h, const std::function<void (juce::Graphics&, bool)>& draw)
{
    auto image = makeImage (w, 2 * h);
    juce::Graphics g (image);
    for (int state = 0; state < 2; ++state)
    {
        // Undoes clip and origin after each pass. Without it the second clip would be cut with the
        // first, the two halves do not overlap, and the lower state would stay empty.
        juce::Graphics::ScopedSaveState save (g);
        // The clip is set in image coordinates, so it has to come before the origin moves;
        // afterwards the offset would count twice. It also keeps glows and shadows of one state
        // out of the other.
        g.reduceClipRegion (0, state * h, w, h);
        g.setOrigin (0, state * h);
        draw (g, state == 1);
    }
    return image;
}

// Gives shadow(), which takes a path, the outline of a round part.
juce::Path circle (juce::Point<float> c, float r)
{
    juce::Path p;
    p.addEllipse (c.x - r, c.y - r, 2 * r, 2 * r);
    return p;
}

// A chrome bezel ring: the socket a key or lamp sits in.
void bezel (juce::Graphics& g, juce::Point<float> c, float outer, float inner)
{
    // The ring is light at the top and the well inside it dark at the top. The opposite gradients
    // make the ring stand out and the well look sunk. inner must be smaller than outer for a ring
    // to remain.
    juce::ColourGradient ring (juce::Colour (0xff8d939c), c.x, c.y - outer, juce::Colour (0xff202327), c.x, c.y + outer, false);
    g.setGradientFill (ring);
    g.fillEllipse (c.x - outer, c.y - outer, 2 * outer, 2 * outer);
    juce::ColourGradient well (juce::Colour (0xff07080a), c.x, c.y - inner, juce::Colour (0xff3a3e45), c.x, c.y + inner, false);
    g.setGradientFill (well);
    g.fillEllipse (c.x - inner, c.y - inner, 2 * inner, 2 * inner);
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.drawEllipse (c.x - outer, c.y - outer, 2 * outer, 2 * outer, 0.8f);
}

// A round key cap with a domed top; pressed keys sit lower and darker.
void keyCap (juce::Graphics& g, juce::Point<float> c, float r, const Scheme& s, bool pressed, float glow)
{
    // A pressed cap moves down 1.2 pixels while its shadow offset shrinks from 2.0 to 0.8, so the
    // cap seems closer to the plate. The other shapes below follow the moved centre.
    const float drop = pressed ? 1.2f : 0.0f;
    const auto centre = c.translated (0.0f, drop);
    g.setColour (juce::Colours::black.withAlpha (pressed ? 0.35f : 0.55f));
    g.fillEllipse (centre.x - r + 0.4f, centre.y - r + (pressed ? 0.8f : 2.0f), 2 * r, 2 * r);
    // A radial gradient from a highlight at the upper left. Its radius is about 1.8 r, and the far
    // rim is about 1.72 r away, so the rim comes close to the dark colour without quite reaching
    // it.
    juce::ColourGradient cap (pressed ? s.mid : s.light, centre.x - 0.4f * r, centre.y - 0.6f * r,
                              s.dark.darker (pressed ? 0.25f : 0.0f), centre.x + 0.6f * r, centre.y + 0.9f * r, true);
    g.setGradientFill (cap);
    g.fillEllipse (centre.x - r, centre.y - r, 2 * r, 2 * r);
    // glow is both switch and strength: 0 skips the light, and larger values serve as the alpha of
    // core and rim.
    if (glow > 0.0f)
    {
        // Light from inside the key: a bright core and a lit rim.
        juce::ColourGradient lit (juce::Colours::white.withAlpha (glow), centre.x, centre.y - 0.15f * r,
                                  s.light.withAlpha (0.0f), centre.x + r, centre.y, true);
        lit.addColour (0.45, s.light.brighter (0.5f).withAlpha (glow * 0.8f));
        g.setGradientFill (lit);
        g.fillEllipse (centre.x - r, centre.y - r, 2 * r, 2 * r);
        g.setColour (s.light.brighter (0.8f).withAlpha (glow));
        // The lit rim is drawn 1.5 pixels outside the cap, so the well around the key must be wide
        // enough to show it.
        g.drawEllipse (centre.x - r - 1.5f, centre.y - r - 1.5f, 2 * r + 3.0f, 2 * r + 3.0f, 1.6f);
    }
    // Drawn after the light so that the cap keeps a dark edge when lit.
    g.setColour (s.dark.darker (0.6f));
    g.drawEllipse (centre.x - r, centre.y - r, 2 * r, 2 * r, 0.9f);
    // The gloss fades out 0.1 r above the centre, and the ellipse that carries it ends at 0.12 r
    // above, so no lower edge shows. A pressed cap gets less than half the strength.
    juce::ColourGradient gloss (juce::Colours::white.withAlpha (pressed ? 0.2f : 0.45f), centre.x, centre.y - r,
                                juce::Colours::white.withAlpha (0.0f), centre.x, centre.y - 0.1f * r, false);
    g.setGradientFill (gloss);
    g.fillEllipse (centre.x - 0.7f * r, centre.y - 0.92f * r, 1.4f * r, 0.8f * r);
}
} // namespace

juce::Image lcdMark()
{
    // A small pointer at the display's right edge, towards its legend.
    return twoStates (12, 12, [] (juce::Graphics& g, bool lit) {
        juce::Path mark;
        // The tip lies on row 6, the middle of the 12 pixel state, which is where the faceplate
        // centres the legends of the marks.
        mark.addTriangle (2.5f, 2.0f, 10.0f, 6.0f, 2.5f, 10.0f);
        const juce::Colour segment (0xffff4500);
        if (lit)
        {
            // With no offset and the segment's own colour, the shadow works as a glow around the
            // mark. It goes under the solid shape.
            shadow (g, mark, segment.withAlpha (0.9f), 3, { 0, 0 });
            g.setColour (segment);
            g.fillPath (mark);
            g.setColour (juce::Colour (0xffffb080).withAlpha (0.8f));
            g.fillEllipse (3.5f, 4.5f, 3.0f, 3.0f);
        }
        else
        {
            // An unlit mark stays faintly visible, like a display segment that is off.
            g.setColour (segment.withAlpha (0.14f));
            g.fillPath (mark);
        }
    });
}

juce::Image led()
{
    // A red lens in a chrome bezel; lit, it glows. Red carries the light
    // (green and blue stay low), so the lamp can be turned amber by lifting
    // green from red.
    return twoStates (62, 62, [] (juce::Graphics& g, bool lit) {
        // The middle of the 62 pixel state; the faceplate adds the same 31 to place the headroom
        // figures beside their lamps.
        const juce::Point<float> c (31.0f, 31.0f);
        if (lit)
        {
            // The halo fades to zero at radius 30, one pixel inside the state's edge, so it is not
            // cut off. It comes before the bezel in order to lie behind it.
            juce::ColourGradient halo (juce::Colour (0xffff2a10).withAlpha (0.55f), c.x, c.y,
                                       juce::Colour (0xffff2a10).withAlpha (0.0f), c.x + 30.0f, c.y, true);
            g.setGradientFill (halo);
            g.fillEllipse (c.x - 30.0f, c.y - 30.0f, 60.0f, 60.0f);
        }
        shadow (g, circle (c, 12.0f), juce::Colours::black.withAlpha (0.7f), 4, { 0, 2 });
        bezel (g, c, 12.5f, 9.5f);
        if (lit)
        {
            // The hot spot sits up and to the left of the centre; the extra stop at 35 % brings in
            // the full red early, so the pale core stays small.
            juce::ColourGradient lens (juce::Colour (0xffffd0b8), c.x - 2.0f, c.y - 3.0f, juce::Colour (0xffe01400), c.x + 6.0f, c.y + 8.0f, true);
            lens.addColour (0.35, juce::Colour (0xffff3a18));
            g.setGradientFill (lens);
        }
        else
        {
            juce::ColourGradient lens (juce::Colour (0xff6a1810), c.x - 3.0f, c.y - 4.0f, juce::Colour (0xff200504), c.x + 6.0f, c.y + 8.0f, true);
            g.setGradientFill (lens);
        }
        // Fills with the gradient chosen in the branch above. Radius 8.5 inside a well of 9.5
        // leaves a dark ring 1 pixel wide.
        g.fillEllipse (c.x - 8.5f, c.y - 8.5f, 17.0f, 17.0f);
        g.setColour (juce::Colours::white.withAlpha (lit ? 0.7f : 0.35f));
        g.fillEllipse (c.x - 5.0f, c.y - 6.0f, 4.5f, 3.0f);
    });
}

juce::Image roundKey()
{
    // The key sits in rows 2 to 45 of each 72-row state: the algorithm grid
    // lays these 43 rows apart. Second state: pressed in and lit.
    return twoStates (78, 72, [] (juce::Graphics& g, bool down) {
        // With the bezel radius of 20.5 the key covers rows 3 to 44, and the shadow needs a little
        // more.
        const juce::Point<float> c (53.0f, 23.5f);
        shadow (g, circle (c, 19.5f), juce::Colours::black.withAlpha (0.6f), 2, { 0, 1 });
        bezel (g, c, 20.5f, 17.5f);
        if (down)
        {
            // The lit key: light fills the gap between bezel and cap.
            juce::ColourGradient ring (juce::Colour (0xffbfe4ff), c.x, c.y, juce::Colour (0xff3a8fd8).withAlpha (0.0f), c.x + 17.5f, c.y, true);
            ring.addColour (0.8, juce::Colour (0xff6fb4e8));
            g.setGradientFill (ring);
            g.fillEllipse (c.x - 17.5f, c.y - 17.5f, 35.0f, 35.0f);
        }
        const Scheme litBlue { juce::Colour (0xffe2f4ff), juce::Colour (0xff78c6ff), juce::Colour (0xff1f6fc0) };
        const Scheme keyBlue { juce::Colour (0xff5f98e8), juce::Colour (0xff2a62b8), juce::Colour (0xff0e2f6e) };
        // One flag sets the colours, the pressed look and the glow, so this key has no picture for
        // pressed but unlit.
        keyCap (g, c, 15.5f, down ? litBlue : keyBlue, down, down ? 0.6f : 0.0f);
    });
}

juce::Image muteKey()
{
    return twoStates (81, 78, [] (juce::Graphics& g, bool lit) {
        const juce::Point<float> c (45.0f, 35.0f);
        shadow (g, circle (c, 22.0f), juce::Colours::black.withAlpha (0.6f), 4, { 0, 2 });
        bezel (g, c, 23.0f, 19.5f);
        const Scheme off { juce::Colour (0xff5b5e66), juce::Colour (0xff34363c), juce::Colour (0xff141518) };
        const Scheme on { juce::Colour (0xffff6a55), juce::Colour (0xffe0251a), juce::Colour (0xff7a0c06) };
        // pressed is false in both states: this key changes its light and colours but does not
        // move.
        keyCap (g, c, 17.0f, lit ? on : off, false, lit ? 0.5f : 0.0f);
        // The letter comes after the cap so that glow and gloss do not wash over it.
        drawText (g, "M", { c.x - 15.0f, c.y - 12.0f, 30.0f, 24.0f }, juce::Justification::centred,
                  legendFont (19.0f), lit ? juce::Colours::white : juce::Colour (0xffd8d8d8));
    });
}

juce::Image powerKey()
{
    // First state: bypassed (dark); second: running, the ring lit blue.
    return twoStates (140, 122, [] (juce::Graphics& g, bool running) {
        // The faceplate centres the POWER legend 80 pixels from the control's left edge, in line
        // with this x. The halo of radius 52 covers rows 4 to 108 and fits the state.
        const juce::Point<float> c (80.0f, 56.0f);
        if (running)
        {
            juce::ColourGradient halo (juce::Colour (0xff3a8fd8).withAlpha (0.45f), c.x, c.y,
                                       juce::Colour (0xff3a8fd8).withAlpha (0.0f), c.x + 52.0f, c.y, true);
            g.setGradientFill (halo);
            g.fillEllipse (c.x - 52.0f, c.y - 52.0f, 104.0f, 104.0f);
        }
        shadow (g, circle (c, 36.0f), juce::Colours::black.withAlpha (0.7f), 6, { 0, 3 });
        bezel (g, c, 36.5f, 32.0f);
        // A light ring between bezel and cap.
        g.setColour (running ? juce::Colour (0xff6fb4e8) : juce::Colour (0xff1b2a38));
        // A 3 pixel stroke at radius 30 covers 28.5 to 31.5, which fits between the cap at 26 and
        // the well at 32.
        g.drawEllipse (c.x - 30.0f, c.y - 30.0f, 60.0f, 60.0f, 3.0f);
        const Scheme cap { juce::Colour (0xff5a5d64), juce::Colour (0xff2b2d32), juce::Colour (0xff0d0e10) };
        // The cap is the same in both states; halo, ring and symbol show whether the unit runs.
        keyCap (g, c, 26.0f, cap, false, 0.0f);
        // The power symbol.
        juce::Path symbol;
        // Arc angles run clockwise from the top. From 0.22 pi to 1.78 pi leaves 0.44 pi open at
        // the top, about 79 degrees, for the bar.
        symbol.addCentredArc (c.x, c.y + 1.0f, 11.0f, 11.0f, 0.0f, 0.22f * pi, 1.78f * pi, true);
        // A new sub-path, so that no line joins the end of the arc to the bar.
        symbol.startNewSubPath (c.x, c.y - 13.0f);
        symbol.lineTo (c.x, c.y - 1.0f);
        const auto colour = running ? juce::Colour (0xff9fd2ff) : juce::Colour (0xff6d7682);
        if (running)
            shadow (g, symbol, juce::Colour (0xff3a8fd8), 5, { 0, 0 });
        g.setColour (colour);
        g.strokePath (symbol, juce::PathStrokeType (3.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    });
}

juce::Image triggerPad()
{
    // A square rubber pad in a bezel; its face (66..141, 20..95) is where
    // the panel lays its tints. Second state: lit from below.
    return twoStates (161, 146, [] (juce::Graphics& g, bool lit) {
        const juce::Rectangle<float> frame (50.0f, 4.0f, 107.0f, 107.0f);
        if (lit)
        {
            // The pad's light spills onto the plate around it.
            for (int k = 6; k >= 1; --k)
            {
                // Six boxes are laid over each other, from 15 pixels of growth down to 2.5. Their
                // thin alphas add up, so the light is strongest next to the frame. The largest
                // reaches above the state's top row, where the clip of twoStates() keeps it out of
                // the unlit picture.
                const float grow = static_cast<float> (k) * 2.5f;
                g.setColour (juce::Colour (0xff3a8fd8).withAlpha (0.06f));
                g.fillRoundedRectangle (frame.expanded (grow), 10.0f + grow);
            }
        }
        juce::Path outer;
        outer.addRoundedRectangle (frame, 10.0f);
        shadow (g, outer, juce::Colours::black.withAlpha (0.75f), 8, { 0, 4 });
        juce::ColourGradient rim (juce::Colour (0xff7b8089), frame.getX(), frame.getY(), juce::Colour (0xff1c1e22), frame.getX(), frame.getBottom(), false);
        g.setGradientFill (rim);
        g.fillPath (outer);
        // The well covers 56 to 151 across and 10 to 105 down, which leaves 8 dark pixels on each
        // side of the face.
        const auto well = frame.reduced (6.0f);
        g.setColour (juce::Colour (0xff08090b));
        g.fillRoundedRectangle (well, 7.0f);
        const juce::Rectangle<float> face (64.0f, 18.0f, 79.0f, 79.0f);
        if (lit)
        {
            // Radial from the middle of the face to its corner, so the darker blue is reached in
            // the corners alone.
            juce::ColourGradient glow (juce::Colour (0xffd9efff), face.getCentreX(), face.getCentreY(),
                                       juce::Colour (0xff2f7fcc), face.getRight(), face.getBottom(), true);
            glow.addColour (0.5, juce::Colour (0xff6fb4e8));
            g.setGradientFill (glow);
            g.fillRoundedRectangle (face, 6.0f);
            g.setColour (juce::Colour (0xff6fb4e8).withAlpha (0.5f));
            g.drawRoundedRectangle (well.reduced (1.0f), 7.0f, 2.0f);
        }
        else
        {
            juce::ColourGradient rubber (juce::Colour (0xff4a4d54), face.getX(), face.getY(), juce::Colour (0xff1e2024), face.getRight(), face.getBottom(), false);
            g.setGradientFill (rubber);
            g.fillRoundedRectangle (face, 6.0f);
        }
        // The rubber's moulded grip: a fine grid of dimples.
        for (float y = face.getY() + 6.0f; y < face.getBottom() - 4.0f; y += 6.0f)
            for (float x = face.getX() + 6.0f; x < face.getRight() - 4.0f; x += 6.0f)
            {
                // A dark dot with a light sliver at its top, 12 by 12 of them at 6 pixel spacing.
                // The lit state weakens the dark part and strengthens the light one, since the
                // light then comes from inside the rubber.
                g.setColour (juce::Colours::black.withAlpha (lit ? 0.10f : 0.22f));
                g.fillEllipse (x - 1.2f, y - 1.0f, 2.4f, 2.4f);
                g.setColour (juce::Colours::white.withAlpha (lit ? 0.22f : 0.06f));
                g.fillEllipse (x - 1.0f, y - 1.4f, 2.0f, 1.2f);
            }
        // Soft edge of the rubber.
        g.setColour (juce::Colours::white.withAlpha (lit ? 0.5f : 0.14f));
        // A light line half a pixel inside the edge, and below it in the code a dark one half a
        // pixel outside; together they set the face off from the well.
        g.drawRoundedRectangle (face.reduced (0.5f), 6.0f, 1.0f);
        g.setColour (juce::Colours::black.withAlpha (0.5f));
        g.drawRoundedRectangle (face.expanded (0.5f), 6.5f, 1.0f);
    });
}

juce::Image faderCap (const Scheme& s)
{
    // A fader knob whose index line sits on (51, 32): the slot runs under
    // x = 51; its shadow falls to the lower left.
    auto image = makeImage (76, 81);
    juce::Graphics g (image);
    // The body is centred on the index point: 31 + 20 = 51 and 10 + 22 = 32. Moving it means
    // moving the literals for ridges and index line too. The larger image leaves room for the
    // blurred shadow.
    const juce::Rectangle<float> body (31.0f, 10.0f, 40.0f, 44.0f);
    juce::Path shape;
    shape.addRoundedRectangle (body, 5.0f);
    shadow (g, shape, juce::Colours::black.withAlpha (0.8f), 7, { -4, 6 });
    // Sides, lit from above: the cap is a block with a dished top.
    juce::ColourGradient side (s.mid, body.getX(), body.getY(), s.dark, body.getX(), body.getBottom(), false);
    g.setGradientFill (side);
    g.fillPath (shape);
    const auto top = body.reduced (4.0f, 3.0f);
    // Dark at the top and light at the bottom, the reverse of the sides, which makes the top look
    // hollow.
    juce::ColourGradient dish (s.dark.interpolatedWith (s.mid, 0.6f), top.getX(), top.getY(),
                               s.light, top.getX(), top.getBottom(), false);
    dish.addColour (0.5, s.mid);
    g.setGradientFill (dish);
    g.fillRoundedRectangle (top, 3.0f);
    // Grip ridges above and below the index line.
    for (int i = -3; i <= 3; ++i)
    {
        // The middle step is left out because the index line lies there.
        if (i == 0)
            continue;
        // The ridges lie 5 pixels apart, at rows 17 to 47, inside the dished top of rows 13 to 51.
        // Each is a dark line with a light one right below it.
        const float y = 32.0f + static_cast<float> (i) * 5.0f;
        g.setColour (juce::Colours::black.withAlpha (0.22f));
        g.fillRect (top.getX() + 2.0f, y - 0.5f, top.getWidth() - 4.0f, 1.0f);
        g.setColour (juce::Colours::white.withAlpha (0.18f));
        g.fillRect (top.getX() + 2.0f, y + 0.5f, top.getWidth() - 4.0f, 1.0f);
    }
    // The index line.
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    // The dark line comes first and reaches from 32.5 to 34. The white line then covers 31 to 33,
    // so 1 pixel of dark remains as its shadow.
    g.fillRect (body.getX() + 1.0f, 32.5f, body.getWidth() - 2.0f, 1.5f);
    g.setColour (juce::Colours::white);
    g.fillRect (body.getX() + 1.0f, 31.0f, body.getWidth() - 2.0f, 2.0f);
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.drawRoundedRectangle (body, 5.0f, 1.0f);
    return image;
}

juce::Image bandCap (const Scheme& s)
{
    // Index line at x = 48.5 across the slot at y = 29.5.
    auto image = makeImage (72, 78);
    juce::Graphics g (image);
    // Centred on the index point: 34.5 + 14 = 48.5 and 13.5 + 16 = 29.5.
    const juce::Rectangle<float> body (34.5f, 13.5f, 28.0f, 32.0f);
    juce::Path shape;
    shape.addRoundedRectangle (body, 4.5f);
    shadow (g, shape, juce::Colours::black.withAlpha (0.8f), 6, { -4, 5 });
    juce::ColourGradient side (s.light, body.getX(), body.getY(), s.dark, body.getRight(), body.getBottom(), false);
    side.addColour (0.45, s.mid);
    g.setGradientFill (side);
    g.fillPath (shape);
    for (int i = -2; i <= 2; ++i)
    {
        if (i == 0)
            continue;
        // This cap slides sideways, so its ridges and index line stand upright, across the
        // direction of travel. The ridges lie at x = 38.5, 43.5, 53.5 and 58.5.
        const float x = 48.5f + static_cast<float> (i) * 5.0f;
        g.setColour (juce::Colours::black.withAlpha (0.22f));
        g.fillRect (x - 0.5f, body.getY() + 4.0f, 1.0f, body.getHeight() - 8.0f);
        g.setColour (juce::Colours::white.withAlpha (0.2f));
        g.fillRect (x + 0.5f, body.getY() + 4.0f, 1.0f, body.getHeight() - 8.0f);
    }
    g.setColour (juce::Colours::white);
    g.fillRect (47.5f, body.getY() + 1.0f, 2.0f, body.getHeight() - 2.0f);
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.drawRoundedRectangle (body, 4.5f, 1.0f);
    return image;
}

juce::Image pitchCap()
{
    // The large PITCH fader knob, index line on (108, 44.5).
    auto image = makeImage (164, 147);
    juce::Graphics g (image);
    // Centred on the index point: 80 + 28 = 108 and 20.5 + 24 = 44.5. The image is far larger than
    // the body and holds the wide, shifted shadow.
    const juce::Rectangle<float> body (80.0f, 20.5f, 56.0f, 48.0f);
    juce::Path shape;
    shape.addRoundedRectangle (body, 6.0f);
    shadow (g, shape, juce::Colours::black.withAlpha (0.85f), 9, { -5, 7 });
    // There is one colour for this cap, so the scheme is fetched here and not passed in as for the
    // other caps.
    const auto s = black();
    juce::ColourGradient side (s.light, body.getX(), body.getY(), s.dark, body.getX(), body.getBottom(), false);
    g.setGradientFill (side);
    g.fillPath (shape);
    const auto top = body.reduced (5.0f, 4.0f);
    juce::ColourGradient dish (juce::Colour (0xff141418), top.getX(), top.getY(), juce::Colour (0xff4a4b52), top.getX(), top.getBottom(), false);
    g.setGradientFill (dish);
    g.fillRoundedRectangle (top, 3.5f);
    for (int i = -3; i <= 3; ++i)
    {
        if (i == 0)
            continue;
        // The spacing of 5.5 puts the outer ridges at rows 28 and 61, inside the dished top of
        // rows 24.5 to 64.5.
        const float y = 44.5f + static_cast<float> (i) * 5.5f;
        g.setColour (juce::Colours::black.withAlpha (0.35f));
        g.fillRect (top.getX() + 3.0f, y - 0.5f, top.getWidth() - 6.0f, 1.0f);
        g.setColour (juce::Colours::white.withAlpha (0.12f));
        g.fillRect (top.getX() + 3.0f, y + 0.5f, top.getWidth() - 6.0f, 1.0f);
    }
    g.setColour (juce::Colour (0xfff0eef4));
    // Two pixels high around row 44.5, drawn after the dish and ridges so that it crosses the
    // whole cap.
    g.fillRect (body.getX() + 1.0f, 43.5f, body.getWidth() - 2.0f, 2.0f);
    g.setColour (juce::Colours::black);
    g.drawRoundedRectangle (body, 6.0f, 1.0f);
    return image;
}

juce::Image leverSwitch (const Scheme& s)
{
    // A bat-lever toggle on a small plate inside rows 6..54 (the rows below
    // stay clear: the PHASE switches overlap there). First state: lever
    // down; second: lever up.
    return twoStates (120, 80, [s] (juce::Graphics& g, bool up) {
        // The plate ends at x = 106, and the faceplate starts the switch legends 112 from the
        // control's left edge.
        const juce::Rectangle<float> plate (44.0f, 8.0f, 62.0f, 44.0f);
        juce::Path plateShape;
        plateShape.addRoundedRectangle (plate, 4.0f);
        shadow (g, plateShape, juce::Colours::black.withAlpha (0.6f), 4, { 0, 2 });
        juce::ColourGradient metal (juce::Colour (0xff3c3f45), plate.getX(), plate.getY(), juce::Colour (0xff17181b), plate.getX(), plate.getBottom(), false);
        g.setGradientFill (metal);
        g.fillPath (plateShape);
        g.setColour (juce::Colours::white.withAlpha (0.1f));
        g.drawRoundedRectangle (plate.reduced (0.5f), 4.0f, 1.0f);
        // The middle of the plate: 44 + 31 = 75 and 8 + 22 = 30. Nut, hole and lever are built
        // around this point.
        const juce::Point<float> nut (75.0f, 30.0f);
        // Hex nut.
        juce::Path hex;
        for (int i = 0; i < 6; ++i)
        {
            // Corners every 60 degrees starting at 30, so the nut has corners at left and right
            // and flat sides at top and bottom.
            const auto p = polar (nut, 9.0f, pi / 6.0f + static_cast<float> (i) * pi / 3.0f);
            if (i == 0)
                hex.startNewSubPath (p);
            else
                hex.lineTo (p);
        }
        hex.closeSubPath();
        juce::ColourGradient chrome (juce::Colour (0xffd5d9de), nut.x - 8.0f, nut.y - 8.0f, juce::Colour (0xff4d5259), nut.x + 8.0f, nut.y + 8.0f, false);
        g.setGradientFill (chrome);
        g.fillPath (hex);
        g.setColour (juce::Colours::black.withAlpha (0.6f));
        g.strokePath (hex, juce::PathStrokeType (0.8f));
        g.setColour (juce::Colour (0xff0b0c0e));
        g.fillEllipse (nut.x - 4.5f, nut.y - 4.5f, 9.0f, 9.0f);
        // The bat, foreshortened, with its coloured tip.
        const float dir = up ? -1.0f : 1.0f;
        // The tip is 18 pixels from the nut. With the knob 12 high, the lever reaches down to row
        // 54 or up to row 6, which are the limits given above; a longer lever would enter the rows
        // that must stay clear.
        const juce::Point<float> tip (nut.x, nut.y + dir * 18.0f);
        juce::Path bat;
        // The bat widens from 6 pixels at the nut to 9 at the tip, as a lever leaning towards the
        // viewer would.
        bat.startNewSubPath (nut.x - 3.0f, nut.y);
        bat.lineTo (tip.x - 4.5f, tip.y);
        bat.lineTo (tip.x + 4.5f, tip.y);
        bat.lineTo (nut.x + 3.0f, nut.y);
        bat.closeSubPath();
        // Cast before the bat is filled, so the shadow falls on plate and nut but not on the lever
        // itself.
        shadow (g, bat, juce::Colours::black.withAlpha (0.7f), 3, { 2, 3 });
        juce::ColourGradient steel (juce::Colour (0xffe8ebef), nut.x - 4.0f, nut.y, juce::Colour (0xff6a7077), nut.x + 4.0f, nut.y, false);
        g.setGradientFill (steel);
        g.fillPath (bat);
        // Drawn last over the end of the bat and wider than it, 14 pixels against 9, so it hides
        // the bat's square end.
        const juce::Rectangle<float> knob (tip.x - 7.0f, tip.y - 6.0f, 14.0f, 12.0f);
        juce::Path knobShape;
        knobShape.addRoundedRectangle (knob, 5.0f);
        shadow (g, knobShape, juce::Colours::black.withAlpha (0.7f), 3, { 1, 2 });
        juce::ColourGradient capFill (s.light, knob.getX(), knob.getY(), s.dark, knob.getRight(), knob.getBottom(), false);
        capFill.addColour (0.5, s.mid);
        g.setGradientFill (capFill);
        g.fillPath (knobShape);
        g.setColour (juce::Colours::black.withAlpha (0.6f));
        g.strokePath (knobShape, juce::PathStrokeType (0.8f));
        g.setColour (juce::Colours::white.withAlpha (0.5f));
        g.fillEllipse (knob.getX() + 3.0f, knob.getY() + 2.0f, 5.0f, 3.0f);
    });
}
} // namespace Art
