#pragma once

// The look of one toggle button of the front panel or of the editor's A/B
// bar, chosen by a type code. A button is drawn from the two-frame image the
// artwork loader hands in, or, without one, entirely with vector drawing.

#include <juce_gui_basics/juce_gui_basics.h>

namespace LAFs
{
class ButtonLAF : public juce::Component
    , public juce::LookAndFeel_V4
    , public juce::MultiTimer
    , public juce::Button::Listener
{
public:
    // The type codes the panel and the editor use.
    enum Codes
    {
        infoDump = 0,
        syncKey = 36,
        phaseIn = 37,
        phaseDelayA = 38,
        phaseDelayB = 39,
        repeatHold = 40,
        mute = 41,
        muteOut = 44,
        delayBypass = 45,
        sidechain = 46,
        snapMode = 47,
        triggerSend = 48,
        ram = 49,
        emulation = 50,
        gear = 51,
        power = 52,
        midiLearn = 53,
        abSlot = 54,
        abCopy = 55,
        echoOut = 56,
        inputGain = 57,
    };

    // Which state shows onImage.
    enum ImageModes
    {
        onWhenLit = 0,
        onWhenOff = 1,
        onWhenPressed = 2,
    };

    // Both flags are kept for the callers' sake and change nothing.
    ButtonLAF (int buttonType, bool, bool);
    ~ButtonLAF() override;

    // The reference size; only the height is read (by the generic drawing).
    // An inner size of 0 or less defaults to the size, a centre of 0 or less
    // to half of it.
    void setGeometry (float newWidth, float newHeight, float newInnerWidth = 0.0f, float newInnerHeight = 0.0f,
                      float newCentreX = 0.0f, float newCentreY = 0.0f);

    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;

    void timerCallback (int timerId) override;
    void buttonClicked (juce::Button*) override;

    void mouseMove (const juce::MouseEvent&) override {}
    void mouseEnter (const juce::MouseEvent&) override {}
    void mouseExit (const juce::MouseEvent&) override {}
    void mouseDown (const juce::MouseEvent&) override {}
    void mouseDrag (const juce::MouseEvent&) override {}
    void mouseUp (const juce::MouseEvent&) override {}
    void mouseDoubleClick (const juce::MouseEvent&) override {}

    int buttonType;
    // DELAY BYPASS: the bypass is in and clears the repeats (lamp orange).
    bool clearsRepeats = false;
    // ECHO OUT: the host has no Echo bus active (lamp orange).
    bool echoBusOff = false;
    float imageOpacity = 1.0f;
    juce::Image offImage, onImage;
    int imageMode = onWhenLit;
    // The button last drawn; this look listens to it.
    juce::Component::SafePointer<juce::Button> currentButton;
    float width = 90.0f, height = 90.0f, innerWidth = 0.0f, innerHeight = 0.0f;
    float centreX = 0.0f, centreY = 0.0f;
    int flashMs = 100;

    // The flash-off timer of the generic codes.
    static constexpr int flashTimerId = 3;

private:
    void attachTo (juce::Button&);
    void drawLegendButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down);
    void drawVectorLook (juce::Graphics&, juce::ToggleButton&, juce::Rectangle<float> bounds, bool lit,
                         bool highlighted, bool down);
    void drawGeneric (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down);

    JUCE_DECLARE_NON_COPYABLE (ButtonLAF)
};
} // namespace LAFs
