// Parameter values that travel between the audio thread and the message
// thread: the change queue drained every 5 ms, the learnt-value hook, the
// repair of non-finite values, and the busy/generation counters.

#include "core/PluginProcessor.h"

#include <cmath>

namespace
{
constexpr int kQueueDrainTimer = 2;
constexpr int kRepairTimer = 100;

inline float clamped (float v) noexcept
{
    if (v < 0.0f) return 0.0f;
    if (v > 1.0f) return 1.0f;
    return v;   // NaN passes unchanged
}

// JUCE 7 asks a mutex whether this is the message thread; the audio thread
// must not lock, so the message thread's ID is kept here instead, refreshed
// by the processor's timers (which run on the message thread).
std::atomic<juce::Thread::ThreadID> messageThreadId { nullptr };


inline bool onMessageThread() noexcept
{
    const auto id = messageThreadId.load();
    return id != nullptr && id == juce::Thread::getCurrentThreadId();
}

void sendWithGesture (juce::AudioProcessorParameter& p, float value)
{
    p.beginChangeGesture();
    p.setValueNotifyingHost (value);
    p.endChangeGesture();
}
} // namespace

void PluginProcessor::rememberMessageThread() noexcept
{
    messageThreadId.store (juce::Thread::getCurrentThreadId());
}

void PluginProcessor::setParameterOrQueue (juce::RangedAudioParameter* parameter, float value)
{
    if (parameter == nullptr)
        return;

    if (onMessageThread())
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

    const auto scope = changeFifo.write (1);
    if (scope.blockSize1 > 0)
        changeEntries[scope.startIndex1] = { parameter, value };
    else if (scope.blockSize2 > 0)
        changeEntries[scope.startIndex2] = { parameter, value };
    else if (hasSlot)
        changeOverflowed[index].exchange (true);
}

void PluginProcessor::applyLearnedValue (juce::AudioProcessorParameter* parameter, float value)
{
    auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
    if (ranged == nullptr)
        return;

    if (! onMessageThread())
        parameterChanged (ranged->getParameterID(), ranged->convertFrom0to1 (clamped (value)));

    setParameterOrQueue (ranged, value);
}

void PluginProcessor::drainParameterFifo()
{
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

    for (int i = 0; i <= kMaxQueuedParameterIndex; ++i)
    {
        const bool overflowed = changeOverflowed[i].exchange (false);
        if (! overflowed && ! drained[i])
            continue;

        auto* parameter = latestChangeParameter[i].load();
        if (parameter == nullptr)
            continue;

        const float target = clamped (latestChangeValue[i].load());
        const float present = parameter->getValue();
        if (! (present == target))
            sendWithGesture (*parameter, target);
    }
}

void PluginProcessor::repairNonFiniteParameters()
{
    if (! nonFiniteFlag.exchange (false))
        return;

    for (auto* parameter : getParameters())
    {
        const float v = parameter->getValue();
        if (! std::isfinite (v))
            parameter->setValueNotifyingHost (parameter->getDefaultValue());
    }
}

void PluginProcessor::beginStateBusy()
{
    stateBusy.fetch_add (1);
}

void PluginProcessor::endStateBusy()
{
    stateGeneration.fetch_add (1);
    stateBusy.fetch_sub (1);
}

void PluginProcessor::timerCallback (int timerID)
{
    // Timers run on the message thread; a direct call from elsewhere must not
    // make that thread pass for it.
    if (juce::MessageManager::existsAndIsCurrentThread())
        rememberMessageThread();

    if (timerID == kQueueDrainTimer)
        drainParameterFifo();
    else if (timerID == kRepairTimer)
        repairNonFiniteParameters();
}
