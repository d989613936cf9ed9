// The help-line dispatch of the front panel with the real pointer: the
// editor stands in a window on the X display, the pointer is moved there
// through XTEST and rests on a point, and the panel's dispatch then names
// the line of the control under it, which the help strip shows. The
// pointer is shared by the whole display, so these tests run alone.

#include "core/GlobalSettings.h"
#include "core/PluginProcessor.h"
#include "editor/PluginEditor.h"
#include "gui/EditorTestRig.h"
#include "panel/HelpTexts.h"
#include "support/TestSupport.h"
#include "support/XTestInput.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{
const juce::String optionsSuffix (" R-click for options.");
const juce::String stripLine ("Click here to turn these help lines off.");
const juce::String defaultLine ("Q57 SKELMAR - delay, looper and trigger sampler");

struct EditorWindow : testing::Test
{
    std::unique_ptr<PluginProcessor> processor;
    std::unique_ptr<PluginEditor> editor;
    int helpLinesBefore = 1;

    static void ui (std::function<void()> fn) { q57test::onMessageThread (std::move (fn)); }

    void SetUp() override
    {
        if (! q57test::haveDisplay() || ! xtest::available())
            GTEST_SKIP() << "needs an X display with XTEST";
        ui ([this] {
            helpLinesBefore = q57::helpLinesEnabled.load();
            q57::helpLinesEnabled.store (1);
            processor = std::make_unique<PluginProcessor>();
            editor = std::make_unique<PluginEditor> (*processor);
            // The dispatch runs when the test asks, not on the panel's tick.
            editor->getPanel().stopTimer();
            editor->setTopLeftPosition (10, 10);
            editor->addToDesktop (0);
            editor->setVisible (true);
            editor->toFront (true);
        });
        ASSERT_TRUE (eventually ([this] { return editor->isShowing() && editor->getPeer() != nullptr; }));
    }

    void TearDown() override
    {
        if (editor == nullptr)
            return;
        ui ([this] {
            editor->removeFromDesktop();
            editor.reset();
            processor.reset();
            q57::helpLinesEnabled.store (helpLinesBefore);
        });
    }

    // Polls condition on the message thread until it holds or ms pass.
    static bool eventually (const std::function<bool()>& condition, int ms = 3000)
    {
        return q57guitest::waitUntil (
            [&] {
                bool ok = false;
                ui ([&] { ok = condition(); });
                return ok;
            },
            ms);
    }

    Q57Panel& panel() { return editor->getPanel(); }

    // The pointer moved onto a point of the panel's design canvas, and held
    // there until the window has seen it over the component at that point
    // (a motion that arrives while the window is busy can be passed over:
    // the pointer then nudges a pixel and comes back).
    void restOn (juce::Point<float> design)
    {
        juce::Point<int> screen;
        ui ([&] { screen = panel().localPointToGlobal (design).roundToInt(); });
        const bool seen = xtest::restPointer (screen.x, screen.y, [&] {
            bool under = false;
            ui ([&] {
                auto* target = juce::Desktop::getInstance().findComponentAt (screen);
                under = target != nullptr && juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse() == target;
            });
            return under;
        });
        if (! seen)
            ADD_FAILURE() << "the window never saw the pointer at " << design.toString();
    }

    // Rests the pointer on a point and waits until the dispatch publishes
    // the line expected there (asked afresh: some lines name what lies under
    // the pointer); returns the last line published and sets wanted.
    juce::String lineAt (juce::Point<float> design, const std::function<juce::String()>& expected, juce::String& wanted)
    {
        restOn (design);
        juce::String last;
        eventually ([&] {
            panel().updateHelpLine();
            last = panel().lastHelpText;
            wanted = expected();
            return last == wanted;
        });
        return last;
    }

    juce::String lineAt (juce::Point<float> design, const juce::String& expected)
    {
        juce::String wanted;
        return lineAt (
            design, [&] { return expected; }, wanted);
    }

    // The line of the provider registered for a control.
    juce::String providerLine (juce::Component* control)
    {
        for (const auto& entry : panel().helpEntries)
            if (entry.control == control)
                return entry.text();
        return "(no entry)";
    }
};

using PanelWindowHelpLines = EditorWindow;

struct Spot
{
    const char* name;
    juce::Component* (*control) (Q57Panel&); // the control whose line shows there
    juce::Rectangle<float> rectangle;        // the control's place on the design canvas
    const char* linePrefix;
    bool alwaysHasOptions = false;
    std::function<void (PluginProcessor&)> setUp = {};
};

#define Q57_AT(member) [] (Q57Panel& p) -> juce::Component* { return &p.member; }

void setPlain (PluginProcessor& processor, const char* id, float value)
{
    auto* p = processor.getParameterTree().getParameter (id);
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

// The registered controls in the order of their registration, each with the
// rectangle the layout gives it; the pointer rests on the centre.
const Spot spots[] = {
    { "POWER", Q57_AT (power), { 58, 81, 140, 122 }, "POWER ON: " },
    { "algorithm selector", Q57_AT (algorithmTable), { 1573, 109, 332, 158 }, "ALGORITHM " },
    { "algorithm chart", Q57_AT (algorithmChart), { 1939, 104, 219, 140 }, "ALGORITHM CLASSIC: " },
    { "S/C", Q57_AT (sidechain), { 2051, 14, 84, 41 }, "S/C OFF: " },
    { "MIDI LEARN", Q57_AT (midiLearn), { 2152, 11, 48, 48 }, "MIDI LEARN OFF: " },
    { "gear", Q57_AT (gear), { 2214, 11, 48, 48 }, "Help Menu" },
    { "REPEAT HOLD", Q57_AT (repeatHold), { 444, 189, 78, 72 }, "REPEAT HOLD ", true },
    { "MUTE", Q57_AT (mute), { 525, 189, 78, 72 }, "MUTE ", true },
    { "LED display", Q57_AT (ledDisplay), { 690, 112, 740, 88 }, "DISPLAY: " },
    { "loop display", Q57_AT (trimScrubber), { 649, 185, 917, 56 }, "TRIM: ", true },
    { "PITCH", Q57_AT (pitch), { 55, 297, 164, 295 }, "SLIDER " },
    { "SNAP MODE", Q57_AT (snapMode), { 220, 440, 120, 80 }, "SNAP MODE " },
    { "FX", Q57_AT (fx), { 220, 346, 120, 80 }, "FX " },
    { "TUNE", Q57_AT (tune), { 304, 541, 45, 71 }, "TUNE " },
    { "pad GAIN", Q57_AT (padGain), { 240, 541, 45, 71 }, "GAIN " },
    { "REVERSE", Q57_AT (reverse), { 67, 268, 78, 72 }, "REVERSE " },
    { "strobe", Q57_AT (strobe), { 274, 278, 42, 42 }, "STROBE: " },
    { "TRIGGER PAD", Q57_AT (triggerPad), { 59, 512, 161, 146 }, "TRIGGER ", true },
    { "DELAY A", Q57_AT (delayA), { 438, 330, 124, 151 }, "DELAY A " },
    { "DELAY B", Q57_AT (delayB), { 438, 480, 124, 151 }, "DELAY B " },
    { "DELAY SYNC", Q57_AT (delaySync), { 395, 268, 78, 72 }, "DELAY SYNC " },
    { "DELAY ADJUST", Q57_AT (delayAdjust), { 723, 345, 87, 114 }, "DELAY ADJUST " },
    { "DEPTH", Q57_AT (depth), { 730, 513, 78, 78 }, "DEPTH" },
    // RATE's centre lies in DEPTH's disc (the concentric pair's hit rings):
    // DEPTH's line shows there; RATE's own on its ring, below.
    { "RATE (centre)", Q57_AT (depth), { 702, 485, 135, 161 }, "DEPTH" },
    { "SHAPE", Q57_AT (shape), { 626, 303, 76, 246 }, "SHAPE " },
    { "VCO SYNC", Q57_AT (vcoSync), { 663, 268, 78, 72 }, "VCO SYNC " },
    { "INPUT MIX IN", Q57_AT (inMixIn), { 882, 312, 76, 251 }, "INPUT MIX IN " },
    { "INPUT MIX AUX", Q57_AT (inMixAux), { 949, 312, 76, 251 }, "INPUT MIX AUX " },
    { "RECIRCULATE A", Q57_AT (recircA), { 1016, 312, 76, 251 }, "RECIRCULATE A " },
    { "RECIRCULATE B", Q57_AT (recircB), { 1084, 312, 76, 251 }, "RECIRCULATE B " },
    { "INPUT MIX MASTER", Q57_AT (inMixMaster), { 1150, 312, 76, 251 }, "INPUT MIX MASTER " },
    { "headroom LEDs", Q57_AT (headroomLeds), { 1236, 305, 62, 293 }, "HEADROOM " },
    { "overload LED", Q57_AT (overloadLed), { 1994, 262, 62, 62 }, "OVERLOAD OFF: " },
    // The band sliders share a rectangle per tap; the nearer drawn thumb
    // takes the pointer, so ROLLOFF is pulled left to about 2.15 kHz. Tap
    // B's value chip (1336, 400, 112, 26) covers the middle of its track once
    // it shows, so B's spot is the part of the track above the chip.
    { "ROLLOFF A", Q57_AT (rolloffA), { 1322, 296, 246, 78 }, "ROLLOFF A ", false, [] (PluginProcessor& p) { setPlain (p, "vl_q57_rolloffa_s", 2150.0f); } },
    { "ROLLOFF B", Q57_AT (rolloffB), { 1322, 374, 246, 26 }, "ROLLOFF B ", false, [] (PluginProcessor& p) { setPlain (p, "vl_q57_rolloffb_s", 2150.0f); } },
    { "LOW CUT A", Q57_AT (lowCutA), { 1322, 296, 246, 78 }, "LOW CUT A OFF: ", false, [] (PluginProcessor& p) { setPlain (p, "vl_q57_rolloffa_s", 15000.0f); } },
    { "LOW CUT B", Q57_AT (lowCutB), { 1322, 374, 246, 26 }, "LOW CUT B OFF: ", false, [] (PluginProcessor& p) { setPlain (p, "vl_q57_rolloffb_s", 15000.0f); } },
    { "DELAY MULTIPLY", Q57_AT (delayMultiply), { 1401, 450, 105, 149 }, "DELAY MULTIPLY " },
    { "RAM", Q57_AT (ram), { 1705, 16, 207, 36 }, "RAM " },
    { "EMULATION", Q57_AT (emulation), { 1345, 16, 250, 36 }, "EMULATION " },
    { "GAIN 20dB IN", Q57_AT (inGain), { 997, 16, 52, 36 }, "GAIN 20dB IN " },
    { "GAIN 20dB AUX", Q57_AT (auxGain), { 1062, 16, 52, 36 }, "GAIN 20dB AUX " },
    { "ECHO OUT", Q57_AT (echoOut), { 1950, 563, 120, 80 }, "ECHO OUT" },
    { "OUTPUT MIX IN", Q57_AT (outMixIn), { 1601, 312, 76, 251 }, "OUTPUT MIX IN " },
    { "OUTPUT MIX AUX", Q57_AT (outMixAux), { 1668, 312, 76, 251 }, "OUTPUT MIX AUX " },
    { "OUTPUT MIX A", Q57_AT (outMixA), { 1735, 312, 76, 251 }, "OUTPUT MIX A " },
    { "OUTPUT MIX B", Q57_AT (outMixB), { 1803, 312, 76, 251 }, "OUTPUT MIX B " },
    { "OUTPUT MIX MASTER", Q57_AT (outMixMaster), { 1869, 312, 76, 251 }, "OUTPUT MIX MASTER " },
    { "MUTE A", Q57_AT (muteA), { 1740, 535, 81, 78 }, "MUTE A " },
    { "MUTE B", Q57_AT (muteB), { 1807, 535, 81, 78 }, "MUTE B " },
    { "PAN A", Q57_AT (panA), { 1763, 272, 45, 45 }, "PAN A " },
    { "PAN B", Q57_AT (panB), { 1831, 272, 45, 45 }, "PAN B " },
    { "PHASE IN", Q57_AT (phaseIn), { 1950, 345, 120, 80 }, "PHASE IN " },
    { "PHASE DLY A", Q57_AT (phaseDelayA), { 1950, 399, 120, 80 }, "PHASE DLY A " },
    { "PHASE DLY B", Q57_AT (phaseDelayB), { 1950, 453, 120, 80 }, "PHASE DLY B " },
    { "DELAY BYPASS", Q57_AT (delayBypass), { 1950, 508, 120, 80 }, "DELAY BYPASS " },
};
} // namespace

TEST_F (PanelWindowHelpLines, EachRegisteredControlShowsItsLineUnderTheRestingPointer)
{
    // Every one of the fifty-six registered controls has its spot (RATE's
    // own is its ring).
    int registered = 0;
    ui ([&] {
        for (const auto& entry : panel().helpEntries)
            registered += entry.control != nullptr && entry.control->getParentComponent() == &panel() ? 1 : 0;
    });
    EXPECT_EQ (registered, 56);

    std::vector<Spot> all (std::begin (spots), std::end (spots));
    all.push_back ({ "RATE (ring)", Q57_AT (rate), { 769.5f - 1.0f, 552.5f - 48.0f - 1.0f, 2.0f, 2.0f }, "RATE " });
    for (const auto& spot : all)
    {
        SCOPED_TRACE (spot.name);
        ui ([&] {
            if (spot.setUp)
                spot.setUp (*processor);
            EXPECT_EQ (panel().hasOptionsMenu (spot.control (panel())), spot.alwaysHasOptions);
        });
        juce::String expected;
        const auto shown = lineAt (
            spot.rectangle.getCentre(),
            [&] { return providerLine (spot.control (panel())) + (spot.alwaysHasOptions ? optionsSuffix : juce::String()); },
            expected);
        EXPECT_EQ (shown, expected);
        EXPECT_TRUE (expected.startsWith (spot.linePrefix)) << expected;
        ui ([&] {
            EXPECT_EQ (panel().lastHelpProvider != nullptr ? panel().lastHelpProvider->control : nullptr,
                       spot.control (panel()));
            EXPECT_EQ (editor->getHelpStripText(), expected) << "the strip shows the line";
        });
    }
}

TEST_F (PanelWindowHelpLines, AMidiMappedControlOffersItsOptions)
{
    const juce::Point<float> delayA (438 + 62, 330 + 75);
    const auto plain = [this] { return providerLine (&panel().delayA); };
    const auto withOptions = [this] { return providerLine (&panel().delayA) + optionsSuffix; };
    juce::String expected;
    EXPECT_EQ (lineAt (delayA, plain, expected), expected) << "no mapping, no options";

    ui ([&] {
        auto& learn = processor->midiLearn;
        learn.arm (learn.indexOf ("vl_q57_delaya_s"));
        learn.handleCC (20, 64, 0);
        learn.disarm();
        ASSERT_EQ (learn.ccForParam (learn.indexOf ("vl_q57_delaya_s")), 20);
    });
    EXPECT_EQ (lineAt (delayA, withOptions, expected), expected);
    EXPECT_TRUE (expected.endsWith (optionsSuffix));

    ui ([&] { processor->midiLearn.forget (processor->midiLearn.indexOf ("vl_q57_delaya_s")); });
    EXPECT_EQ (lineAt (delayA, plain, expected), expected) << "forgotten, the suffix goes at the next line";
    EXPECT_FALSE (expected.endsWith (optionsSuffix));
}

// Of the controls under the pointer the deepest wins; of equally deep ones,
// the first registered.
TEST_F (PanelWindowHelpLines, TheDeepestControlUnderThePointerWins)
{
    juce::Component inner;
    const juce::Point<float> centre (690 + 370, 112 + 44); // the LED display's centre
    juce::String display;
    ui ([&] {
        display = providerLine (&panel().ledDisplay);
        // A later entry for the same control does not take its place.
        panel().addHelpLine (&panel().ledDisplay, [] { return juce::String ("SECOND ENTRY"); });
    });
    EXPECT_EQ (lineAt (centre, display), display);

    ui ([&] {
        inner.setBounds (panel().ledDisplay.getLocalBounds().withSizeKeepingCentre (60, 40));
        panel().ledDisplay.addAndMakeVisible (inner);
        panel().addHelpLine (&inner, [] { return juce::String ("INNER: a part of the display"); });
    });
    EXPECT_EQ (lineAt (centre, "INNER: a part of the display"), "INNER: a part of the display");
    EXPECT_EQ (lineAt (centre.translated (-300, 0), display), display) << "beside the inner part";
    ui ([&] {
        panel().ledDisplay.removeChildComponent (&inner);
        panel().helpEntries.erase (panel().helpEntries.end() - 2, panel().helpEntries.end());
    });
}

// Below the controls, over the help strip: the strip's own line, unless MIDI
// learn mode is on; anywhere else on the bare panel, the default line.
TEST_F (PanelWindowHelpLines, TheHelpStripOffersToTurnTheLinesOff)
{
    juce::Point<float> strip;
    ui ([&] {
        const auto bounds = editor->getHelpStripBounds().toFloat().getCentre();
        strip = panel().getLocalPoint (editor.get(), bounds);
    });
    EXPECT_NEAR (strip.x, 109 + 2057 / 2.0f, 2.0f);
    EXPECT_NEAR (strip.y, 697 + 21, 2.0f);
    EXPECT_EQ (lineAt (strip, stripLine), stripLine);
    EXPECT_EQ (lineAt ({ 1000, 670 }, defaultLine), defaultLine) << "the bare panel above the strip";
    EXPECT_EQ (lineAt (strip, stripLine), stripLine);
    ui ([&] { processor->midiLearn.learnModeOn = true; });
    EXPECT_EQ (lineAt (strip, defaultLine), defaultLine) << "in MIDI learn mode";
    ui ([&] { processor->midiLearn.learnModeOn = false; });
}

// A new line from the provider of the line before is marked, so the strip
// replaces it at once; a line from another provider is not.
TEST_F (PanelWindowHelpLines, ANewLineOfTheSameProviderIsMarkedAsSuch)
{
    const juce::Point<float> delayA (438 + 62, 330 + 75), delayB (438 + 62, 480 + 75);
    juce::String first;
    ui ([&] { first = providerLine (&panel().delayA); });
    ASSERT_EQ (lineAt (delayA, first), first);
    juce::String second;
    ui ([&] {
        setPlain (*processor, "vl_q57_delaya_s", 40.0f);
        second = providerLine (&panel().delayA);
    });
    ASSERT_NE (second, first);
    EXPECT_EQ (lineAt (delayA, second), second);
    ui ([&] { EXPECT_TRUE (panel().lastHelpSameProvider); });

    juce::String other;
    ui ([&] { other = providerLine (&panel().delayB); });
    EXPECT_EQ (lineAt (delayB, other), other);
    ui ([&] { EXPECT_FALSE (panel().lastHelpSameProvider); });

    // The bare panel's default line has no provider.
    EXPECT_EQ (lineAt ({ 1000, 670 }, defaultLine), defaultLine);
    ui ([&] { EXPECT_FALSE (panel().lastHelpSameProvider); });
    EXPECT_EQ (lineAt ({ 1000, 660 }, defaultLine), defaultLine);
    ui ([&] {
        panel().updateHelpLine(); // unchanged: nothing is sent, the mark stays
        EXPECT_FALSE (panel().lastHelpSameProvider);
    });
}

// The headroom LEDs let clicks through: their line shows where the pointer
// reaches through them to the panel or to something stacked behind them,
// not where something in front of them takes the pointer.
TEST_F (PanelWindowHelpLines, AMeterShowsItsLineUnlessSomethingInFrontTakesThePointer)
{
    juce::Component behind, inFront;
    ui ([&] {
        auto& p = panel();
        behind.setBounds (1236, 305, 62, 100); // the top of the column
        p.addAndMakeVisible (behind);
        behind.toBack();
        inFront.setBounds (1236, 500, 62, 98); // the bottom of the column
        p.addAndMakeVisible (inFront);
        p.addHelpLine (&inFront, [] { return juce::String ("IN FRONT: over the meter"); });
    });
    const auto headroom = [this] { return providerLine (&panel().headroomLeds); };
    juce::String expected;
    EXPECT_EQ (lineAt ({ 1267, 340 }, headroom, expected), expected) << "through to a component behind";
    EXPECT_EQ (lineAt ({ 1267, 450 }, headroom, expected), expected) << "through to the panel";
    EXPECT_EQ (lineAt ({ 1267, 540 }, "IN FRONT: over the meter"), "IN FRONT: over the meter");
    ui ([&] {
        panel().removeChildComponent (&behind);
        panel().removeChildComponent (&inFront);
        panel().helpEntries.pop_back();
    });
}
