#pragma once

// The TRIGGER PAD: a left press fires the trigger sampler through the
// Trigger parameter and releases it when the mouse comes up, never sooner
// than 30 ms after the press; the pad lights while its sample sounds,
// flashes on a press while a loop is present and shows a tint while a
// grid-locked trigger waits. A right press opens its menu (mode, grid lock,
// subdivision, MIDI Forget). Takes part in MIDI learn.

#include "panel/menu/InlineMenu.h"
#include "panel/widgets/readouts/ReadoutSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class PluginProcessor;

namespace q57panel
{
class TriggerPad : public juce::Component
    , public juce::Timer
{
public:
    static constexpr uint32_t minimumHoldMs = 30;
    static constexpr uint32_t flashMs = 50;
    enum MenuIds
    {
        layerId = 1,
        soloId = 2,
        gridLockId = 3,
        midiForgetId = 4
    };

    explicit TriggerPad (PluginProcessor&);
    ~TriggerPad() override;

    std::function<bool()> isLearnMode;
    std::function<void()> onLearnClick;
    std::function<juce::String()> midiMappingText;
    std::function<void()> onMidiForget;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool hitTest (int x, int y) override;
    void timerCallback() override { tick (clock()); }
    void tick (uint32_t nowMs);
    void parentHierarchyChanged() override { joinPanelTick (*this, *this); }

    // The pad's menu pages as they would open now.
    std::vector<InlineMenu::Page> buildMenuPages() const;
    void menuChoice (int id);

    PluginProcessor& processor;
    MillisClock clock = systemMillis();
    std::unique_ptr<juce::ParameterAttachment> attachment;
    bool loopPresent = false;
    bool lit = false;
    bool waiting = false;
    uint32_t flashStartMs = 0;
    bool flashing = false;
    juce::Image padImage, padLitImage;
    bool mouseFired = false;
    bool mouseReleased = false;
    uint32_t pressMillis = 0;
    RepaintLog repaints;

private:
    void release();
    void showMenu (juce::Point<int> at);
};
} // namespace q57panel
