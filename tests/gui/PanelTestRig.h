#pragma once

// A processor with its front panel on the design canvas, the panel's tick
// stopped (tests run what they need themselves), and parameters set by
// plain value the way a host sets them.

#include "core/PluginProcessor.h"
#include "panel/Q57Panel.h"

#include <memory>

namespace q57guitest
{
struct PanelTestRig
{
    PluginProcessor processor;
    std::unique_ptr<Q57Panel> panel;

    PanelTestRig()
    {
        panel = std::make_unique<Q57Panel> (processor);
        panel->setBounds (0, 0, Q57Panel::designWidth, Q57Panel::designHeight);
        panel->setVisible (true);
        panel->stopTimer();
    }

    void set (const juce::String& id, float plainValue)
    {
        auto* p = processor.getParameterTree().getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
    }
};
} // namespace q57guitest
