/*
 * Draws the browser's vector shapes and the button looks that go with them. Every shape is scaled
 * from the box or button it is given, so nothing here holds a pixel size except a few minimum
 * widths and corner radii. starPath is the one source of star geometry: the preset rows and the
 * star button both fill or stroke its result. The drawing functions leave their colour set on the
 * Graphics, so a caller that draws on must set its own.
 */
#include "browser/BrowserLooks.h"

#include "panel/FontHelper.h"

namespace q57::browser
{
juce::Path starPath (juce::Point<float> centre, float radius, float innerRatio)
{
    juce::Path p;
    for (int i = 0; i < 10; ++i)
    {
        // Steps of 36 degrees starting at -90: i = 0 gives -0.5 pi, which is straight up because y
        // grows downwards. Even points lie on the outer radius, odd ones on the inner.
        const auto angle = ((float) i / 5.0f - 0.5f) * juce::MathConstants<float>::pi;
        const auto r = (i % 2 == 0) ? radius : radius * innerRatio;
        const juce::Point<float> point (centre.x + std::cos (angle) * r, centre.y + std::sin (angle) * r);
        if (i == 0)
            p.startNewSubPath (point);
        else
            p.lineTo (point);
    }
    p.closeSubPath();
    return p;
}

void drawRowStar (juce::Graphics& g, juce::Rectangle<float> box, bool filled, juce::Colour colour)
{
    // The glyph of a star fills about 0.95 of its em square; its points
    // reach a little less than half the box from the centre.
    const auto radius = juce::jmin (box.getWidth(), box.getHeight()) * 0.45f;
    const auto star = starPath (box.getCentre(), radius, 0.42f);
    g.setColour (colour);
    if (filled)
        g.fillPath (star);
    else
        g.strokePath (star, juce::PathStrokeType (juce::jmax (1.0f, radius * 0.14f), juce::PathStrokeType::mitered));
}

void drawMagnifier (juce::Graphics& g, juce::Rectangle<float> box, juce::Colour colour)
{
    const auto side = juce::jmin (box.getWidth(), box.getHeight());
    // Squaring the box first keeps the ring round in a wide row.
    const auto square = box.withSizeKeepingCentre (side, side);
    const auto thickness = juce::jmax (1.0f, side * 0.11f);
    const auto ringRadius = side * 0.28f;
    const juce::Point<float> ringCentre (square.getX() + side * 0.42f, square.getY() + side * 0.42f);

    g.setColour (colour);
    g.drawEllipse (juce::Rectangle<float> (ringRadius * 2.0f, ringRadius * 2.0f).withCentre (ringCentre), thickness);

    // 0.7071 is cos 45 degrees, so the handle starts on the ring's lower right edge. For a side of
    // 20 it runs from about 12.4 to 18 on both axes.
    const auto d = ringRadius * 0.7071f;
    g.drawLine (ringCentre.x + d, ringCentre.y + d, square.getX() + side * 0.9f, square.getY() + side * 0.9f,
                thickness * 1.3f);
}

juce::Font BrowserLAF::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return q57::fontWithHeight ((float) buttonHeight * 0.6f);
}

void EdgeButtonLAF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                          bool highlighted, bool down)
{
    const auto fill = button.findColour (juce::TextButton::buttonColourId);
    const auto ink = button.findColour (juce::TextButton::textColourOffId);

    // Moves the outline's centre line half a pixel inside the bounds: 80 x 24 becomes 79 x 23 at
    // (0.5, 0.5). The clamps keep a tiny button from getting a negative size.
    auto r = button.getLocalBounds().toFloat().translated (0.5f, 0.5f);
    r.setSize (juce::jmax (0.0f, r.getWidth() - 1.0f), juce::jmax (0.0f, r.getHeight() - 1.0f));
    constexpr float corner = 3.0f;

    const float thickness = down ? 1.6f : 1.2f;
    if (primary)
    {
        g.setColour (down ? fill.darker (0.25f) : highlighted ? fill.brighter (0.12f)
                                                              : fill);
        g.fillRoundedRectangle (r, corner);
    }
    else if (down || highlighted)
    {
        // A secondary button is filled only while hovered (a quarter of the colour) or pressed
        // (all of it); otherwise just the outline shows.
        g.setColour (down ? fill : fill.withAlpha (0.25f));
        g.fillRoundedRectangle (r, corner);
    }
    g.setColour (fill);
    g.drawRoundedRectangle (r, corner, thickness);

    if (button.hasKeyboardFocus (false))
    {
        const auto inset = juce::jmax (2.0f, r.getHeight() * 0.125f);
        auto ring = r.reduced (inset);
        ring.setSize (juce::jmax (0.0f, ring.getWidth()), juce::jmax (0.0f, ring.getHeight()));
        g.setColour (ink);
        g.drawRoundedRectangle (ring, 2.0f, juce::jmax (1.0f, r.getHeight() * 0.0625f));
    }
}

void GlyphFitLAF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto w = (float) button.getWidth();
    const auto h = (float) button.getHeight();
    // 0.36 of the shorter side leaves a margin around the star: 24 px gives a radius of 8.64.
    const auto radius = juce::jmin (w, h) * 0.36f;
    g.setColour (button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                            : juce::TextButton::textColourOffId));
    g.fillPath (starPath ({ 0.5f * w, 0.5f * h }, radius, 0.42f));
}
} // namespace q57::browser
