#pragma once

// The help lines of every control of the front panel as the user guide
// prints them: each provider is asked under the states that change its
// sentence (every switch and choice position, the ends and middle of every
// continuous range, the lamps and readouts the engine publishes), and the
// distinct sentences are kept. A continuous parameter's value is written as
// a placeholder, so "INPUT MIX IN -3.0 dB: ..." reads "INPUT MIX IN <value>: ...".

#include <juce_core/juce_core.h>

#include <vector>

class PluginProcessor;
class Q57Panel;

namespace juce
{
class Component;
}

namespace q57guide
{
// What stands for a continuous parameter's value in a printed line.
inline const juce::String valuePlaceholder = juce::String::fromUTF8 ("\xe2\x80\xb9value\xe2\x80\xba");

struct ControlLines
{
    juce::String key;         // the control's name in the panel, e.g. "delayA"
    juce::Component* control; // the panel's component
    juce::String parameterId; // the parameter the control is bound to, "" for none
    juce::StringArray lines;  // the distinct help lines, first seen first
};

// Every help entry of the panel, in the panel's order. An entry whose
// control has no name here is returned with the key "?" (the guide's
// build then fails, so a new control cannot be left out unnoticed).
std::vector<ControlLines> sweepHelpLines (PluginProcessor&, Q57Panel&);

// The parts of a printed line that never change: the line cut at the
// placeholder and at every run of digits, each part trimmed, the empty
// ones left out.
juce::StringArray fixedParts (const juce::String& line);
} // namespace q57guide
