#pragma once

// Shared rig of the readout tests: a panel on a processor, its timers
// stopped so the tests tick by hand, a host around it that records the menus
// the panel asks for, the engine's publications fed directly, and a recorder
// of parameter changes and gestures.

#include "core/PluginProcessor.h"
#include "gui/GestureRecorder.h"
#include "panel/PanelHost.h"
#include "panel/Q57Panel.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace readouttest
{
inline juce::MouseEvent eventAt (juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods = {},
                                 juce::Point<float> downAt = {})
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, downAt, now, 1, false);
}

inline const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
inline const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);
inline const juce::ModifierKeys shiftLeft (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);

// A window that answers the panel and records every menu it is asked to open.
struct MenuHost : juce::Component
    , PanelHost
{
    struct Request
    {
        juce::Component* anchor;
        juce::Point<int> point;
        std::vector<InlineMenu::Page> pages;
        std::function<void (int)> onResult;
    };

    bool isInlineMenuVisible() const override { return false; }
    bool isOverlayOpen() const override { return false; }
    juce::Rectangle<int> getHelpStripBounds() const override { return { 109, 697, 2057, 42 }; }
    bool canShowHoverHelp() const override { return true; }
    void openInlineMenu (juce::Component* anchor, juce::Point<int> point, std::vector<InlineMenu::Page> pages,
                         std::function<void (int)> onResult) override
    {
        requests.push_back ({ anchor, point, std::move (pages), std::move (onResult) });
    }

    const Request& last() const { return requests.back(); }
    // Answers the last menu with a chosen id.
    void choose (int id)
    {
        auto handler = requests.back().onResult;
        handler (id);
    }

    std::vector<Request> requests;
};

// A row of a page by id (its plain rows and its cells).
struct FoundRow
{
    bool found = false;
    juce::String text;
    bool enabled = false, ticked = false;
    juce::String help;
};

inline FoundRow findRow (const InlineMenu::Page& page, int id)
{
    for (const auto& item : page)
    {
        if (item.segments.empty() && ! item.isTitle && ! item.isSeparator && item.id == id)
            return { true, item.text, item.enabled, item.ticked, item.help };
        for (const auto& cell : item.segments)
            if (cell.id == id && id != 0)
                return { true, cell.label, true, cell.ticked, cell.help };
    }
    return {};
}

using Recorder = q57guitest::GestureRecorder;

struct ReadoutRig
{
    PluginProcessor processor;
    MenuHost host;
    std::unique_ptr<Q57Panel> panel;

    ReadoutRig()
    {
        panel = std::make_unique<Q57Panel> (processor);
        panel->setBounds (0, 0, Q57Panel::designWidth, Q57Panel::designHeight);
        host.setBounds (0, 0, Q57Panel::designWidth, Q57Panel::designHeight);
        host.addAndMakeVisible (*panel);
        // The tests tick by hand.
        panel->stopTimer();
        for (juce::Timer* t : std::initializer_list<juce::Timer*> {
                 &panel->ledDisplay, &panel->trimScrubber, &panel->strobe, &panel->triggerPad, &panel->headroomLeds,
                 &panel->overloadLed, &panel->scLed, &panel->recircZones })
            t->stopTimer();
    }
    ~ReadoutRig()
    {
        host.removeChildComponent (panel.get());
        panel.reset();
    }

    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        return *processor.getParameterTree().getParameter (id);
    }
    void setPlain (const juce::String& id, float v)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (v));
    }
    float plain (const juce::String& id)
    {
        auto& p = parameter (id);
        return p.convertFrom0to1 (p.getValue());
    }

    // Audio ran at `now` (blocks of 10 ms), or long before it.
    void audioRunningAt (uint32_t now)
    {
        processor.lastBlockMs.store (now);
        processor.blockDurationMs.store (10);
    }
    void audioStoppedBefore (uint32_t now) { processor.lastBlockMs.store (now - 10000u); }

    // The engine's publications, fed as its audio thread would.
    MeterPublication& meters() { return const_cast<MeterPublication&> (processor.engine.meters()); }
    DelayTimePublication& delayTimes() { return const_cast<DelayTimePublication&> (processor.engine.delayTimes()); }
    PadPublication& padFlags() { return const_cast<PadPublication&> (processor.engine.padFlags()); }
    ModulationPublication& modulation() { return const_cast<ModulationPublication&> (processor.engine.modulation()); }
    LoopHandOver& loops() { return processor.engine.loopHandOver; }
};
} // namespace readouttest
