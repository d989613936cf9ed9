#pragma once

// The look of one knob, fader or band slider of the front panel: drawn from
// the film strip or cap image the artwork loader hands in, else with vector
// drawing chosen by its type. It also lays out the slider and runs the small
// value label that fades in under the control while the pointer is over it.

#include "panel/SliderListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace LAFs
{
class SliderLAF : public juce::Component
    , public juce::LookAndFeel_V4
    , public juce::MultiTimer
    , public juce::Label::Listener
    , public juce::KeyListener
    , public q57::SliderListener
{
public:
    enum SliderTypes : int
    {
        delayA = 13, // DELAY A, PAN A
        delayB = 14, // DELAY B, PAN B
        adjust = 15, // DELAY ADJUST, pad TUNE, pad GAIN
        multiply = 16,
        vcoRate = 18,
        vcoDepth = 19,
        shape = 20,
        mixIn = 21,
        mixAux = 22,
        mixA = 23,
        mixB = 24,
        mixMaster = 25,
        rolloffA = 26,
        rolloffB = 27,
        lowCutA = 28,
        lowCutB = 29,
        pitch = 30,
    };

    // The value label's timers.
    enum TimerIds
    {
        fadeInTimer = 0,
        fadeOutTimer = 1,
        leaveCheckTimer = 2,
    };

    // The flag is kept for the callers' sake and changes nothing.
    SliderLAF (SliderTypes type, bool);
    ~SliderLAF() override;

    // Whether the value label is wanted; applied to the slider at once when
    // it is known, and again at the next paint.
    void setShowValue (bool on);

    // Sets the slider up as its first paint would (the value box, the
    // listeners), once it is laid out. Done before its window shows, the
    // first paint finds nothing to lay out again while it is on screen.
    void prepare (juce::Slider&);

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;
    void labelTextChanged (juce::Label*) override {}
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) override {}
    void timerCallback (int timerId) override;
    void sliderValueChanged (juce::Slider*) override {}
    bool keyPressed (const juce::KeyPress&, juce::Component*) override { return false; }
    void editorShown (juce::Label*, juce::TextEditor&) override {}
    void editorHidden (juce::Label*, juce::TextEditor&) override {}

    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override {}
    void mouseUp (const juce::MouseEvent&) override {}
    void mouseDoubleClick (const juce::MouseEvent&) override {}

    // The type's (light, dark) colour pair of the vector drawings.
    static juce::Colour lightColourOf (SliderTypes);
    static juce::Colour darkColourOf (SliderTypes);

    SliderTypes sliderType;
    bool showValue = false;
    // Keep a row under the control for the value label.
    bool reserveValueRow = false;
    bool needsSetup = true;
    // The slider this look listens to (a safe pointer: sliders may go first).
    juce::Component::SafePointer<juce::Slider> attachedSlider;
    int frameCount = 0;
    juce::Array<juce::Image> frames;
    // The slider's text box; the slider owns it and may replace it.
    juce::Component::SafePointer<juce::Label> valueLabel;
    juce::Component::SafePointer<juce::Slider> slider;
    juce::Font valueFont;
    juce::Image capImage;
    float capOffsetX = 0.0f, capOffsetY = 0.0f;
    // Inset of the slider area on every side when a value row is reserved.
    int valueRowInset = 0;
    // How far the value box is lifted above its row (the output mix faders,
    // whose box would otherwise sit on the legend below them).
    int valueBoxLift = 0;

private:
    void runSetup (juce::Slider&);
    void attachTo (juce::Slider&);
    void detach();
    void applyTextBoxStyle (bool on);
    void showLabelSoon();
    bool isHoverType() const { return sliderType == vcoRate || sliderType == vcoDepth || sliderType == shape; }

    void drawPlainKnob (juce::Graphics&, juce::Rectangle<float> square, float angle, juce::Slider&);
    void drawRingKnob (juce::Graphics&, juce::Rectangle<float> square, float angle, juce::Slider&);
    void drawShapeSelector (juce::Graphics&, juce::Slider&);
    void drawFader (juce::Graphics&, float x, float y, float width, float height, float sliderPos);
    void drawBand (juce::Graphics&, float x, float y, float width, float height, float sliderPos, juce::Slider&);

    JUCE_DECLARE_NON_COPYABLE (SliderLAF)
};

// The SHAPE position (0..3) at a point of the slider's own coordinates, -1
// when the point is outside the slider.
int shapePositionAt (juce::Slider&, juce::Point<float> local);

// The SHAPE position under the pointer, -1 when the pointer is not over it.
int shapePositionUnderMouse (juce::Slider&);
} // namespace LAFs
