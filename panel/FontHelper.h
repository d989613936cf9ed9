#pragma once

// The one place where the GUI makes a font from a typeface and a height.
//
// JUCE 7 has no FontOptions: a font is built from a typeface and then given
// its height. Every GUI layer goes through these two functions, so the day
// the framework offers FontOptions only this file changes.

#include <juce_graphics/juce_graphics.h>

namespace q57
{
// A font of `typeface` whose height is `height` (the same height measure as
// juce::Font::getHeight). A null typeface gives the default sans-serif face
// at that height, so a missing embedded face still draws text.
inline juce::Font fontWithHeight (const juce::Typeface::Ptr& typeface, float height)
{
    const auto base = typeface != nullptr ? juce::Font (typeface) : juce::Font();
    return base.withHeight (height);
}

// A typeface read from font file data held in memory (the embedded fonts);
// null when there is no data.
inline juce::Typeface::Ptr typefaceFromData (const void* data, int size)
{
    if (data == nullptr || size <= 0)
        return nullptr;
    return juce::Typeface::createSystemTypefaceFor (data, static_cast<size_t> (size));
}

// The default sans-serif face of the current look-and-feel at `height`.
inline juce::Font fontWithHeight (float height)
{
    return juce::Font().withHeight (height);
}
} // namespace q57
