// Coupled moves on the panel, driven by injected mouse drags with the
// modifier keys held: Shift pairs in their own domains, Alt turning the
// partner round, Ctrl mixer groups and the band drags; every partner moves
// inside its own change gesture and the engine hears which pair is coupled.
// Then the domain and band arithmetic on its own.

#include "panel/Q57Panel.h"

#include "core/PluginProcessor.h"
#include "gui/GuiEvents.h"
#include "gui/PanelTestRig.h"
#include "panel/coupling/CouplingMath.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

namespace
{
namespace coupling = q57panel::coupling;

// Drives panel sliders with injected mouse events and compares their partners' moves with figures
// worked out from the coupling domain functions. CouplingRig turns a list of values into a press,
// drags and a release, and hands back the engine's coupling code as it stood before the release.
// GestureLog listens to all of the processor's parameters; tests create it after setting their
// start values, so that it records just the drags. The held keys are global JUCE state, which the
// rig clears again. The CouplingMath tests call the arithmetic directly, with no panel.
const auto shiftKey = juce::ModifierKeys::shiftModifier;
const auto ctrlKey = juce::ModifierKeys::ctrlModifier;
const auto altKey = juce::ModifierKeys::altModifier;

// Every gesture edge and value change, per parameter ID.
struct GestureLog : juce::AudioProcessorParameter::Listener
{
    // Counts for one parameter. open is the number of gestures begun and not yet ended, and
    // outside counts value changes that arrived while open was zero or less.
    struct Track
    {
        int begins = 0, ends = 0, values = 0, outside = 0, open = 0;
    };

    // Registers with the processor for the log's whole life, so the log has to be destroyed before
    // the processor; the tests declare it after the rig, which ensures that.
    explicit GestureLog (PluginProcessor& p)
        : processor (p)
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
    }
    ~GestureLog() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }

    juce::String idOf (int index)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]);
        return ranged != nullptr ? ranged->paramID : juce::String();
    }
    void parameterValueChanged (int index, float) override
    {
        // The first callback for a parameter creates its entry, and untouched() relies on that: no
        // entry means neither a change nor a gesture edge was seen.
        auto& t = tracks[idOf (index)];
        ++t.values;
        if (t.open <= 0)
            ++t.outside;
    }
    void parameterGestureChanged (int index, bool starting) override
    {
        auto& t = tracks[idOf (index)];
        starting ? ++t.begins : ++t.ends;
        t.open += starting ? 1 : -1;
    }

    // One gesture of its own, every change inside it.
    ::testing::AssertionResult ownGesture (const juce::String& id)
    {
        // Looking up an ID that was not heard from creates an empty entry, so the check fails with
        // 0 begins and 0 ends, and untouched() is false for that ID afterwards.
        const auto& t = tracks[id];
        if (t.begins != 1 || t.ends != 1)
            return ::testing::AssertionFailure() << id << ": " << t.begins << " begins, " << t.ends << " ends";
        if (t.values == 0)
            return ::testing::AssertionFailure() << id << " did not move";
        if (t.outside != 0)
            return ::testing::AssertionFailure() << id << ": " << t.outside << " changes outside its gesture";
        return ::testing::AssertionSuccess();
    }
    bool untouched (const juce::String& id) { return tracks.count (id) == 0; }

    PluginProcessor& processor;
    std::map<juce::String, Track> tracks;
};

struct CouplingRig : q57guitest::PanelTestRig
{
    // Clears the global key state even when the test left its drag open or stopped early.
    ~CouplingRig() { juce::ModifierKeys::currentModifiers = {}; }

    // Gives the local point at which the thumb stands for a value: the slider supplies the
    // coordinate along its axis and the centre supplies the other.
    static juce::Point<float> thumbOf (juce::Slider& s, double value)
    {
        const auto centre = s.getLocalBounds().getCentre().toFloat();
        const float at = s.getPositionOfValue (value);
        return s.isHorizontal() ? juce::Point<float> (at, centre.y) : juce::Point<float> (centre.x, at);
    }

    // A drag with keys held from the press on: for a linear slider from its
    // thumb to the thumb position of each value in turn, for a rotary knob
    // from its centre by each vertical offset in turn (up is positive). The
    // coupled-pair code is read while the button is still down.
    int drag (juce::Slider& s, juce::ModifierKeys keys, std::initializer_list<double> path, bool release = true)
    {
        const auto mods = keys.withFlags (juce::ModifierKeys::leftButtonModifier);
        // The keys go into the global state as well as into the events, so code that asks either
        // source sees them held.
        juce::ModifierKeys::currentModifiers = mods;
        auto& c = static_cast<juce::Component&> (s);
        const auto from = s.isRotary() ? s.getLocalBounds().getCentre().toFloat() : thumbOf (s, s.getValue());
        c.mouseDown (q57guitest::mouseEventWith (s, from, mods, from));
        juce::Point<float> at = from;
        for (double step : path)
        {
            // Offsets count from the press point, not from the previous step: { 30, 60 } ends 60
            // pixels above the press, not 90. The sign flips because y grows downwards.
            at = s.isRotary() ? from.translated (0.0f, (float) -step) : thumbOf (s, step);
            c.mouseDrag (q57guitest::mouseEventWith (s, at, mods, from));
        }
        // Has to be read before mouseUp, since the tests expect the engine to be back at -1 once
        // the drag has ended.
        const int code = processor.engine.getCouplingMode();
        if (release)
        {
            c.mouseUp (q57guitest::mouseEventWith (s, at, mods, from));
            juce::ModifierKeys::currentModifiers = {};
        }
        return code;
    }

    // The release of a drag left open, at the thumb.
    void release (juce::Slider& s)
    {
        // The position comes from the slider's present value, so the release asks for no further
        // move. The event carries the left button alone, without the keys of the drag.
        const auto at = thumbOf (s, s.getValue());
        static_cast<juce::Component&> (s).mouseUp (
            q57guitest::mouseEventWith (s, at, juce::ModifierKeys::leftButtonModifier, at));
        juce::ModifierKeys::currentModifiers = {};
    }
};

double decibelsOfOutputPot (double x) { return coupling::outputPotDecibels (x); }

TEST (CoupledMoves, ShiftMovesTheOtherOutputLevelByTheSameDecibels)
{
    q57test::onMessageThread ([] {
        CouplingRig rig;
        rig.set ("vl_q57_outmixa_s", 0.8f);
        rig.set ("vl_q57_outmixb_s", 0.5f);
        auto& a = rig.panel->outMixA;
        auto& b = rig.panel->outMixB;
        const double a0 = a.getValue(), b0 = b.getValue();
        GestureLog log (rig.processor);
        EXPECT_EQ (rig.drag (a, shiftKey, { 0.85, 0.9 }), 0);
        EXPECT_EQ (rig.processor.engine.getCouplingMode(), -1);
        EXPECT_GT (a.getValue(), a0);
        // Worked out from where the slider ended up, not from the 0.9 asked for, so rounding in
        // the slider does not disturb the comparison.
        const double moved = decibelsOfOutputPot (a.getValue()) - decibelsOfOutputPot (a0);
        EXPECT_NEAR (decibelsOfOutputPot (b.getValue()) - decibelsOfOutputPot (b0), moved, 0.05);
        // Not the same fader distance: the pot law is not linear.
        EXPECT_GT (std::abs ((b.getValue() - b0) - (a.getValue() - a0)), 0.005);
        EXPECT_TRUE (log.ownGesture ("vl_q57_outmixb_s"));
        EXPECT_TRUE (log.ownGesture ("vl_q57_outmixa_s"));
    });
}

TEST (CoupledMoves, PairsMoveInTheirOwnDomains)
{
    // The sliders are picked by functions because each case builds its own panel, so no slider
    // exists yet when the table is written. code is what the engine reports in mid-drag; -1 for
    // the delay steps and the masters means that those pairs move on the panel without a coupling
    // code.
    struct Case
    {
        const char* name;
        juce::Slider& (*dragged) (Q57Panel&);
        juce::Slider& (*partner) (Q57Panel&);
        const char* partnerId;
        std::vector<std::pair<const char*, float>> start;
        juce::ModifierKeys keys;
        std::initializer_list<double> path;
        int code;
        // The partner's move expected from the dragged control's move, both
        // as plain values.
        double (*expectedPartner) (double draggedFrom, double draggedTo, double partnerFrom);
    };
    // At zero the decibel scale sits on its -90 floor, so the silent partner is expected to move
    // by the plain amount instead: a drag from 0.5 to 0.6 takes it from 0 to 0.1. The pan case
    // mirrors that sum, so a move of 0.3 one way is 0.3 the other way.
    const Case cases[] = {
        { "output level with the partner silent: percent", [] (Q57Panel& p) -> juce::Slider& { return p.outMixA; }, [] (Q57Panel& p) -> juce::Slider& { return p.outMixB; }, "vl_q57_outmixb_s", { { "vl_q57_outmixa_s", 0.5f }, { "vl_q57_outmixb_s", 0.0f } }, shiftKey, { 0.55, 0.6 }, 0, [] (double from, double to, double partner) { return partner + (to - from); } },
        { "recirculation: percent", [] (Q57Panel& p) -> juce::Slider& { return p.recircB; }, [] (Q57Panel& p) -> juce::Slider& { return p.recircA; }, "vl_q57_recirca_s", { { "vl_q57_recirca_s", 0.2f }, { "vl_q57_recircb_s", 0.5f } }, shiftKey, { 0.45, 0.4 }, 1, [] (double from, double to, double partner) { return partner + (to - from); } },
        { "pan with Alt: mirrored", [] (Q57Panel& p) -> juce::Slider& { return p.panA; }, [] (Q57Panel& p) -> juce::Slider& { return p.panB; }, "vl_q57_panb_s", { { "vl_q57_pana_s", 0.0f }, { "vl_q57_panb_s", 0.0f } }, shiftKey | altKey, { 20.0, 40.0 }, 4, [] (double from, double to, double partner) { return partner - (to - from); } },
        { "delay steps", [] (Q57Panel& p) -> juce::Slider& { return p.delayA; }, [] (Q57Panel& p) -> juce::Slider& { return p.delayB; }, "vl_q57_delayb_s", { { "vl_q57_delaya_s", 30.0f }, { "vl_q57_delayb_s", 40.0f } }, shiftKey, { 30.0, 60.0 }, -1, [] (double from, double to, double partner) { return partner + (to - from); } },
        { "masters: the other way in decibels", [] (Q57Panel& p) -> juce::Slider& { return p.inMixMaster; }, [] (Q57Panel& p) -> juce::Slider& { return p.outMixMaster; }, "vl_q57_outmixmaster_s", { { "vl_q57_inmixmaster_s", 0.6f }, { "vl_q57_outmixmaster_s", 0.8f } }, shiftKey, { 0.65, 0.7 }, -1, [] (double from, double to, double partner) {
              // The change is measured with the input master's law, taken off the partner's level
              // under the output master's law, and turned back into a slider value, because equal
              // decibels need not be equal travel on the two sliders.
              const double d = coupling::inputMasterDecibels (to) - coupling::inputMasterDecibels (from);
              return coupling::fromDomain (coupling::masterDecibels, coupling::outputMasterDecibels (partner) - d,
                                           coupling::Master::output); } },
        { "masters with Alt: the same way", [] (Q57Panel& p) -> juce::Slider& { return p.inMixMaster; }, [] (Q57Panel& p) -> juce::Slider& { return p.outMixMaster; }, "vl_q57_outmixmaster_s", { { "vl_q57_inmixmaster_s", 0.6f }, { "vl_q57_outmixmaster_s", 0.7f } }, shiftKey | altKey, { 0.65, 0.7 }, -1, [] (double from, double to, double partner) {
              const double d = coupling::inputMasterDecibels (to) - coupling::inputMasterDecibels (from);
              return coupling::fromDomain (coupling::masterDecibels, coupling::outputMasterDecibels (partner) + d,
                                           coupling::Master::output); } },
    };
    q57test::onMessageThread ([&cases] {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            CouplingRig rig;
            for (const auto& [id, v] : c.start)
                rig.set (id, v);
            auto& dragged = c.dragged (*rig.panel);
            auto& partner = c.partner (*rig.panel);
            const double from = dragged.getValue(), partnerFrom = partner.getValue();
            GestureLog log (rig.processor);
            EXPECT_EQ (rig.drag (dragged, c.keys, c.path), c.code);
            EXPECT_EQ (rig.processor.engine.getCouplingMode(), -1);
            // If the drag moved nothing, the partner would match without having done anything. A
            // failure here returns from the lambda, so the remaining cases are not run.
            ASSERT_NE (dragged.getValue(), from);
            const double expected = juce::jlimit (partner.getMinimum(), partner.getMaximum(),
                                                  c.expectedPartner (from, dragged.getValue(), partnerFrom));
            EXPECT_NEAR (partner.getValue(), expected, 0.0011);
            EXPECT_TRUE (log.ownGesture (c.partnerId));
        }
    });
}

TEST (CoupledMoves, SyncedDelaysMoveByDivisionsAndComeBackExactly)
{
    q57test::onMessageThread ([] {
        CouplingRig rig;
        rig.set ("vl_q57_delaysync_b", 1.0f);
        rig.set ("vl_q57_delaya_s", 34.0f);
        rig.set ("vl_q57_delayb_s", 45.0f);
        auto& a = rig.panel->delayA;
        auto& b = rig.panel->delayB;
        const double b0 = b.getValue();
        const auto division = [] (double step) { return coupling::toDomain (coupling::divisions, step); };
        const double a0Division = division (a.getValue()), b0Division = division (b0);

        GestureLog log (rig.processor);
        // Up, and back to the press point within the same drag.
        rig.drag (a, shiftKey, { 12.0 }, false);
        const double movedDivisions = division (a.getValue()) - a0Division;
        EXPECT_NE (movedDivisions, 0.0);
        EXPECT_EQ (division (b.getValue()) - b0Division, movedDivisions);
        // A plain drag elsewhere starts nothing and closes the open pair.
        rig.drag (rig.panel->outMixIn, {}, { 0.5 });
        EXPECT_EQ (rig.processor.engine.getCouplingMode(), -1);
        EXPECT_EQ (rig.panel->couplings.pairPartner, nullptr);
        // Exactly one end is required, so closing the pair must have ended the partner's gesture
        // although delay A got no release.
        EXPECT_TRUE (log.ownGesture ("vl_q57_delayb_s"));
    });
    q57test::onMessageThread ([] {
        CouplingRig rig;
        rig.set ("vl_q57_delaysync_b", 1.0f);
        rig.set ("vl_q57_delaya_s", 34.0f);
        rig.set ("vl_q57_delayb_s", 45.0f);
        const double b0 = rig.panel->delayB.getValue();
        // 12 up and back to 0, the press point. The 67 steps share 19 divisions, so a step turned
        // into a division and back need not give the same step; the check asks that a move of zero
        // restores the start itself.
        rig.drag (rig.panel->delayA, shiftKey, { 12.0, 0.0 });
        EXPECT_EQ (rig.panel->delayB.getValue(), b0);
    });
}

TEST (CoupledMoves, AZeroMoveLandsBackWithinTheBisectionsTolerance)
{
    q57test::onMessageThread ([] {
        CouplingRig rig;
        rig.set ("vl_q57_outmixa_s", 0.7f);
        rig.set ("vl_q57_outmixb_s", 0.45f);
        const double a0 = rig.panel->outMixA.getValue(), b0 = rig.panel->outMixB.getValue();
        // Both levels pass through decibels and back on the way, so they are held to a tolerance
        // where the delay steps have to match exactly.
        rig.drag (rig.panel->outMixA, shiftKey, { 0.9, a0 });
        EXPECT_NEAR (rig.panel->outMixA.getValue(), a0, 0.0011);
        EXPECT_NEAR (rig.panel->outMixB.getValue(), b0, 0.0011);
    });
}

TEST (CoupledMoves, CtrlMovesTheNeighbourWithAndTheOtherHalfAgainst)
{
    q57test::onMessageThread ([] {
        CouplingRig rig;
        rig.set ("vl_q57_inmixin_s", 0.5f);
        rig.set ("vl_q57_inmixaux_s", 0.3f);
        rig.set ("vl_q57_recirca_s", 0.5f);
        // Set low enough to reach zero. With a move of 0.1 the dragged control ends at 0.6, its
        // neighbour at 0.4 and recircA at 0.4, while this one would reach -0.05 and stops at 0.
        rig.set ("vl_q57_recircb_s", 0.05f);
        auto& p = *rig.panel;
        GestureLog log (rig.processor);
        EXPECT_EQ (rig.drag (p.inMixIn, ctrlKey, { 0.55, 0.6 }), -1);
        const double d = p.inMixIn.getValue() - 0.5;
        EXPECT_GT (d, 0.05);
        EXPECT_NEAR (p.inMixAux.getValue(), 0.3 + d, 0.0011);
        EXPECT_NEAR (p.recircA.getValue(), 0.5 - d, 0.0011);
        EXPECT_EQ (p.recircB.getValue(), 0.0); // clamped
        for (const char* id : { "vl_q57_inmixaux_s", "vl_q57_recirca_s", "vl_q57_recircb_s" })
            EXPECT_TRUE (log.ownGesture (id));
        // Ctrl with Alt is the neutral preview's, not a group move.
        const double aux = p.inMixAux.getValue();
        rig.drag (p.inMixIn, ctrlKey | altKey, { 0.4 });
        EXPECT_EQ (p.inMixAux.getValue(), aux);
    });
}

TEST (CoupledMoves, BandDragsMoveTheBandsTheKeysChoose)
{
    q57test::onMessageThread ([] {
        // Shift on ROLLOFF B: ROLLOFF A follows by the same octaves; code 2.
        CouplingRig rig;
        auto& p = *rig.panel;
        rig.set ("vl_q57_rolloffa_s", 6000.0f);
        rig.set ("vl_q57_rolloffb_s", 4000.0f);
        GestureLog log (rig.processor);
        // 4000 to 2000 Hz is one octave down, so ROLLOFF A should go from 6000 to 3000: equal
        // ratios, not equal hertz.
        EXPECT_EQ (rig.drag (p.rolloffB, shiftKey, { 3000.0, 2000.0 }), 2);
        EXPECT_EQ (rig.processor.engine.getCouplingMode(), -1);
        const double octaves = std::log2 (p.rolloffB.getValue() / 4000.0);
        EXPECT_LT (octaves, -0.5);
        EXPECT_NEAR (std::log2 (p.rolloffA.getValue() / 6000.0), octaves, 0.002);
        EXPECT_TRUE (log.ownGesture ("vl_q57_rolloffa_s"));
        EXPECT_TRUE (log.untouched ("vl_q57_lowcuta_s"));
        // The release must clear the drag state on all four bands, including the two low cuts that
        // did not move.
        for (auto* band : { &p.rolloffA, &p.rolloffB, &p.lowCutA, &p.lowCutB })
        {
            EXPECT_FALSE (band->coupledDrag);
            EXPECT_EQ (band->bandMapping, nullptr);
        }
    });
    q57test::onMessageThread ([] {
        // Ctrl+Alt on ROLLOFF A up one octave: LOW CUT A one octave down.
        CouplingRig rig;
        auto& p = *rig.panel;
        rig.set ("vl_q57_rolloffa_s", 3000.0f);
        rig.set ("vl_q57_lowcuta_s", 400.0f);
        GestureLog log (rig.processor);
        EXPECT_EQ (rig.drag (p.rolloffA, ctrlKey | altKey, { 4500.0, 6000.0 }), -1);
        const double octaves = std::log2 (p.rolloffA.getValue() / 3000.0);
        EXPECT_NEAR (octaves, 1.0, 0.01);
        // ROLLOFF A doubles from 3000 to 6000, so LOW CUT A should halve from 400 to 200.
        EXPECT_NEAR (std::log2 (p.lowCutA.getValue() / 400.0), -octaves, 0.01);
        EXPECT_TRUE (log.ownGesture ("vl_q57_lowcuta_s"));
        EXPECT_TRUE (log.untouched ("vl_q57_rolloffb_s"));
        EXPECT_TRUE (log.untouched ("vl_q57_lowcutb_s"));
    });
    q57test::onMessageThread ([] {
        // Ctrl on ROLLOFF A down: the window slides until LOW CUT A rests at
        // 20 Hz, and ROLLOFF A goes on down to 800 Hz.
        CouplingRig rig;
        auto& p = *rig.panel;
        rig.set ("vl_q57_rolloffa_s", 3200.0f);
        rig.set ("vl_q57_lowcuta_s", 40.0f);
        rig.drag (p.rolloffA, ctrlKey, { 1600.0, 800.0 });
        EXPECT_NEAR (p.rolloffA.getValue(), 800.0, 1.0);
        EXPECT_NEAR (p.lowCutA.getValue(), 20.0, 1.0);
    });
}

TEST (CoupledMoves, ShiftOnALowCutCouplesEveryBandAndStopsTheOtherTapAnOctaveUnder)
{
    q57test::onMessageThread ([] {
        CouplingRig rig;
        auto& p = *rig.panel;
        rig.set ("vl_q57_rolloffa_s", 8000.0f);
        rig.set ("vl_q57_lowcuta_s", 100.0f);
        rig.set ("vl_q57_rolloffb_s", 1000.0f);
        rig.set ("vl_q57_lowcutb_s", 400.0f);
        GestureLog log (rig.processor);
        // Two octaves up would take LOW CUT B from 400 to 1600, but ROLLOFF B at 1000 holds it at
        // 500. The drag is left open because the flags checked next are expected to be set in
        // mid-drag, on the resting rolloffs too.
        EXPECT_EQ (rig.drag (p.lowCutA, shiftKey, { 200.0, 400.0 }, false), 3);
        for (auto* band : { &p.rolloffA, &p.rolloffB, &p.lowCutA, &p.lowCutB })
            EXPECT_TRUE (band->coupledDrag);
        EXPECT_NE (p.lowCutA.bandMapping, nullptr);
        rig.release (p.lowCutA);

        EXPECT_NEAR (p.lowCutA.getValue(), 400.0, 2.0);
        EXPECT_NEAR (p.lowCutB.getValue(), 500.0, 1.0); // an octave under ROLLOFF B
        EXPECT_EQ (p.rolloffB.getValue(), 1000.0);
        EXPECT_EQ (rig.processor.engine.getCouplingMode(), -1);
        EXPECT_TRUE (log.ownGesture ("vl_q57_lowcutb_s"));
        EXPECT_TRUE (log.untouched ("vl_q57_rolloffa_s"));
        EXPECT_TRUE (log.untouched ("vl_q57_rolloffb_s"));

        // With Ctrl as well all four bands move, and the engine hears of no
        // coupled pair.
        EXPECT_EQ (rig.drag (p.rolloffA, shiftKey | ctrlKey, { 6000.0 }), -1);
        // 8000 to 6000 is about 0.415 of an octave down, which would put ROLLOFF B near 750; the
        // check asks just for a move downwards.
        EXPECT_LT (p.rolloffB.getValue(), 1000.0);
    });
}

//==============================================================================
TEST (CouplingMath, DomainsRoundTrip)
{
    struct Case
    {
        int mode;
        coupling::Master master;
        double x;
        double tolerance;
    };
    // Plain values and steps must come back exactly; the other domains go through arithmetic on
    // the way and get a small tolerance.
    const Case cases[] = {
        { coupling::percent, coupling::Master::none, 0.37, 1e-12 },
        { coupling::outputPot, coupling::Master::none, 0.8, 1e-9 },
        { coupling::outputPot, coupling::Master::none, 0.3, 1e-9 },
        { coupling::plain, coupling::Master::none, -0.4, 0.0 },
        { coupling::steps, coupling::Master::none, 23.0, 0.0 },
        { coupling::masterDecibels, coupling::Master::input, 0.6, 1e-9 },
        { coupling::masterDecibels, coupling::Master::output, 0.9, 1e-9 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (coupling::fromDomain (c.mode, coupling::toDomain (c.mode, c.x, c.master), c.master), c.x,
                     c.tolerance)
            << c.mode << " at " << c.x;

    // Note divisions: 19 of them over the 67 steps; step 1 and 67 at the ends.
    EXPECT_EQ (coupling::toDomain (coupling::divisions, 1.0), 0.0);
    // Indices start at 0, so the last of the 19 divisions is 18. Going back, 30 is held at 18 and
    // -1 at 0, which give steps 67 and 1.
    EXPECT_EQ (coupling::toDomain (coupling::divisions, 67.0), 18.0);
    EXPECT_EQ (coupling::fromDomain (coupling::divisions, 18.0), 67.0);
    EXPECT_EQ (coupling::fromDomain (coupling::divisions, 30.0), 67.0);
    EXPECT_EQ (coupling::fromDomain (coupling::divisions, -1.0), 1.0);
    // Ranges clamp.
    EXPECT_EQ (coupling::fromDomain (coupling::percent, 140.0), 1.0);
    EXPECT_EQ (coupling::fromDomain (coupling::plain, -3.0), -1.0);
    EXPECT_EQ (coupling::fromDomain (coupling::steps, 90.0), 67.0);
    // The pot floors at -90 dB.
    EXPECT_EQ (coupling::outputPotDecibels (0.0), -90.0);
    // A logarithm has no value at zero or below, so both inputs have to be caught by the floor.
    EXPECT_EQ (coupling::outputPotDecibels (-0.1), -90.0);
}

TEST (CouplingMath, EachTapKeepsItsOctaveOfSeparationOnItsOwn)
{
    // Shift on LOW CUT A up: LOW CUT B is close below ROLLOFF B, so it
    // stops an octave under it while LOW CUT A goes on.
    coupling::BandMove move;
    // Bands are numbered from 0 as ROLLOFF A, LOW CUT A, ROLLOFF B, LOW CUT B, so 1 is LOW CUT A;
    // the flags are Shift, Ctrl and Alt in that order.
    coupling::chooseBands (move, 1, true, false, false);
    EXPECT_EQ (move.moves, (std::array<bool, 4> { false, true, false, true }));
    coupling::setStarts (move, { 8000.0, 100.0, 1000.0, 400.0 });
    // The move is given in octaves and the targets come back as log2 of hertz. Two octaves take
    // band 1 from 100 to 400 Hz; band 3 would go from 400 to 1600 and stops at 1000 / 2 = 500.
    const auto targets = coupling::bandTargets (move, 2.0);
    EXPECT_NEAR (targets[1], std::log2 (400.0), 1e-9);
    EXPECT_NEAR (targets[3], std::log2 (500.0), 1e-6);
    EXPECT_NEAR (targets[2], std::log2 (1000.0), 1e-12);

    // The dragged band stops where its own tap would lose the octave.
    coupling::BandMove own;
    coupling::chooseBands (own, 1, false, false, false);
    coupling::setStarts (own, { 1000.0, 100.0, 15000.0, 20.0 });
    // Takes and returns hertz, unlike bandTargets. With ROLLOFF A at 1000, a request for 2000 is
    // held at 500, while 300 is below the limit and passes unchanged.
    EXPECT_NEAR (coupling::mapDraggedBand (own, 2000.0), 500.0, 1e-6);
    EXPECT_DOUBLE_EQ (coupling::mapDraggedBand (own, 300.0), 300.0);

    // A LOW CUT that starts too close is taken an octave below its ROLLOFF.
    coupling::setStarts (own, { 1000.0, 900.0, 15000.0, 20.0 });
    // 900 lies above the limit of 1000 / 2, so the stored start is 500 rather than the value
    // passed in.
    EXPECT_NEAR (own.startLog2[1], std::log2 (500.0), 1e-12);
}

TEST (CouplingMath, TheKeysChooseTheMovingBands)
{
    // A direction of -1 moves a band against the dragged one: Shift with Alt reverses the other
    // tap, and Ctrl with Alt, with or without Shift, sets the low cuts against the rolloffs.
    struct Case
    {
        const char* keys;
        bool shift, ctrl, alt;
        std::array<bool, 4> moves;
        std::array<double, 4> direction;
    };
    // Dragging ROLLOFF A (index 0).
    const Case cases[] = {
        { "Shift", true, false, false, { true, false, true, false }, { 1, 1, 1, 1 } },
        { "Shift+Alt", true, false, true, { true, false, true, false }, { 1, 1, -1, -1 } },
        { "Ctrl", false, true, false, { true, true, false, false }, { 1, 1, 1, 1 } },
        { "Ctrl+Alt", false, true, true, { true, true, false, false }, { 1, -1, 1, -1 } },
        { "Shift+Ctrl", true, true, false, { true, true, true, true }, { 1, 1, 1, 1 } },
        { "Shift+Ctrl+Alt", true, true, true, { true, true, true, true }, { 1, -1, 1, -1 } },
    };
    for (const auto& c : cases)
    {
        coupling::BandMove move;
        coupling::chooseBands (move, 0, c.shift, c.ctrl, c.alt);
        EXPECT_EQ (move.moves, c.moves) << c.keys;
        for (int i = 0; i < 4; ++i)
        {
            // Directions of bands that stay still are not compared, so their entries in the table
            // carry no meaning.
            if (c.moves[(size_t) i])
            {
                EXPECT_EQ (move.direction[(size_t) i], c.direction[(size_t) i]) << c.keys << ", band " << i;
            }
        }
    }
}
} // namespace
