#pragma once

// A short one-line notice in the middle of a component: it fades in over
// five 25 ms steps, holds for a second and fades out. It covers its whole
// parent, draws over the parent's other children and never takes a click.

#include <juce_gui_basics/juce_gui_basics.h>

class ToastMessage : public juce::Component
    , public juce::MultiTimer
{
public:
    // Timer ids, shared in meaning with the panel's value chip.
    static constexpr int fadeInTimer = 7;
    static constexpr int fadeOutTimer = 8;
    static constexpr int holdTimer = 9;
    static constexpr int fadeStepMs = 25;
    static constexpr int holdMs = 1000;

    ToastMessage();
    ~ToastMessage() override;

    // Shows text over parent (becoming its top child when it is not yet
    // one). The opacity carries on from where it is, so a notice already
    // showing brightens again rather than flashing.
    void show (const juce::String& text, juce::Component& parent);

    // The fade machine: one step of the timer with this id.
    void timerCallback (int timerId) override;

    void paintOverChildren (juce::Graphics&) override;

    bool isActive() const noexcept { return active; }
    float getAlpha() const noexcept { return alpha; }
    const juce::String& getText() const noexcept { return text; }
    // The notice box of the last paint, in the toast's own coordinates.
    juce::Rectangle<int> getBox() const noexcept { return box; }

private:
    bool active = false;
    float alpha = 0.0f;
    juce::String text;
    juce::Rectangle<int> box;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToastMessage)
};
