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

// The pixels of a that differ from colour by more than tolerance in some
// channel.
inline int pixelsDifferingFrom (const juce::Image& a, juce::Colour colour, int tolerance = 16)
{
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            count += near (a.getPixelAt (x, y), colour, tolerance) ? 0 : 1;
    return count;
}

// The pixels at which two images of one size differ by more than tolerance.
inline int pixelsDiffering (const juce::Image& a, const juce::Image& b, int tolerance = 16)
{
    int count = 0;
    for (int y = 0; y < juce::jmin (a.getHeight(), b.getHeight()); ++y)
        for (int x = 0; x < juce::jmin (a.getWidth(), b.getWidth()); ++x)
            count += near (a.getPixelAt (x, y), b.getPixelAt (x, y), tolerance) ? 0 : 1;
    return count;
}

// The brightness of a colour drawn over black (its alpha counts).
inline float brightness (juce::Colour c)
{
    return c.getBrightness() * c.getFloatAlpha();
}

// The brightest pixel of an image.
inline float brightest (const juce::Image& a)
{
    float most = 0.0f;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            most = juce::jmax (most, brightness (a.getPixelAt (x, y)));
    return most;
}

// The mean difference, in the largest channel, of the pixels at which two
// images of one size differ at all.
inline float meanDifference (const juce::Image& a, const juce::Image& b)
{
    double sum = 0.0;
    int count = 0;
    for (int y = 0; y < juce::jmin (a.getHeight(), b.getHeight()); ++y)
        for (int x = 0; x < juce::jmin (a.getWidth(), b.getWidth()); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            const int d = juce::jmax (std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                      std::abs (p.getBlue() - q.getBlue()));
            if (d > 0)
            {
                sum += d;
                ++count;
            }
        }
    return count > 0 ? (float) (sum / count) : 0.0f;
}

// True when every pixel lies within tolerance of the first.
inline bool isFlat (const juce::Image& a, int tolerance = 8)
{
    return a.isNull() || pixelsDifferingFrom (a, a.getPixelAt (0, 0), tolerance) == 0;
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
