#pragma once

// The host state's document: root "Q57" holding the parameter tree's state
// with its properties, the MIDI channel filter, the Delay Bypass mode, the
// loaded preset's identity and the loaded preset's baseline where it differs
// from the stored values, in the binary container of the preset files.
//
// The codec only turns states into bytes and back; applying a restored
// state to the parameters, the preset records and the A/B slots is the
// processor's part.

#include "core/ParameterMirrors.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <optional>

class HostStateCodec
{
public:
    // What a saved state holds besides the parameter tree.
    struct Extras
    {
        int midiChannel = 0;
        int keepRunning = 0;
        juce::String loadedName;
        juce::String loadedKey; // bank key of the loaded (or deleted) preset file
        juce::int64 loadedModTime = 0;
    };

    // A state the host handed back, ready to apply.
    struct Restored
    {
        juce::ValueTree tree;           // for the parameter tree's replaceState
        std::optional<int> midiChannel; // clamped to 0..16
        std::optional<bool> keepRunning;
        std::map<juce::String, float> baselineOverrides;
        bool hadBaseline = false; // the document held a baseline, even an empty one
        juce::String loadedName;  // cleaned of control characters
        juce::String loadedKey;
        juce::int64 loadedModTime = 0;
    };

    // Values are read from the parameter tree; the five performance toggles
    // are saved with their live state from the mirrors.
    HostStateCodec (const juce::AudioProcessorValueTreeState& parameters, const ParameterMirrors& mirrors) noexcept;

    // The tree is a copy of the parameter tree's state. Leaves the
    // destination untouched when the state cannot be turned into XML.
    void encode (juce::ValueTree tree, const Extras& extras, const std::map<juce::String, float>& liveBaseline,
                 juce::MemoryBlock& destination) const;

    // Nothing for a block that is refused: 1 to 65536 bytes only, nested at
    // most 64 deep, a complete container of well-formed XML with root "Q57".
    std::optional<Restored> decode (const void* data, int sizeInBytes) const;

private:
    const juce::AudioProcessorValueTreeState& parameters;
    const ParameterMirrors& mirrors;

    JUCE_DECLARE_NON_COPYABLE (HostStateCodec)
};
