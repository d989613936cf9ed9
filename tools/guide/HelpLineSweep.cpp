/*
 * Collects the different sentences that each help entry of the panel can give. It builds a list of
 * state functions, and for each one puts processor and panel at rest, applies the state and asks
 * every entry for its text again. A line is kept when its signature, the text without figures, is
 * new for that control. A state sets only what differs from rest, so it relies on the reset just
 * before it. The sweep ends at rest too, not at the values found at the start.
 */
#include "tools/guide/HelpLineSweep.h"

#include "core/PluginProcessor.h"
#include "panel/Q57Panel.h"
#include "panel/help/PanelHelpLines.h"

#include <functional>

namespace q57guide
{
namespace
{
using Control = juce::Component& (*) (Q57Panel&);
// Pairs a member's name as text with a captureless lambda returning that member of a given panel.
// Both come from one token, so after a rename the build stops until the table follows.
#define Q57_NAMED(member) \
  { \
#    member, [](Q57Panel & p) -> juce::Component& { return p.member; } \
  }

// clang-format off
const std::pair<const char*, Control> namedControls[] = {
    Q57_NAMED (power), Q57_NAMED (algorithmTable), Q57_NAMED (algorithmChart), Q57_NAMED (sidechain),
    Q57_NAMED (midiLearn), Q57_NAMED (gear), Q57_NAMED (repeatHold), Q57_NAMED (mute), Q57_NAMED (ledDisplay),
    Q57_NAMED (trimScrubber), Q57_NAMED (pitch), Q57_NAMED (snapMode), Q57_NAMED (fx), Q57_NAMED (tune),
    Q57_NAMED (padGain), Q57_NAMED (reverse), Q57_NAMED (strobe), Q57_NAMED (triggerPad), Q57_NAMED (delayA),
    Q57_NAMED (delayB), Q57_NAMED (delaySync), Q57_NAMED (delayAdjust), Q57_NAMED (depth), Q57_NAMED (rate),
    Q57_NAMED (shape), Q57_NAMED (vcoSync), Q57_NAMED (inMixIn), Q57_NAMED (inMixAux), Q57_NAMED (recircA),
    Q57_NAMED (recircB), Q57_NAMED (inMixMaster), Q57_NAMED (headroomLeds), Q57_NAMED (overloadLed),
    Q57_NAMED (rolloffA), Q57_NAMED (rolloffB), Q57_NAMED (lowCutA), Q57_NAMED (lowCutB), Q57_NAMED (delayMultiply),
    Q57_NAMED (ram), Q57_NAMED (emulation), Q57_NAMED (inGain), Q57_NAMED (auxGain), Q57_NAMED (echoOut),
    Q57_NAMED (outMixIn), Q57_NAMED (outMixAux), Q57_NAMED (outMixA), Q57_NAMED (outMixB), Q57_NAMED (outMixMaster),
    Q57_NAMED (muteA), Q57_NAMED (muteB), Q57_NAMED (panA), Q57_NAMED (panB), Q57_NAMED (phaseIn),
    Q57_NAMED (phaseDelayA), Q57_NAMED (phaseDelayB), Q57_NAMED (delayBypass),
};
// clang-format on
#undef Q57_NAMED

struct Rig
{
    PluginProcessor& processor;
    Q57Panel& panel;

    juce::RangedAudioParameter* parameter (const juce::String& id)
    {
        return processor.getParameterTree().getParameter (id);
    }
    // Takes the value in the parameter's own units and converts it, since the host call expects 0
    // to 1. An id the tree doesn't know is passed over silently.
    void set (const juce::String& id, float plain)
    {
        if (auto* p = parameter (id))
            p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }
    void setNormalised (const juce::String& id, float normalised)
    {
        if (auto* p = parameter (id))
            p->setValueNotifyingHost (normalised);
    }
    // The casts let the sweep write figures that the engine hands out as read-only references, so
    // a state can be staged without processing audio.
    MeterPublication& meters() { return const_cast<MeterPublication&> (processor.engine.meters()); }
    PadPublication& pad() { return const_cast<PadPublication&> (processor.engine.padFlags()); }
    DelayTimePublication& times() { return const_cast<DelayTimePublication&> (processor.engine.delayTimes()); }
    // Makes the last audio block look as if it had just run. The time is taken when the state is
    // applied, right before the texts are read, and reset puts both figures back to 0.
    void audioRunning()
    {
        processor.blockDurationMs.store (10);
        processor.lastBlockMs.store (juce::Time::getMillisecondCounter());
    }

    // Every parameter at its default, every published value at rest.
    void reset()
    {
        for (auto* p : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                ranged->setValueNotifyingHost (ranged->getDefaultValue());
        // Set without notification, so the processor's own learn flag has to be cleared separately
        // below.
        panel.midiLearn.setToggleState (false, juce::dontSendNotification);
        panel.delayBypass.setToggleState (false, juce::dontSendNotification);
        processor.midiLearn.learnModeOn.store (false);
        panel.algorithmTable.hoverCell = -1;
        meters().sidechainActive.store (0);
        meters().headroomDb.store (-120.0f);
        meters().overloadRedCount.store (0);
        meters().overloadAmberCount.store (0);
        pad().armed.store (false);
        pad().triggerWaiting.store (false);
        processor.engine.loopHandOver.loopPresent.store (false);
        times().tooLongA.store (false);
        times().tooLongB.store (false);
        processor.lastBlockMs.store (0);
        processor.blockDurationMs.store (0);
        processor.echoBusActive.store (0);
        processor.delayBypassClearRequest.set (0.0f);
        processor.bypassKeepRunning.set (0.0f);
    }
};

using State = std::function<void (Rig&)>;

std::vector<State> states (PluginProcessor& processor)
{
    // The first state changes nothing, so the sentence at the defaults is the first one tried for
    // each control.
    std::vector<State> list { [] (Rig&) {} };

    // Every position of every switch and choice; the ends and the middle of
    // every continuous range.
    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged == nullptr)
            continue;
        // Copied into each function below, because those run long after this loop has ended.
        const auto id = ranged->getParameterID();
        const int steps = ranged->getNumSteps();
        // Fewer than 64 discrete steps are tried one by one. The rest get three points, which
        // keeps a fine range from adding a state, and a full pass over the panel, per step.
        const bool stepped = steps > 1 && steps < 64 && ranged->isDiscrete();
        // Steps are spread evenly over 0 to 1: with 3 steps, i / (steps - 1) gives 0, 0.5 and 1.
        // The test for more than one step also keeps the divisor above 0.
        if (stepped)
            for (int i = 0; i < steps; ++i)
                list.push_back ([id, v = (float) i / (float) (steps - 1)] (Rig& r) { r.setNormalised (id, v); });
        else
            for (float v : { 0.0f, 0.5f, 1.0f })
                list.push_back ([id, v] (Rig& r) { r.setNormalised (id, v); });
    }

    // What the engine and the processor publish, and the panel's own states.
    // clang-format off
    const State extras[] = {
        [] (Rig& r) { r.panel.midiLearn.setToggleState (true, juce::dontSendNotification); },
        [] (Rig& r) { r.set ("vl_q57_sidechain_b", 1.0f); r.meters().sidechainActive.store (1); },
        [] (Rig& r) { r.meters().headroomDb.store (-12.34f); },
        [] (Rig& r) { r.meters().overloadAmberCount.store (1); },
        [] (Rig& r) { r.meters().overloadRedCount.store (3); r.meters().overloadAmberCount.store (3); },
        [] (Rig& r) { r.processor.engine.loopHandOver.loopPresent.store (true); },
        [] (Rig& r) { r.pad().armed.store (true); },
        [] (Rig& r) { r.pad().armed.store (true); r.pad().triggerWaiting.store (true); },
        [] (Rig& r) {
            // The too-long flags are raised in three settings: here with sync and multiply, then
            // with sync and ram, then with neither, so wording that depends on the setting is
            // reached.
            r.set ("vl_q57_delaysync_b", 1.0f); r.set ("vl_q57_multiply_s", 2.0f);
            r.times().tooLongA.store (true); r.times().tooLongB.store (true); r.audioRunning();
        },
        [] (Rig& r) {
            r.set ("vl_q57_delaysync_b", 1.0f); r.set ("vl_q57_ram_s", 1.0f);
            r.times().tooLongA.store (true); r.times().tooLongB.store (true); r.audioRunning();
        },
        [] (Rig& r) { r.times().tooLongA.store (true); r.times().tooLongB.store (true); r.audioRunning(); },
        [] (Rig& r) { r.panel.delayBypass.setToggleState (true, juce::dontSendNotification); r.processor.delayBypassClearRequest.set (1.0f); },
        [] (Rig& r) { r.panel.delayBypass.setToggleState (true, juce::dontSendNotification); },
        [] (Rig& r) { r.processor.bypassKeepRunning.set (1.0f); },
        [] (Rig& r) { r.processor.echoBusActive.store (1); },
        [] (Rig& r) { r.processor.echoBusActive.store (1); r.set ("vl_q57_outputs_s", 1.0f); },
        [] (Rig& r) { r.set ("vl_q57_lfodepth_s", 1.0f); },
        [] (Rig& r) { r.set ("vl_q57_lfodepth_s", 0.3f); },
        [] (Rig& r) { r.set ("vl_q57_lfodepth_s", 0.3f); r.set ("vl_q57_emulation_s", 1.0f); },
        [] (Rig& r) { r.set ("vl_q57_lfodepth_s", 0.5f); r.set ("vl_q57_lfoshape_s", 2.0f); },
        [] (Rig& r) { r.set ("vl_q57_lfodepth_s", 0.2f); r.set ("vl_q57_lfosync_b", 1.0f); },
        [] (Rig& r) { r.set ("vl_q57_lfodepth_s", 0.2f); r.set ("vl_q57_lforate_s", 1.0f); },
        [] (Rig& r) { r.set ("vl_q57_lfodepth_s", 0.2f); r.set ("vl_q57_lforate_s", 45.0f); },
        [] (Rig& r) { r.set ("vl_q57_lfodepth_s", 0.2f); r.set ("vl_q57_lforate_s", 100.0f); },
    };
    // clang-format on
    for (const auto& extra : extras)
        list.push_back (extra);
    return list;
}

bool isDigit (juce::juce_wchar c) { return c >= '0' && c <= '9'; }

// The line with a continuous parameter's value written as the placeholder.
juce::String printable (const juce::String& line, juce::RangedAudioParameter* parameter,
                        juce::AudioProcessorValueTreeState& tree)
{
    if (parameter == nullptr || dynamic_cast<juce::AudioParameterFloat*> (parameter) == nullptr)
        return line;
    const auto value = q57panel::paramValueText (tree, parameter->getParameterID());
    // "OFF" (LOW CUT at the bottom) is a state of its own with its own sentence.
    if (value.isEmpty() || value == "OFF")
        return line;
    // With the value "-3.0 dB" in "INPUT MIX IN -3.0 dB: ..." the match is at 13, and the text
    // from 20 on follows the placeholder. A line that doesn't show the value is returned as it is.
    const int at = line.indexOf (value);
    return at < 0 ? line : line.substring (0, at) + valuePlaceholder + line.substring (at + value.length());
}

// Lines that differ only in their figures are one line.
juce::String signature (const juce::String& line)
{
    // Signs and words stay: "-3.0 dB" and "-12.5 dB" both become "- dB", while "3.0 dB" becomes "
    // dB" and counts as different. The result is only a key for comparing; the kept line still has
    // its figures.
    juce::String out;
    for (auto p = line.getCharPointer(); ! p.isEmpty(); ++p)
        if (! isDigit (*p) && *p != '.')
            out += juce::String::charToString (*p);
    return out;
}
} // namespace

std::vector<ControlLines> sweepHelpLines (PluginProcessor& processor, Q57Panel& panel)
{
    std::vector<ControlLines> result;
    for (const auto& entry : panel.helpEntries)
    {
        // The key stays "?" unless a table entry yields the very same component, compared by
        // address.
        ControlLines lines { "?", entry.control, {}, {} };
        for (const auto& [name, control] : namedControls)
            if (&control (panel) == entry.control)
                lines.key = name;
        // The loop doesn't stop at a match, so a control bound more than once gets the last id in
        // the list.
        for (const auto& bound : panel.controlIds)
            if (bound.control == entry.control)
                lines.parameterId = bound.parameterId;
        result.push_back (lines);
    }

    Rig rig { processor, panel };
    auto& tree = processor.getParameterTree();
    // Signatures already taken, one list per control. result, seen and helpEntries share the index
    // i, so the help entries must not change during the sweep.
    std::vector<juce::StringArray> seen (result.size());
    for (const auto& state : states (processor))
    {
        rig.reset();
        state (rig);
        for (size_t i = 0; i < result.size(); ++i)
        {
            // An id the tree doesn't know gives a null parameter, and printable then returns the
            // text unchanged.
            const auto line = printable (panel.helpEntries[i].text(), tree.getParameter (result[i].parameterId), tree);
            const auto key = signature (line);
            if (line.isNotEmpty() && ! seen[i].contains (key))
            {
                seen[i].add (key);
                result[i].lines.add (line);
            }
        }
    }
    rig.reset();
    return result;
}

juce::StringArray fixedParts (const juce::String& line)
{
    juce::StringArray parts;
    juce::String part;
    // Stores the text gathered so far, unless it is blank, and starts afresh. Later digits of a
    // run find nothing to store, so "DELAY 250 ms, 2 taps" gives "DELAY", "ms," and "taps".
    const auto flush = [&] {
        if (part.trim().isNotEmpty())
            parts.add (part.trim());
        part.clear();
    };
    // The placeholder becomes a digit, so the loop below cuts there by the same rule.
    const auto text = line.replace (valuePlaceholder, "0");
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        if (isDigit (*p))
            flush();
        else
            part += juce::String::charToString (*p);
    }
    // The text after the last digit has no further digit to trigger its cut.
    flush();
    return parts;
}
} // namespace q57guide
