#include "editor/PluginEditor.h"

#include "panel/HelpTexts.h"
#include "panel/Colours.h"

PluginEditor::PluginEditor (PluginProcessor& p)
    : juce::AudioProcessorEditor (p),
      processor (p),
      windowWidthWasUnset (p.isWindowWidthUnset()),
      controls (p)
{
    addAndMakeVisible (controls);

    helpStrip.setText (q57::kHelpStripDefaultText, juce::dontSendNotification);
    helpStrip.setColour (juce::Label::textColourId, q57::colours::kScaleGrey);
    helpStrip.setColour (juce::Label::backgroundColourId, q57::colours::kNearBlack);
    addAndMakeVisible (helpStrip);

    setResizable (true, true);
    setResizeLimits (480, 320, 2400, 1600);
    setSize (720, 560);
    startTimerHz (30);

    juce::String status;
    {
        const juce::ScopedLock lock (processor.presetMutex);
        status = processor.pendingStatusText;
        processor.pendingStatusText.clear();
    }
    if (status.isNotEmpty())
        showStatus (status, 8000);
}

PluginEditor::~PluginEditor()
{
    stopTimer();
}

void PluginEditor::paint (juce::Graphics& g)
{
    g.fillAll (q57::colours::kNearBlack);
}

void PluginEditor::resized()
{
    auto area = getLocalBounds();
    helpStrip.setBounds (area.removeFromBottom (24));
    controls.setBounds (area);
}

void PluginEditor::showStatus (const juce::String& text, int holdMs)
{
    helpStrip.setText (text, juce::dontSendNotification);
    statusUntilMs = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, holdMs);
}

void PluginEditor::timerCallback()
{
    if (processor.hostStateDirty.exchange (0) == 1)
        repaint();

    if (statusUntilMs != 0 && juce::Time::getMillisecondCounter() >= statusUntilMs)
    {
        statusUntilMs = 0;
        helpStrip.setText (q57::kHelpStripDefaultText, juce::dontSendNotification);
    }
}
