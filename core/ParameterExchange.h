#pragma once

// Parameter values on their way between the audio thread and the message
// thread: changes made off the message thread queue for the host (a
// lock-free queue plus a latest-value slot and an overflow flag per
// parameter index, drained every 5 ms), the repair of non-finite values,
// and the busy and generation counters around every application of many
// values at once, which the audio core's settle rules watch.

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <functional>

class ParameterExchange
{
public:
    static constexpr int kMaxQueuedParameterIndex = 255;

    ParameterExchange() = default;

    // Call on the message thread: lets the audio side tell it apart without a lock.
    static void rememberMessageThread() noexcept;
    static bool isMessageThread() noexcept;

    // On the message thread the host hears the value at once, inside a
    // gesture; elsewhere it is queued for the next drain. A null parameter
    // is ignored.
    void setOrQueue (juce::RangedAudioParameter* parameter, float normalisedValue) noexcept;
    // Message thread: tells the host every queued change in order, then the
    // latest value of every parameter that was drained or overflowed. Returns
    // at once when nothing was queued since the last drain.
    void drain();
    // Any thread: whether something was queued since the last drain began
    // (one atomic read, before any walk over the queue or the slots).
    bool hasUndrainedChanges() const noexcept { return queuedChanges.load() != drainedChanges.load(); }

    // A value in natural units was not finite: the next repair runs.
    void noteNonFiniteValue() noexcept;
    bool hasNonFiniteValue() const noexcept { return nonFiniteSeen.load(); }
    // Message thread: after a non-finite value was noted, every parameter
    // whose normalised value is not finite goes back to its default.
    void repairNonFiniteParameters (const juce::Array<juce::AudioProcessorParameter*>& parameters);

    // While audio can run (the processor is prepared) the drain and the repair
    // beat every 5 and 30 ms and a writer only counts; while none can, they
    // rest, and whoever queues a change or notes a non-finite value calls
    // these (lock-free) to have them run on their next beat.
    void setAudioMayRun (bool mayRun) noexcept { audioMayRun.store (mayRun); }
    bool mayAudioRun() const noexcept { return audioMayRun.load(); }
    std::function<void()> wakeDrain, wakeRepair;

    // Around every application of many values (snapshot, host state, loop):
    // the generation moves before the busy count drops, so a sub-block that
    // starts after the end still sees one of them change.
    void beginStateBusy() noexcept { stateBusy.fetch_add (1); }
    void endStateBusy() noexcept
    {
        stateGeneration.fetch_add (1);
        stateBusy.fetch_sub (1);
    }
    int32_t busyCount() const noexcept { return stateBusy.load(); }
    int32_t generation() const noexcept { return stateGeneration.load(); }

private:
    struct PendingParameterChange
    {
        juce::AudioProcessorParameter* parameter = nullptr;
        float value = 0.0f; // normalised, exactly as passed in
    };

    static constexpr int kQueueSize = 64;
    juce::AbstractFifo changeFifo { kQueueSize };
    PendingParameterChange changeEntries[kQueueSize] {};
    std::atomic<juce::AudioProcessorParameter*> latestChangeParameter[kMaxQueuedParameterIndex + 1] {};
    std::atomic<float> latestChangeValue[kMaxQueuedParameterIndex + 1] {};
    std::atomic<bool> changeOverflowed[kMaxQueuedParameterIndex + 1] {};

    // Raised after every change queued (or lost to a full queue); the drain
    // takes the count it starts from.
    std::atomic<uint32_t> queuedChanges { 0 }, drainedChanges { 0 };
    std::atomic<bool> audioMayRun { false };

    std::atomic<bool> nonFiniteSeen { false };
    std::atomic<int32_t> stateBusy { 0 }, stateGeneration { 0 };

    JUCE_DECLARE_NON_COPYABLE (ParameterExchange)
};
