/*
 * Gives JUCE's standard widgets the theme's look in two ways. The constructor copies theme colours
 * into JUCE's colour table once, so those entries keep their values until they are set again. The
 * slider methods instead ask the theme for each colour while drawing, and layer their shapes from
 * dim to bright so that the current value ends up on top.
 */
#include "panel/theme/CathodexLookAndFeel.h"

#include "core/Palette.h"

#include <cmath>

CathodexLookAndFeel::CathodexLookAndFeel (CathodexTheme& t)
    : theme (t)
{
    const auto base = theme.getBaseColour();
    const auto normal = theme.levelColour (0.7f);
    const auto dim = theme.levelColour (0.3f);
    const auto bright = theme.levelColour (0.85f);

    setColour (juce::ResizableWindow::backgroundColourId, base);
    setColour (juce::DocumentWindow::textColourId, normal);
    setColour (juce::Label::textColourId, normal);
    setColour (juce::Label::backgroundColourId, juce::Colour (q57::palette::transparent));
    setColour (juce::TextButton::buttonColourId, base);
    setColour (juce::TextButton::textColourOffId, normal);
    setColour (juce::TextButton::textColourOnId, bright);
    setColour (juce::Slider::textBoxTextColourId, normal);
    setColour (juce::Slider::textBoxBackgroundColourId, base);
    setColour (juce::Slider::textBoxOutlineColourId, dim);

    // Fonts that ask for JUCE's default sans-serif face get the theme's typeface through this
    // look-and-feel.
    setDefaultSansSerifTypeface (theme.getTypeface());
}

// The button height is ignored, so tall and short buttons share one text size.
juce::Font CathodexLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return theme.makeFont (12.0f);
}

void CathodexLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                            float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                                            juce::Slider&)
{
    const float cx = (float) x + (float) width * 0.5f;
    const float cy = (float) y + (float) height * 0.5f;
    const float R = (float) juce::jmin (width, height) * 0.5f;
    // The 4 pixel inset leaves room for the arc stroke, which reaches 1.5 pixels beyond its
    // radius. A 48 by 48 knob has R 24, r 20 and a centre dot of radius 2.88; the dot stops
    // growing at 4.
    const float r = R - 4.0f;
    const float dot = juce::jmin (R * 0.12f, 4.0f);
    // Position 0 gives the start angle and 1 the end angle. With a range of 1.2 pi to 2.8 pi,
    // position 0.5 gives 2 pi, which points straight up.
    const float angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);
    const juce::PathStrokeType arcStroke (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    g.setColour (theme.levelColour (0.18f));
    g.drawEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r, 2.0f);

    juce::Path track;
    track.addCentredArc (cx, cy, r, r, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (theme.levelColour (0.3f));
    g.strokePath (track, arcStroke);

    juce::Path value;
    value.addCentredArc (cx, cy, r, r, 0.0f, rotaryStartAngle, angle, true);
    g.setColour (theme.levelColour (0.7f));
    g.strokePath (value, arcStroke);

    g.setColour (theme.levelColour (0.85f));
    // JUCE measures these angles clockwise from twelve o'clock and y grows downwards, hence sine
    // for x and minus cosine for y. This keeps the pointer's tip on the end of the value arc.
    g.drawLine (cx, cy, cx + r * std::sin (angle), cy - r * std::cos (angle), 2.0f);
    g.fillEllipse (cx - dot, cy - dot, 2.0f * dot, 2.0f * dot);
}

void CathodexLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                            float minSliderPos, float maxSliderPos,
                                            juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // Only the plain horizontal style is drawn here; vertical, bar and multi-thumb sliders keep
    // the stock drawing.
    if (style != juce::Slider::LinearHorizontal)
    {
        LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style,
                                          slider);
        return;
    }

    const float m = (float) y + 0.5f * (float) height;
    const float left = (float) x, right = (float) (x + width);
    // The middle of the track in pixels, whatever value lies there. On a track from 0 to 100, a
    // position of 30 draws the bar from 30 to 50.
    const float centre = (float) x + (float) width / 2.0f;

    g.setColour (theme.levelColour (0.3f));
    g.drawLine (left, m, right, m, 1.0f);

    // The value as a bar growing from the centre.
    if (std::abs (sliderPos - centre) > 0.5f)
    {
        g.setColour (theme.levelColour (0.7f));
        g.drawLine (juce::jmin (sliderPos, centre), m, juce::jmax (sliderPos, centre), m, 1.5f);
    }

    // Drawn after the bar, so the centre mark stays visible where the bar starts.
    g.setColour (theme.levelColour (0.4f));
    g.drawLine (centre, m - 2.5f, centre, m + 2.5f, 1.0f);

    g.setColour (theme.levelColour (0.85f));
    // The handle is a thin stem with a wider block over it. The stem needs the full extent, so the
    // cap of 8 comes after it: a height of 20 gives an 18 pixel stem and an 8 pixel block.
    float extent = (float) height - 2.0f;
    g.fillRect (sliderPos - 0.75f, m - extent / 2.0f, 1.5f, extent);
    extent = juce::jmin (extent, 8.0f);
    g.fillRect (sliderPos - 2.5f, m - extent / 2.0f, 5.0f, extent);
}
