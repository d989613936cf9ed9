#pragma once

// The engine's parameter block as the audio core builds it for every
// sub-block: the mirrors (with the panel's neutral overrides), the host's
// transport, the Echo bus and the trigger press.

#include "core/ParameterMirrors.h"
#include "engine/EngineParams.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

namespace q57
{
// The mod wheel sets the pitch glide time between these, linearly.
constexpr float kMinimumGlideMs = 150.0f;
constexpr float kMaximumGlideMs = 2000.0f;

// What the host's play head tells about its transport; without a play head
// or a position: 120 bpm, no position, not playing.
struct HostPosition
{
    bool exists = false;
    bool playing = false;
    double bpm = 120.0;
    bool hasPpq = false;
    double ppq = 0.0;

    static HostPosition read (juce::AudioPlayHead* playHead);
};

// What the block takes from outside the mirrors.
struct BlockSources
{
    uint32_t neutralMask = 0;
    bool echoActive = false;
    int echoFirstChannel = -1;
    int echoChannelCount = 0;
    float lfoRateNormalised = 0.0f;
    float glideTimeMs = kMinimumGlideMs;
    bool delayBypassClear = false;
    bool trigger = false;
    HostPosition position;
    double beatOffset = 0.0; // quarter notes from the host block's start to the sub-block's
};

// The block for one sub-block, with both settle flags down (the settle
// rules raise them).
EngineParams buildEngineBlock (const ParameterMirrors& mirrors, const BlockSources& sources) noexcept;

// The block of a new instance: every control at its parameter's default,
// no host transport, no Echo bus, nothing pressed.
EngineParams defaultEngineParams();
} // namespace q57
