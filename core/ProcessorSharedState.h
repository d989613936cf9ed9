#pragma once

// The values the processor shares between its threads and with its editor
// and panel: each is a single atomic, written whole and read without a lock.
// The processor's units take the few they work with by reference.

#include "core/ParameterMirrors.h"

#include <atomic>
#include <cstdint>

struct ProcessorSharedState
{
    // Written by the panel while it drags controls: each set bit makes the
    // engine's block carry that control's neutral value.
    std::atomic<uint32_t> NeutralOverrideMask { 0 };

    // Published by the audio core for the panel: the Echo pair is usable
    // (1) or not (0), when the last host block started
    // (juce::Time::getMillisecondCounter) and how long it lasted, rounded up.
    std::atomic<int32_t> echoBusActive { 0 };
    std::atomic<uint32_t> lastBlockMs { 0 };
    std::atomic<int32_t> blockDurationMs { 0 };

    // Set when performance states change behind the parameter tree or an
    // option changes; the editor's timer exchanges it with 0.
    std::atomic<int32_t> hostStateDirty { 0 };

    // The MIDI channel filter: 0 for all channels, else 1 to 16.
    ParameterMirror midiChannel { 0.0f };

    // The Delay Bypass mode (1 keep running, 0 clear the buffer) and the
    // clear-buffer latch, set when Delay Bypass engages in that mode.
    ParameterMirror bypassKeepRunning { 0.0f };
    ParameterMirror delayBypassClearRequest { 0.0f };

    // What the footswitch drives: 0 Repeat Hold, 1 Mute, 2 Delay Bypass,
    // 3 the trigger pad; any other number drives nothing.
    std::atomic<int32_t> footswitchTarget { 0 };
};
