/*
 * Toggle flips live in a local copy for one sub-block: beginSubBlock loads it from the mirrors,
 * setToggle changes it and records an event, and writeTogglesBack must run before the next
 * beginSubBlock or the flips are lost.
 */
#include "core/PerformanceEvents.h"

namespace
{
// States are loaded by table position but looked up by kind, so both must agree: reverse gives 6 -
// 2 = 4, the last entry.
constexpr bool togglesFollowTheirKinds() noexcept
{
    for (int i = 0; i < kNumMomentaryToggles; ++i)
        if (toggleIndex (kMomentaryToggles[i].kind) != i)
            return false;
    return true;
}
static_assert (togglesFollowTheirKinds());
} // namespace

const MomentaryToggle* momentaryToggleFor (const juce::String& parameterID) noexcept
{
    for (const auto& toggle : kMomentaryToggles)
        if (toggle.id == parameterID)
            return &toggle;
    return nullptr;
}

void PerformanceEvents::beginSubBlock (const ParameterMirrors& mirrors) noexcept
{
    count = 0;
    changed = false;
    for (int i = 0; i < kNumMomentaryToggles; ++i)
        toggleStates[i] = (mirrors.*kMomentaryToggles[i].mirror).get() > 0.5f;
}

bool PerformanceEvents::append (const PerformanceEvent& event) noexcept
{
    if (isFull())
        return false;
    events[count++] = event;
    return true;
}

void PerformanceEvents::setToggle (EventKind kind, bool state, int sampleOffset) noexcept
{
    if (! isToggle (kind))
        return;

    toggleStates[toggleIndex (kind)] = state;
    changed = true;
    append ({ sampleOffset, kind, state ? 1.0 : 0.0 });
}

bool PerformanceEvents::toggleState (EventKind kind) const noexcept
{
    // The kind is tested first because trigger would give index -2.
    return isToggle (kind) && toggleStates[toggleIndex (kind)];
}

void PerformanceEvents::writeTogglesBack (ParameterMirrors& mirrors) const noexcept
{
    // Unflipped toggles are stored too, overwriting any mirror change made since beginSubBlock.
    for (int i = 0; i < kNumMomentaryToggles; ++i)
        (mirrors.*kMomentaryToggles[i].mirror).exchange (toggleStates[i] ? 1.0f : 0.0f);
}
