/*
 * Keeps two sound states to compare and moves them in and out of the processor. The live state
 * belongs to the current slot but is stored there only when a method captures it, so switchTo
 * saves it before applying or filling the other slot. The loaded preset's file, name and time
 * travel with each slot and are read and written under the processor's presetMutex.
 */
#include "core/AbSlots.h"

#include "core/PluginProcessor.h"

AbSlotStore::AbSlotStore (PluginProcessor& owner)
    : processor (owner)
{}

void AbSlotStore::reset()
{
    for (int i = 0; i < 2; ++i)
    {
        snapshots[i] = {};
        slotValid[i] = false;
        slotNames[i] = "INIT";
        baselines[i].clear();
        slotPresets[i] = {};
    }
    currentSlot = 0;
}

AbSlotStore::SlotPreset AbSlotStore::loadedRecord() const
{
    const juce::ScopedLock lock (processor.presetMutex);
    return { processor.loadedPresetFile, processor.loadedPresetName, processor.loadedPresetModTime };
}

int AbSlotStore::switchTo (int target)
{
    // Any target but 0 or 1 is refused here, which keeps the array indices below in range.
    if (target == currentSlot || (target != 0 && target != 1))
        return 0;

    const int current = currentSlot;
    // Edits made since the last capture exist only in the processor, so they are saved before the
    // target's state replaces them.
    snapshots[current] = processor.captureSnapshotForSlot();
    slotValid[current] = true;
    slotPresets[current] = loadedRecord();

    if (slotValid[target])
    {
        processor.applySnapshotParameters (snapshots[target]);
        {
            const juce::ScopedLock lock (processor.presetMutex);
            processor.loadedPresetFile = slotPresets[target].file;
            processor.loadedPresetModTime = slotPresets[target].modificationTime;
            processor.loadedPresetName = slotPresets[target].name;
        }
        currentSlot = target;
        return 2;
    }

    // A slot never filled starts as a copy of the one being left; the processor already holds that
    // state, so nothing is applied.
    snapshots[target] = snapshots[current];
    slotValid[target] = true;
    slotNames[target] = slotNames[current];
    baselines[target] = baselines[current];
    slotPresets[target] = slotPresets[current];
    currentSlot = target;
    return 1;
}

void AbSlotStore::copyCurrentToOther()
{
    // With currentSlot held to 0 or 1, this gives the other index. The snapshot comes from the
    // live state, not from the current slot's stored one, which may be older.
    const int current = currentSlot, other = 1 - currentSlot;
    snapshots[other] = processor.captureSnapshotForSlot();
    slotValid[other] = true;
    slotNames[other] = slotNames[current];
    baselines[other] = baselines[current];
    slotPresets[other] = loadedRecord();
}

void AbSlotStore::captureCurrent (const juce::String& name)
{
    const int current = currentSlot;
    snapshots[current] = processor.captureSnapshotForSlot();
    slotValid[current] = true;
    slotNames[current] = name;
    // slotPresets is left alone: the current slot's record is read afresh from the processor when
    // switchTo leaves the slot.
    baselines[current] = captureBaseline();
}

void AbSlotStore::seedBoth (const juce::String& name)
{
    // Captured once before the loop, so both slots start from the same state.
    const auto capture = processor.captureSnapshotForSlot();
    const auto baseline = captureBaseline();
    const auto record = loadedRecord();

    for (int i = 0; i < 2; ++i)
    {
        snapshots[i] = capture;
        slotValid[i] = true;
        slotNames[i] = name;
        baselines[i] = baseline;
        slotPresets[i] = record;
    }
}

void AbSlotStore::renamePresetPath (const juce::File& from, const juce::File& to)
{
    for (auto& preset : slotPresets)
    {
        // An empty file means the slot has no preset on disk, so there is no path to follow.
        if (preset.file == juce::File())
            continue;
        if (preset.file == from)
            preset.file = to;
        else if (preset.file.isAChildOf (from))
            // Joined by hand: the relative path is a true child's and may begin with "~".
            preset.file = juce::File (to.getFullPathName() + "/" + preset.file.getRelativePathFrom (from));
    }
}

std::map<juce::String, float> AbSlotStore::captureBaseline() const
{
    std::map<juce::String, float> result;
    auto& tree = processor.getParameterTree();
    for (auto* p : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
            if (auto* raw = tree.getRawParameterValue (withId->paramID))
                result[withId->paramID] = raw->load();
    return result;
}
