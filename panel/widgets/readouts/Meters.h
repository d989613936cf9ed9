#pragma once

// The small timer-driven lamps of the panel: the headroom column, the
// overload LED, the side-chain lamp, the runaway zones beside RECIRCULATE
// A and B, and the strobe disc beside PITCH. Each polls the processor and
// the engine's published values, keeps what it shows and repaints only when
// that changes (the strobe while it turns); none of them acts while the
// panel has paused its widgets. On the panel they run on its tick (the
// strobe on a 60 Hz timer of its own only while it turns); elsewhere each on
// its own timer. tick() is the timer's work with the time given, so it can
// be run by hand.

#include "panel/widgets/readouts/ReadoutSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

class PluginProcessor;

namespace q57panel
{
class HeadroomLeds : public juce::Component
    , public juce::Timer
{
public:
    static constexpr uint32_t holdMs = 250;

    explicit HeadroomLeds (PluginProcessor&);

    void tick (uint32_t nowMs);
    void timerCallback() override { tick (clock()); }
    void paint (juce::Graphics&) override;
    void parentHierarchyChanged() override { joinPanelTick (*this, *this); }

    bool topLit() const { return litCount == 5 || holdLit; }
    // LED k from the top (0 is 0 dB, 4 is -40 dB) and where it is drawn.
    bool isLit (int k) const;
    static juce::Rectangle<int> ledBounds (int k);

    PluginProcessor& processor;
    MillisClock clock = systemMillis();
    juce::Image offImage, onImage;
    int litCount = 0;
    int lastPeakCount = 0;
    uint32_t holdStartMs = 0;
    bool holdArmed = false;
    bool holdLit = false;
    RepaintLog repaints;
};

class OverloadLed : public juce::Component
    , public juce::Timer
{
public:
    enum State
    {
        off = 0,
        amber = 1,
        red = 2
    };

    explicit OverloadLed (PluginProcessor&);

    void timerCallback() override;
    void paint (juce::Graphics&) override;
    void parentHierarchyChanged() override { joinPanelTick (*this, *this); }

    // The amber LED: the lit red image with green raised to 0.62 of red.
    static juce::Image amberFrom (const juce::Image& redLed);

    PluginProcessor& processor;
    juce::Image offImage, redImage, amberImage;
    int state = off;
    int lastAmberCount = 0, lastRedCount = 0;
    int amberHold = 0, redHold = 0;
    RepaintLog repaints;
};

class ScLed : public juce::Component
    , public juce::Timer
{
public:
    explicit ScLed (PluginProcessor&);

    void tick (uint32_t nowMs);
    void timerCallback() override { tick (clock()); }
    void paint (juce::Graphics&) override;
    void parentHierarchyChanged() override { joinPanelTick (*this, *this); }

    PluginProcessor& processor;
    MillisClock clock = systemMillis();
    int state = 0; // 0 off, 1 on without signal, 2 on with signal
    RepaintLog repaints;
};

class RecircZones : public juce::Component
    , public juce::Timer
{
public:
    static constexpr int travel = 144;

    explicit RecircZones (PluginProcessor&);

    // The fraction of a RECIRCULATE fader's travel above which the loop gain
    // exceeds 1 (2: no zone) for the algorithm, the Delay Multiply choice,
    // the other tap's RECIRCULATE and the master term g.
    static double computeZones (int algorithm, int multiplyChoice, double other, double g);
    // The pot model: RECIRCULATE's gain at a fader position.
    static double recirculationGain (double position);
    // INPUT MIX MASTER's term in the loop gain.
    static double masterTerm (double master);

    void timerCallback() override;
    void paint (juce::Graphics&) override;
    void parentHierarchyChanged() override { joinPanelTick (*this, *this); }

    PluginProcessor& processor;
    int algorithm = -1;
    int rowA = -1, rowB = -1;
    RepaintLog repaints;

private:
    // What the rows were last worked out from: the same again changes nothing.
    float lastInputs[5] {};
    bool inputsKnown = false;
};

class Strobe : public juce::Component
    , public juce::Timer
{
public:
    using HiResClock = std::function<double()>;

    explicit Strobe (PluginProcessor&);

    // The fraction of a semitone the echo is off, -1..1 (sharp positive).
    static double detune (double pitchSemitones, int multiplyChoice, double tuneCents);

    void tick (double nowMs);
    // The panel's beat: a still disc is looked at 30 times a second; once it
    // turns, its own timer moves it 60 times a second until it stands again.
    void panelTick();
    void timerCallback() override;
    void paint (juce::Graphics&) override;
    void parentHierarchyChanged() override;

    PluginProcessor& processor;
    HiResClock clock = [] { return juce::Time::getMillisecondCounterHiRes(); };
    float phase = 0.0f;
    double lastMillis = 0.0;
    bool turning = false; // the last tick moved the disc
    bool onPanel = false;
    // The inputs of the last detune worked out, and its value: the same
    // inputs again give the same detune.
    double detunePitch = 0.0, detuneTune = 0.0, lastDetune = 0.0;
    int detuneMultiply = 0;
    bool detuneKnown = false;
    RepaintLog repaints;
};
} // namespace q57panel
