#pragma once

// A recorder of parameter changes and gesture edges for the GUI tests,
// listening on each parameter (EditorTestRig.h has the host-side one).

#include "core/PluginProcessor.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <string>
#include <vector>

namespace q57guitest
{
// Records every value change (with its value) and gesture edge of every
// parameter of a processor.
struct GestureRecorder : juce::AudioProcessorParameter::Listener
{
    struct Event
    {
        int index;
        char kind; // 'b' begin, 'v' value, 'e' end
        float value;
    };

    explicit GestureRecorder (PluginProcessor& p)
        : processor (p)
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
    }
    ~GestureRecorder() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }

    void parameterValueChanged (int index, float v) override { events.push_back ({ index, 'v', v }); }
    void parameterGestureChanged (int index, bool starting) override
    {
        events.push_back ({ index, starting ? 'b' : 'e', 0.0f });
    }

    int indexOf (const juce::String& id) const
    {
        auto* parameter = processor.getParameterTree().getParameter (id);
        return parameter != nullptr ? parameter->getParameterIndex() : -1;
    }

    // The kinds of the events of one parameter, "bve..." in order.
    std::string kindsOf (const juce::String& id) const
    {
        std::string s;
        const int want = indexOf (id);
        for (const auto& e : events)
            if (e.index == want)
                s += e.kind;
        return s;
    }
    int countOf (char kind) const
    {
        int n = 0;
        for (const auto& e : events)
            n += e.kind == kind ? 1 : 0;
        return n;
    }

    // Every event belongs to the parameter; the values lie inside one or more
    // begin/end pairs; something moved.
    ::testing::AssertionResult onlyGesturedChangesOf (const juce::String& id) const
    {
        const int want = indexOf (id);
        int open = 0, values = 0;
        for (const auto& e : events)
        {
            if (e.index != want)
                return ::testing::AssertionFailure() << "parameter " << e.index << " touched, not " << id;
            if (e.kind == 'b')
                ++open;
            else if (e.kind == 'e')
                --open;
            else if (open <= 0)
                return ::testing::AssertionFailure() << "value change outside a gesture";
            else
                ++values;
            if (open < 0)
                return ::testing::AssertionFailure() << "gesture ended twice";
        }
        if (open != 0)
            return ::testing::AssertionFailure() << "gesture left open";
        if (values == 0)
            return ::testing::AssertionFailure() << "nothing moved";
        return ::testing::AssertionSuccess();
    }

    bool gesturesBalanced() const
    {
        int open = 0;
        for (const auto& e : events)
            open += e.kind == 'b' ? 1 : (e.kind == 'e' ? -1 : 0);
        return open == 0;
    }

    PluginProcessor& processor;
    std::vector<Event> events;
};
} // namespace q57guitest
