#pragma once

// The help line of every control, readout and lamp of the front panel: one
// provider per control, each composing its sentence afresh from the live
// values of the unit, and the value lookups the editor's texts use.

#include "panel/help/SwingCalculator.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

class PluginProcessor;
class Q57Panel;

namespace q57panel
{
// A parameter's value text as the host shows it, with every "∞" written
// "inf"; empty for an ID the tree does not know.
juce::String paramValueText (juce::AudioProcessorValueTreeState&, const juce::String& parameterId);

// The HEADROOM figure: one decimal, -60 at the lowest (and for a value that
// is not a number), 0.0 within 0.05 dB of 0.
juce::String headroomFigure (float decibels);

// The inputs of the DEPTH line for both taps, read from the processor.
void readSwingKeys (PluginProcessor&, SwingKey& tapA, SwingKey& tapB);

// Registers the panel's fifty-six help entries, in the panel's order.
void registerPanelHelpLines (Q57Panel&);

// The editor's value lookup: the current A/B slot (0 = A, 1 = B) for
// "tt_abslot", else the natural value of the parameter with that ID, 0 for
// an unknown ID.
std::function<float (const juce::String&)> makeTooltipValueLookup (PluginProcessor&);
} // namespace q57panel
