// The help lines of the panel's controls: one table of exact lines over the
// states that change them, covering every registered provider; the value
// texts are the host's; the OVERLOAD lamp's memory belongs to each panel;
// the editor's value lookup.

#include "panel/Q57Panel.h"

#include "core/PluginProcessor.h"
#include "panel/help/PanelHelpLines.h"
#include "gui/PanelTestRig.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <set>

namespace
{
// The base supplies the processor, the panel and set(). This layer adds what a table row needs
// besides parameters: reading a help line back, and planting the engine values that some lines
// depend on.
struct HelpRig : q57guitest::PanelTestRig
{
    // The text the host shows for the parameter, "∞" written "inf".
    juce::String hostText (const juce::String& id)
    {
        // The id must name a registered parameter, because the result is dereferenced straight
        // away. getValue() is the normalized 0 to 1 value, which is the form getText() takes, and
        // 1024 characters leave ample room for a value text.
        auto* p = processor.getParameterTree().getParameter (id);
        return p->getText (p->getValue(), 1024).replace (juce::CharPointer_UTF8 ("\xe2\x88\x9e"), "inf");
    }

    // The line is built anew at each call, so it follows the state at that moment. For the
    // OVERLOAD lamp reading has a side effect: a call uses up the new counts, and the next call
    // reports OFF. The check that matters therefore has to sit on the first read.
    juce::String lineOf (juce::Component& c)
    {
        // Entries are matched by the address of the control, so the component must be the one
        // inside this rig's own panel; the same member of another rig's panel finds nothing here.
        // The first match supplies the text.
        for (const auto& entry : panel->helpEntries)
            if (entry.control == &c)
                return entry.text();
        // A control without a provider shows up as a readable mismatch in the failing check, where
        // an empty string could be taken for a provider that returned no text.
        return "<no entry>";
    }

    // Published engine values, as the audio thread would leave them.
    MeterPublication& meters() { return const_cast<MeterPublication&> (processor.engine.meters()); }
    // Like meters(), this casts away const and returns a reference, so a store lands in the
    // engine's own object. With a copy, the rows for a playing or waiting pad would still see the
    // pad at rest.
    PadPublication& pad() { return const_cast<PadPublication&> (processor.engine.padFlags()); }
    // Setting tooLongA or tooLongB here is not enough to get the memory warning: the rows that
    // expect it also call audioRunning(), and with the power off the plain line shows in spite of
    // the flag.
    DelayTimePublication& times() { return const_cast<DelayTimePublication&> (processor.engine.delayTimes()); }
    // The tempo is published here and not set through a parameter, so a test can plant NaN or
    // infinity in it directly.
    ModulationPublication& modulation() { return const_cast<ModulationPublication&> (processor.engine.modulation()); }

    // Makes the processor look as if it had just finished a 10 ms block. With tooLongB set, DELAY
    // B shows the memory warning after this call and its plain line without it.
    void audioRunning()
    {
        processor.blockDurationMs.store (10);
        // The stamp is the current time and ages from here on. The rows therefore make this their
        // last setup step, and the line is read right after it.
        processor.lastBlockMs.store (juce::Time::getMillisecondCounter());
    }
};

using Setup = std::function<void (HelpRig&)>;

// One row of the table. What depends on a rig is held as a function, because the rows are built
// once while each of them runs against a rig created later. Setup runs first, then the control is
// looked up, and only then are the actual and the expected line produced, so both see the same
// state.
struct LineCase
{
    // Goes into the failure trace. All rows share the same checks, so this name is what tells
    // which row failed, and it should stay unique.
    const char* name;
    // A plain function pointer is enough, as the lambdas from Q57_AT capture nothing. It takes the
    // panel as an argument because the control's address differs from rig to rig.
    juce::Component& (*control) (Q57Panel&);
    // A std::function and not a pointer, since the closures made by params() carry their list of
    // values with them.
    Setup setup;
    // The expected line; composed lines get the host's value text.
    std::function<juce::String (HelpRig&)> expected;
};

// The return type is spelled out because a lambda without one would deduce a value, and components
// cannot be copied. It also converts each control's own class to juce::Component, so all rows fit
// one pointer type. The lambda must stay without captures, or it no longer converts to a function
// pointer.
#define Q57_AT(member) [] (Q57Panel& p) -> juce::Component& { return p.member; }

// For lines that carry no value text, and for those where the formatting itself is under test. A
// stored headroom of -75 must read -60.0 dB, NaN must read -60.0 dB too, -12.34 becomes -12.3 dB,
// and -0.03 becomes 0.0 dB without a minus sign. Likewise LOW CUT A at 23 must say OFF, where 150
// shows a value.
std::function<juce::String (HelpRig&)> exactly (const char* text)
{
    // Only the pointer is captured, so the text has to outlive the returned function; the string
    // literals in the table do. The bytes are decoded as UTF-8.
    return [text] (HelpRig&) { return juce::String (juce::CharPointer_UTF8 (text)); };
}

// label + the host's value text (upper case where asked) + sentence.
std::function<juce::String (HelpRig&)> valued (const char* label, const char* id, const char* sentence,
                                               bool upper = false)
{
    // The capture copies the pointers, not the characters, so label, id and sentence have to be
    // literals or live as long as the closure. The body runs only when the row does, which is how
    // the value text comes to reflect the state that setup left behind.
    return [=] (HelpRig& r) {
        // Because the value comes from the host's text, a changed number format does not break
        // these rows. That the panel's value text agrees with the host's is checked on its own in
        // ValueTextsAreTheHostsWithInfinityWrittenOut.
        const auto v = r.hostText (id);
        // The label has to end in a space and the sentence has to start with its colon, since
        // nothing is put between the parts: "TUNE ", the host's text and ": Fine pitch ..." are
        // simply joined. Upper case touches the value alone; the row for B's inverted phase uses
        // it.
        return juce::String (label) + (upper ? v.toUpperCase() : v) + sentence;
    };
}

// Values are in the parameter's own units, not 0 to 1: 4000 for a rolloff, -3.5 for the pitch.
// Switches take 0 or 1, choices take their index. For the multiply, index n means 2 to the power
// n: 3 reads 8X with 12 kHz / 8 = 1.5 kHz, and 2 is 4X, where a delay of 256 ms becomes 1024 ms.
Setup params (std::vector<std::pair<const char*, float>> values)
{
    // The list is copied into the closure, because the argument itself is gone by the time the row
    // runs.
    return [values] (HelpRig& r) {
        // A parameter that is not listed keeps the value the rig started with, so a row needs to
        // name only what its line depends on.
        for (const auto& [id, v] : values)
            r.set (id, v);
    };
}

// Rows with this setup read the panel in its starting state, so they also pin that state: "ram
// 256", "hardware" and "multiply 1x" would fail if the rig came up with another choice.
const Setup nothing = [] (HelpRig&) {};

// clang-format off
const std::vector<LineCase>& lineCases()
{
    // Several rows pin which condition wins. With algorithm 0 selected and cell 2 hovered the line
    // describes PARALLEL; in learn mode the same hover is ignored and the selected CLASSIC shows.
    // The chart follows a cell hovered in the table as well. With both overload counts raised the
    // lamp reads RED, not AMBER. A waiting pad reads ARMED although its armed flag, which alone
    // reads PLAYING, is set too.
    static const std::vector<LineCase> cases {
        { "power on", Q57_AT (power), params ({ { "vl_q57_bypass_b", 0.0f } }),
          exactly ("POWER ON: Click to switch off: the input passes through untouched and the delay memory clears, as if unplugged.") },
        { "power off", Q57_AT (power), params ({ { "vl_q57_bypass_b", 1.0f } }),
          exactly ("POWER OFF: The input passes through untouched and the delay memory is cleared. Click to switch on.") },
        { "hovered cell", Q57_AT (algorithmTable), [] (HelpRig& r) { r.set ("vl_q57_algo_s", 0.0f); r.panel->algorithmTable.hoverCell = 2; },
          exactly ("ALGORITHM PARALLEL: Two independent delays, no crossover.") },
        { "hovered cell in learn mode", Q57_AT (algorithmTable),
          [] (HelpRig& r) { r.set ("vl_q57_algo_s", 0.0f); r.panel->algorithmTable.hoverCell = 2; r.processor.midiLearn.learnModeOn.store (true); },
          exactly ("ALGORITHM CLASSIC: One loop, two taps; both feed back into it. The hardware routing.") },
        { "chart, selected", Q57_AT (algorithmChart), params ({ { "vl_q57_algo_s", 5.0f } }),
          exactly ("ALGORITHM CRISS-X: The input feeds both taps; A's repeats go to B and B's to A.") },
        { "reverb hovered", Q57_AT (algorithmChart), [] (HelpRig& r) { r.panel->algorithmTable.hoverCell = 1; },
          exactly ("ALGORITHM REVERB: Classic with the feedback held in check. Endless washes.") },
        { "series", Q57_AT (algorithmTable), params ({ { "vl_q57_algo_s", 3.0f } }),
          exactly ("ALGORITHM SERIES: A feeds B, and each loops on itself. Cascading, staged echoes.") },
        { "ping-pong", Q57_AT (algorithmTable), params ({ { "vl_q57_algo_s", 4.0f } }),
          exactly ("ALGORITHM PING-PONG: The repeat bounces between the taps. Pan them apart for the stereo throw.") },
        { "sidechain off", Q57_AT (sidechain), params ({ { "vl_q57_sidechain_b", 0.0f } }),
          exactly ("S/C OFF: Enable the sidechain to receive AUX input from your host.") },
        { "sidechain without signal", Q57_AT (sidechain), params ({ { "vl_q57_sidechain_b", 1.0f } }),
          exactly ("S/C ON: The AUX input is open, but no signal is arriving. Route a source to the sidechain in your host.") },
        { "sidechain with signal", Q57_AT (sidechain), [] (HelpRig& r) { r.set ("vl_q57_sidechain_b", 1.0f); r.meters().sidechainActive.store (1); },
          exactly ("S/C ON: The AUX input is open and signal is arriving.") },
        { "midi learn off", Q57_AT (midiLearn), nothing,
          exactly ("MIDI LEARN OFF: Click to map controls to MIDI CCs or notes. The map is global and saved per machine.") },
        { "midi learn on", Q57_AT (midiLearn), [] (HelpRig& r) { r.panel->midiLearn.setToggleState (true, juce::dontSendNotification); },
          exactly ("MIDI LEARN ON: Click a control, then send a CC or play a note.") },
        { "gear", Q57_AT (gear), nothing, exactly ("Help Menu") },
        { "repeat hold live", Q57_AT (repeatHold), params ({ { "vl_q57_hold_b", 0.0f }, { "vl_q57_holdcut_b", 0.0f } }),
          exactly ("REPEAT HOLD LIVE: Freezes what just went through the delay and loops it. Let go and the loop plays out.") },
        { "repeat hold frozen, cut", Q57_AT (repeatHold), params ({ { "vl_q57_hold_b", 1.0f }, { "vl_q57_holdcut_b", 1.0f } }),
          exactly ("REPEAT HOLD FROZEN: Freezes what just went through the delay and loops it. Let go and the loop stops.") },
        { "mute live", Q57_AT (mute), params ({ { "vl_q57_mute_b", 1.0f } }),
          exactly ("MUTE ON: Silences the echoes; the delay keeps recording underneath.") },
        { "mute frozen", Q57_AT (mute), params ({ { "vl_q57_hold_b", 1.0f } }),
          exactly ("MUTE OFF: Silences the delay while live audio re-records the loop. Un-mute to hear the new one.") },
        { "display free", Q57_AT (ledDisplay), nothing,
          exactly ("DISPLAY: Delay A, Delay B and loop length in ms. PRIME lights on prime delays; UNCAL when ADJUST is off its detent.") },
        { "display synced", Q57_AT (ledDisplay), params ({ { "vl_q57_delaysync_b", 1.0f } }),
          exactly ("DISPLAY: Delay A and B as note values, loop length in ms. UNCAL lights when ADJUST is off its detent.") },
        { "trim", Q57_AT (trimScrubber), nothing, exactly ("TRIM: Drag the handles to set the loop; they snap to zero crossings.") },
        { "pitch", Q57_AT (pitch), params ({ { "vl_q57_pitch_s", -3.5f } }),
          valued ("SLIDER ", "vl_q57_pitch_s", ": Pitch of the held loop and the pad. Playable from a keyboard via MIDI Learn.") },
        { "snap continuous", Q57_AT (snapMode), nothing,
          exactly ("SNAP MODE CONTINUOUS: Pitch sweeps through all values and glides; Mod Wheel stretches the glide.") },
        { "snap semitone", Q57_AT (snapMode), params ({ { "vl_q57_snapmode_b", 1.0f } }),
          exactly ("SNAP MODE SEMITONE: Pitch steps straight to each semitone, no glide.") },
        { "fx off", Q57_AT (fx), nothing,
          exactly ("FX OFF: The pad plays on its own, outside the delay. Turn on to send each shot into the delay as well.") },
        { "fx on", Q57_AT (fx), params ({ { "vl_q57_trigsend_b", 1.0f } }),
          exactly ("FX ON: Each pad shot also goes into the delay and gets repeats like live audio. GAIN sets its level in both. Not a held loop.") },
        { "tune", Q57_AT (tune), params ({ { "vl_q57_tune_s", 12.5f } }),
          valued ("TUNE ", "vl_q57_tune_s", ": Fine pitch of the held loop and the pad. It moves at once, with no glide.") },
        { "pad gain", Q57_AT (padGain), params ({ { "vl_q57_triggain_s", -6.0f } }),
          valued ("GAIN ", "vl_q57_triggain_s", ": Level of the pad voice alone. The held loop and the live delay stay where they are.") },
        { "reverse off", Q57_AT (reverse), nothing, exactly ("REVERSE OFF: The held loop and the pad play forwards.") },
        { "reverse on", Q57_AT (reverse), params ({ { "vl_q57_reverse_b", 1.0f } }), exactly ("REVERSE ON: The held loop and the pad play backwards.") },
        { "strobe", Q57_AT (strobe), nothing,
          exactly ("STROBE: Still on an exact semitone; turns clockwise when sharp, counter-clockwise when flat. Nudge TUNE until it stops.") },
        { "pad empty", Q57_AT (triggerPad), nothing,
          exactly ("TRIGGER EMPTY: Engage REPEAT HOLD or load a loop to capture, then trigger it.") },
        { "pad loaded", Q57_AT (triggerPad), [] (HelpRig& r) { r.processor.engine.loopHandOver.loopPresent.store (true); },
          exactly ("TRIGGER LOADED: Trigger the captured loop once. Mode: LAYER.") },
        { "pad playing", Q57_AT (triggerPad), [] (HelpRig& r) { r.set ("vl_q57_triggermode_s", 1.0f); r.pad().armed.store (true); },
          exactly ("TRIGGER PLAYING: The capture plays once at the slider pitch. Mode: SOLO.") },
        { "pad waiting", Q57_AT (triggerPad), [] (HelpRig& r) { r.pad().armed.store (true); r.pad().triggerWaiting.store (true); },
          exactly ("TRIGGER ARMED: Triggers on the next grid boundary. Mode: LAYER.") },
        { "delay a free", Q57_AT (delayA), params ({ { "vl_q57_delaya_s", 51.0f } }),
          valued ("DELAY A ", "vl_q57_delaya_s", ": Tap A's time. Short thickens, long separates into echoes.") },
        { "delay a synced", Q57_AT (delayA), params ({ { "vl_q57_delaysync_b", 1.0f } }),
          valued ("DELAY A ", "vl_q57_delaya_s", ": Tap A's time, as a note value of the song tempo.") },
        { "delay b synced, 256 ms at 4X, held", Q57_AT (delayB),
          [] (HelpRig& r) { r.set ("vl_q57_delaysync_b", 1.0f); r.set ("vl_q57_multiply_s", 2.0f); r.times().tooLongB.store (true); r.audioRunning(); },
          valued ("DELAY B ", "vl_q57_delayb_s", ": too long for the memory at this tempo; it plays 1024 ms. RAM 2048 ms holds more.") },
        { "delay b held with power off", Q57_AT (delayB),
          [] (HelpRig& r) { r.set ("vl_q57_delaysync_b", 1.0f); r.set ("vl_q57_multiply_s", 2.0f); r.set ("vl_q57_bypass_b", 1.0f); r.times().tooLongB.store (true); r.audioRunning(); },
          valued ("DELAY B ", "vl_q57_delayb_s", ": Tap B's time, as a note value of the song tempo.") },
        { "delay b held without audio", Q57_AT (delayB), [] (HelpRig& r) { r.times().tooLongB.store (true); },
          valued ("DELAY B ", "vl_q57_delayb_s", ": Tap B's time. Short thickens, long separates into echoes.") },
        { "delay a free, 2048 ms, held", Q57_AT (delayA), [] (HelpRig& r) { r.set ("vl_q57_ram_s", 1.0f); r.times().tooLongA.store (true); r.audioRunning(); },
          valued ("DELAY A ", "vl_q57_delaya_s", ": DELAY ADJUST or the VCO asks for more than the memory holds; the tap stops at 2048 ms.") },
        { "delay sync off", Q57_AT (delaySync), nothing, exactly ("DELAY SYNC OFF: DELAY A and B move in 67 calibrated millisecond steps.") },
        { "delay sync on", Q57_AT (delaySync), params ({ { "vl_q57_delaysync_b", 1.0f } }),
          exactly ("DELAY SYNC ON: DELAY A and B pick from 19 note values at the host tempo, so the repeats land on the beat.") },
        { "adjust without vco", Q57_AT (delayAdjust), params ({ { "vl_q57_adjust_s", 10.0f } }),
          valued ("DELAY ADJUST ", "vl_q57_adjust_s", ": Bends both delay times; the repeats pitch as you turn. Clockwise shortens. UNCAL lights off-center.") },
        { "adjust, hardware at full depth", Q57_AT (delayAdjust), params ({ { "vl_q57_lfodepth_s", 1.0f } }),
          valued ("DELAY ADJUST ", "vl_q57_adjust_s", ": DEPTH is at full: the VCO alone sets the time. Lower DEPTH to bring this knob back.") },
        { "adjust, hardware with depth", Q57_AT (delayAdjust), params ({ { "vl_q57_lfodepth_s", 0.3f } }),
          valued ("DELAY ADJUST ", "vl_q57_adjust_s", ": Bends both delay times; the VCO takes over more of the time as DEPTH rises. Clockwise shortens.") },
        { "adjust, modern with depth", Q57_AT (delayAdjust), params ({ { "vl_q57_lfodepth_s", 1.0f }, { "vl_q57_emulation_s", 1.0f } }),
          valued ("DELAY ADJUST ", "vl_q57_adjust_s", ": Bends both delay times; the VCO swings them both ways around this point. Clockwise shortens.") },
        { "depth off", Q57_AT (depth), nothing, exactly ("DEPTH: The VCO is off.") },
        { "depth, modern triangle", Q57_AT (depth),
          params ({ { "vl_q57_emulation_s", 1.0f }, { "vl_q57_lfoshape_s", 1.0f }, { "vl_q57_lfodepth_s", 0.5f }, { "vl_q57_lforate_s", 1.0f },
                    { "vl_q57_delaya_s", 51.0f }, { "vl_q57_delayb_s", 51.0f } }),
          exactly ("DEPTH: Echo pitch swings A: 347c, B: 347c") },
        { "depth, hardware triangle", Q57_AT (depth),
          params ({ { "vl_q57_lfoshape_s", 1.0f }, { "vl_q57_lfodepth_s", 0.5f }, { "vl_q57_lforate_s", 1.0f },
                    { "vl_q57_delaya_s", 51.0f }, { "vl_q57_delayb_s", 51.0f } }),
          exactly ("DEPTH: Echo pitch swings A: 299c, B: 299c") },
        { "depth, hardware square", Q57_AT (depth),
          params ({ { "vl_q57_lfoshape_s", 2.0f }, { "vl_q57_lfodepth_s", 1.0f }, { "vl_q57_delaya_s", 51.0f }, { "vl_q57_delayb_s", 0.0f } }),
          exactly ("DEPTH: Echo pitch jumps A: 2400c, B: 2400c") },
        { "rate with depth 0", Q57_AT (rate), nothing,
          valued ("RATE ", "vl_q57_lforate_s", ": DEPTH is at 0, so the VCO moves nothing yet. Turn DEPTH up to hear this.") },
        { "rate synced", Q57_AT (rate), params ({ { "vl_q57_lfodepth_s", 0.2f }, { "vl_q57_lfosync_b", 1.0f } }),
          valued ("RATE ", "vl_q57_lforate_s", ": The VCO locks to the tempo and the bar. Turn off SYNC to set it in Hz.") },
        { "rate slow", Q57_AT (rate), params ({ { "vl_q57_lfodepth_s", 0.2f }, { "vl_q57_lforate_s", 19.0f } }),
          valued ("RATE ", "vl_q57_lforate_s", ": Slow sweeps bend the pitch of the echoes; faster ones give vibrato.") },
        { "rate buzz", Q57_AT (rate), params ({ { "vl_q57_lfodepth_s", 0.2f }, { "vl_q57_lforate_s", 45.0f } }),
          valued ("RATE ", "vl_q57_lforate_s", ": Past the unit's 20 Hz: the movement becomes a buzz on the echoes.") },
        { "rate metallic", Q57_AT (rate), params ({ { "vl_q57_lfodepth_s", 0.2f }, { "vl_q57_lforate_s", 51.0f } }),
          valued ("RATE ", "vl_q57_lforate_s", ": The echoes turn metallic, like a ring modulator.") },
        { "shape away from the mouse", Q57_AT (shape), params ({ { "vl_q57_lfoshape_s", 3.0f } }),
          exactly ("SHAPE Sine: The motion of the VCO sweep. Point at a waveform to read what it does to the echoes.") },
        { "vco sync off", Q57_AT (vcoSync), nothing, exactly ("VCO SYNC OFF: RATE runs free in Hz.") },
        { "vco sync on", Q57_AT (vcoSync), params ({ { "vl_q57_lfosync_b", 1.0f } }),
          exactly ("VCO SYNC ON: RATE picks one of 19 note values and the sweep locks to the transport.") },
        { "input mix in", Q57_AT (inMixIn), params ({ { "vl_q57_inmixin_s", 0.5f } }),
          valued ("INPUT MIX IN ", "vl_q57_inmixin_s", ": Live input level into the delay; 0 dB at the top.") },
        { "input mix aux at the bottom", Q57_AT (inMixAux), nothing,
          exactly ("INPUT MIX AUX -inf dB: Sidechain level into the delay (needs S/C); 0 dB at the top.") },
        { "recirculate a", Q57_AT (recircA), params ({ { "vl_q57_recirca_s", 0.4f } }),
          valued ("RECIRCULATE A ", "vl_q57_recirca_s", ": Tap A fed back: more = longer repeats; in the red zone they build up.") },
        { "recirculate b, reverb", Q57_AT (recircB), params ({ { "vl_q57_algo_s", 1.0f } }),
          valued ("RECIRCULATE B ", "vl_q57_recircb_s", ": Tap B fed back: more = longer repeats; in the amber zone they hold without end.") },
        { "recirculate a, reverb", Q57_AT (recircA), params ({ { "vl_q57_algo_s", 1.0f } }),
          valued ("RECIRCULATE A ", "vl_q57_recirca_s", ": Tap A fed back: more = longer repeats; in the amber zone they hold without end.") },
        { "recirculate b", Q57_AT (recircB), nothing,
          valued ("RECIRCULATE B ", "vl_q57_recircb_s", ": Tap B fed back: more = longer repeats; in the red zone they build up.") },
        { "input master", Q57_AT (inMixMaster), nothing,
          valued ("INPUT MIX MASTER ", "vl_q57_inmixmaster_s", ": Level into the delay; sets HEADROOM. Raise it and the repeats last longer.") },
        { "headroom below -60", Q57_AT (headroomLeds), [] (HelpRig& r) { r.meters().headroomDb.store (-75.0f); },
          exactly ("HEADROOM -60.0 dB: How hard you are driving the delay. Red means it is being overdriven.") },
        { "headroom near 0", Q57_AT (headroomLeds), [] (HelpRig& r) { r.meters().headroomDb.store (-0.03f); },
          exactly ("HEADROOM 0.0 dB: How hard you are driving the delay. Red means it is being overdriven.") },
        { "headroom not a number", Q57_AT (headroomLeds), [] (HelpRig& r) { r.meters().headroomDb.store (std::numeric_limits<float>::quiet_NaN()); },
          exactly ("HEADROOM -60.0 dB: How hard you are driving the delay. Red means it is being overdriven.") },
        { "headroom", Q57_AT (headroomLeds), [] (HelpRig& r) { r.meters().headroomDb.store (-12.34f); },
          exactly ("HEADROOM -12.3 dB: How hard you are driving the delay. Red means it is being overdriven.") },
        { "overload off", Q57_AT (overloadLed), nothing,
          exactly ("OVERLOAD OFF: The output mix has room. The lamp watches it ahead of OUTPUT MIX MASTER.") },
        { "overload red", Q57_AT (overloadLed), [] (HelpRig& r) { r.meters().overloadRedCount.store (3); r.meters().overloadAmberCount.store (3); },
          exactly ("OVERLOAD RED: The output mix is at its limit. Lower OUTPUT MIX A, B, IN or AUX; its MASTER does not clear the lamp.") },
        { "overload amber", Q57_AT (overloadLed), [] (HelpRig& r) { r.meters().overloadAmberCount.store (1); },
          exactly ("OVERLOAD AMBER: The output mix is near its limit, still clean.") },
        { "rolloff a", Q57_AT (rolloffA), params ({ { "vl_q57_rolloffa_s", 4000.0f } }),
          valued ("ROLLOFF A ", "vl_q57_rolloffa_s", ": How bright A's repeats stay; pull left to darken them.") },
        { "rolloff b", Q57_AT (rolloffB), nothing,
          valued ("ROLLOFF B ", "vl_q57_rolloffb_s", ": How bright B's repeats stay; pull left to darken them.") },
        { "low cut a off", Q57_AT (lowCutA), params ({ { "vl_q57_lowcuta_s", 23.0f } }),
          exactly ("LOW CUT A OFF: Out of the path. Pull right to thin A's repeats lap by lap.") },
        { "low cut a", Q57_AT (lowCutA), params ({ { "vl_q57_lowcuta_s", 150.0f } }),
          valued ("LOW CUT A ", "vl_q57_lowcuta_s", ": Thins A's repeats lap by lap; stays an octave under ROLLOFF A.") },
        { "low cut b off", Q57_AT (lowCutB), nothing,
          exactly ("LOW CUT B OFF: Out of the path. Pull right to thin B's repeats lap by lap.") },
        { "low cut b", Q57_AT (lowCutB), params ({ { "vl_q57_lowcutb_s", 300.0f } }),
          valued ("LOW CUT B ", "vl_q57_lowcutb_s", ": Thins B's repeats lap by lap; stays an octave under ROLLOFF B.") },
        { "multiply 1x", Q57_AT (delayMultiply), nothing,
          exactly ("DELAY MULTIPLY 1X (12 kHz): Each step doubles the delay times; the repeats get grittier, with no highs past that kHz.") },
        { "multiply 8x", Q57_AT (delayMultiply), params ({ { "vl_q57_multiply_s", 3.0f } }),
          exactly ("DELAY MULTIPLY 8X (1.5 kHz): Each step doubles the delay times; the repeats get grittier, with no highs past that kHz.") },
        { "ram 256", Q57_AT (ram), nothing, exactly ("RAM 256 ms: The memory of the expanded hardware.") },
        { "ram 2048", Q57_AT (ram), params ({ { "vl_q57_ram_s", 1.0f } }),
          exactly ("RAM 2048 ms: Eight times the hardware's memory: longer echoes and loops, just as bright.") },
        { "hardware", Q57_AT (emulation), nothing,
          exactly ("EMULATION HARDWARE: The unit's grit, hiss and hard ceiling on the echoes, and its VCO, which only shortens the delay.") },
        { "modern", Q57_AT (emulation), params ({ { "vl_q57_emulation_s", 1.0f } }),
          exactly ("EMULATION MODERN: Clean, open echoes with a soft top, and a VCO that swings the delay both ways.") },
        { "gain in off", Q57_AT (inGain), nothing,
          exactly ("GAIN 20dB IN OFF: The input comes in at its own level. Switch on for a quiet source.") },
        { "gain in on", Q57_AT (inGain), params ({ { "vl_q57_ingain_b", 1.0f } }),
          exactly ("GAIN 20dB IN ON: Lifts a quiet source 20 dB, the dry IN as well as the drive into the delay.") },
        { "gain aux off", Q57_AT (auxGain), nothing,
          exactly ("GAIN 20dB AUX OFF: The sidechain comes in at its own level. Switch on for a quiet one.") },
        { "gain aux on", Q57_AT (auxGain), params ({ { "vl_q57_auxgain_b", 1.0f } }),
          exactly ("GAIN 20dB AUX ON: Lifts a quiet sidechain 20 dB, the dry AUX as well as the drive into the delay.") },
        { "echo out, no bus, combined", Q57_AT (echoOut), [] (HelpRig& r) { r.processor.echoBusActive.store (0); },
          exactly ("ECHO OUT: This host gives no second output pair, so the echoes play with the dry. A host that gives one can split them.") },
        { "echo out, no bus, separate", Q57_AT (echoOut), [] (HelpRig& r) { r.processor.echoBusActive.store (0); r.set ("vl_q57_outputs_s", 1.0f); },
          exactly ("ECHO OUT SEPARATE: This host gives no second pair, so the echoes still play with the dry. Click for one pair.") },
        { "echo out, bus, combined", Q57_AT (echoOut), [] (HelpRig& r) { r.processor.echoBusActive.store (1); },
          exactly ("ECHO OUT COMBINED: Dry and echoes leave together. Click to give the echoes and the pad their own output pair in the DAW.") },
        { "echo out, bus, separate", Q57_AT (echoOut), [] (HelpRig& r) { r.processor.echoBusActive.store (1); r.set ("vl_q57_outputs_s", 1.0f); },
          exactly ("ECHO OUT SEPARATE: The echoes and the pad leave on their own pair; dry and AUX stay on the main one.") },
        { "output mix in", Q57_AT (outMixIn), nothing,
          valued ("OUTPUT MIX IN ", "vl_q57_outmixin_s", ": How loud the dry input is in the mix; 0 dB passes it as it came.") },
        { "output mix aux", Q57_AT (outMixAux), params ({ { "vl_q57_outmixaux_s", 0.9f } }),
          valued ("OUTPUT MIX AUX ", "vl_q57_outmixaux_s", ": How loud the dry sidechain is in the mix; 0 dB passes it as it came.") },
        { "output mix a at the bottom", Q57_AT (outMixA), params ({ { "vl_q57_outmixa_s", 0.0f } }),
          exactly ("OUTPUT MIX A -inf dB: How loud tap A's echoes are in the mix.") },
        { "output mix b", Q57_AT (outMixB), nothing,
          valued ("OUTPUT MIX B ", "vl_q57_outmixb_s", ": How loud tap B's echoes are in the mix.") },
        { "output master", Q57_AT (outMixMaster), params ({ { "vl_q57_outmixmaster_s", 0.7f } }),
          valued ("OUTPUT MIX MASTER ", "vl_q57_outmixmaster_s", ": Final level after the mix; 0 dB at the top. It does not change the OVERLOAD lamp.") },
        { "mute a on", Q57_AT (muteA), params ({ { "vl_q57_muteouta_b", 1.0f } }),
          exactly ("MUTE A ON: Cuts tap A at the output only; its repeats and the held loop carry on underneath.") },
        { "mute b off", Q57_AT (muteB), nothing,
          exactly ("MUTE B OFF: Cuts tap B at the output only; its repeats and the held loop carry on underneath.") },
        { "pan a", Q57_AT (panA), params ({ { "vl_q57_pana_s", -0.25f } }),
          exactly ("PAN A L25: Where tap A sits between left and right; only the far side is turned down. No effect on a mono track.") },
        { "pan b", Q57_AT (panB), nothing,
          valued ("PAN B ", "vl_q57_panb_s", ": Where tap B sits between left and right; only the far side is turned down. No effect on a mono track.") },
        { "phase in inverted", Q57_AT (phaseIn), params ({ { "vl_q57_phasein_b", 1.0f } }),
          exactly ("PHASE IN INV: Flips your dry sound against the repeats. Cures a hollow, thin blend between the two.") },
        { "phase a", Q57_AT (phaseDelayA), nothing,
          exactly ("PHASE DLY A NORM: Flips tap A, repeats included. Thickens or thins the blend; changes how the repeats ring.") },
        { "phase b", Q57_AT (phaseDelayB), params ({ { "vl_q57_phaseb_b", 1.0f } }),
          valued ("PHASE DLY B ", "vl_q57_phaseb_b", ": Flips tap B, repeats included. Thickens or thins the blend; changes how the repeats ring.", true) },
        { "delay bypass in, clearing", Q57_AT (delayBypass), nothing,
          exactly ("DELAY BYPASS delay in: Click and the delay steps aside and its repeats are cleared, so it comes back with only fresh echoes.") },
        { "delay bypass in, keep running", Q57_AT (delayBypass), [] (HelpRig& r) { r.processor.bypassKeepRunning.set (1.0f); },
          exactly ("DELAY BYPASS delay in: Click and the delay steps aside, its repeats keep running in the background and come back with it.") },
        { "delay bypass out, running", Q57_AT (delayBypass), [] (HelpRig& r) { r.panel->delayBypass.setToggleState (true, juce::dontSendNotification); },
          exactly ("DELAY BYPASS out, repeats running: Only what you play passes; the repeats keep going in the background, still there when you click again.") },
        { "delay bypass out, cleared", Q57_AT (delayBypass),
          [] (HelpRig& r) { r.panel->delayBypass.setToggleState (true, juce::dontSendNotification); r.processor.delayBypassClearRequest.set (1.0f); },
          exactly ("DELAY BYPASS out, buffer cleared: Only what you play passes. Click again and the delay comes back clean, echoing only what you play from then on.") },
    };
    // The rows are built on the first call and kept until the program ends. They are shared by
    // reference, so a setup must confine its changes to the rig it is given.
    return cases;
}
// clang-format on

TEST (HelpLines, EveryProviderGivesItsExactLineInEachState)
{
    // JUCE components belong to the message thread, so the rigs are created, read and destroyed
    // inside this call. A failing ASSERT returns from the lambda only, which is enough here
    // because nothing follows the call.
    q57test::onMessageThread ([] {
        // Entries are told apart by their place in the registry: every case
        // has a panel of its own.
        std::set<size_t> covered;
        for (const auto& c : lineCases())
        {
            SCOPED_TRACE (c.name);
            // Destroyed at the end of each pass, so a switched-off power, a hovered cell or a
            // raised counter cannot leak into the next row.
            HelpRig rig;
            c.setup (rig);
            auto& control = c.control (*rig.panel);
            const auto& entries = rig.panel->helpEntries;
            // An index stands for the same provider in each panel as long as the panels fill their
            // registries in the same order. Coverage is noted before the line is compared, so a
            // row with a wrong text is reported for its text and not a second time as a missing
            // case.
            for (size_t i = 0; i < entries.size(); ++i)
                if (entries[i].control == &control)
                    covered.insert (i);
            // This has to be the first read of the line. For the lamp's red and amber rows it uses
            // up the counts, and the check for the infinity sign below already gets the OFF line.
            EXPECT_EQ (rig.lineOf (control), c.expected (rig));
            // No line ever shows the infinity sign.
            EXPECT_FALSE (rig.lineOf (control).contains (juce::CharPointer_UTF8 ("\xe2\x88\x9e")));
        }

        // The rigs of the loop are gone by now, so one more panel supplies the registry to compare
        // the collected indexes with.
        HelpRig rig;
        // Registering or removing a provider fails here until the number is updated, and a new
        // provider needs a row in the table as well. The mismatch ends the body before the loop
        // below runs.
        ASSERT_EQ (rig.panel->helpEntries.size(), 56u);
        // A set holds an index once, however many rows used it, so 1 means covered. The OVERLOAD
        // lamp has three rows and still counts 1; a provider without a row counts 0.
        for (size_t i = 0; i < rig.panel->helpEntries.size(); ++i)
            EXPECT_EQ (covered.count (i), 1u) << "entry " << i << " has no case";
    });
}

// Backs the rows built with valued(), which take their value from the host's text: here the
// panel's own function is held against that same source, for each parameter of the processor and
// not just those with a row in the table.
TEST (HelpLines, ValueTextsAreTheHostsWithInfinityWrittenOut)
{
    q57test::onMessageThread ([] {
        HelpRig rig;
        auto& tree = rig.processor.getParameterTree();
        for (auto* parameter : rig.processor.getParameters())
        {
            // getParameters() hands out pointers to a base class that has no paramID, and the
            // panel's function looks values up by that id.
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            // Fatal, because the pointer is used right below. It ends the lambda, so the
            // parameters after the failing one are not checked.
            ASSERT_NE (ranged, nullptr);
            // The two ends reach the special texts, such as -inf dB at the bottom of a mix slider;
            // 0.37 adds a point between them, away from the middle.
            for (float v : { 0.0f, 0.37f, 1.0f })
            {
                // The notifying call tells the parameter's listeners, as a change from the host
                // would, so what follows the parameter is informed before the texts are compared.
                ranged->setValueNotifyingHost (v);
                // The value is read back and v is not reused: a stepped parameter can settle on a
                // neighbouring value, and the text has to describe the one it really holds.
                const auto host = ranged->getText (ranged->getValue(), 1024);
                const auto shown = q57panel::paramValueText (tree, ranged->paramID);
                // Apart from the infinity sign the two must agree character for character. The id
                // is added to the message because the same check runs for many parameters.
                EXPECT_EQ (shown, host.replace (juce::CharPointer_UTF8 ("\xe2\x88\x9e"), "inf")) << ranged->paramID;
            }
        }
        // An unknown id yields an empty text, unlike hostText() above, which needs a valid one.
        EXPECT_EQ (q57panel::paramValueText (tree, "vl_q57_nosuch_s"), "");
    });
}

// The lamp's line reports overloads that are new since this panel's last read, not a level that
// persists. Looking at the line is what acknowledges them.
TEST (HelpLines, OverloadOffOnTheCallAfterRed)
{
    q57test::onMessageThread ([] {
        HelpRig rig;
        rig.meters().overloadRedCount.store (7);
        EXPECT_TRUE (rig.lineOf (rig.panel->overloadLed).startsWith ("OVERLOAD RED:"));
        // The count still stands at 7, the number the read above has already reported, so nothing
        // is new and the line falls back to OFF. Swapping the two checks would break both.
        EXPECT_TRUE (rig.lineOf (rig.panel->overloadLed).startsWith ("OVERLOAD OFF:"));
    });
}

TEST (HelpLines, TwoEditorsEachReportTheirOwnOverloads)
{
    q57test::onMessageThread ([] {
        // Both rigs have to be alive at once; run one after the other they could not show whether
        // their panels share the memory of the counts.
        HelpRig first, second;
        first.meters().overloadRedCount.store (5);
        EXPECT_TRUE (first.lineOf (first.panel->overloadLed).startsWith ("OVERLOAD RED:"));
        // The other instance had no overload: its panel has seen nothing of
        // the first instance's counts.
        EXPECT_TRUE (second.lineOf (second.panel->overloadLed).startsWith ("OVERLOAD OFF:"));
        second.meters().overloadAmberCount.store (2);
        EXPECT_TRUE (second.lineOf (second.panel->overloadLed).startsWith ("OVERLOAD AMBER:"));
        // The first instance still stands at 5, which its panel has already reported. If the
        // panels shared one remembered count, the second panel's reads would have replaced the 5,
        // and the unchanged count would look new again and read RED.
        EXPECT_TRUE (first.lineOf (first.panel->overloadLed).startsWith ("OVERLOAD OFF:"));
    });
}

TEST (HelpLines, ATempoThatIsNotANumberStillGivesADepthLine)
{
    q57test::onMessageThread ([] {
        HelpRig rig;
        // Depth has to be above 0, or the line is just that the VCO is off. The two sync switches
        // tie the rate and the delay times to the tempo, so the bad value can reach the
        // calculation, and shape 2, the square, selects the wording "jumps" instead of "swings".
        rig.set ("vl_q57_lfodepth_s", 0.5f);
        rig.set ("vl_q57_lfosync_b", 1.0f);
        rig.set ("vl_q57_delaysync_b", 1.0f);
        rig.set ("vl_q57_lfoshape_s", 2.0f);
        // NaN and infinity need separate passes, since they behave differently in comparisons:
        // each ordered comparison with NaN is false, while infinity compares as larger than any
        // finite limit.
        for (double tempo : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
        {
            rig.modulation().tempo.store (tempo);
            const auto line = rig.lineOf (rig.panel->depth);
            // Only the start and the end of the line are pinned. The number of cents depends on
            // what stands in for the tempo, and this test leaves that open.
            EXPECT_TRUE (line.startsWith ("DEPTH: Echo pitch jumps A: ")) << line;
            EXPECT_TRUE (line.endsWith ("c")) << line;
        }
    });
}

TEST (HelpLines, TheTooltipLookupReadsTheSlotAndNaturalValues)
{
    q57test::onMessageThread ([] {
        HelpRig rig;
        // Made once, before any of the changes below, so the checks also prove that the lookup
        // reads the live state at each call and keeps no copy from its creation.
        const auto lookup = q57panel::makeTooltipValueLookup (rig.processor);
        // "tt_abslot" is not read as a parameter: the lookup answers it from the slot number.
        // Going to 1 and back to 0 rules out a constant answer.
        rig.processor.abSlots.currentSlot = 1;
        EXPECT_EQ (lookup ("tt_abslot"), 1.0f);
        rig.processor.abSlots.currentSlot = 0;
        EXPECT_EQ (lookup ("tt_abslot"), 0.0f);
        // An unknown id gives 0, the same number as slot 0 or a switch that is off, so a caller
        // cannot recognise a misspelt id by the result.
        EXPECT_EQ (lookup ("vl_q57_nosuch_s"), 0.0f);
        rig.set ("vl_q57_tune_s", 25.0f);
        // The expected 25 is in the parameter's own units, not the 0 to 1 form. The small
        // tolerance allows for rounding when the value is converted to the normalized range and
        // back.
        EXPECT_NEAR (lookup ("vl_q57_tune_s"), 25.0f, 1e-4f);
    });
}
} // namespace
