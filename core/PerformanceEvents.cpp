// Sample-accurate performance actions from MIDI learn and the footswitch,
// the live states of the five performance toggles, and the panel's setter.

#include "core/PluginProcessor.h"

int PluginProcessor::eventKindForId (const juce::String& id) noexcept
{
    if (id == q57::ids::hold)        return 2;
    if (id == q57::ids::mute)        return 3;
    if (id == q57::ids::delayBypass) return 4;
    if (id == q57::ids::sidechain)   return 5;
    if (id == q57::ids::reverse)     return 6;
    return -1;
}

void PluginProcessor::pushPerformanceEvent (int kind, bool state, int sampleOffset)
{
    if (kind < 2 || kind > 6)
        return;

    momentaryStates[kind - 2] = state;
    momentaryStatesChanged = true;

    if (performanceEventCount < 256)
        performanceEvents[performanceEventCount++] = { sampleOffset, kind, state ? 1.0 : 0.0 };
}

bool PluginProcessor::recordPerformanceEvent (const juce::String& id, int value, int sampleOffset)
{
    const bool isTrigger = id == q57::ids::triggerFire;

    if (performanceEventCount >= 256)
    {
        if (isTrigger)
        {
            triggerOneShot.exchange (1.0f);
            return true;
        }
        return false;
    }

    if (isTrigger)
    {
        performanceEvents[performanceEventCount++] = { sampleOffset, 0, 0.0 };
        return true;
    }

    if (const int kind = eventKindForId (id); kind >= 2)
    {
        const bool state = ! momentaryStates[kind - 2];
        momentaryStates[kind - 2] = state;
        momentaryStatesChanged = true;
        performanceEvents[performanceEventCount++] = { sampleOffset, kind, state ? 1.0 : 0.0 };
        return true;
    }

    if (id == q57::ids::pitch)
    {
        performanceEvents[performanceEventCount++] = { sampleOffset, 1, (double) value };
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (pitchParameter))
            setParameterOrQueue (ranged, ranged->convertTo0to1 ((float) value));
        return true;
    }

    return false;
}

bool PluginProcessor::getMomentaryState (const juce::String& id) const
{
    switch (eventKindForId (id))
    {
        case 2: return hold.get() > 0.5f;
        case 3: return mute.get() > 0.5f;
        case 4: return delayBypass.get() > 0.5f;
        case 5: return sidechain.get() > 0.5f;
        case 6: return reverse.get() > 0.5f;
        default: return false;
    }
}

void PluginProcessor::setParameterFromUI (const juce::String& id, bool state)
{
    auto* parameter = parameters.getParameter (id);
    if (parameter == nullptr)
        return;

    const float v = state ? 1.0f : 0.0f;
    if ((parameter->getValue() > 0.5f) != state)
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (v);
        parameter->endChangeGesture();
    }
    else
    {
        parameterChanged (id, v);
    }
}
