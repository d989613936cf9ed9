#pragma once

// Text-width helpers of the GUI foundation, each the one place a JUCE 7
// form stands in for its newer spelling (fonts themselves come from
// panel/FontHelper.h):
//   stringWidth           a shaped run's width (JUCE 7: Font::getStringWidthFloat)
//   singleLineTextWidth   a TextLayout of an AttributedString with no width limit

#include <juce_graphics/juce_graphics.h>

namespace q57::text
{
// The advance of a single line of text in the given font, in pixels.
float stringWidth (const juce::Font& font, const juce::String& text);

// The width of text laid out as one line without a width limit in the
// text-layout facility's default font.
float singleLineTextWidth (const juce::String& text);
} // namespace q57::text
