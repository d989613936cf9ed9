#pragma once

// One sound in memory: the parameter values in natural units (choice index
// and on/off as 0, 1, ...) with the preset's name, note and tags. A plain
// copyable record; the processor captures and applies it, the preset files,
// the A/B slots, the browser and the editor pass it around.

#include <juce_core/juce_core.h>

#include <map>

namespace q57
{
struct PresetSnapshot
{
    juce::String name;
    juce::String note;
    juce::StringArray tags;
    juce::int32 formatNumber = 1;
    std::map<juce::String, float> values;        // parameter ID -> value, ascending ID order
    std::map<juce::String, juce::String> extras; // further text entries by ID
};
} // namespace q57
