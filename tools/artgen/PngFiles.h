// PNG files of the artwork, written with libpng: 8-bit RGBA, or palette
// images of at most 256 colours (with per-entry alpha when needed).

#pragma once

#include <juce_graphics/juce_graphics.h>

namespace Art
{
bool writeRgbaPng (const juce::Image& image, const juce::File& file);
// asWritten, when given, receives the picture as the palette renders it.
bool writePalettePng (const juce::Image& image, const juce::File& file, juce::Image* asWritten = nullptr);
} // namespace Art
