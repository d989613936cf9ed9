#pragma once

// The preset name bar: the loaded preset's name between a previous and a
// next arrow, with a dot while the settings differ from the preset and
// " (deleted)" once the preset's file has gone from disk. It holds no
// preset logic: the editor wires its two hooks.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class PluginProcessor;

class VLBankBar : public juce::Component
    , private juce::Timer
{
public:
    static constexpr int nominalWidth = 276;
    static constexpr int nominalHeight = 21;

    explicit VLBankBar (PluginProcessor&);
    ~VLBankBar() override;

    std::function<void (int)> onStep;
    std::function<void()> onNameClicked;

    void setPresetName (const juce::String& name);
    const juce::String& getPresetName() const noexcept { return presetName; }
    void setModified (bool isModified);
    bool isModified() const noexcept { return modified; }
    bool isDeleted() const noexcept { return deleted; }
    // Re-tests the loaded preset's file now (also every second).
    void checkLoadedFile();

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    juce::Rectangle<int> getPrevBounds() const noexcept { return prevBounds; }
    juce::Rectangle<int> getNameBounds() const noexcept { return nameBounds; }
    juce::Rectangle<int> getNextBounds() const noexcept { return nextBounds; }
    // The text box inside the name box, the text's font and the dot's box.
    juce::Rectangle<int> getTextBounds() const;
    juce::Font getTextFont() const;
    juce::Rectangle<float> getModifiedDotBounds() const;
    juce::String getShownText() const;

private:
    void timerCallback() override;
    float unit() const noexcept { return (float) getHeight() / (float) nominalHeight; }

    PluginProcessor& processor;
    juce::String presetName { "INIT" };
    bool modified = false;
    bool deleted = false;
    juce::Rectangle<int> prevBounds, nameBounds, nextBounds;

    JUCE_DECLARE_NON_COPYABLE (VLBankBar)
};
