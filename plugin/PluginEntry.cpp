// JUCE's VST3 wrapper asks for this factory when the host creates the audio module.
#include "core/PluginProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PluginProcessor();
}
