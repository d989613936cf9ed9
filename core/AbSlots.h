#pragma once

#include "core/PresetSnapshot.h"

#include <juce_core/juce_core.h>

#include <map>

class PluginProcessor;

// The two in-memory A/B compare slots. Message thread only; never saved.
class AbSlotStore
{
public:
    struct SlotPreset
    {
        juce::File file;
        juce::String name;
        juce::int64 modificationTime = 0;
    };

    explicit AbSlotStore (PluginProcessor& owner);

    // 0: nothing happened; 1: the empty target took a copy of the current
    // state; 2: the target's stored state was applied.
    int switchTo (int target);
    void copyCurrentToOther();
    void captureCurrent (const juce::String& name);
    void seedBoth (const juce::String& name);
    void renamePresetPath (const juce::File& from, const juce::File& to);
    std::map<juce::String, float> captureBaseline() const;

    void reset();

    PluginProcessor& processor;
    q57::PresetSnapshot snapshots[2];
    bool slotValid[2] { false, false };
    int32_t currentSlot = 0;
    juce::String slotNames[2] { "INIT", "INIT" };
    std::map<juce::String, float> baselines[2];
    SlotPreset slotPresets[2];

private:
    SlotPreset loadedRecord() const;
};
