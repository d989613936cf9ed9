#pragma once

// The About card: the product's emblem and who made it, for which format
// and system. The editor shows it over the frosted backdrop; any click on
// it hides it again.

#include "core/PluginProcessor.h"
#include "panel/theme/CathodexTheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

class VersionWindowGui : public juce::Component
    , public CathodexTheme::Listener
{
public:
    VersionWindowGui (PluginProcessor&, CathodexTheme&);
    ~VersionWindowGui() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void themeChanged() override;

    void drawEmblem (juce::Graphics&, juce::Point<float> topLeft, juce::Point<float> size) const;

    // The lines of the text area, top to bottom, as the next paint draws them.
    juce::StringArray textLines() const;
    // Where the emblem and the text go at the card's current size.
    juce::Rectangle<float> emblemArea() const;
    juce::Rectangle<int> textArea() const;

    const juce::String version { "1.1.0" };
    const juce::String buildDate { "Nov 27 2026" };
    const juce::String buildYear { buildDate.getLastCharacters (4) };
    // 1 while the editor shows the card.
    int isOpen = 0;
    const int designHeight = 250;

private:
    PluginProcessor& processor;
    CathodexTheme& theme;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VersionWindowGui)
};
