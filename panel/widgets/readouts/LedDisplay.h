#pragma once

// The seven-segment window above the centre of the panel: the delays of
// taps A and B (milliseconds, or note values under DELAY SYNC), the trimmed
// loop's length, an OVR warning per tap and three marks (REPEAT HOLD, a
// prime delay time, DELAY ADJUST off calibration). Everything is read from
// the processor's mirrors and the engine's flags; an 8 Hz tick repaints
// when what is shown changed.

#include "panel/widgets/readouts/ReadoutSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

class PluginProcessor;

namespace q57panel
{
class LedDisplay : public juce::Component
    , public juce::Timer
{
public:
    // What the display reads.
    struct Inputs
    {
        bool delaySync = false;
        int multiplyChoice = 0; // 0..3 for 1X .. 8X
        int stepA = 1, stepB = 1;
        bool ram2048 = false;
        float trimStart = 0.0f, trimEnd = 1.0f;
        bool hold = false;
        float adjust = 0.0f;
        bool idle = true;
        bool tooLongA = false, tooLongB = false;
    };

    // What the display shows.
    struct Shown
    {
        juce::String textA, textB, textLoop;
        bool ovrA = false, ovrB = false;
        bool holdMark = false, primeMark = false, adjustMark = false;

        bool operator== (const Shown& o) const
        {
            return textA == o.textA && textB == o.textB && textLoop == o.textLoop && ovrA == o.ovrA && ovrB == o.ovrB
                   && holdMark == o.holdMark && primeMark == o.primeMark && adjustMark == o.adjustMark;
        }
        bool operator!= (const Shown& o) const { return ! (*this == o); }
    };

    explicit LedDisplay (PluginProcessor&);

    static Shown compute (const Inputs&);
    // A tap's text under DELAY SYNC; forced is set when the multiplied
    // delay has no note value (the tap then reads "1/1d" and shows OVR).
    static juce::String syncText (int step, int multiplyChoice, bool& forced);
    static bool isPrime (int n);

    Inputs readInputs (uint32_t nowMs) const;
    Shown current() const { return compute (readInputs (clock())); }

    void paint (juce::Graphics&) override;
    void timerCallback() override;
    void parentHierarchyChanged() override { joinPanelTick (*this, *this); }

    PluginProcessor& processor;
    MillisClock clock = systemMillis();
    juce::Image markOff, markOn;
    Shown shown;
    RepaintLog repaints;
};
} // namespace q57panel
