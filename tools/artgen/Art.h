// Shared pieces of the artwork generator: the fonts, the drawing helpers and
// one function per image of the resource folder.

#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace Art
{
//==============================================================================
// Fonts: the embedded Inter faces, loaded from the given files by main().
void loadFonts (const juce::File& regular, const juce::File& semiBoldItalic);
juce::Font legendFont (float height);
juce::Font brandFont (float height);

// Stops the generator when a glyph of the text is missing from the font's
// face: no legend may come out as a box.
void requireGlyphs (const juce::Font& font, const juce::String& text);

// Text in a box, every glyph checked first.
void drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box,
               juce::Justification justification, const juce::Font& font, juce::Colour colour);

// Letter-spaced text centred on a point (engraved legends), glyphs checked.
void drawSpaced (juce::Graphics& g, const juce::String& text, juce::Point<float> centre,
                 const juce::Font& font, float tracking, juce::Colour colour);

//==============================================================================
// Geometry. Angles run clockwise from straight up, as the knobs turn.
juce::Point<float> polar (juce::Point<float> centre, float radius, float angle);

// The rotary arcs the panel gives its knobs.
struct Arc
{
    float start, end;
};
// JUCE's default arc (1.2 pi to 2.8 pi): every knob without its own.
constexpr Arc defaultArc { 3.7699111843f, 8.7964594300f };
// VCO RATE: 210 to 510 degrees.
constexpr Arc rateArc { 3.665191650390625f, 8.901179313659668f };
// DELAY MULTIPLY: 2 pi -/+ 0.9.
constexpr Arc multiplyArc { 5.383185386657715f, 7.183185577392578f };

// The pointer angle that frame i of n shows: the slider look picks frame
// lround((n - 1) p) for position p, which sits at start + p (end - start).
float frameAngle (Arc arc, int frame, int frames);

//==============================================================================
// Images.
juce::Image makeImage (int width, int height);
// Frames of equal size stacked top to bottom.
juce::Image stack (const std::vector<juce::Image>& frames);

// A soft shadow of a path, blurred by radius, drawn at an offset.
void shadow (juce::Graphics& g, const juce::Path& path, juce::Colour colour, int radius, juce::Point<int> offset);

// Fine grain over an area (mottled plastic, brushed metal): deterministic.
void grain (juce::Graphics& g, juce::Rectangle<int> area, float amount, juce::uint32 seed, bool brushed);

//==============================================================================
// Colour families of the caps and knobs.
struct Scheme
{
    juce::Colour light, mid, dark;
};
Scheme red();
Scheme yellow();
Scheme blue();
Scheme green();
Scheme white();
Scheme black();

//==============================================================================
// The images, one function each (sizes and frames as resources/ lists them).
juce::Image lcdMark();
juce::Image routingChart (int algorithm); // 0 Classic .. 5 Criss-X
juce::Image led();
juce::Image roundKey();
juce::Image muteKey();
juce::Image powerKey();
juce::Image triggerPad();
juce::Image multiplyKnob();
juce::Image delayKnob (const Scheme& scheme);
juce::Image rateRing();
juce::Image depthKnob();
juce::Image adjustKnob();
juce::Image smallKnob (const Scheme& scheme);
juce::Image bandCap (const Scheme& scheme);
juce::Image pitchCap();
juce::Image faderCap (const Scheme& scheme);
juce::Image leverSwitch (const Scheme& scheme);
juce::Image background();
} // namespace Art
