#pragma once

// The readouts, meters, pad and algorithm grid of the panel as the panel
// holds them today: each stands at its place, takes the hooks the panel
// installs and draws nothing over the printed face yet. Their own drawing,
// polling timers and menus come with the readouts, meters, pad and
// algorithm issues; until then the background shows through.

#include "panel/widgets/PanelWidgets.h"

#include <juce_gui_basics/juce_gui_basics.h>

class PluginProcessor;

namespace q57panel
{
// A readout that takes no clicks (meters, LEDs, the strobe).
class PassiveReadout : public juce::Component
{
public:
    PassiveReadout() { setInterceptsMouseClicks (false, false); }
};

class LedDisplay : public juce::Component
{
public:
    explicit LedDisplay (PluginProcessor&) {}
};

class TrimScrubber : public juce::Component
{
public:
    explicit TrimScrubber (PluginProcessor&) {}
    // The panel shows the loop actions' messages through this.
    std::function<void (const juce::String&)> onMessage;
};

class Strobe : public PassiveReadout
{
};

class HeadroomLeds : public PassiveReadout
{
public:
    explicit HeadroomLeds (PluginProcessor&) {}
};

class OverloadLed : public PassiveReadout
{
public:
    explicit OverloadLed (PluginProcessor&) {}
};

class ScLed : public PassiveReadout
{
};

class RecircZones : public PassiveReadout
{
};

class TriggerPad : public juce::Component
{
public:
    explicit TriggerPad (PluginProcessor&) {}

    std::function<bool()> isLearnMode;
    std::function<void()> onLearnClick;
    std::function<juce::String()> mappingText;
    std::function<void()> onMidiForget;
};

// The algorithm grid is a slider over "vl_q57_algo_s"; until its own drawing
// and grid clicks arrive it is drawn by the background and takes no clicks,
// so the attachment still follows the parameter.
class AlgorithmTable : public MappableSlider
{
public:
    AlgorithmTable()
    {
        setSliderStyle (juce::Slider::LinearHorizontal);
        setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        setInterceptsMouseClicks (false, false);
    }
    void paint (juce::Graphics&) override {}

    // The cell under the pointer (0 to 5, -1 for none), which the help line
    // names; the grid's own mouse handling keeps it.
    int hoverCell = -1;
};

class AlgorithmChart : public PassiveReadout
{
public:
    explicit AlgorithmChart (AlgorithmTable& t)
        : table (t)
    {}

    void setLevels (float a, float b)
    {
        if (a == levelA && b == levelB)
            return;
        levelA = a;
        levelB = b;
        repaint();
    }

    AlgorithmTable& table;
    float levelA = 0.0f, levelB = 0.0f;
};
} // namespace q57panel
