/*
 * Builds the sentence shown for each registered panel control, fresh at the moment it is asked
 * for. registerPanelHelpLines makes one shared Reader, passes it to small factories that return
 * closures, and hands each closure to the panel with the component it belongs to. When called, a
 * closure reads parameter texts, raw values or engine flags and picks or assembles its line. The
 * closures hold the Reader by reference, so the wrapper made during registration must keep it
 * alive. Apart from that, the code turns parameters into display text and gathers the inputs for
 * the DEPTH line's pitch figures.
 */
#include "panel/help/PanelHelpLines.h"

#include "core/PluginProcessor.h"
#include "core/Vocabulary.h"
#include "panel/HelpTexts.h"
#include "panel/Q57Panel.h"
#include "panel/looks/SliderLAF.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace q57panel
{
namespace
{
namespace ids = q57::ids;

// What every provider reads: the panel, its processor and the tree.
struct Reader
{
    explicit Reader (Q57Panel& p)
        : panel (p),
          processor (p.processor),
          tree (p.processor.getParameterTree())
    {}

    juce::String V (const juce::String& id) const { return paramValueText (tree, id); }
    // Tests against fixed words use this form, so the words must be written in capitals whatever
    // case the parameter displays.
    juce::String U (const juce::String& id) const { return V (id).toUpperCase(); }

    // The natural value (choice index, 0 or 1 for a switch); 0 when unknown.
    float current (const juce::String& id) const
    {
        auto* value = tree.getRawParameterValue (id);
        return value != nullptr ? value->load() : 0.0f;
    }
    bool on (const juce::String& id) const { return current (id) > 0.5f; }
    // The clamp matters because the result indexes the bandwidth table and serves as a shift count
    // in delayLine.
    int multiplyIndex() const { return std::clamp ((int) std::lround (current (ids::multiply)), 0, 3); }

    bool audioRunning() const
    {
        // Unsigned subtraction gives the right distance even when the millisecond counter has
        // wrapped past its 32-bit end between the two readings.
        const uint32_t elapsed = juce::Time::getMillisecondCounter() - processor.lastBlockMs.load();
        // Three block lengths are allowed, but at least 250 ms: 10 ms blocks give 250, 100 ms
        // blocks give 300. The floor keeps short blocks from looking stopped after a brief hiccup,
        // and makes the cast to unsigned harmless.
        return elapsed < (uint32_t) juce::jmax (250, 3 * processor.blockDurationMs.load());
    }

    Q57Panel& panel;
    PluginProcessor& processor;
    juce::AudioProcessorValueTreeState& tree;
};

using Provider = std::function<juce::String()>;

// label + V (or U) + sentence.
Provider valueLine (const Reader& r, const char* label, const juce::String& id, const char* sentence, bool upper = false)
{
    // The id is copied, but label and sentence are kept as bare pointers and r as a reference.
    // Callers must pass string literals, or text that lives as long as the provider; a temporary
    // string's characters would dangle.
    return [&r, label, id, sentence, upper] {
        return juce::String (label) + (upper ? r.U (id) : r.V (id)) + sentence;
    };
}

// One whole line or another, by a test.
Provider twoStateLine (std::function<bool()> test, const char* whenTrue, const char* otherwise)
{
    // Both texts are kept as pointers, as in valueLine, and the test runs anew on each call, so
    // the line follows the control without being registered again.
    return [test = std::move (test), whenTrue, otherwise] { return juce::String (test() ? whenTrue : otherwise); };
}

Provider fixedLine (const char* text)
{
    // Suits controls whose help does not depend on any state; the text must outlive the provider
    // here too.
    return [text] { return juce::String (text); };
}

Provider algorithmLine (const Reader& r)
{
    // The order of the lines must match the choice order of the algorithm parameter and the cell
    // order of the table, since either number can serve as the index.
    return [&r] {
        static const char* const lines[] = {
            "ALGORITHM CLASSIC: One loop, two taps; both feed back into it. The hardware routing.",
            "ALGORITHM REVERB: Classic with the feedback held in check. Endless washes.",
            "ALGORITHM PARALLEL: Two independent delays, no crossover.",
            "ALGORITHM SERIES: A feeds B, and each loops on itself. Cascading, staged echoes.",
            "ALGORITHM PING-PONG: The repeat bounces between the taps. Pan them apart for the stereo throw.",
            "ALGORITHM CRISS-X: The input feeds both taps; A's repeats go to B and B's to A.",
        };
        const auto& table = r.panel.algorithmTable;
        int index = table.hoverCell;
        // A hovered cell is described before it is chosen. With no valid cell, or while learn mode
        // is on, the line falls back to the algorithm in use, clamped so that an odd value cannot
        // read past the six lines.
        if (index < 0 || index > 5 || table.learnModeOn())
            index = std::clamp ((int) std::lround (r.current (ids::algo)), 0, 5);
        return juce::String (lines[index]);
    };
}

Provider sidechainLine (const Reader& r)
{
    return [&r] {
        // The switch is tested first, so the engine's activity flag matters only once the
        // sidechain is on.
        if (! r.on (ids::sidechain))
            return juce::String ("S/C OFF: Enable the sidechain to receive AUX input from your host.");
        if (r.processor.engine.meters().sidechainActive.load() != 0)
            return juce::String ("S/C ON: The AUX input is open and signal is arriving.");
        return juce::String ("S/C ON: The AUX input is open, but no signal is arriving. Route a source to the "
                             "sidechain in your host.");
    };
}

Provider echoOutLine (const Reader& r)
{
    return [&r] {
        // Two independent facts give four lines: whether the second output pair is active, and
        // whether the user asked for separation. The setting can be on while the pair is missing,
        // and the third line covers that case.
        const bool bus = r.processor.echoBusActive.load() == 1;
        const bool separate = r.on (ids::outputs);
        if (bus && separate)
            return juce::String ("ECHO OUT SEPARATE: The echoes and the pad leave on their own pair; dry and AUX "
                                 "stay on the main one.");
        if (bus)
            return juce::String ("ECHO OUT COMBINED: Dry and echoes leave together. Click to give the echoes and "
                                 "the pad their own output pair in the DAW.");
        if (separate)
            return juce::String ("ECHO OUT SEPARATE: This host gives no second pair, so the echoes still play with "
                                 "the dry. Click for one pair.");
        return juce::String ("ECHO OUT: This host gives no second output pair, so the echoes play with the dry. A "
                             "host that gives one can split them.");
    };
}

Provider delayBypassLine (const Reader& r)
{
    return [&r] {
        // The button's own state decides between the two halves. Once bypassed, the line reports
        // what was done with the buffer; before that, it foretells what a click will do from the
        // keep-running setting.
        if (r.panel.delayBypass.getToggleState())
        {
            // This reads the clear request rather than the keep-running setting, so the line
            // describes the bypass in force even if the setting has since changed.
            if (r.processor.delayBypassClearRequest.get() > 0.5f)
                return juce::String ("DELAY BYPASS out, buffer cleared: Only what you play passes. Click again and "
                                     "the delay comes back clean, echoing only what you play from then on.");
            return juce::String ("DELAY BYPASS out, repeats running: Only what you play passes; the repeats keep "
                                 "going in the background, still there when you click again.");
        }
        if (r.processor.bypassKeepRunning.get() > 0.5f)
            return juce::String ("DELAY BYPASS delay in: Click and the delay steps aside, its repeats keep running "
                                 "in the background and come back with it.");
        return juce::String ("DELAY BYPASS delay in: Click and the delay steps aside and its repeats are cleared, "
                             "so it comes back with only fresh echoes.");
    };
}

// The red and amber counts this panel saw at its previous call: each
// panel keeps its own, so two editors never report each other's lamps.
Provider overloadLine (const Reader& r)
{
    // The counts live inside the closure, hence mutable. They start at 0, so the first call
    // reports overloads counted before it was made.
    return [&r, seenRed = (int32_t) 0, seenAmber = (int32_t) 0]() mutable {
        const auto& meters = r.processor.engine.meters();
        const int32_t red = meters.overloadRedCount.load(), amber = meters.overloadAmberCount.load();
        const char* line = "OVERLOAD OFF: The output mix has room. The lamp watches it ahead of OUTPUT MIX MASTER.";
        // Red is tested first and hides amber. If both counts changed since the previous call,
        // only red is shown, and the amber change is not reported later because both counts are
        // stored below.
        if (red != seenRed)
            line = "OVERLOAD RED: The output mix is at its limit. Lower OUTPUT MIX A, B, IN or AUX; its MASTER does "
                   "not clear the lamp.";
        else if (amber != seenAmber)
            line = "OVERLOAD AMBER: The output mix is near its limit, still clean.";
        // Storing the counts makes a change show in one call only: with red going from 3 to 4,
        // this call says RED and the next one, if nothing new happened, says OFF.
        seenRed = red;
        seenAmber = amber;
        return juce::String (line);
    };
}

Provider shapeLine (const Reader& r)
{
    // The rows follow the shape parameter's order, 0 Ramp to 3 Sine, which depthLine depends on as
    // well.
    return [&r] {
        static const char* const rows[] = {
            "SHAPE Ramp: The sweep glides one way, then snaps back: a pitch bend on the echoes that restarts every "
            "cycle.",
            "SHAPE Triangle: A steady, even sweep back and forth: the classic chorus, flange and vibrato motion.",
            "SHAPE Square: Jumps between two delay times: a trill on the echoes. Keep DEPTH low for small, musical "
            "steps.",
            "SHAPE Sine: The roundest sweep, easing into each turn: the most natural wobble, for gentle chorus and "
            "vibrato.",
        };
        auto& shape = r.panel.shape;
        int row = LAFs::shapePositionUnderMouse (shape);
        // During a press the pressed waveform wins over the one under the mouse, so the text stays
        // put if the pointer slides off. Both conditions are needed: a recorded press counts only
        // while the button is still down.
        if (r.panel.shapePress.pressed && shape.isMouseButtonDown())
            row = r.panel.shapePress.pressedIndex;
        // A pointer between or outside the waveforms gives a row out of range; the general line
        // below then names the current shape.
        if (row >= 0 && row <= 3)
            return juce::String (rows[row]);
        return "SHAPE " + r.V (ids::lfoShape)
               + ": The motion of the VCO sweep. Point at a waveform to read what it does to the echoes.";
    };
}

Provider headroomLine (const Reader& r)
{
    return [&r] {
        // The figure comes from headroomFigure, so a very low or invalid meter reading still
        // prints as a plain number with one decimal.
        return "HEADROOM " + headroomFigure (r.processor.engine.meters().headroomDb.load())
               + " dB: How hard you are driving the delay. Red means it is being overdriven.";
    };
}

Provider multiplyLine (const Reader& r)
{
    return [&r] {
        // The displayed setting and the bandwidth come from different sources, the parameter's
        // text and a table, so the table must keep the order of the parameter's choices.
        return "DELAY MULTIPLY " + r.V (ids::multiply) + " (" + q57::kMultiplyBandwidthKHz[r.multiplyIndex()]
               + " kHz): Each step doubles the delay times; the repeats get grittier, with no highs past that kHz.";
    };
}

Provider ramLine (const Reader& r)
{
    return [&r] {
        const auto v = r.V (ids::ram);
        // The test compares the displayed text, so rewording that choice would silently send both
        // sizes to the other line. delayLine tests the raw value instead.
        if (v == "2048 ms")
            return "RAM " + v + ": Eight times the hardware's memory: longer echoes and loops, just as bright.";
        return "RAM " + v + ": The memory of the expanded hardware.";
    };
}

Provider lowCutLine (const Reader& r, const juce::String& id, const char* offLine, const char* label,
                     const char* sentence)
{
    // The whole OFF sentence is passed in separately because it carries its own label, while the
    // other line is put together from label, value and sentence.
    return [&r, id, offLine, label, sentence] {
        const auto v = r.V (id);
        // The text is compared as displayed, without capitals, so the parameter must spell its off
        // state exactly this way.
        if (v == "OFF")
            return juce::String (offLine);
        return juce::String (label) + v + sentence;
    };
}

Provider recirculateLine (const Reader& r, const juce::String& id, const char* label, const char* tap)
{
    return [&r, id, label, tap] {
        // The algorithm changes what high feedback does: in REVERB the repeats are held, elsewhere
        // they build up, so the warning and the colour it names differ.
        const bool reverb = r.U (ids::algo) == "REVERB";
        return juce::String (label) + r.V (id) + ": Tap " + tap
               + (reverb ? " fed back: more = longer repeats; in the amber zone they hold without end."
                         : " fed back: more = longer repeats; in the red zone they build up.");
    };
}

Provider repeatHoldLine (const Reader& r)
{
    return [&r] {
        // Only the ending depends on the cut setting; anything other than CUT is described as the
        // loop playing out.
        const juce::String tail = r.U (ids::holdCut) == "CUT" ? "Let go and the loop stops"
                                                              : "Let go and the loop plays out";
        return "REPEAT HOLD " + r.U (ids::hold) + ": Freezes what just went through the delay and loops it. " + tail
               + ".";
    };
}

Provider muteLine (const Reader& r)
{
    return [&r] {
        // Muting means something else while the loop is frozen: live audio then replaces the loop,
        // so the user has to be told before un-muting.
        if (r.U (ids::hold) != "FROZEN")
            return "MUTE " + r.U (ids::mute) + ": Silences the echoes; the delay keeps recording underneath.";
        return "MUTE " + r.U (ids::mute)
               + ": Silences the delay while live audio re-records the loop. Un-mute to hear the new one.";
    };
}

Provider triggerPadLine (const Reader& r)
{
    return [&r] {
        const auto mode = r.U (ids::triggerMode);
        const auto& pad = r.processor.engine.padFlags();
        // The order sets the priority. A trigger waiting for the grid is reported before a capture
        // that is playing, and both before a loop that is merely present, so several flags may be
        // set together and the most immediate one is shown.
        if (pad.triggerWaiting.load())
            return "TRIGGER ARMED: Triggers on the next grid boundary. Mode: " + mode + ".";
        if (pad.armed.load())
            return "TRIGGER PLAYING: The capture plays once at the slider pitch. Mode: " + mode + ".";
        if (r.processor.engine.loopHandOver.loopPresent.load())
            return "TRIGGER LOADED: Trigger the captured loop once. Mode: " + mode + ".";
        return juce::String ("TRIGGER EMPTY: Engage REPEAT HOLD or load a loop to capture, then trigger it.");
    };
}

Provider adjustLine (const Reader& r)
{
    return [&r] {
        const bool modern = r.current (ids::emulation) > 0.5f;
        const float depth = r.current (ids::lfoDepth);
        // This sentence stands for depth 0 in either emulation, where the VCO has no say in the
        // time.
        const char* sentence = "Bends both delay times; the repeats pitch as you turn. Clockwise shortens. UNCAL "
                               "lights off-center.";
        // The threshold lies just under 1 so that a depth rounded slightly below full still counts
        // as full. Only the hardware emulation loses the knob there; in the modern one it remains
        // the centre of the swing.
        if (! modern && depth > 0.9999f)
            sentence = "DEPTH is at full: the VCO alone sets the time. Lower DEPTH to bring this knob back.";
        else if (! modern && depth > 0.0f)
            sentence = "Bends both delay times; the VCO takes over more of the time as DEPTH rises. Clockwise "
                       "shortens.";
        else if (modern && depth > 0.0f)
            sentence = "Bends both delay times; the VCO swings them both ways around this point. Clockwise shortens.";
        return "DELAY ADJUST " + r.V (ids::adjust) + ": " + sentence;
    };
}

Provider rateLine (const Reader& r)
{
    return [&r] {
        const float rate = r.current (ids::lfoRate);
        // The starting sentence is the one for rates above 50 Hz; the tests below replace it in
        // lower ranges. At 35 Hz, for example, the buzz line is chosen.
        const char* sentence = "The echoes turn metallic, like a ring modulator.";
        // Depth goes first, since no rate can be heard without it, and sync second, since the Hz
        // ranges mean nothing when the rate is a note value. Written as a negated comparison, the
        // test also catches a value that is not a number.
        if (! (r.current (ids::lfoDepth) > 0.0f))
            sentence = "DEPTH is at 0, so the VCO moves nothing yet. Turn DEPTH up to hear this.";
        else if (r.on (ids::lfoSync))
            sentence = "The VCO locks to the tempo and the bar. Turn off SYNC to set it in Hz.";
        else if (rate <= 20.0f)
            sentence = "Slow sweeps bend the pitch of the echoes; faster ones give vibrato.";
        else if (rate <= 50.0f)
            sentence = "Past the unit's 20 Hz: the movement becomes a buzz on the echoes.";
        return "RATE " + r.V (ids::lfoRate) + ": " + sentence;
    };
}

Provider delayLine (const Reader& r, bool tapB)
{
    return [&r, tapB] {
        const auto& id = tapB ? ids::delayB : ids::delayA;
        const juce::String label = tapB ? "DELAY B " : "DELAY A ";
        const bool sync = r.U (ids::delaySync) == "SYNC";
        const auto& times = r.processor.engine.delayTimes();
        // The engine sets one flag per tap when the wanted time does not fit the memory; this line
        // reads it and does not work out the time itself.
        const bool held = tapB ? times.tooLongB.load() : times.tooLongA.load();

        juce::String warning;
        // The flag is trusted only while the unit is on and blocks are arriving, because otherwise
        // it may describe a state that is over.
        if (! r.on (ids::bypass) && r.audioRunning() && held)
        {
            const bool bigRam = r.current (ids::ram) > 0.5f;
            // The limit is the memory size doubled once per multiply step: 256 ms at index 2 gives
            // 1024 ms, and 2048 ms at index 3 gives 16384 ms.
            const juce::String limit = juce::String ((bigRam ? 2048 : 256) << r.multiplyIndex()) + " ms";
            if (sync)
                warning = "too long for the memory at this tempo; it plays " + limit + "."
                          + (bigRam ? "" : " RAM 2048 ms holds more.");
            else
                warning = "DELAY ADJUST or the VCO asks for more than the memory holds; the tap stops at " + limit
                          + ".";
        }
        const auto value = paramValueText (r.tree, id);
        // A warning replaces the ordinary description rather than being added to it, which keeps
        // the line short.
        if (warning.isNotEmpty())
            return label + value + ": " + warning;
        const juce::String tap = tapB ? "Tap B's time" : "Tap A's time";
        return label + value + ": " + tap
               + (sync ? ", as a note value of the song tempo." : ". Short thickens, long separates into echoes.");
    };
}

Provider depthLine (const Reader& r, std::shared_ptr<SwingCache> cache)
{
    // The closure holds its own share of the cache, so it stays valid even if the panel's pointer
    // is replaced.
    return [&r, cache = std::move (cache)] {
        // Leaving early here avoids gathering keys and computing swings that depth 0 makes
        // meaningless.
        if (! (r.current (ids::lfoDepth) > 0.0f))
            return juce::String ("DEPTH: The VCO is off.");
        SwingKey a, b;
        // Both taps' inputs are gathered first and looked up together; the cache gets everything
        // it needs through the two keys and writes the results in cents.
        readSwingKeys (r.processor, a, b);
        int32_t centsA = 0, centsB = 0;
        cache->lookUp (a, b, centsA, centsB);
        const int shape = (int) std::lround (r.current (ids::lfoShape));
        // Ramp (0) and Square (2) change the delay abruptly, so the text speaks of jumps; Triangle
        // and Sine move gradually and are said to swing.
        const juce::String prefix = (shape <= 0 || shape == 2) ? "DEPTH: Echo pitch jumps A: "
                                                               : "DEPTH: Echo pitch swings A: ";
        return prefix + juce::String (centsA) + "c, B: " + juce::String (centsB) + "c";
    };
}
} // namespace

//==============================================================================
juce::String paramValueText (juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    // An unknown id gives an empty text, so a line still appears, only without its value.
    auto* parameter = tree.getParameter (id);
    if (parameter == nullptr)
        return {};
    // The infinity sign is swapped for plain letters, so a level of minus infinity reads as
    // "-inf".
    return parameter->getCurrentValueAsText().replace (juce::CharPointer_UTF8 ("\xe2\x88\x9e"), "inf");
}

juce::String headroomFigure (float decibels)
{
    double n = decibels;
    // Negating the comparison lets one test catch both cases: -75 and a NaN each print as -60.0,
    // while a plain n < -60 would let the NaN through.
    if (! (n >= -60.0)) // lower, or not a number
        n = -60.0;
    // Values that would round to zero are set to it exactly; otherwise -0.04 would print as
    // "-0.0".
    if (std::abs (n) < 0.05)
        n = 0.0;
    return juce::String (n, 1);
}

void readSwingKeys (PluginProcessor& processor, SwingKey& tapA, SwingKey& tapB)
{
    auto& tree = processor.getParameterTree();
    // Same fallback as Reader's: a missing parameter counts as 0.
    const auto current = [&tree] (const juce::String& id) {
        auto* value = tree.getRawParameterValue (id);
        return value != nullptr ? (double) value->load() : 0.0;
    };
    const auto& beats = q57::kNoteDivisionBeats;

    // A tempo that is not a number would carry into the period and the
    // sample times: it counts as the slowest tempo, like a tempo at most 1.
    double tempo = processor.engine.modulation().tempo.load();
    // Infinity is caught here as well as NaN.
    if (! std::isfinite (tempo))
        tempo = 1.0;

    SwingKey key;
    // Everything up to the delay times is common to both taps, so one key is filled and copied at
    // the end.
    key.modern = current (ids::emulation) > 0.5;
    key.shape = (int32_t) std::lround (current (ids::lfoShape));
    // The key holds the factor, not the index: index 2 becomes 4.
    key.multiply = 1 << std::clamp ((int) std::lround (current (ids::multiply)), 0, 3);
    key.ram = (int32_t) std::lround (current (ids::ram));
    key.depth = current (ids::lfoDepth);
    if (current (ids::lfoSync) > 0.5)
    {
        auto* rate = tree.getParameter (ids::lfoRate);
        // The normalised position, not the value in Hz, selects the note: 0.5 * 18 gives entry 9.
        // The clamp keeps the index inside the 19 entries.
        const double normalised = rate != nullptr ? rate->getValue() : 0.0;
        const int d = std::clamp ((int) std::lround (normalised * 18.0), 0, 18);
        // Beats per second divided by the beats in one cycle: at 120 BPM a one-beat cycle runs at
        // 2 Hz.
        key.rateHz = tempo / (60.0 * beats[(size_t) d]);
    }
    else
    {
        key.rateHz = current (ids::lfoRate);
    }
    // The knob's value enters the key with its sign turned, so a setting of 0.3 is stored as -0.3.
    key.adjustNeg = -current (ids::adjust);

    const bool sync = current (ids::delaySync) > 0.5;
    const auto delayOf = [&] (const juce::String& id) {
        const long s = std::lround (current (id));
        if (! sync)
        {
            // Steps count from 1 and the table from 0; the clamp keeps an out-of-range value on
            // the nearest end of the 67 entries.
            const int index = (int) std::clamp (s, 1L, 67L) - 1;
            // The large memory stretches the step times eightfold, so a 10 ms entry counts as 80
            // ms. The multiply factor is not applied here; it travels separately in the key.
            return q57::kDelayStepsMs[index] * (key.ram == 1 ? 8.0 : 1.0);
        }
        const long w = std::lround ((double) (s - 1) * 18.0 / 66.0);
        // The note table is read backwards compared with the rate above: step 1 gives w = 0 and
        // entry 18, step 67 gives w = 18 and entry 0. Values past either end are caught before
        // they can index the table.
        const double b = w > 18 ? 6.0 : (w >= 0 ? beats[(size_t) (18 - w)] : beats[18]);
        // Milliseconds per beat times beats: one beat at 120 BPM is 500 ms. The lower bound of 1
        // prevents a division by zero.
        return 60000.0 * b / std::max (tempo, 1.0);
    };
    tapA = key;
    tapA.delayMs = delayOf (ids::delayA);
    tapB = key;
    tapB.delayMs = delayOf (ids::delayB);
}

std::function<float (const juce::String&)> makeTooltipValueLookup (PluginProcessor& processor)
{
    // The processor is captured by reference, so the returned function must not be used after it
    // is gone.
    return [&processor] (const juce::String& key) {
        // The A/B slot is no parameter in the tree, so it has to be answered before the lookup,
        // which would otherwise report 0 for it.
        if (key == q57::kAbSlotPseudoParameter)
            return (float) processor.abSlots.currentSlot;
        auto* value = processor.getParameterTree().getRawParameterValue (key);
        return value != nullptr ? value->load() : 0.0f;
    };
}

//==============================================================================
void registerPanelHelpLines (Q57Panel& p)
{
    // The providers share one reader, which lives as long as the panel.
    auto reader = std::make_shared<Reader> (p);
    // The factories store this reference in their closures. It stays valid after this function
    // returns only because the wrapper below carries a copy of the shared pointer.
    const Reader& r = *reader;
    const auto add = [&p, reader] (juce::Component& c, Provider provider) {
        // Registering a provider directly, without this wrapper, would leave it with a dangling
        // Reader once the local pointer goes.
        p.addHelpLine (&c, [reader, provider = std::move (provider)] { return provider(); });
    };
    // Two ways to test a state: button asks the widget itself, word asks the parameter through its
    // capitalised text.
    const auto button = [] (juce::Button& b) { return [&b] { return b.getToggleState(); }; };
    const auto word = [&r] (const juce::String& id, const char* w) { return [&r, id, w] { return r.U (id) == w; }; };

    add (p.power,
         twoStateLine ([&r] { return r.on (ids::bypass); },
                       "POWER OFF: The input passes through untouched and the delay memory is cleared. Click to "
                       "switch on.",
                       "POWER ON: Click to switch off: the input passes through untouched and the delay memory "
                       "clears, as if unplugged."));
    // One provider serves the table and the chart, so pointing at either gives the same answer,
    // including the hovered cell.
    const auto algorithm = algorithmLine (r);
    add (p.algorithmTable, algorithm);
    add (p.algorithmChart, algorithm);
    add (p.sidechain, sidechainLine (r));
    add (p.midiLearn,
         twoStateLine (button (p.midiLearn), "MIDI LEARN ON: Click a control, then send a CC or play a note.",
                       "MIDI LEARN OFF: Click to map controls to MIDI CCs or notes. The map is global and saved per "
                       "machine."));
    add (p.gear, fixedLine ("Help Menu"));
    add (p.repeatHold, repeatHoldLine (r));
    add (p.mute, muteLine (r));
    add (p.ledDisplay,
         twoStateLine (word (ids::delaySync, "SYNC"),
                       "DISPLAY: Delay A and B as note values, loop length in ms. UNCAL lights when ADJUST is off "
                       "its detent.",
                       "DISPLAY: Delay A, Delay B and loop length in ms. PRIME lights on prime delays; UNCAL when "
                       "ADJUST is off its detent."));
    add (p.trimScrubber, fixedLine ("TRIM: Drag the handles to set the loop; they snap to zero crossings."));
    add (p.pitch, valueLine (r, "SLIDER ", ids::pitch,
                             ": Pitch of the held loop and the pad. Playable from a keyboard via MIDI Learn."));
    add (p.snapMode, twoStateLine (button (p.snapMode),
                                   "SNAP MODE SEMITONE: Pitch steps straight to each semitone, no glide.",
                                   "SNAP MODE CONTINUOUS: Pitch sweeps through all values and glides; Mod Wheel "
                                   "stretches the glide."));
    add (p.fx, twoStateLine (button (p.fx),
                             "FX ON: Each pad shot also goes into the delay and gets repeats like live audio. GAIN "
                             "sets its level in both. Not a held loop.",
                             "FX OFF: The pad plays on its own, outside the delay. Turn on to send each shot into "
                             "the delay as well."));
    add (p.tune, valueLine (r, "TUNE ", ids::tune,
                            ": Fine pitch of the held loop and the pad. It moves at once, with no glide."));
    add (p.padGain, valueLine (r, "GAIN ", ids::trigGain,
                               ": Level of the pad voice alone. The held loop and the live delay stay where they "
                               "are."));
    add (p.reverse, twoStateLine (word (ids::reverse, "REVERSE"), "REVERSE ON: The held loop and the pad play backwards.",
                                  "REVERSE OFF: The held loop and the pad play forwards."));
    add (p.strobe, fixedLine ("STROBE: Still on an exact semitone; turns clockwise when sharp, counter-clockwise "
                              "when flat. Nudge TUNE until it stops."));
    add (p.triggerPad, triggerPadLine (r));
    add (p.delayA, delayLine (r, false));
    add (p.delayB, delayLine (r, true));
    add (p.delaySync, twoStateLine (word (ids::delaySync, "SYNC"),
                                    "DELAY SYNC ON: DELAY A and B pick from 19 note values at the host tempo, so the "
                                    "repeats land on the beat.",
                                    "DELAY SYNC OFF: DELAY A and B move in 67 calibrated millisecond steps."));
    add (p.delayAdjust, adjustLine (r));
    // The cache must exist before depthLine is called, since the provider copies the pointer at
    // that moment and would otherwise keep an empty one.
    p.swingCache = std::make_shared<SwingCache>();
    add (p.depth, depthLine (r, p.swingCache));
    add (p.rate, rateLine (r));
    add (p.shape, shapeLine (r));
    add (p.vcoSync, twoStateLine (word (ids::lfoSync, "SYNC"),
                                  "VCO SYNC ON: RATE picks one of 19 note values and the sweep locks to the "
                                  "transport.",
                                  "VCO SYNC OFF: RATE runs free in Hz."));
    add (p.inMixIn, valueLine (r, "INPUT MIX IN ", ids::inMixIn, ": Live input level into the delay; 0 dB at the top."));
    add (p.inMixAux, valueLine (r, "INPUT MIX AUX ", ids::inMixAux,
                                ": Sidechain level into the delay (needs S/C); 0 dB at the top."));
    add (p.recircA, recirculateLine (r, ids::recircA, "RECIRCULATE A ", "A"));
    add (p.recircB, recirculateLine (r, ids::recircB, "RECIRCULATE B ", "B"));
    add (p.inMixMaster, valueLine (r, "INPUT MIX MASTER ", ids::inMixMaster,
                                   ": Level into the delay; sets HEADROOM. Raise it and the repeats last longer."));
    add (p.headroomLeds, headroomLine (r));
    add (p.overloadLed, overloadLine (r));
    add (p.rolloffA, valueLine (r, "ROLLOFF A ", ids::rolloffA, ": How bright A's repeats stay; pull left to darken them."));
    add (p.rolloffB, valueLine (r, "ROLLOFF B ", ids::rolloffB, ": How bright B's repeats stay; pull left to darken them."));
    add (p.lowCutA, lowCutLine (r, ids::lowCutA, "LOW CUT A OFF: Out of the path. Pull right to thin A's repeats lap by lap.",
                                "LOW CUT A ", ": Thins A's repeats lap by lap; stays an octave under ROLLOFF A."));
    add (p.lowCutB, lowCutLine (r, ids::lowCutB, "LOW CUT B OFF: Out of the path. Pull right to thin B's repeats lap by lap.",
                                "LOW CUT B ", ": Thins B's repeats lap by lap; stays an octave under ROLLOFF B."));
    add (p.delayMultiply, multiplyLine (r));
    add (p.ram, ramLine (r));
    add (p.emulation, twoStateLine (word (ids::emulation, "MODERN"),
                                    "EMULATION MODERN: Clean, open echoes with a soft top, and a VCO that swings the "
                                    "delay both ways.",
                                    "EMULATION HARDWARE: The unit's grit, hiss and hard ceiling on the echoes, and "
                                    "its VCO, which only shortens the delay."));
    // The word is written "+20 DB" because the displayed text is capitalised before the
    // comparison; "+20 dB" would never match.
    add (p.inGain, twoStateLine (word (ids::inGain, "+20 DB"),
                                 "GAIN 20dB IN ON: Lifts a quiet source 20 dB, the dry IN as well as the drive into "
                                 "the delay.",
                                 "GAIN 20dB IN OFF: The input comes in at its own level. Switch on for a quiet "
                                 "source."));
    add (p.auxGain, twoStateLine (word (ids::auxGain, "+20 DB"),
                                  "GAIN 20dB AUX ON: Lifts a quiet sidechain 20 dB, the dry AUX as well as the drive "
                                  "into the delay.",
                                  "GAIN 20dB AUX OFF: The sidechain comes in at its own level. Switch on for a quiet "
                                  "one."));
    add (p.echoOut, echoOutLine (r));
    add (p.outMixIn, valueLine (r, "OUTPUT MIX IN ", ids::outMixIn,
                                ": How loud the dry input is in the mix; 0 dB passes it as it came."));
    add (p.outMixAux, valueLine (r, "OUTPUT MIX AUX ", ids::outMixAux,
                                 ": How loud the dry sidechain is in the mix; 0 dB passes it as it came."));
    add (p.outMixA, valueLine (r, "OUTPUT MIX A ", ids::outMixA, ": How loud tap A's echoes are in the mix."));
    add (p.outMixB, valueLine (r, "OUTPUT MIX B ", ids::outMixB, ": How loud tap B's echoes are in the mix."));
    add (p.outMixMaster, valueLine (r, "OUTPUT MIX MASTER ", ids::outMixMaster,
                                    ": Final level after the mix; 0 dB at the top. It does not change the OVERLOAD "
                                    "lamp."));
    // The final true asks for the value in capitals, which suits switches whose text is a state
    // rather than a figure; the phase switches below do the same.
    add (p.muteA, valueLine (r, "MUTE A ", ids::muteOutA,
                             ": Cuts tap A at the output only; its repeats and the held loop carry on underneath.",
                             true));
    add (p.muteB, valueLine (r, "MUTE B ", ids::muteOutB,
                             ": Cuts tap B at the output only; its repeats and the held loop carry on underneath.",
                             true));
    add (p.panA, valueLine (r, "PAN A ", ids::panA,
                            ": Where tap A sits between left and right; only the far side is turned down. No effect "
                            "on a mono track."));
    add (p.panB, valueLine (r, "PAN B ", ids::panB,
                            ": Where tap B sits between left and right; only the far side is turned down. No effect "
                            "on a mono track."));
    add (p.phaseIn, valueLine (r, "PHASE IN ", ids::phaseIn,
                               ": Flips your dry sound against the repeats. Cures a hollow, thin blend between the "
                               "two.",
                               true));
    add (p.phaseDelayA, valueLine (r, "PHASE DLY A ", ids::phaseA,
                                   ": Flips tap A, repeats included. Thickens or thins the blend; changes how the "
                                   "repeats ring.",
                                   true));
    add (p.phaseDelayB, valueLine (r, "PHASE DLY B ", ids::phaseB,
                                   ": Flips tap B, repeats included. Thickens or thins the blend; changes how the "
                                   "repeats ring.",
                                   true));
    add (p.delayBypass, delayBypassLine (r));
}
} // namespace q57panel
