// Where the module is assembled: JUCE's VST3 wrapper asks for this factory
// when the host creates the audio module, and the processor gets its editor.
#include "core/PluginProcessor.h"
#include "editor/PluginEditor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    PluginProcessor::setEditorFactory ([] (PluginProcessor& processor) -> juce::AudioProcessorEditor* { return new PluginEditor (processor); });
    return new PluginProcessor();
}
