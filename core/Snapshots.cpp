// Snapshots of the whole sound: capture, application, preset loading with
// the A/B refresh and the baselines, the rescue snapshot, the Default preset
// and the seeding of a new instance from it. Message thread.

#include "core/PluginProcessor.h"

#include "core/bank/PresetStore.h"

#include <cmath>
#include <limits>

namespace
{
// True for IDs that have a momentary entry. Their state is read through getMomentaryState, because
// a performance event can change it without moving the parameter.
bool isMomentary (const juce::String& id)
{
    return momentaryToggleFor (id) != nullptr;
}

// Takes a normalised value from 0 to 1, so callers convert natural units first. The begin and end
// calls must stay paired around the change for the host to see one complete gesture.
void setWithGesture (juce::AudioProcessorParameter& p, float normalised)
{
    p.beginChangeGesture();
    p.setValueNotifyingHost (normalised);
    p.endChangeGesture();
}

const juce::String kDefaultNote { "Loaded on every new instance of Q57 Skelmar. Each install replaces it "
                                  "with the factory Default; save your own start point under a new name." };
} // namespace

// Capture, application and the filling in of defaults all ask this, so a value that a preset file
// holds for one of these IDs is ignored. Bypass is not listed: a plain capture includes it, while
// slot captures and the default filling leave it out.
bool PluginProcessor::isExcludedFromSnapshots (const juce::String& id)
{
    return id == q57::ids::hold || id == q57::ids::mute || id == q57::ids::triggerFire
           || id == q57::ids::infoDump || id == q57::ids::outputs;
}

// Walks the processor's parameter list and keys each value by its ID, in natural units. A
// parameter without an ID could not be found again on application and is skipped.
q57::PresetSnapshot PluginProcessor::captureSnapshot (const juce::String& name, const juce::String& note)
{
    q57::PresetSnapshot snapshot;

    for (auto* p : getParameters())
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p);
        if (withId == nullptr || isExcludedFromSnapshots (withId->paramID))
            continue;

        const auto& id = withId->paramID;
        // Momentary controls are read from their mirror, since the raw value can still show the
        // state from before the last performance event.
        if (isMomentary (id))
            snapshot.values[id] = getMomentaryState (id) ? 1.0f : 0.0f;
        else if (auto* raw = parameters.getRawParameterValue (id))
            snapshot.values[id] = raw->load();
    }

    snapshot.name = q57::PresetStore::nameWithMode (name, false, 0);
    snapshot.note = q57::PresetStore::noteWithMode (note, false, 0);
    return snapshot;
}

q57::PresetSnapshot PluginProcessor::captureSnapshotForSlot()
{
    auto snapshot = captureSnapshot ({}, {});
    // applySnapshotParameters touches only the IDs it finds in the map, so applying a snapshot
    // without this entry leaves Bypass as it stands.
    snapshot.values.erase (q57::ids::bypass);
    return snapshot;
}

// Writes only the IDs present in the snapshot and leaves the others alone, which is why
// loadSnapshot completes the map first. Nothing may return between beginStateBusy and
// endStateBusy, or the pair would be left open.
void PluginProcessor::applySnapshotParameters (const q57::PresetSnapshot& snapshot)
{
    beginStateBusy();

    for (const auto& [id, value] : snapshot.values)
    {
        if (isExcludedFromSnapshots (id))
            continue;

        auto* raw = parameters.getRawParameterValue (id);
        auto* parameter = parameters.getParameter (id);
        const float present = raw != nullptr ? raw->load() : std::numeric_limits<float>::quiet_NaN();

        // A stored value is unchanged when it is the present value or lands
        // on it: the parameter keeps its values on its own steps (0.593 is
        // held as 0.593000054 on steps of 0.001), so a value read back from a
        // preset file's text rarely equals the held float exactly, and the
        // host must see a gesture only for what really moves.
        const bool unchanged = raw != nullptr
                               && (present == value
                                   || (parameter != nullptr && std::isfinite (value)
                                       && present == parameter->convertFrom0to1 (parameter->convertTo0to1 (value))));

        if (! unchanged)
        {
            if (parameter != nullptr)
                setWithGesture (*parameter, parameter->convertTo0to1 (value));
            else if (! std::isfinite (value))
                exchange.noteNonFiniteValue();
        }
        else if (isMomentary (id) && getMomentaryState (id) != (value > 0.5f))
        {
            // The parameter has the value already but a performance event
            // left its mirror in the other state: the mirror alone follows.
            parameterChanged (id, value);
        }
    }

    endStateBusy();
}

// Snapshots exclude Hold and Mute, so applying one cannot lift them. Loading and reverting
// therefore call this right after the application.
void PluginProcessor::releaseHoldAndMute()
{
    for (auto* id : { &q57::ids::hold, &q57::ids::mute })
    {
        auto* parameter = parameters.getParameter (*id);
        if (parameter == nullptr)
            continue;

        // A parameter that is not 0 is reset through the host. When it is already 0 but its mirror
        // is still on, the host has nothing to change, so only the mirror is switched off.
        if (parameter->getValue() != 0.0f)
            setWithGesture (*parameter, 0.0f);
        else if (getMomentaryState (*id))
            parameterChanged (*id, 0.0f);
    }
}

// Unlike captureSnapshot, this keeps hold, mute, triggerFire and outputs, and it reads raw values
// instead of momentary mirrors. Build it after applying a sound, so that it records the values as
// the parameters hold them.
std::map<juce::String, float> PluginProcessor::buildBaseline()
{
    std::map<juce::String, float> baseline;
    for (auto* p : getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
            if (withId->paramID != q57::ids::infoDump)
                if (auto* raw = parameters.getRawParameterValue (withId->paramID))
                    baseline[withId->paramID] = raw->load();
    return baseline;
}

void PluginProcessor::selectSlotBaseline()
{
    const juce::ScopedLock lock (presetMutex);
    // The clamp keeps the index inside the two slots: a slot number of 2 would select 1. An empty
    // baseline leaves liveBaseline as it was.
    const int slot = juce::jlimit (0, 1, (int) abSlots.currentSlot);
    if (! abSlots.baselines[slot].empty())
        liveBaseline = abSlots.baselines[slot];
}

// Gives snapshot parameters that are missing from the preset their defaults, so nothing of the
// previous sound remains in them. Bypass is the exception and changes only when the preset has a
// value for it. The slot capture and the baseline must follow the application and the release, or
// they would record the old sound.
void PluginProcessor::loadSnapshot (const q57::PresetSnapshot& snapshot, const juce::String& name)
{
    auto copy = snapshot;

    for (auto* p : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged == nullptr)
            continue;
        const auto& id = ranged->getParameterID();
        if (isExcludedFromSnapshots (id) || id == q57::ids::bypass || parameters.getParameter (id) == nullptr)
            continue;
        // The default is normalised while the map holds natural units. On a linear range of 0 to
        // 10, a default of 0.5 is stored as 5.
        if (copy.values.find (id) == copy.values.end())
            copy.values[id] = ranged->convertFrom0to1 (ranged->getDefaultValue());
    }

    applySnapshotParameters (copy);
    releaseHoldAndMute();
    abSlots.captureCurrent (name);

    const auto baseline = buildBaseline();
    {
        const juce::ScopedLock lock (presetMutex);
        abSlots.baselines[juce::jlimit (0, 1, (int) abSlots.currentSlot)] = baseline;
    }
    selectSlotBaseline();
}

// Holds a single level: each call replaces the previous rescue. Name, file and modification time
// are kept with the values so that a revert restores which preset was loaded, with "INIT" standing
// in for an empty name.
void PluginProcessor::captureRescueSnapshot()
{
    const juce::ScopedLock lock (presetMutex);
    rescue.valid = true;
    rescue.snapshot = captureSnapshot ({}, {});
    rescue.name = loadedPresetName.isNotEmpty() ? loadedPresetName : juce::String ("INIT");
    rescue.file = loadedPresetFile;
    rescue.modificationTime = loadedPresetModTime;
}

bool PluginProcessor::revertToPreviousSnapshot()
{
    RescueSnapshot kept;
    {
        const juce::ScopedLock lock (presetMutex);
        if (! rescue.valid)
            return false;
        // Copying and clearing under the same lock lets a rescue be used once; a further call
        // returns false until another one is captured.
        kept = rescue;
        rescue = RescueSnapshot();
    }

    // Runs after the lock is released, because it calls out to the host. No defaults are filled
    // in, since captureSnapshot already covered the snapshot parameters.
    applySnapshotParameters (kept.snapshot);
    releaseHoldAndMute();

    {
        const juce::ScopedLock lock (presetMutex);
        loadedPresetFile = kept.file;
        loadedPresetModTime = kept.modificationTime;
        loadedPresetName = kept.name;
    }

    abSlots.captureCurrent (kept.name);
    const auto baseline = buildBaseline();
    {
        const juce::ScopedLock lock (presetMutex);
        abSlots.baselines[juce::jlimit (0, 1, (int) abSlots.currentSlot)] = baseline;
    }
    selectSlotBaseline();
    return true;
}

void PluginProcessor::seedSessionFromDefault()
{
    if (sessionSeeded)
        return;
    // Set before the file is read, so a Default preset that is missing, unreadable or empty is not
    // tried again and the instance keeps its present values.
    sessionSeeded = true;

    q57::PresetSnapshot snapshot;
    if (! q57::PresetStore::readPresetFile (q57::PresetStore::defaultPresetFile(), snapshot)
        || snapshot.values.empty())
        return;

    // Seeding never changes Bypass.
    if (auto* raw = parameters.getRawParameterValue (q57::ids::bypass))
        snapshot.values[q57::ids::bypass] = raw->load();
    else
        snapshot.values.erase (q57::ids::bypass);

    loadSnapshot (snapshot, "Default");
    {
        const juce::ScopedLock lock (presetMutex);
        loadedPresetName = "Default";
    }
    // loadSnapshot stores a baseline for the current slot only, so both slots are seeded here and
    // given the same baseline below.
    abSlots.seedBoth ("Default");

    const auto baseline = buildBaseline();
    const juce::ScopedLock lock (presetMutex);
    abSlots.baselines[0] = baseline;
    abSlots.baselines[1] = baseline;
}

void PluginProcessor::writeDefaultPresetIfMissing()
{
    const auto file = q57::PresetStore::defaultPresetFile();
    if (file.existsAsFile())
        return;

    auto snapshot = captureSnapshot ("Default", kDefaultNote);
    // Replaces each captured value with the parameter's own, so a momentary control is written as
    // its parameter stands and not as its mirror does.
    for (auto& [id, value] : snapshot.values)
        if (auto* parameter = parameters.getParameter (id))
            value = parameter->convertFrom0to1 (parameter->getValue());

    if (! q57::PresetStore::writePresetFile (file, snapshot, this))
    {
        const juce::ScopedLock lock (presetMutex);
        pendingStatusText = q57::PresetStore::checkDefaultTarget (file);
    }
}

void PluginProcessor::SlotSeeder::handleAsyncUpdate()
{
    auto& p = *processor;
    juce::String name;
    std::map<juce::String, float> pending;
    {
        // Copies are taken so that the lock is free while the slots are seeded and the baseline is
        // built.
        const juce::ScopedLock lock (p.presetMutex);
        name = p.pendingSeedName;
        pending = p.pendingSeedBaseline;
    }

    p.abSlots.seedBoth (name);
    const auto baseline = p.buildBaseline();
    {
        const juce::ScopedLock lock (p.presetMutex);
        p.abSlots.baselines[0] = baseline;
        p.abSlots.baselines[1] = baseline;
    }
    // A baseline handed over with the pending name overrides the one just built from the live
    // values; an empty one leaves that in place.
    if (! pending.empty())
    {
        const juce::ScopedLock lock (p.presetMutex);
        p.abSlots.baselines[0] = pending;
        p.abSlots.baselines[1] = pending;
    }
    // Counted last, so code that sees the number change finds both slots and baselines already
    // seeded.
    p.stateRestoreCount.fetch_add (1);
}
