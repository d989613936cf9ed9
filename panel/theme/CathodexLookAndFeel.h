#pragma once

// The editor's look-and-feel built on its theme: the theme's colours for
// windows, labels, text buttons and slider text boxes, the theme face as the
// default sans-serif face, and sliders drawn in thin ramp-coloured lines.

#include "panel/theme/CathodexTheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

class CathodexLookAndFeel : public juce::LookAndFeel_V4
{
public:
    // The theme must outlive the look-and-feel.
    explicit CathodexLookAndFeel (CathodexTheme&);

    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;

    CathodexTheme& theme;
};
