#pragma once

// Small helpers of the look-and-feel tests: in-process renders into software
// images and colour comparisons with a tolerance for anti-aliasing.

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

namespace looktest
{
// A transparent ARGB image of the given size.
inline juce::Image blankImage (int width, int height)
{
    return juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
}

// The component painted alone into a fresh image of its size.
inline juce::Image render (juce::Component& component)
{
    auto image = blankImage (component.getWidth(), component.getHeight());
    juce::Graphics g (image);
    component.paintEntireComponent (g, true);
    return image;
}

// True when every channel of a lies within tolerance of b's.
inline bool near (juce::Colour a, juce::Colour b, int tolerance = 6)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}

// top drawn at alpha over an opaque bottom.
inline juce::Colour over (juce::Colour bottom, juce::Colour top, float alpha)
{
    return bottom.interpolatedWith (top.withAlpha (1.0f), alpha);
}

// A solid image whose red channel names it (frames, caps of the tests).
inline juce::Image solidImage (int width, int height, juce::Colour colour)
{
    auto image = blankImage (width, height);
    image.clear (image.getBounds(), colour);
    return image;
}
} // namespace looktest

// Prints a colour as its ARGB hex value in failure messages.
namespace juce
{
inline void PrintTo (const Colour& colour, std::ostream* os)
{
    *os << colour.toDisplayString (true).toStdString();
}
} // namespace juce
