#include "core/ParameterExchange.h"

#include <cmath>

namespace
{
// Below 0 becomes 0, above 1 becomes 1; anything else, NaN included, passes.
inline float clamped (float v) noexcept
{
    if (v < 0.0f)
        return 0.0f;
    if (v > 1.0f)
        return 1.0f;
    return v;
}

// JUCE 7 asks a mutex whether this is the message thread; the audio thread
// must not lock, so the message thread's ID is kept here instead, refreshed
// by the processor's timers (which run on the message thread).
std::atomic<juce::Thread::ThreadID> messageThreadId { nullptr };

void sendWithGesture (juce::AudioProcessorParameter& parameter, float value)
{
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (value);
    parameter.endChangeGesture();
}
} // namespace

void ParameterExchange::rememberMessageThread() noexcept
{
    messageThreadId.store (juce::Thread::getCurrentThreadId());
}

bool ParameterExchange::isMessageThread() noexcept
{
    const auto id = messageThreadId.load();
    return id != nullptr && id == juce::Thread::getCurrentThreadId();
}

void ParameterExchange::setOrQueue (juce::RangedAudioParameter* parameter, float value) noexcept
{
    if (parameter == nullptr)
        return;

    if (isMessageThread())
    {
        sendWithGesture (*parameter, clamped (value));
        return;
    }

    const int index = parameter->getParameterIndex();
    const bool hasSlot = index >= 0 && index <= kMaxQueuedParameterIndex;
    if (hasSlot)
    {
        latestChangeParameter[index].exchange (parameter);
        latestChangeValue[index].exchange (value);
    }

    {
        const auto scope = changeFifo.write (1);
        if (scope.blockSize1 > 0)
            changeEntries[scope.startIndex1] = { parameter, value };
        else if (scope.blockSize2 > 0)
            changeEntries[scope.startIndex2] = { parameter, value };
        else if (hasSlot)
            changeOverflowed[index].exchange (true);
    }

    queuedChanges.fetch_add (1);
    if (! audioMayRun.load() && wakeDrain != nullptr)
        wakeDrain();
}

void ParameterExchange::noteNonFiniteValue() noexcept
{
    nonFiniteSeen.store (true);
    if (! audioMayRun.load() && wakeRepair != nullptr)
        wakeRepair();
}

void ParameterExchange::drain()
{
    // Every change counted before this load is in the queue or the slots.
    const auto queued = queuedChanges.load();
    if (queued == drainedChanges.load())
        return;
    drainedChanges.store (queued);

    bool drained[kMaxQueuedParameterIndex + 1] {};

    while (changeFifo.getNumReady() > 0)
    {
        PendingParameterChange entry;
        {
            const auto scope = changeFifo.read (1);
            if (scope.blockSize1 > 0)
                entry = changeEntries[scope.startIndex1];
            else if (scope.blockSize2 > 0)
                entry = changeEntries[scope.startIndex2];
            else
                break;
        }

        if (entry.parameter != nullptr)
        {
            sendWithGesture (*entry.parameter, clamped (entry.value));
            const int index = entry.parameter->getParameterIndex();
            if (index >= 0 && index <= kMaxQueuedParameterIndex)
                drained[index] = true;
        }
    }

    // Entries lost to a full queue, or overtaken between two drains, end on
    // the latest value written from the audio thread.
    for (int i = 0; i <= kMaxQueuedParameterIndex; ++i)
    {
        const bool overflowed = changeOverflowed[i].exchange (false);
        if (! overflowed && ! drained[i])
            continue;

        auto* parameter = latestChangeParameter[i].load();
        if (parameter == nullptr)
            continue;

        const float latest = clamped (latestChangeValue[i].load());
        const float present = parameter->getValue();
        if (! (present == latest))
            sendWithGesture (*parameter, latest);
    }
}

void ParameterExchange::repairNonFiniteParameters (const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    if (! nonFiniteSeen.exchange (false))
        return;

    for (auto* parameter : parameters)
        if (! std::isfinite (parameter->getValue()))
            parameter->setValueNotifyingHost (parameter->getDefaultValue());
}
