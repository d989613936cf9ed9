#pragma once

// The front panel's own widgets: knobs and faders that route clicks to MIDI
// learn and shape their drags, the band sliders that share one track per
// tap, the floating value chip, the panel's toggle buttons, the clickable
// scale legends, the SHAPE press recorder and the lamps beside five keys.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class PluginProcessor;

namespace q57panel
{
class ValueChip;

// Rotary drag sensitivity: a full sweep takes `basePixels` x dragScale
// screen pixels whatever the zoom. A display scale of 0 or one that is not
// finite counts as 1; the result is at least 1.
int rotaryDragSensitivity (float basePixels, float dragScale, float displayScale);

class MappableSlider : public juce::Slider
{
public:
    MappableSlider() = default;

    std::function<bool()> isLearnMode;
    std::function<void()> onLearnClick;
    std::function<bool()> onContextClick;
    float dragScale = 1.0f;
    bool fineDragWithAlt = false;
    bool noKeySwapOnDrag = false;
    std::function<void (const juce::MouseEvent&)> onAnyMouseDown;
    ValueChip* valueChip = nullptr;
    juce::String paramId;
    juce::Rectangle<int> chipBounds;
    float hitCentreX = 0.0f, hitCentreY = 0.0f;
    float hitInnerRadius = 0.0f, hitOuterRadius = 0.0f;
    float hitEarRadius = 0.0f;
    float hitGapDegrees = 0.0f;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    bool hitTest (int x, int y) override;

    bool learnModeOn() const { return isLearnMode != nullptr && isLearnMode(); }

protected:
    // Keeps Ctrl (the panel's coupling key) from switching a drag into
    // velocity mode.
    void holdVelocityModeOff();

private:
    // A right press the framework slider took as an ordinary press: its
    // release must reach the slider as well, or the drag notification (a
    // host gesture) it opened would stay open.
    bool rightPressPassedOn = false;

    JUCE_DECLARE_NON_COPYABLE (MappableSlider)
};

class BandSlider : public MappableSlider
{
public:
    juce::Slider* partner = nullptr;
    bool isLowCut = false;
    bool coupledDrag = false;
    std::function<double (double)> bandMapping;
    bool bandNoKeySwapOnDrag = true;

    // The shared track: 20 Hz to 800 Hz linear over the first 12/67, then
    // logarithmic to 15 kHz.
    static double trackProportionOf (double hz);
    static double trackValueAt (double proportion);

    double valueToProportionOfLength (double value) override;
    double proportionOfLengthToValue (double proportion) override;
    void valueChanged() override;
    void paint (juce::Graphics&) override;
    bool hitTest (int x, int y) override;
    void mouseDrag (const juce::MouseEvent&) override;

private:
    // Where the partner's thumb is drawn, in this slider's coordinates.
    double partnerThumbX() const;
};

class ValueChip : public juce::Label
    , public juce::Label::Listener
    , public juce::MultiTimer
{
public:
    enum TimerIds
    {
        fadeInTimer = 7,
        fadeOutTimer = 8,
        holdTimer = 9,
    };

    explicit ValueChip (PluginProcessor&);
    ~ValueChip() override;

    void showFor (MappableSlider* slider, const juce::String& id, juce::Rectangle<int> bounds, bool force);
    void hideNow();

    void timerCallback (int timerId) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void labelTextChanged (juce::Label*) override;

    PluginProcessor& processor;
    bool showValues = true;
    MappableSlider* shownSlider = nullptr;
    juce::String paramId;

private:
    juce::String currentValueText() const;
    void stopAll();

    JUCE_DECLARE_NON_COPYABLE (ValueChip)
};

class RightClickButton : public juce::ToggleButton
{
public:
    RightClickButton() = default;
    explicit RightClickButton (const juce::String& buttonText)
        : juce::ToggleButton (buttonText)
    {}

    std::function<void()> onRightClick;
    juce::Rectangle<int> hitArea;
    std::function<bool()> isLearnMode;
    std::function<void()> onLearnClick;
    std::function<bool (const juce::MouseEvent&)> onContextClick;
    std::function<void (const juce::MouseEvent&)> onBeforeClick;
    std::function<void()> onAfterClick;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool hitTest (int x, int y) override;

private:
    bool learnModeOn() const { return isLearnMode != nullptr && isLearnMode(); }
};

class ScaleLabel : public juce::Component
{
public:
    ScaleLabel (MappableSlider& targetSlider, double valueToSet)
        : target (&targetSlider),
          value (valueToSet)
    {}

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    MappableSlider* target;
    double value;
    bool hovered = false;
};

class ShapePress : public juce::MouseListener
{
public:
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    bool pressed = false;
    int pressedIndex = 0;
};

class Lamp : public juce::Component
{
public:
    explicit Lamp (juce::ToggleButton& ownButton);

    void paint (juce::Graphics&) override;

    juce::ToggleButton& button;
    bool lit = false;
    juce::Image offImage, onImage;
};
} // namespace q57panel
