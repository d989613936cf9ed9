// The host state: the parameter tree with its properties, the MIDI channel
// filter, the Delay Bypass mode, the loaded preset's identity and its
// baseline, in the binary container of the preset files.

#include "core/PluginProcessor.h"

#include "core/Version.h"
#include "core/bank/PresetStore.h"

#include <charconv>
#include <cmath>

namespace
{
const juce::String kMidiChannel       { "midiChannel" };
const juce::String kBypassKeepRunning { "bypassKeepRunning" };
const juce::String kAbSlotsChild      { "ABSlots" };
const juce::String kMidiMapChild      { "Q57MIDIMAP" };
const juce::String kBaselineEntry     { "V" };
constexpr int kMaxStateBytes = 65536;
constexpr int kMaxNesting = 64;

const juce::String* const kMomentaryIds[] = { &q57::ids::hold, &q57::ids::mute, &q57::ids::delayBypass,
                                              &q57::ids::sidechain, &q57::ids::reverse };

// "%.9g" without any locale.
juce::String nineDigits (double value)
{
    char text[64];
    const auto result = std::to_chars (text, text + sizeof (text), value, std::chars_format::general, 9);
    return juce::String (text, (size_t) (result.ptr - text));
}

void removeFirstChildOfType (juce::ValueTree& tree, const juce::String& type)
{
    const auto child = tree.getChildWithName (type);
    if (child.isValid())
        tree.removeChild (child, nullptr);
}

// A stored value that names no finite number: JUCE writes NaN and the
// infinities as words its own number reader takes for 0.
bool isNonFiniteNumber (const juce::var& value)
{
    if (! value.isString())
        return ! std::isfinite ((double) value);

    const auto text = value.toString().trim().toLowerCase().trimCharactersAtStart ("+-");
    if (text.startsWith ("nan") || text.startsWith ("inf"))
        return true;
    return ! std::isfinite (text.getDoubleValue());
}

// Places where later versions adapt states written before this one.
void migrateParameterValues (std::map<juce::String, float>&, int) {}
void migrateDocument (juce::XmlElement&, int) {}
} // namespace

//==============================================================================
void PluginProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::ScopedLock lock (presetMutex);

    auto tree = parameters.copyState();
    removeFirstChildOfType (tree, kAbSlotsChild);
    removeFirstChildOfType (tree, kMidiMapChild);

    // The tree's own update reaches one entry per parameter, and skips an
    // entry that a restored state lacked (or left without a value): every
    // entry is given the value that plays, so the project reopens as it sounds.
    for (auto child : tree)
        if (child.hasType (q57::keys::param))
            if (auto* raw = parameters.getRawParameterValue (child.getProperty ("id").toString()))
                child.setProperty ("value", (double) raw->load(), nullptr);

    for (auto* id : kMomentaryIds)
        for (auto child : tree)
            if (child.hasType (q57::keys::param) && child.getProperty ("id").toString() == *id)
                child.setProperty ("value", getMomentaryState (*id) ? 1.0 : 0.0, nullptr);

    tree.setProperty (kMidiChannel, (int) midiChannel.get(), nullptr);
    tree.setProperty (kBypassKeepRunning, (int) bypassKeepRunning.get(), nullptr);

    auto xml = tree.createXml();
    if (xml == nullptr)
        return;

    // JUCE writes doubles through a stream that follows the global C++
    // locale: write every parameter value again, independent of any locale.
    for (auto* child : xml->getChildWithTagNameIterator (q57::keys::param))
    {
        const auto id = child->getStringAttribute ("id");
        for (auto entry : tree)
            if (entry.hasType (q57::keys::param) && entry.getProperty ("id").toString() == id)
            {
                child->setAttribute ("value", q57::PresetStore::xmlDoubleText ((double) entry.getProperty ("value")));
                break;
            }
    }

    juce::File pathFile;
    if (loadedPresetFile != juce::File())
        pathFile = loadedPresetFile;
    else if (loadedPresetName == deletedPresetName)
        pathFile = deletedPresetFile;

    xml->setAttribute (q57::keys::loadedName, loadedPresetName);
    xml->setAttribute (q57::keys::loadedPath, pathFile == juce::File() ? juce::String()
                                                                       : q57::PresetStore::relativeKey (pathFile));
    xml->setAttribute (q57::keys::loadedMtime, juce::String (loadedPresetModTime));
    xml->setAttribute (q57::keys::sessionFormat, 1);
    xml->setAttribute (q57::PresetStore::presetKeys::versionCode, q57::kVersionCode);

    if (auto* old = xml->getChildByName (q57::keys::presetBaseline))
        xml->removeChildElement (old, true);

    std::map<juce::String, double> written;
    for (auto* child : xml->getChildWithTagNameIterator (q57::keys::param))
        written[child->getStringAttribute ("id")] = child->getStringAttribute ("value").getDoubleValue();

    auto* baseline = xml->createNewChildElement (q57::keys::presetBaseline);
    for (const auto& [id, b] : liveBaseline)
    {
        if (auto it = written.find (id); it != written.end() && (float) it->second == b)
            continue;
        if (auto* raw = parameters.getRawParameterValue (id); raw != nullptr && raw->load() == b)
            continue;

        auto* v = baseline->createNewChildElement (kBaselineEntry);
        v->setAttribute ("id", id);
        v->setAttribute ("v", nineDigits ((double) b));
    }

    copyXmlToBinary (*xml, destData);
}

//==============================================================================
void PluginProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes < 1 || sizeInBytes > kMaxStateBytes)
        return;
    if (q57::PresetStore::xmlNestingDepth (static_cast<const char*> (data), sizeInBytes) > kMaxNesting)
        return;

    // A container whose text is cut short is refused, not parsed as far as it goes.
    if (sizeInBytes < 8 || juce::ByteOrder::littleEndianInt (static_cast<const char*> (data) + 4)
                               > (juce::uint32) (sizeInBytes - 8))
        return;

    auto xml = q57::PresetStore::decodePresetContainer (data, (size_t) sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (q57::keys::root))
        return;
    xml->setTagName (q57::keys::root);

    // Baseline overrides.
    std::map<juce::String, float> overrides;
    bool hadBaseline = false;
    for (auto* child = xml->getFirstChildElement(); child != nullptr; child = child->getNextElement())
    {
        if (! child->getTagName().equalsIgnoreCase (q57::keys::presetBaseline))
            continue;

        hadBaseline = true;
        for (auto* v = child->getFirstChildElement(); v != nullptr; v = v->getNextElement())
        {
            if (! v->getTagName().equalsIgnoreCase (kBaselineEntry) || ! v->hasAttribute ("v"))
                continue;
            const auto id = q57::PresetStore::mapLegacyParamId (v->getStringAttribute ("id"));
            const double value = v->getStringAttribute ("v").getDoubleValue();
            const auto asFloat = (float) value;
            if (parameters.getParameter (id) != nullptr && std::isfinite (asFloat))
                overrides[id] = asFloat;
        }
        xml->removeChildElement (child, true);
        break;
    }

    for (auto* child = xml->getFirstChildElement(); child != nullptr; child = child->getNextElement())
        if (child->getTagName().equalsIgnoreCase (q57::keys::param))
            child->setTagName (q57::keys::param);

    const int versionCode = q57::PresetStore::readVersionCode (*xml);
    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return;

    removeFirstChildOfType (tree, kAbSlotsChild);
    removeFirstChildOfType (tree, kMidiMapChild);

    if (tree.hasProperty (kMidiChannel))
    {
        midiChannel.exchange ((float) juce::jlimit (0, 16, (int) tree.getProperty (kMidiChannel)));
        tree.removeProperty (kMidiChannel, nullptr);
    }

    if (tree.hasProperty (kBypassKeepRunning))
    {
        const bool keepRunning = (int) tree.getProperty (kBypassKeepRunning) == 1;
        bypassKeepRunning.exchange (keepRunning ? 1.0f : 0.0f);
        if (delayBypass.get() > 0.5f)
            delayBypassClearRequest.exchange (keepRunning ? 0.0f : 1.0f);
        tree.removeProperty (kBypassKeepRunning, nullptr);
    }

    // A stored value that is not finite leaves its parameter as it is. The
    // tree's replacement would give a parameter without an entry its default,
    // so the entry is dropped only for unknown IDs and otherwise takes the
    // present value.
    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        auto child = tree.getChild (i);
        if (! child.hasType (q57::keys::param) || ! child.hasProperty ("value")
            || ! isNonFiniteNumber (child.getProperty ("value")))
            continue;

        if (auto* present = parameters.getRawParameterValue (child.getProperty ("id").toString()))
            child.setProperty ("value", (double) present->load(), nullptr);
        else
            tree.removeChild (i, nullptr);
    }

    if (versionCode < q57::kVersionCode)
    {
        if (hadBaseline)
        {
            std::map<juce::String, float> values;
            for (auto child : tree)
                if (child.hasType (q57::keys::param) && child.hasProperty ("value"))
                    values[child.getProperty ("id").toString()] = (float) (double) child.getProperty ("value");
            for (auto& [id, v] : overrides)
                values[id] = v;
            const auto before = values;
            migrateParameterValues (values, versionCode);
            for (auto& [id, v] : values)
            {
                if (parameters.getParameter (id) == nullptr)
                    continue;
                if (auto it = before.find (id); it != before.end() && it->second == v && overrides.count (id) == 0)
                    continue;
                overrides[id] = v;
            }
        }
        if (auto again = tree.createXml())
        {
            migrateDocument (*again, versionCode);
            tree = juce::ValueTree::fromXml (*again);
        }
    }

    // Apply between the busy and generation counters.
    beginStateBusy();
    parameters.replaceState (tree);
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
        loadedPresetName = q57::PresetStore::sanitiseText (tree.getProperty (q57::keys::loadedName).toString());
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

    const auto key = tree.getProperty (q57::keys::loadedPath).toString();
    if (key.isNotEmpty())
    {
        const auto file = q57::PresetStore::fileForKey (key);
        if (file.existsAsFile())
        {
            const auto time = tree.getProperty (q57::keys::loadedMtime).toString().getLargeIntValue();
            const juce::ScopedLock lock (presetMutex);
            loadedPresetFile = file;
            loadedPresetModTime = time;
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
    for (auto& [id, v] : overrides)
        if (auto it = baseline.find (id); it != baseline.end())
            it->second = v;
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
        if (hadBaseline)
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
            pendingSeedBaseline = hadBaseline ? baseline : std::map<juce::String, float>();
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
