#pragma once

// Font and text-width helpers of the GUI foundation, each the one place a
// JUCE 7 form stands in for its newer spelling:
//   defaultSansFont       juce::Font (juce::FontOptions (height))
//   stringWidth           a shaped run's width (JUCE 7: Font::getStringWidthFloat)
//   singleLineTextWidth   a TextLayout of an AttributedString with no width limit

#include <juce_graphics/juce_graphics.h>

namespace q57::text
{
// The default sans-serif typeface (whatever the current default
// look-and-feel maps it to) at the given height in pixels.
juce::Font defaultSansFont (float height);

// The advance of a single line of text in the given font, in pixels.
float stringWidth (const juce::Font& font, const juce::String& text);

// The width of text laid out as one line without a width limit in the
// text-layout facility's default font.
float singleLineTextWidth (const juce::String& text);
} // namespace q57::text
