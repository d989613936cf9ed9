#pragma once

// Sample-accurate performance actions: what MIDI learn and the footswitch
// record during a sub-block, and the live states of the five performance
// toggles, which those actions flip behind the parameter tree.

#include "core/ParameterMirrors.h"
#include "core/Vocabulary.h"
#include "engine/EngineParams.h"

#include <cstdint>
#include <iterator>

// What an action does to the engine's block. The numbers are those of the
// performance-event record the engine's segments are cut by.
enum class EventKind : int32_t
{
    trigger = 0, // fire the trigger pad
    pitch = 1,   // the Pitch Slider jumps to the event's value
    hold = 2,    // the five toggles take the event's state
    mute = 3,
    delayBypass = 4,
    sidechain = 5,
    reverse = 6
};

struct PerformanceEvent
{
    int32_t sampleOffset = 0; // inside the current sub-block
    EventKind kind = EventKind::trigger;
    double value = 0.0; // pitch: semitones; a toggle: 1.0 on, 0.0 off; trigger: 0.0
};

// The toggles that MIDI learn and the footswitch switch on the audio thread:
// their live state lives in their mirrors and may differ from the parameter.
// Each has its event kind, its mirror and its state in the engine's block.
struct MomentaryToggle
{
    const juce::String& id;
    EventKind kind;
    ParameterMirror ParameterMirrors::*mirror;
    bool EngineParams::*blockState;
};

inline constexpr MomentaryToggle kMomentaryToggles[] {
    { q57::ids::hold, EventKind::hold, &ParameterMirrors::hold, &EngineParams::hold },
    { q57::ids::mute, EventKind::mute, &ParameterMirrors::mute, &EngineParams::mute },
    { q57::ids::delayBypass, EventKind::delayBypass, &ParameterMirrors::delayBypass, &EngineParams::delayBypass },
    { q57::ids::sidechain, EventKind::sidechain, &ParameterMirrors::sidechain, &EngineParams::sidechain },
    { q57::ids::reverse, EventKind::reverse, &ParameterMirrors::reverse, &EngineParams::reverse },
};
constexpr int kNumMomentaryToggles = (int) std::size (kMomentaryToggles);

// The toggle of an ID, null for any other parameter (Trigger and Pitch Slider too).
const MomentaryToggle* momentaryToggleFor (const juce::String& parameterID) noexcept;
// Whether the kind is one of the toggles', and the toggle's place in
// kMomentaryToggles (the kinds follow Repeat Hold's in that order).
constexpr bool isToggle (EventKind kind) noexcept
{
    return kind >= EventKind::hold && kind <= EventKind::reverse;
}

constexpr int toggleIndex (EventKind kind) noexcept
{
    return (int) kind - (int) EventKind::hold;
}

//==============================================================================
// The current sub-block's actions in the order they were recorded, with the
// live toggle states. Audio thread only: no atomics, no allocation.
class PerformanceEvents
{
public:
    static constexpr int kCapacity = 256;

    // Empties the list and takes the live states from the mirrors (on above 0.5).
    void beginSubBlock (const ParameterMirrors& mirrors) noexcept;

    bool isFull() const noexcept { return count >= kCapacity; }
    // Appends the event while there is room; false when the list is full.
    bool append (const PerformanceEvent& event) noexcept;

    // The toggle takes the state, and its event is appended while there is
    // room. With a full list only the state changes: it then takes effect
    // through the written-back mirror at the next sub-block.
    void setToggle (EventKind kind, bool state, int sampleOffset) noexcept;
    bool toggleState (EventKind kind) const noexcept;
    bool togglesChanged() const noexcept { return changed; }
    // Stores every live state into its mirror as 1.0 or 0.0.
    void writeTogglesBack (ParameterMirrors& mirrors) const noexcept;

    int size() const noexcept { return count; }
    bool isEmpty() const noexcept { return count == 0; }
    const PerformanceEvent& operator[] (int index) const noexcept { return events[index]; }
    const PerformanceEvent* begin() const noexcept { return events; }
    const PerformanceEvent* end() const noexcept { return events + count; }

private:
    PerformanceEvent events[kCapacity] {};
    int32_t count = 0;
    bool toggleStates[kNumMomentaryToggles] {};
    bool changed = false;
};
