// The loaded-preset record as the bank browser changes it.

#include "core/PluginProcessor.h"
#include "core/bank/PresetBank.h"

void PluginProcessor::setLoadedPresetFile (const juce::File& file, const juce::String& name)
{
    // The file's time is read before locking, so this disk access does not keep other threads
    // waiting for presetMutex.
    const auto modificationTime = q57::PresetStore::modificationTimeMs (file);

    const juce::ScopedLock lock (presetMutex);
    loadedPresetFile = file;
    loadedPresetModTime = modificationTime;
    loadedPresetName = name;
    // Cleared under the same lock, so no reader holding it sees a loaded and a deleted preset
    // together.
    deletedPresetFile = juce::File();
    deletedPresetName.clear();
    hostStateDirty.store (1);
}

juce::File PluginProcessor::getLoadedPresetFile() const
{
    // The copy is made while the lock is held, so a load on another thread cannot change it
    // halfway.
    const juce::ScopedLock lock (presetMutex);
    return loadedPresetFile;
}

juce::String PluginProcessor::getLoadedPresetName() const
{
    const juce::ScopedLock lock (presetMutex);
    return loadedPresetName;
}

void PluginProcessor::followPresetMove (const juce::File& from, const juce::File& to)
{
    const juce::ScopedLock lock (presetMutex);
    abSlots.renamePresetPath (from, to);
}
