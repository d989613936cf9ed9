// The host state from the processor's side: what a save gathers, and what a
// restore applies to the parameters, the options, the loaded-preset records,
// the baselines and the A/B slots. The document itself is HostStateCodec's.

#include "core/PluginProcessor.h"

#include "core/bank/PresetStore.h"

void PluginProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::ScopedLock lock (presetMutex);

    // A loaded preset that was deleted since is still named by its key, so
    // that the preset bar can show it as deleted after the project reopens.
    juce::File pathFile;
    if (loadedPresetFile != juce::File())
        pathFile = loadedPresetFile;
    else if (loadedPresetName == deletedPresetName)
        pathFile = deletedPresetFile;

    HostStateCodec::Extras extras;
    extras.midiChannel = (int) midiChannel.get();
    extras.keepRunning = (int) bypassKeepRunning.get();
    extras.loadedName = loadedPresetName;
    extras.loadedKey = pathFile == juce::File() ? juce::String() : q57::PresetStore::relativeKey (pathFile);
    extras.loadedModTime = loadedPresetModTime;

    hostStateCodec.encode (parameters.copyState(), extras, liveBaseline, destData);
}

//==============================================================================
void PluginProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto restored = hostStateCodec.decode (data, sizeInBytes);
    if (! restored.has_value())
        return;

    if (restored->midiChannel.has_value())
        midiChannel.exchange ((float) *restored->midiChannel);

    if (restored->keepRunning.has_value())
    {
        const bool keepRunning = *restored->keepRunning;
        bypassKeepRunning.exchange (keepRunning ? 1.0f : 0.0f);
        if (mirrors.delayBypass.get() > 0.5f)
            delayBypassClearRequest.exchange (keepRunning ? 0.0f : 1.0f);
    }

    // Applied between the busy and generation counters; a restored state
    // never starts with Repeat Hold or Mute on.
    beginStateBusy();
    parameters.replaceState (restored->tree);
    for (auto* id : { &q57::ids::hold, &q57::ids::mute })
    {
        if (auto* parameter = parameters.getParameter (*id))
            parameter->setValueNotifyingHost (0.0f);
        if (getMomentaryState (*id))
            parameterChanged (*id, 0.0f);
    }
    endStateBusy();

    {
        const juce::ScopedLock lock (presetMutex);
        loadedPresetName = restored->loadedName;
    }
    {
        const juce::ScopedLock lock (presetMutex);
        loadedPresetFile = juce::File();
        loadedPresetModTime = 0;
        deletedPresetFile = juce::File();
        deletedPresetName.clear();
        rescue = RescueSnapshot();
        hostStateDirty.store (1);
    }

    // The preset file counts as loaded only while it still exists; a missing
    // one is kept as the deleted record.
    if (restored->loadedKey.isNotEmpty())
    {
        const auto file = q57::PresetStore::fileForKey (restored->loadedKey);
        if (file.existsAsFile())
        {
            const juce::ScopedLock lock (presetMutex);
            loadedPresetFile = file;
            loadedPresetModTime = restored->loadedModTime;
            deletedPresetFile = juce::File();
            deletedPresetName.clear();
        }
        else if (file != juce::File())
        {
            const juce::ScopedLock lock (presetMutex);
            deletedPresetFile = file;
            deletedPresetName = loadedPresetName;
        }
    }

    auto baseline = buildBaseline();
    for (auto& [id, value] : restored->baselineOverrides)
        if (auto it = baseline.find (id); it != baseline.end())
            it->second = value;
    juce::String seedName;
    {
        const juce::ScopedLock lock (presetMutex);
        liveBaseline = baseline;
        seedName = loadedPresetName.isNotEmpty() ? loadedPresetName : juce::String ("INIT");
    }

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        abSlots.seedBoth (seedName);
        const auto fresh = buildBaseline();
        const juce::ScopedLock lock (presetMutex);
        abSlots.baselines[0] = fresh;
        abSlots.baselines[1] = fresh;
        if (restored->hadBaseline)
        {
            abSlots.baselines[0] = baseline;
            abSlots.baselines[1] = baseline;
        }
    }
    else
    {
        {
            const juce::ScopedLock lock (presetMutex);
            pendingSeedName = seedName;
            pendingSeedBaseline = restored->hadBaseline ? baseline : std::map<juce::String, float>();
        }
        slotSeeder.triggerAsyncUpdate();
    }

    {
        const juce::ScopedLock lock (presetMutex);
        rescue = RescueSnapshot();
    }
    stateRestoreCount.fetch_add (1);
    hostStateDirty.exchange (0);
}
