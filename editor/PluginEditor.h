#pragma once

#include "core/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The editor the processor hands the host: every parameter as a generic
// control, with a help strip along the bottom.
class PluginEditor : public juce::AudioProcessorEditor
    , private juce::Timer
{
public:
    explicit PluginEditor (PluginProcessor&);
    ~PluginEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Shows a line in the help strip for a while, then the default text again.
    void showStatus (const juce::String& text, int holdMs);
    juce::String getHelpStripText() const { return helpStrip.getText(); }

private:
    void timerCallback() override;

    PluginProcessor& processor;
    const bool windowWidthWasUnset;
    juce::GenericAudioProcessorEditor controls;
    juce::Label helpStrip;
    juce::uint32 statusUntilMs = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginEditor)
};
