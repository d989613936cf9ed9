// The knob film strips: every frame shows the knob turned to the angle at
// which the slider look shows that frame, lit from the upper left (the light
// does not turn with the knob: only the pointer, grip and knurl do).

#include "tools/artgen/Art.h"

#include <functional>

namespace Art
{
namespace
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;

struct KnobLook
{
    float skirtRadius = 0.0f; // the outer grip (0: none)
    int flutes = 0;           // grip ridges around the skirt
    Scheme skirt = black();
    float capRadius = 0.0f; // the coloured top
    Scheme cap = black();
    bool metalCap = false; // machined aluminium top with rings
    float pointerFrom = 0.0f, pointerTo = 0.0f, pointerWidth = 2.0f;
    juce::Colour pointer = juce::Colours::white;
    float skirtLineFrom = 0.0f, skirtLineTo = 0.0f; // index line on the skirt
    float shadowOffset = 3.0f;
};

// The parts that do not turn: the cast shadow.
juce::Image shadowLayer (int w, int h, juce::Point<float> c, float radius, float offset)
{
    auto image = makeImage (w, h);
    juce::Graphics g (image);
    juce::Path body;
    body.addEllipse (c.x - radius, c.y - radius, 2 * radius, 2 * radius);
    shadow (g, body, juce::Colours::black.withAlpha (0.75f), juce::roundToInt (radius * 0.18f + 3.0f),
            { 0, juce::roundToInt (offset) });
    return image;
}

// A circle with ridges: n bumps of the given depth, turned by angle.
juce::Path fluted (juce::Point<float> c, float radius, int n, float depth, float angle)
{
    juce::Path p;
    const int steps = n * 8;
    for (int i = 0; i <= steps; ++i)
    {
        const float t = static_cast<float> (i) / static_cast<float> (steps);
        const float a = angle + t * twoPi;
        // A rounded ridge profile: full radius on the ridge, depth in the groove.
        const float wave = juce::jlimit (0.0f, 1.0f, 0.5f + 0.5f * std::cos (t * twoPi * static_cast<float> (n)));
        const float r = radius - depth * (1.0f - std::pow (wave, 0.6f));
        const auto pt = polar (c, r, a);
        if (i == 0)
            p.startNewSubPath (pt);
        else
            p.lineTo (pt);
    }
    p.closeSubPath();
    return p;
}

void lightedDisc (juce::Graphics& g, juce::Point<float> c, float r, const Scheme& s, float lift)
{
    juce::ColourGradient grad (s.light.brighter (lift), c.x - 0.45f * r, c.y - 0.55f * r,
                               s.dark, c.x + 0.65f * r, c.y + 0.8f * r, true);
    grad.addColour (0.45, s.mid);
    g.setGradientFill (grad);
    g.fillEllipse (c.x - r, c.y - r, 2 * r, 2 * r);
}

void drawKnob (juce::Graphics& g, const KnobLook& k, juce::Point<float> c, float angle)
{
    if (k.skirtRadius > 0.0f)
    {
        // The grip: ridged side, then its top face.
        const auto grip = fluted (c, k.skirtRadius, k.flutes, 1.6f, angle);
        juce::ColourGradient side (k.skirt.light, c.x - k.skirtRadius, c.y - k.skirtRadius,
                                   k.skirt.dark, c.x + 0.5f * k.skirtRadius, c.y + k.skirtRadius, false);
        g.setGradientFill (side);
        g.fillPath (grip);
        g.setColour (juce::Colours::black.withAlpha (0.8f));
        g.strokePath (grip, juce::PathStrokeType (0.8f));
        // Ridge highlights: short light strokes that turn with the knob.
        for (int i = 0; i < k.flutes; ++i)
        {
            const float a = angle + twoPi * static_cast<float> (i) / static_cast<float> (k.flutes);
            // Brighter where the ridge faces the light (upper left).
            const float facing = 0.5f + 0.5f * std::cos (a + juce::MathConstants<float>::pi * 0.25f);
            g.setColour (juce::Colours::white.withAlpha (0.05f + 0.22f * facing * facing));
            g.drawLine ({ polar (c, k.skirtRadius - 0.6f, a), polar (c, k.skirtRadius - 4.5f, a) }, 1.0f);
        }
        const float top = k.skirtRadius - 4.0f;
        juce::ColourGradient face (k.skirt.mid.brighter (0.25f), c.x - top * 0.6f, c.y - top * 0.7f,
                                   k.skirt.dark, c.x + top * 0.6f, c.y + top * 0.8f, false);
        g.setGradientFill (face);
        g.fillEllipse (c.x - top, c.y - top, 2 * top, 2 * top);
        g.setColour (juce::Colours::white.withAlpha (0.12f));
        g.drawEllipse (c.x - top + 0.5f, c.y - top + 0.5f, 2 * top - 1, 2 * top - 1, 0.8f);
        if (k.skirtLineTo > k.skirtLineFrom)
        {
            g.setColour (juce::Colours::black.withAlpha (0.6f));
            g.drawLine ({ polar (c, k.skirtLineFrom, angle).translated (0.6f, 0.8f),
                          polar (c, k.skirtLineTo, angle).translated (0.6f, 0.8f) },
                        k.pointerWidth);
            g.setColour (k.pointer);
            g.drawLine ({ polar (c, k.skirtLineFrom, angle), polar (c, k.skirtLineTo, angle) }, k.pointerWidth);
        }
    }

    if (k.capRadius > 0.0f)
    {
        const float r = k.capRadius;
        // The cap's own small shadow on the skirt.
        g.setColour (juce::Colours::black.withAlpha (0.45f));
        g.fillEllipse (c.x - r + 0.5f, c.y - r + 1.8f, 2 * r, 2 * r);
        if (k.metalCap)
        {
            juce::ColourGradient metal (juce::Colour (0xffd9dde2), c.x - r, c.y - r, juce::Colour (0xff6b7078), c.x + r, c.y + r, false);
            metal.addColour (0.5, juce::Colour (0xffa9aeb5));
            g.setGradientFill (metal);
            g.fillEllipse (c.x - r, c.y - r, 2 * r, 2 * r);
            // Turned rings of the machined face.
            for (float q = 2.0f; q < r; q += 1.5f)
            {
                const float shade = std::fmod (q * 7.31f, 1.0f);
                g.setColour ((shade > 0.5f ? juce::Colours::white : juce::Colours::black).withAlpha (0.05f));
                g.drawEllipse (c.x - q, c.y - q, 2 * q, 2 * q, 0.7f);
            }
        }
        else
        {
            lightedDisc (g, c, r, k.cap, 0.0f);
        }
        g.setColour (juce::Colours::black.withAlpha (0.55f));
        g.drawEllipse (c.x - r, c.y - r, 2 * r, 2 * r, 0.9f);
        // Gloss on the upper left.
        juce::ColourGradient gloss (juce::Colours::white.withAlpha (k.metalCap ? 0.35f : 0.42f), c.x - 0.3f * r, c.y - 0.75f * r,
                                    juce::Colours::white.withAlpha (0.0f), c.x - 0.1f * r, c.y - 0.05f * r, false);
        g.setGradientFill (gloss);
        g.fillEllipse (c.x - 0.78f * r, c.y - 0.92f * r, 1.3f * r, 0.95f * r);
    }

    if (k.pointerTo > k.pointerFrom)
    {
        const auto from = polar (c, k.pointerFrom, angle);
        const auto to = polar (c, k.pointerTo, angle);
        g.setColour (juce::Colours::black.withAlpha (0.45f));
        g.drawLine ({ from.translated (0.5f, 1.0f), to.translated (0.5f, 1.0f) }, k.pointerWidth + 0.6f);
        g.setColour (k.pointer);
        juce::Path line;
        line.startNewSubPath (from);
        line.lineTo (to);
        g.strokePath (line, juce::PathStrokeType (k.pointerWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

// A strip of frames, each drawn over the knob's shadow at its own angle.
juce::Image frames (int w, int h, int count, Arc arc, const juce::Image& under,
                    const std::function<void (juce::Graphics&, float)>& draw)
{
    auto image = makeImage (w, h * count);
    juce::Graphics g (image);
    for (int i = 0; i < count; ++i)
    {
        juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (0, i * h, w, h);
        g.setOrigin (0, i * h);
        g.drawImageAt (under, 0, 0);
        draw (g, frameAngle (arc, i, count));
    }
    return image;
}

juce::Image strip (const KnobLook& look, int w, int h, int count, Arc arc)
{
    const juce::Point<float> c (w * 0.5f, h * 0.5f);
    const float outer = std::max (look.skirtRadius, look.capRadius);
    return frames (w, h, count, arc, shadowLayer (w, h, c, outer, look.shadowOffset),
                   [&] (juce::Graphics& g, float angle) { drawKnob (g, look, c, angle); });
}

// A skirted knob: grip of skirt radius with flutes, cap on top, the pointer
// on the cap and an index line on the skirt (radii from the centre).
KnobLook skirted (float skirt, int flutes, float cap, const Scheme& scheme, float pointerFrom, float pointerTo,
                  float pointerWidth, float lineFrom, float lineTo, float shadowOffset)
{
    KnobLook k;
    k.skirtRadius = skirt;
    k.flutes = flutes;
    k.capRadius = cap;
    k.cap = scheme;
    k.pointerFrom = pointerFrom;
    k.pointerTo = pointerTo;
    k.pointerWidth = pointerWidth;
    k.skirtLineFrom = lineFrom;
    k.skirtLineTo = lineTo;
    k.shadowOffset = shadowOffset;
    return k;
}
} // namespace

juce::Image delayKnob (const Scheme& scheme)
{
    return strip (skirted (52.0f, 40, 35.0f, scheme, 9.0f, 32.0f, 3.4f, 40.0f, 50.5f, 4.0f), 124, 125, 151, defaultArc);
}

juce::Image adjustKnob()
{
    auto k = skirted (37.0f, 30, 24.0f, black(), 6.0f, 22.5f, 2.8f, 27.0f, 36.0f, 3.0f);
    k.metalCap = true;
    k.pointer = juce::Colour (0xff1c1d21);
    return strip (k, 87, 88, 151, defaultArc);
}

juce::Image rateRing()
{
    // A knurled ring around the DEPTH knob; its middle stays dark.
    KnobLook k;
    k.skirtRadius = 54.0f;
    k.flutes = 60;
    k.skirt = { juce::Colour (0xff9aa6b4), juce::Colour (0xff4a5360), juce::Colour (0xff1b2027) };
    k.skirtLineFrom = 38.0f;
    k.skirtLineTo = 51.0f;
    k.pointerWidth = 3.0f;
    k.shadowOffset = 4.0f;
    const int w = 115, h = 115, count = 151;
    const juce::Point<float> c (57.5f, 57.5f);
    return frames (w, h, count, rateArc, shadowLayer (w, h, c, k.skirtRadius, k.shadowOffset), [&] (juce::Graphics& g, float angle) {
        drawKnob (g, k, c, angle);
        // The well the inner knob sits in.
        const float well = 34.0f;
        juce::ColourGradient hole (juce::Colour (0xff050506), c.x, c.y - well, juce::Colour (0xff2a2d33), c.x, c.y + well, false);
        g.setGradientFill (hole);
        g.fillEllipse (c.x - well, c.y - well, 2 * well, 2 * well);
        g.setColour (juce::Colours::white.withAlpha (0.18f));
        g.drawEllipse (c.x - well - 0.5f, c.y - well - 0.5f, 2 * well + 1, 2 * well + 1, 0.8f);
    });
}

juce::Image depthKnob()
{
    return strip (skirted (31.0f, 24, 21.0f, blue(), 5.0f, 19.0f, 2.6f, 23.0f, 30.0f, 3.0f), 78, 78, 151, defaultArc);
}

juce::Image smallKnob (const Scheme& scheme)
{
    return strip (skirted (17.5f, 18, 11.5f, scheme, 2.5f, 10.5f, 2.5f, 13.0f, 17.0f, 2.0f), 45, 45, 111, defaultArc);
}

juce::Image multiplyKnob()
{
    // A bar knob on a round skirt: the pointed end shows the detent.
    const int w = 105, h = 123;
    const juce::Point<float> c (52.5f, 61.5f);
    KnobLook k;
    k.skirtRadius = 40.0f;
    k.flutes = 36;
    k.shadowOffset = 4.0f;
    return frames (w, h, 4, multiplyArc, shadowLayer (w, h, c, 44.0f, k.shadowOffset), [&] (juce::Graphics& g, float a) {
        drawKnob (g, k, c, a);

        // The bar: a long lozenge pointed at one end.
        juce::Path bar;
        const float half = 11.0f;
        bar.startNewSubPath (polar (c, 47.0f, a));
        bar.lineTo (polar (c, 34.0f, a) + juce::Point<float> (std::cos (a), std::sin (a)) * half);
        bar.lineTo (polar (c, -34.0f, a) + juce::Point<float> (std::cos (a), std::sin (a)) * half);
        bar.quadraticTo (polar (c, -44.0f, a), polar (c, -34.0f, a) - juce::Point<float> (std::cos (a), std::sin (a)) * half);
        bar.lineTo (polar (c, 34.0f, a) - juce::Point<float> (std::cos (a), std::sin (a)) * half);
        bar.closeSubPath();
        shadow (g, bar, juce::Colours::black.withAlpha (0.7f), 5, { 1, 3 });
        const auto s = blue();
        juce::ColourGradient grad (s.light, c.x - 30, c.y - 30, s.dark, c.x + 30, c.y + 34, false);
        grad.addColour (0.5, s.mid);
        g.setGradientFill (grad);
        g.fillPath (bar);
        g.setColour (juce::Colours::black.withAlpha (0.6f));
        g.strokePath (bar, juce::PathStrokeType (1.0f));
        // A ridge along the bar catches the light.
        g.setColour (juce::Colours::white.withAlpha (0.28f));
        g.drawLine ({ polar (c, -30.0f, a) - juce::Point<float> (std::cos (a), std::sin (a)) * 5.0f,
                      polar (c, 30.0f, a) - juce::Point<float> (std::cos (a), std::sin (a)) * 5.0f },
                    2.0f);
        // The white index line to the tip.
        g.setColour (juce::Colours::white);
        g.drawLine ({ polar (c, 12.0f, a), polar (c, 43.0f, a) }, 3.0f);
    });
}
} // namespace Art
