#pragma once

// What the editor holds where the front panel goes until the panel itself
// is built: every parameter as a generic control, laid out in the panel's
// design space, with the panel's hooks and flags the editor wires.

#include "core/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

class PanelStandIn : public juce::Component
{
public:
    explicit PanelStandIn (PluginProcessor& p)
        : controls (p)
    {
        addAndMakeVisible (controls);
    }

    std::function<void()> onMenuButton;
    std::function<void (const juce::String&)> onHelpText;
    std::function<void (bool)> onLearnStarted;
    bool helpTargetUnchanged = false;
    // While set the panel's animated widgets skip the work of their timers.
    bool widgetsPaused = false;

    void addHelpLine (juce::Component* component, std::function<juce::String()> provider)
    {
        helpLines.push_back ({ component, std::move (provider) });
    }
    void setShowValues (bool) {}
    size_t numHelpLines() const noexcept { return helpLines.size(); }

    void resized() override { controls.setBounds (getLocalBounds()); }

private:
    struct HelpLine
    {
        juce::Component::SafePointer<juce::Component> component;
        std::function<juce::String()> provider;
    };
    juce::GenericAudioProcessorEditor controls;
    std::vector<HelpLine> helpLines;
};
