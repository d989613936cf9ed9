#pragma once

// Small helpers of the look-and-feel tests: in-process renders into software
// images and colour comparisons with a tolerance for anti-aliasing.

#include "panel/looks/SliderLAF.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <memory>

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
// One slider with its own look, sized and ready to paint.
struct SliderRig
{
    SliderRig (LAFs::SliderLAF::SliderTypes type, juce::Slider::SliderStyle style, int width, int height)
        : laf (std::make_unique<LAFs::SliderLAF> (type, false))
    {
        slider.setSliderStyle (style);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        slider.setLookAndFeel (laf.get());
        slider.setRange (0.0, 1.0);
        slider.setBounds (0, 0, width, height);
    }

    ~SliderRig() { slider.setLookAndFeel (nullptr); }

    // A transparent cap image with a white 3 x 3 mark about its anchor.
    void giveMarkedCap (int width, int height, float anchorX, float anchorY)
    {
        auto cap = blankImage (width, height);
        cap.clear ({ (int) anchorX - 1, (int) anchorY - 1, 3, 3 }, juce::Colours::white);
        laf->capImage = cap;
        laf->capOffsetX = anchorX;
        laf->capOffsetY = anchorY;
        slider.resized();
    }

    juce::Image paintAt (double value)
    {
        slider.setValue (value, juce::dontSendNotification);
        return render (slider);
    }

    std::unique_ptr<LAFs::SliderLAF> laf;
    juce::Slider slider;
};

} // namespace looktest

// Prints a colour as its ARGB hex value in failure messages.
namespace juce
{
inline void PrintTo (const Colour& colour, std::ostream* os)
{
    *os << colour.toDisplayString (true).toStdString();
}
} // namespace juce
