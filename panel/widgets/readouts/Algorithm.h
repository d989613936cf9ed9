#pragma once

// The six routings on a 2 x 3 grid of lit cells, a slider over the
// Algorithm parameter in disguise (automation, MIDI learn and gestures work
// as for a knob), and beside it the chart: the routing's LCD picture with a
// glow at each tap that follows the tap's level.

#include "panel/widgets/PanelWidgets.h"
#include "panel/widgets/readouts/ReadoutSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace q57panel
{
class AlgorithmTable : public MappableSlider
{
public:
    AlgorithmTable();

    // The cell under a point: 3 x column + row.
    static int cellAt (juce::Point<int>);
    int selectedCell() const;
    // A cell's image area (the lower cells overlap the upper ones' shadows).
    static juce::Rectangle<int> cellBounds (int cell);

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override {}
    void mouseDoubleClick (const juce::MouseEvent&) override {}
    void paint (juce::Graphics&) override;

    int hoverCell = -1;
    juce::Image cellOff, cellOn;
    RepaintLog repaints;

private:
    void hoverAt (juce::Point<int>);
    void repaintCell (int cell);
    void selectAt (juce::Point<int>);
};

class AlgorithmChart : public juce::Component
    , public juce::Slider::Listener
{
public:
    static constexpr int segmentCount = 20;

    explicit AlgorithmChart (AlgorithmTable&);
    ~AlgorithmChart() override;

    // A linear amplitude as lit segments, 0..20 (non-finite reads as silence).
    static int segmentsFor (float amplitude);
    // The glow rectangle of tap A (0) or B (1) for an algorithm.
    static juce::Rectangle<int> tapSpot (int algorithm, int tap);

    void setLevels (float a, float b);
    void sliderValueChanged (juce::Slider*) override;
    void paint (juce::Graphics&) override;

    AlgorithmTable& table;
    juce::Image routingImages[6];
    int levelA = 0, levelB = 0;
    RepaintLog repaints;
};
} // namespace q57panel
