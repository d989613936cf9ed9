// Value texts and text parsers of the parameters, the typed-text matchers,
// the LFO Depth range and the engine tapers.

#include "core/ParameterText.h"
#include "core/PluginProcessor.h"
#include "core/Vocabulary.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <clocale>
#include <iterator>
#include <iostream>
#include <cmath>
#include <limits>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

// clang-format off: the tables below are aligned by hand.

using namespace q57;

namespace
{
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

const juce::String kMinusInfinityDb = utf8 ("-\xe2\x88\x9e dB");

// The published counts the loops below walk.
constexpr int kDelaySteps = 67;
constexpr int kNoteDivisions = 19;
static_assert (kDelayStepsMsTable.size() == kDelaySteps, "the delay steps");
static_assert (kNoteDivisionBeats.size() == kNoteDivisions, "the note divisions");

// The mirrors the Delay and LFO Rate texts read.
struct Mirrors
{
    juce::Atomic<float> delaySync { 0.0f }, ram { 0.0f }, lfoSync { 0.0f };
    ParameterTextContext context { delaySync, ram, lfoSync };

    Mirrors (float sync, float ramValue, float lfo = 0.0f)
    {
        delaySync = sync;
        ram = ramValue;
        lfoSync = lfo;
    }
};

// The processor's own parameters, found by the name a host shows: the texts,
// parsers and ranges as the parameter layout binds them.
struct Parameters
{
    PluginProcessor processor;

    juce::RangedAudioParameter& operator[] (const char* name)
    {
        for (auto* p : processor.getParameters())
            if (p->getName (1024) == name)
                if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                    return *ranged;
        ADD_FAILURE() << "no parameter named " << name;
        return *dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[0]);
    }

    // What typing the text into a switch or choice gives: on, or the index.
    bool switchOn (const char* name, const juce::String& typed) { return (*this)[name].getValueForText (typed) > 0.5f; }
    int choiceIndex (const char* name, const juce::String& typed)
    {
        auto& p = (*this)[name];
        return juce::roundToInt (p.convertFrom0to1 (p.getValueForText (typed)));
    }

    // A mix fader's text at a position (0..1) and the position of a text.
    juce::String mixText (const char* name, float position) { return (*this)[name].getText (position, 0); }
    float mixValue (const char* name, const juce::String& text) { return (*this)[name].getValueForText (text); }
};

// Every mix fader (their ranges are 0..1, so a position is also the value).
const char* const kMixFaders[] { "Input Mix In", "Input Mix Aux", "Output Mix In", "Output Mix Aux",
                                 "Output Mix A", "Output Mix B", "Output Mix Master" };
} // namespace

//==============================================================================
TEST (ParameterTextFormat, FixedTextUsesPrintfRoundingAndKeepsNegativeZero)
{
    struct Case
    {
        double value;
        int decimals;
        const char* text;
    };
    const Case cases[] {
        { 1.25, 2, "1.25" },
        { 0.125, 2, "0.12" }, // an exact binary half rounds to even
        { 2.675, 2, "2.67" }, // 2.675 is stored just below the half
        { -0.000005, 2, "-0.00" },
        { -0.04, 1, "-0.0" },
        { 1234567.0, 2, "1234567.00" },
        { 15.5, 1, "15.5" },
        { -9.277, 1, "-9.3" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (fixedText (c.value, c.decimals), c.text) << c.value << " with " << c.decimals;
}

TEST (ParameterTextFormat, TrimmedDecimalText)
{
    struct Case
    {
        double value;
        int decimals;
        const char* text;
    };
    const Case cases[] {
        { 50.0, 1, "50" },
        { 12.3, 2, "12.3" },
        { 1.25, 2, "1.25" },
        { -0.04, 1, "0" },
        { 1500.0 / 1000.0, 2, "1.5" },
        { 100.0, 1, "100" },
        { 0.0, 2, "0" },
        { -2.5, 1, "-2.5" },
        { 10.0, 2, "10" },
        { 2.999, 2, "3" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (trimmedDecimalText (c.value, c.decimals), c.text) << c.value << " with " << c.decimals;
}

TEST (ParameterTextFormat, PlainTextAndPlainParse)
{
    EXPECT_EQ (plainTextFromValue (0.75f, 0), "0.75");
    EXPECT_EQ (plainTextFromValue (0.1f, 0), "0.1");
    EXPECT_EQ (plainTextFromValue (1.0f, 0), "1");
    EXPECT_EQ (plainTextFromValue (1.0e-5f, 0), "1e-05");
    EXPECT_EQ (plainTextFromValue (123456789.0f, 0), "1.23457e+08");

    // Same text as JUCE's own float text while the locale is the classic one.
    for (auto v : { 0.75f, 0.1f, 1.0f / 3.0f, -2.5f, 15000.0f, 1.0e-5f })
        EXPECT_EQ (plainTextFromValue (v, 0), juce::String (v)) << v;

    EXPECT_FLOAT_EQ (plainValueFromText ("0.25"), 0.25f);
    EXPECT_FLOAT_EQ (plainValueFromText (" 12.5xyz"), 12.5f);
    EXPECT_FLOAT_EQ (plainValueFromText ("abc"), 0.0f);
    EXPECT_FLOAT_EQ (plainValueFromText (""), 0.0f);
}

TEST (ParameterTextFormat, NormalisedTextDropsSpacesAndLowerCases)
{
    EXPECT_EQ (normalisedText ("Ping - Pong"), "ping-pong");
    EXPECT_EQ (normalisedText (" +20 dB "), "+20db");
    EXPECT_EQ (normalisedText (" "), "");
}

//==============================================================================
TEST (ParameterTextSwitch, EveryTwoStateText)
{
    struct Case
    {
        const char* parameter;
        const char* off;
        const char* on;
    };
    const Case cases[] {
        { "Delay Sync", "STEP", "SYNC" },
        { "Phase Invert In", "NORM", "INV" },
        { "Phase Invert A", "NORM", "INV" },
        { "Phase Invert B", "NORM", "INV" },
        { "LFO Sync", "FREE", "SYNC" },
        { "Snap Mode", "CONTINUOUS", "SEMITONE" },
        { "Reverse", "FORWARD", "REVERSE" },
        { "Trigger", "", "TRIG" },
        { "Trigger FX", "OFF", "FX" },
        { "Repeat Hold", "LIVE", "FROZEN" },
        { "Mute", "OFF", "ON" },
        { "Hold Cut on Release", "PLAY OUT", "CUT" },
        { "Mute Output A", "OFF", "ON" },
        { "Mute Output B", "OFF", "ON" },
        { "Delay Bypass", "ON", "BYPASSED" },
        { "Sidechain Enable", "OFF", "ON" },
        { "Bypass", "ON", "BYPASSED" },
        { "Dump Info", " ", " " },
        { "Grid Lock Hold", "OFF", "ON" },
        { "Grid Lock Mute", "OFF", "ON" },
        { "Grid Lock Trim Start", "OFF", "ON" },
        { "Grid Lock Trim End", "OFF", "ON" },
        { "Grid Lock Trigger", "OFF", "ON" },
        { "Gain 20dB In", "0 dB", "+20 dB" },
        { "Gain 20dB Aux", "0 dB", "+20 dB" },
    };

    Parameters parameters;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.parameter);
        EXPECT_EQ (parameters[c.parameter].getText (0.0f, 0), c.off);
        EXPECT_EQ (parameters[c.parameter].getText (1.0f, 0), c.on);

        // The text function itself: off up to one half and for NaN.
        const auto text = makeTwoStateText (c.off, c.on);
        EXPECT_EQ (text (0.0f, 0), c.off);
        EXPECT_EQ (text (0.5f, 0), c.off);
        EXPECT_EQ (text (kNaN, 0), c.off);
        EXPECT_EQ (text (0.51f, 0), c.on);
        EXPECT_EQ (text (1.0f, 0), c.on);
    }

    // The table holds every switch the processor has.
    int switches = 0;
    for (auto* p : parameters.processor.getParameters())
        if (dynamic_cast<juce::AudioParameterBool*> (p) != nullptr)
        {
            ++switches;
            const auto name = p->getName (1024);
            EXPECT_TRUE (std::any_of (std::begin (cases), std::end (cases), [&] (const Case& c) { return name == c.parameter; }))
                << name << " has no case";
        }
    EXPECT_EQ (switches, (int) std::size (cases));
}

TEST (ParameterTextSwitch, SwitchMatcherCases)
{
    struct Case
    {
        const char* parameter;
        const char* typed;
        bool on;
    };
    const Case cases[] {
        { "Mute", "ON", true },
        { "Mute", "on", true },
        { "Mute", "O N", true },
        { "Mute", "1", true },
        { "Mute", "OFF", false },
        { "Mute", "0", false },
        { "Mute", "", false },
        { "Mute", "yes", false },
        { "Delay Bypass", "bypassed", true },
        { "Delay Bypass", "on", false },
        { "Delay Bypass", "1", true },
        { "Trigger", "fire", true },
        { "Trigger", "TRIG", true },
        { "Trigger", "", false },
        { "Trigger", "0.3", false },
        { "Dump Info", " ", false },
        { "Dump Info", "1", true },
        { "Gain 20dB In", "+20 dB", true },
        { "Gain 20dB In", "20", true },
        { "Gain 20dB In", "0 dB", false },
        { "Gain 20dB In", "0db", false },
        { "Phase Invert In", "inv", true },
        { "Phase Invert In", "Norm", false },
        { "Hold Cut on Release", "play out", false },
        { "Hold Cut on Release", "PLAYOUT", false },
        { "Hold Cut on Release", "cut", true },
    };

    Parameters parameters;
    for (const auto& c : cases)
        EXPECT_EQ (parameters.switchOn (c.parameter, c.typed), c.on) << c.parameter << " typed \"" << c.typed << "\"";
}

TEST (ParameterTextSwitch, ParserResultNaNTurnsTheSwitchOn)
{
    const SwitchStateFromText matcher { [] (const juce::String&) { return kNaN; }, "on", "off" };
    EXPECT_TRUE (matcher ("whatever"));
    EXPECT_FALSE (matcher ("off")); // the texts are matched before the parser runs
}

TEST (ParameterTextSwitch, TriggerParser)
{
    struct Case
    {
        const char* typed;
        float value;
    };
    const Case cases[] {
        { "TRIG", 1.0f },
        { " fire ", 1.0f },
        { "On", 1.0f },
        { "0.6", 1.0f },
        { "2", 1.0f },
        { "0.5", 0.0f },
        { "off", 0.0f },
        { "", 0.0f },
        { "trigger", 0.0f },
    };

    for (const auto& c : cases)
        EXPECT_EQ (triggerValueFromText (c.typed), c.value) << c.typed;
}

//==============================================================================
TEST (ParameterTextChoice, ChoiceTextsTruncateAndClamp)
{
    const auto text = makeChoiceText (kMultiplyChoices);
    EXPECT_EQ (text (0.0f, 0), "1X");
    EXPECT_EQ (text (3.0f, 0), "8X");
    EXPECT_EQ (text (2.9f, 0), "4X");
    EXPECT_EQ (text (4.0f, 0), "8X");
    EXPECT_EQ (text (-1.0f, 0), "1X");
    EXPECT_EQ (text (kNaN, 0), "1X");
    EXPECT_EQ (makeChoiceText (kGridSubdivisionChoices) (13.0f, 0), "1/16");
}

TEST (ParameterTextChoice, ChoiceMatcherCases)
{
    struct Case
    {
        const char* parameter;
        const char* typed;
        int index;
    };
    const Case cases[] {
        { "Delay Multiply", "8x", 3 },
        { "Delay Multiply", "8", 3 },
        { "Delay Multiply", "3", 0 },
        { "Delay Multiply", "2", 1 },
        { "Delay Multiply", "", 0 },
        { "Delay Multiply", "junk", 0 },
        { "RAM", "2048", 1 },
        { "RAM", "1", 1 },
        { "RAM", "0", 0 },
        { "RAM", "256 ms", 0 },
        { "RAM", "2048MS", 1 },
        { "Algorithm", "ping-pong", 4 },
        { "Algorithm", "Ping - Pong", 4 },
        { "Algorithm", "4", 4 },
        { "Algorithm", "9", 5 },
        { "Algorithm", "-3", 0 },
        { "Algorithm", "CRISS-X", 5 },
        { "Algorithm", "2.5", 2 },
        { "Algorithm", "3.5", 4 }, // halves to even
        { "LFO Shape", "sine", 3 },
        { "LFO Shape", "TRIANGLE", 1 },
        { "Emulation", "modern", 1 },
        { "Emulation", "1", 1 },
        { "Outputs", "separate", 1 },
        { "Trigger Mode", "SOLO", 1 },
    };

    Parameters parameters;
    for (const auto& c : cases)
        EXPECT_EQ (parameters.choiceIndex (c.parameter, c.typed), c.index) << c.parameter << " typed \"" << c.typed << "\"";
}

TEST (ParameterTextChoice, FindChoiceByTextCases)
{
    struct Case
    {
        const juce::StringArray* list;
        const char* typed;
        int result;
    };
    const Case cases[] {
        { &kGridSubdivisionChoices, "16T", 15 },
        { &kGridSubdivisionChoices, "16 T", 15 },
        { &kGridSubdivisionChoices, "4d", 5 },
        { &kGridSubdivisionChoices, "32t", 17 },
        { &kGridSubdivisionChoices, "4", 7 },
        { &kGridSubdivisionChoices, "16", 13 },
        { &kGridSubdivisionChoices, "1", 1 },
        { &kGridSubdivisionChoices, "64", 18 },
        { &kGridSubdivisionChoices, "3", -2 },
        { &kGridSubdivisionChoices, "", -1 },
        { &kGridSubdivisionChoices, "   ", -1 },
        { &kGridSubdivisionChoices, "1/4", -1 },
        { &kGridSubdivisionChoices, "+", -1 },
        { &kGridSubdivisionChoices, "X", -1 },
        { &kMultiplyChoices, "2", 1 },
        { &kMultiplyChoices, "3", -2 },
        { &kMultiplyChoices, "5", -2 },
        { &kMultiplyChoices, "8X", -1 },
        { &kRamChoices, "2048", 1 },
        { &kRamChoices, "1", 1 },
        { &kRamChoices, "0", 0 },
        { &kRamChoices, "0.5", -2 },
        { &kRamChoices, "1.0000000001", 1 },
        { &kAlgorithmChoices, "4", -1 },
        { &kAlgorithmChoices, "abc", -1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (findChoiceByText (c.typed, *c.list), c.result) << "typed \"" << c.typed << "\"";
}

TEST (ParameterTextChoice, GridSubdivisionParser)
{
    struct Case
    {
        const char* typed;
        float index;
    };
    const Case cases[] {
        { "1/8 T", 12.0f },
        { "8t", 12.0f },
        { "13", 0.0f },
        { "1/16", 13.0f },
        { "16", 13.0f },
        { "1/1 d", 0.0f },
        { "64", 18.0f },
        { "1/64", 18.0f },
        { "d", 0.0f },
        { "", 0.0f },
        { ".", 0.0f },
        { "1 / 4", 7.0f },
    };

    for (const auto& c : cases)
        EXPECT_EQ (gridSubdivisionValueFromText (c.typed), c.index) << c.typed;
}

//==============================================================================
TEST (ParameterTextGuarded, NonFiniteResultsGiveTheDefault)
{
    const GuardedValueFromText nan { [] (const juce::String&) { return kNaN; }, 0.7f };
    const GuardedValueFromText inf { [] (const juce::String&) { return -kInf; }, 0.7f };
    const GuardedValueFromText finite { [] (const juce::String&) { return 3.0f; }, 0.7f };
    const GuardedValueFromText plain { {}, 0.7f };

    EXPECT_EQ (nan ("1"), 0.7f);
    EXPECT_EQ (inf ("1"), 0.7f);
    EXPECT_EQ (finite ("1"), 3.0f);
    EXPECT_FLOAT_EQ (plain ("0.25"), 0.25f);
    EXPECT_EQ (plain ("abc"), 0.0f);
    EXPECT_EQ (plain ("1e999"), 0.7f);

    Mirrors m (0.0f, 0.0f, 0.0f);
    const GuardedValueFromText lfoRate { [&m] (const juce::String& t) { return lfoRateValueFromText (m.context, t); }, 1.0f };
    EXPECT_EQ (lfoRate ("1e999 Hz"), 1.0f);
    EXPECT_FLOAT_EQ (lfoRate ("2.5 Hz"), 2.5f);
}

//==============================================================================
TEST (ParameterTextLfoDepth, RangeFunctions)
{
    struct Case
    {
        float proportion, value;
    };
    const Case cases[] { { 0.0f, 0.0f }, { 0.25f, 0.025f }, { 0.5f, 0.1f }, { 0.75f, 0.325f }, { 1.0f, 1.0f } };

    for (const auto& c : cases)
    {
        EXPECT_NEAR (lfoDepthFrom0To1 (0.0f, 1.0f, c.proportion), c.value, 1e-6f) << c.proportion;
        EXPECT_NEAR (lfoDepthTo0To1 (0.0f, 1.0f, c.value), c.proportion, 1e-6f) << c.value;
    }

    EXPECT_EQ (lfoDepthFrom0To1 (0.0f, 1.0f, -0.5f), 0.0f);
    EXPECT_NEAR (lfoDepthFrom0To1 (0.0f, 1.0f, 2.0f), 1.0f, 1e-6f);
    EXPECT_EQ (lfoDepthTo0To1 (0.0f, 1.0f, -1.0f), 0.0f);
    EXPECT_NEAR (lfoDepthTo0To1 (0.0f, 1.0f, 3.0f), 1.0f, 1e-6f);
    // Range start and end play no part.
    EXPECT_NEAR (lfoDepthFrom0To1 (5.0f, 9.0f, 0.5f), 0.1f, 1e-6f);

    EXPECT_FLOAT_EQ (lfoDepthSnap (0.0f, 1.0f, 0.12345678f), 0.1235f);
    EXPECT_EQ (lfoDepthSnap (0.0f, 1.0f, -0.2f), 0.0f);
    EXPECT_EQ (lfoDepthSnap (0.0f, 1.0f, 1.7f), 1.0f);
    EXPECT_FLOAT_EQ (lfoDepthSnap (0.0f, 1.0f, 0.00005f), 0.0001f); // half away from zero

    // The parameter's range: its proportion of 0.5 is a depth of 0.1.
    Parameters parameters;
    const auto range = parameters["LFO Depth"].getNormalisableRange();
    EXPECT_NEAR (range.convertFrom0to1 (0.5f), 0.1f, 1e-6f);
    EXPECT_NEAR (range.convertTo0to1 (0.1f), 0.5f, 1e-6f);
}

TEST (ParameterTextTaper, EngineTapers)
{
    EXPECT_DOUBLE_EQ (decibelsToScaledGain (0.0), 1.9642857142857142);
    EXPECT_DOUBLE_EQ (decibelsToScaledGain (-20.0), 0.19642857142857142);

    EXPECT_DOUBLE_EQ (lowCutFrom0To1 (0.0), 20.0);
    EXPECT_DOUBLE_EQ (lowCutFrom0To1 (1.0), 2000.0);
    EXPECT_DOUBLE_EQ (lowCutFrom0To1 (-1.0), 20.0);
    EXPECT_DOUBLE_EQ (lowCutFrom0To1 (2.0), 2000.0);
    EXPECT_DOUBLE_EQ (rolloffFrom0To1 (0.0), 800.0);
    EXPECT_DOUBLE_EQ (rolloffFrom0To1 (1.0), 15000.0);
    EXPECT_DOUBLE_EQ (rolloffFrom0To1 (-1.0), 800.0);
    EXPECT_DOUBLE_EQ (rolloffFrom0To1 (2.0), 15000.0);
    EXPECT_DOUBLE_EQ (hertzFromLog2 (10.0), 1024.0);
    EXPECT_DOUBLE_EQ (lowCutFrom0To1Log2 (1.0), std::log2 (2000.0));
    EXPECT_DOUBLE_EQ (rolloffFrom0To1Log2 (0.0), std::log2 (800.0));
    EXPECT_DOUBLE_EQ (lowCutLog2To0To1 (std::log2 (10.0)), 0.0);
    EXPECT_DOUBLE_EQ (lowCutLog2To0To1 (std::log2 (5000.0)), 1.0);
    EXPECT_DOUBLE_EQ (rolloffLog2To0To1 (std::log2 (100.0)), 0.0);
    EXPECT_DOUBLE_EQ (rolloffLog2To0To1 (std::log2 (20000.0)), 1.0);

    // The curves follow the Low Cut and Rolloff parameter ranges before snapping.
    Parameters parameters;
    const auto lowCut = parameters["Low Cut A"].getNormalisableRange();
    const auto rolloff = parameters["Rolloff A"].getNormalisableRange();
    EXPECT_EQ (parameters["Low Cut B"].getNormalisableRange().skew, lowCut.skew);
    EXPECT_EQ (parameters["Rolloff B"].getNormalisableRange().skew, rolloff.skew);

    for (int i = 0; i <= 20; ++i)
    {
        const auto p = i / 20.0;
        EXPECT_NEAR (lowCutFrom0To1 (p), lowCut.convertFrom0to1 ((float) p), 0.01) << p;
        EXPECT_NEAR (rolloffFrom0To1 (p), rolloff.convertFrom0to1 ((float) p), 0.05) << p;
        // The root exponents magnify rounding near 0 only.
        const auto tolerance = i == 0 ? 1e-5 : 1e-9;
        EXPECT_NEAR (lowCutLog2To0To1 (lowCutFrom0To1Log2 (p)), p, tolerance) << p;
        EXPECT_NEAR (rolloffLog2To0To1 (rolloffFrom0To1Log2 (p)), p, tolerance) << p;
        EXPECT_NEAR (hertzFromLog2 (lowCutFrom0To1Log2 (p)), lowCutFrom0To1 (p), 1e-9) << p;
    }
}

TEST (ParameterTextTaper, FaderTaperSegments)
{
    struct Case
    {
        double x, c;
    };
    const Case cases[] {
        { -0.5, 0.0 },
        { 0.0, 0.0 },
        { 0.125, 0.025 },
        { 0.25, 0.05 },
        { 0.375, 0.1 },
        { 0.5, 0.15 },
        { 0.625, 0.3 },
        { 0.75, 0.45 },
        { 0.875, 0.725 },
        { 1.0, 1.0 },
        { 1.5, 1.0 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (faderTaper (c.x), c.c, 1e-12) << c.x;

    EXPECT_DOUBLE_EQ (loadedPotGain (0.0, 20000.0), 0.0);
    EXPECT_DOUBLE_EQ (loadedPotGain (1.0, 20000.0), 1.0);
    EXPECT_NEAR (loadedPotGain (0.5, 1.0e12), 0.5, 1e-8); // an unloaded divider
}

//==============================================================================
TEST (ParameterTextDelay, ValueTexts)
{
    struct Case
    {
        float sync, ram, value;
        const char* text;
    };
    const Case cases[] {
        { 0, 0, 60.0f, "128 ms" },
        { 0, 0, 1.0f, "1 ms" },
        { 0, 0, 67.0f, "256 ms" },
        { 0, 0, 21.0f, "23 ms" },
        { 0, 0, 0.4f, "1 ms" },
        { 0, 0, 67.6f, "256 ms" },
        { 0, 0, 1.5f, "2 ms" },
        { 0, 0, -5.0f, "1 ms" },
        { 0, 0, kNaN, "1 ms" },
        { 0, 1, 60.0f, "1024 ms" },
        { 0, 1, 1.0f, "8 ms" },
        { 0, 1, 67.0f, "2048 ms" },
        { 0, 0.5f, 60.0f, "128 ms" },
        { 0, 0.51f, 60.0f, "1024 ms" },
        { 1, 0, 60.0f, "1/2 D" },
        { 1, 1, 60.0f, "1/2 D" },
        { 1, 0, 1.0f, "1/64" },
        { 1, 0, 67.0f, "1/1 D" },
        { 1, 0, 0.4f, "1/64" },
        { 1, 0, 67.6f, "1/1 D" },
    };

    for (const auto& c : cases)
    {
        Mirrors m (c.sync, c.ram);
        EXPECT_EQ (delayTextFromValue (m.context, c.value), c.text) << c.value << " sync " << c.sync << " ram " << c.ram;
    }
}

TEST (ParameterTextDelay, SyncedDivisionsCoverTheirSteps)
{
    struct Case
    {
        const char* division;
        int first, last;
    };
    const Case cases[] {
        { "1/1 D", 66, 67 },
        { "1/1", 62, 65 },
        { "1/2 D", 58, 61 },
        { "1/1 T", 55, 57 },
        { "1/2", 51, 54 },
        { "1/4 D", 47, 50 },
        { "1/2 T", 44, 46 },
        { "1/4", 40, 43 },
        { "1/8 D", 36, 39 },
        { "1/4 T", 33, 35 },
        { "1/8", 29, 32 },
        { "1/16 D", 25, 28 },
        { "1/8 T", 22, 24 },
        { "1/16", 18, 21 },
        { "1/32 D", 14, 17 },
        { "1/16 T", 11, 13 },
        { "1/32", 7, 10 },
        { "1/32 T", 3, 6 },
        { "1/64", 1, 2 },
    };

    Mirrors m (1.0f, 0.0f);

    for (const auto& c : cases)
    {
        for (int s = c.first; s <= c.last; ++s)
            EXPECT_EQ (delayTextFromValue (m.context, (float) s), c.division) << "step " << s;

        if (c.first > 1)
        {
            EXPECT_NE (delayTextFromValue (m.context, (float) (c.first - 1)), c.division);
        }

        // Typing the division gives its first step.
        EXPECT_EQ (delayValueFromText (m.context, c.division), (float) c.first) << c.division;
    }
}

TEST (ParameterTextDelay, ParserInMilliseconds)
{
    struct Case
    {
        float ram;
        const char* typed;
        float step;
    };
    const Case cases[] {
        { 0, "250 ms", 66.0f },
        { 0, "0.25 sec", 66.0f },
        { 0, "128", 60.0f },
        { 0, "  128 ms  ", 60.0f },
        { 0, "128 MS", 60.0f },
        { 0, "0.128 s", 60.0f },
        { 0, "0.128s", 60.0f },
        { 0, "5000 ms", 67.0f },
        { 0, "24 ms", 21.0f }, // 23 and 25 are equally near: the lower step
        { 0, "500 us", 1.0f },
        { 0, "12 furlongs", 1.0f },
        { 0, "", 1.0f },
        { 0, "-5", 1.0f },
        { 0, "ms", 1.0f },
        { 0, "1e12", 67.0f },
        { 1, "2 s", 66.0f },
        { 1, "1.5 s", 64.0f },
        { 1, "1 ms", 1.0f },
        { 1, "1024", 60.0f },
        { 1, "2048 ms", 67.0f },
    };

    for (const auto& c : cases)
    {
        Mirrors m (0.0f, c.ram);
        EXPECT_EQ (delayValueFromText (m.context, c.typed), c.step) << "typed \"" << c.typed << "\" ram " << c.ram;
    }
}

TEST (ParameterTextDelay, MicrosecondSignsAreUnits)
{
    // A micro sign is part of the unit, not a character after the number:
    // 20000 microseconds are 20 ms (step 20), never 20000 s.
    Mirrors m (0.0f, 0.0f);
    for (const char* typed : { "20000 us", "20000 US", "20000 \xc2\xb5s", "20000 \xce\xbcs", "20000\xc2\xb5s" })
        EXPECT_EQ (delayValueFromText (m.context, utf8 (typed)), 20.0f) << typed;

    EXPECT_EQ (delayValueFromText (m.context, utf8 ("500 \xc2\xb5s")), 1.0f);
    EXPECT_EQ (delayValueFromText (m.context, utf8 ("500 \xce\xbcs")), 1.0f);
}

TEST (ParameterTextDelay, ParserUnderSync)
{
    struct Case
    {
        const char* typed;
        float step;
    };
    const Case cases[] {
        { "1/4", 40.0f },
        { "4", 40.0f },
        { "8t", 22.0f },
        { "1/16", 18.0f },
        { "16T", 11.0f },
        { "16", 18.0f },
        { "1/1 D", 66.0f },
        { "1/1d", 66.0f },
        { "1 / 4", 40.0f },
        { "garbage", 1.0f },
        { "3", 1.0f },
        { "1/64", 1.0f },
        { "250 ms", 1.0f },
    };

    for (const auto& ram : { 0.0f, 1.0f })
    {
        Mirrors m (1.0f, ram);
        for (const auto& c : cases)
            EXPECT_EQ (delayValueFromText (m.context, c.typed), c.step) << "typed \"" << c.typed << "\"";
    }
}

TEST (ParameterTextDelay, TextsParseBackToTheirStep)
{
    for (const auto sync : { 0.0f, 1.0f })
        for (const auto ram : { 0.0f, 1.0f })
        {
            Mirrors m (sync, ram);
            for (int s = 1; s <= kDelaySteps; ++s)
            {
                const auto text = delayTextFromValue (m.context, (float) s);
                EXPECT_EQ (delayTextFromValue (m.context, delayValueFromText (m.context, text)), text) << text;
            }
        }
}

//==============================================================================
TEST (ParameterTextAdjust, TextAndParser)
{
    struct TextCase
    {
        float value;
        const char* text;
    };
    const TextCase texts[] {
        { 0.0f, "1.00X" },
        { 50.0f, "0.50X" },
        { -50.0f, "1.50X" },
        { -60.0f, "1.50X" },
        { 60.0f, "0.50X" },
        { 25.0f, "0.75X" },
        { -12.3f, "1.12X" },
    };

    for (const auto& c : texts)
        EXPECT_EQ (adjustTextFromValue (c.value, 0), c.text) << c.value;

    struct ParseCase
    {
        const char* typed;
        float value;
    };
    const ParseCase parses[] {
        { "1.25X", -25.0f },
        { "0.5", 50.0f },
        { "1.5X", -50.0f },
        { "2", -50.0f },
        { "1.00X", 0.0f },
        { "0.75 x", 25.0f },
        { "-0.5", 50.0f },
        { "", 50.0f },
    };

    for (const auto& c : parses)
        EXPECT_NEAR (adjustValueFromText (c.typed), c.value, 1e-4f) << c.typed;
}

TEST (ParameterTextPercent, TextAndParser)
{
    struct TextCase
    {
        float value;
        int decimals;
        const char* text;
    };
    const TextCase texts[] {
        { 0.5f, 1, "50 %" },
        { 0.123f, 1, "12.3 %" },
        { 1.0f, 1, "100 %" },
        { 0.0f, 1, "0 %" },
        { 0.0001f, 2, "0.01 %" },
        { 0.1f, 2, "10 %" },
        { 0.025f, 2, "2.5 %" },
    };

    for (const auto& c : texts)
        EXPECT_EQ (percentTextFromValue (c.value, c.decimals), c.text) << c.value;

    struct ParseCase
    {
        const char* typed;
        float value;
    };
    const ParseCase parses[] { { "37.5 %", 0.375f }, { "150", 1.0f }, { "-20", 0.2f }, { "abc", 0.0f }, { "100%", 1.0f } };

    for (const auto& c : parses)
        EXPECT_FLOAT_EQ (percentValueFromText (c.typed), c.value) << c.typed;
}

//==============================================================================
TEST (ParameterTextMix, FaderTexts)
{
    struct Case
    {
        const char* fader;
        float value;
        const char* text;
    };
    const Case cases[] {
        { "Output Mix Master", 1.0f, "0.0 dB" },
        { "Output Mix Master", 0.75f, "-9.3 dB" },
        { "Output Mix Master", 0.5f, "-17.8 dB" },
        { "Input Mix In", 0.75f, "-14.7 dB" },
        { "Input Mix In", 0.5f, "-21.3 dB" },
        { "Input Mix In", 0.001f, "-74.0 dB" },
        { "Input Mix Aux", 0.75f, "-14.7 dB" },
        { "Output Mix In", 0.593f, "0.0 dB" }, // -0.01 dB falls in the zero band
        { "Output Mix In", 1.0f, "14.8 dB" },
        { "Output Mix In", 0.5f, "-3.9 dB" },
        { "Output Mix Aux", 0.5f, "-3.9 dB" },
        { "Output Mix A", 0.8f, "-5.3 dB" },
        { "Output Mix A", 1.0f, "0.7 dB" },
        { "Output Mix A", 0.6f, "-11.4 dB" },
        { "Output Mix B", 0.6f, "-11.4 dB" },
    };

    Parameters parameters;
    for (const auto& c : cases)
        EXPECT_EQ (parameters.mixText (c.fader, c.value), c.text) << c.fader << " at " << c.value;

    // Silence at the bottom of travel only: the first step above it shows a level.
    for (const auto* f : kMixFaders)
    {
        EXPECT_EQ (parameters.mixText (f, 0.0f), kMinusInfinityDb) << f;
        EXPECT_EQ (parameters.mixText (f, -1.0f), kMinusInfinityDb) << f;

        const auto justAbove = parameters.mixText (f, 0.001f);
        EXPECT_NE (justAbove, kMinusInfinityDb) << f;
        EXPECT_TRUE (justAbove.endsWith (" dB") && justAbove.startsWith ("-")) << justAbove;
    }

    // The text function's own floor lies below that step (here on an
    // unloaded divider, as the floor is the same for every fader).
    EXPECT_EQ (mixTextFromValue (0.0001f, 1.0e12, 1.0), kMinusInfinityDb);
    EXPECT_NE (mixTextFromValue (0.00011f, 1.0e12, 1.0), kMinusInfinityDb);
}

TEST (ParameterTextMix, NeverShowsMinusZero)
{
    Parameters parameters;
    for (const auto* f : kMixFaders)
        for (int i = 0; i <= 1000; ++i)
            EXPECT_NE (parameters.mixText (f, (float) i / 1000.0f), "-0.0 dB") << f << " at " << i;

    for (int i = 0; i <= 1000; ++i)
        EXPECT_NE (inputMasterTextFromValue ((float) i / 1000.0f, 0), "-0.0 dB") << i;
}

TEST (ParameterTextMix, ParsersFindTheFaderPosition)
{
    Parameters parameters;
    EXPECT_NEAR (parameters.mixValue ("Output Mix In", "0 dB"), 0.593f, 0.001f);
    EXPECT_NEAR (parameters.mixValue ("Output Mix A", "0 dB"), 0.95f, 0.05f);
    EXPECT_NEAR (parameters.mixValue ("Output Mix Master", "0.0 dB"), 1.0f, 1e-6f);
    EXPECT_NEAR (parameters.mixValue ("Output Mix Master", "-9.3 dB"), 0.75f, 0.002f);
    EXPECT_GT (parameters.mixValue ("Output Mix In", "+20 dB"), 0.999999f); // above the top: the end of travel
    EXPECT_LT (parameters.mixValue ("Input Mix In", "-300 dB"), 1e-6f);     // below the bottom: the start

    for (const auto* f : kMixFaders)
    {
        EXPECT_EQ (parameters.mixValue (f, kMinusInfinityDb), 0.0f) << f;
        EXPECT_EQ (parameters.mixValue (f, utf8 ("\xe2\x88\x9e")), 0.0f) << f;
        EXPECT_EQ (parameters.mixValue (f, "-inf dB"), 0.0f) << f;
        EXPECT_EQ (parameters.mixValue (f, "  -INF"), 0.0f) << f;
        EXPECT_EQ (parameters.mixValue (f, "infinity"), 0.0f) << f;

        // Every shown level parses back to a position that shows the same level.
        for (int i = 1; i <= 100; ++i)
        {
            const auto text = parameters.mixText (f, (float) i / 100.0f);
            EXPECT_EQ (parameters.mixText (f, parameters.mixValue (f, text)), text) << f << " at " << i;
        }
    }
}

TEST (ParameterTextMix, InputMixMaster)
{
    struct Case
    {
        float value;
        const char* text;
    };
    const Case cases[] {
        { -0.2f, "-16.0 dB" },
        { 0.0f, "-16.0 dB" },
        { 0.487f, "0.0 dB" },
        { 0.75f, "8.9 dB" },
        { 1.0f, "15.5 dB" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (inputMasterTextFromValue (c.value, 0), c.text) << c.value;

    EXPECT_NEAR (inputMasterValueFromText ("0 dB"), 0.487f, 0.002f);
    EXPECT_NEAR (inputMasterValueFromText ("+15.5 dB"), 1.0f, 0.002f);
    EXPECT_LT (inputMasterValueFromText ("-40 dB"), 1e-6f);
    EXPECT_NEAR (inputMasterValueFromText (kMinusInfinityDb), 0.487f, 0.002f); // no silence text here: a 0 dB number

    for (int i = 0; i <= 100; ++i)
    {
        const auto text = inputMasterTextFromValue ((float) i / 100.0f, 0);
        EXPECT_EQ (inputMasterTextFromValue (inputMasterValueFromText (text), 0), text) << i;
    }
}

//==============================================================================
TEST (ParameterTextPan, TextAndParser)
{
    struct TextCase
    {
        float value;
        const char* text;
    };
    const TextCase texts[] {
        { -1.0f, "L100" },
        { 0.004f, "C" },
        { -0.004f, "C" },
        { 0.0f, "C" },
        { 0.25f, "R25" },
        { -0.25f, "L25" },
        { 1.0f, "R100" },
        { 0.006f, "R1" },
        { -0.126f, "L13" },
    };

    for (const auto& c : texts)
        EXPECT_EQ (panTextFromValue (c.value, 0), c.text) << c.value;

    struct ParseCase
    {
        const char* typed;
        float value;
    };
    const ParseCase parses[] {
        { "c", 0.0f },
        { "C", 0.0f },
        { "center", 0.0f },
        { "l30", -0.3f },
        { "L40", -0.4f },
        { " l 30 ", -0.3f },
        { "R100", 1.0f },
        { "-25", -0.25f },
        { "25", 0.25f },
    };

    for (const auto& c : parses)
        EXPECT_FLOAT_EQ (panValueFromText (c.typed), c.value) << c.typed;
}

TEST (ParameterTextFilter, RolloffAndLowCut)
{
    struct TextCase
    {
        float value;
        const char* text;
    };
    const TextCase rolloffTexts[] {
        { 15000.0f, "15 kHz" },
        { 1500.0f, "1.5 kHz" },
        { 2250.0f, "2.25 kHz" },
        { 999.9f, "999 Hz" },
        { 800.0f, "800 Hz" },
        { 1000.0f, "1 kHz" },
        { 3333.0f, "3.33 kHz" },
    };

    for (const auto& c : rolloffTexts)
        EXPECT_EQ (rolloffTextFromValue (c.value, 0), c.text) << c.value;

    const TextCase lowCutTexts[] {
        { 23.9f, "OFF" },
        { 20.0f, "OFF" },
        { 24.0f, "24 Hz" },
        { 2000.0f, "2 kHz" },
        { 150.0f, "150 Hz" },
        { 999.5f, "999 Hz" },
    };

    for (const auto& c : lowCutTexts)
        EXPECT_EQ (lowCutTextFromValue (c.value, 0), c.text) << c.value;

    struct ParseCase
    {
        const char* typed;
        float value;
    };
    const ParseCase rolloffParses[] {
        { "3.3 kHz", 3300.0f },
        { "800 Hz", 800.0f },
        { "12", 12000.0f },
        { "5", 5000.0f },
        { "99", 99000.0f },
        { "15k", 15000.0f },
        { "1500", 1500.0f },
        { "2.25 KHZ", 2250.0f },
    };

    for (const auto& c : rolloffParses)
        EXPECT_FLOAT_EQ (rolloffValueFromText (c.typed), c.value) << c.typed;

    const ParseCase lowCutParses[] {
        { "OFF", 20.0f },
        { " off", 20.0f },
        { "0", 20.0f },
        { "", 20.0f },
        { "150 Hz", 150.0f },
        { "1.2k", 1200.0f },
        { "2 kHz", 2000.0f },
        { "50", 50.0f },
    };

    for (const auto& c : lowCutParses)
        EXPECT_FLOAT_EQ (lowCutValueFromText (c.typed), c.value) << c.typed;
}

//==============================================================================
TEST (ParameterTextLfoRate, TextsFreeAndSynced)
{
    Mirrors free (0.0f, 0.0f, 0.0f);
    EXPECT_EQ (lfoRateTextFromValue (free.context, 1.0f), "1.00 Hz");
    EXPECT_EQ (lfoRateTextFromValue (free.context, 0.1f), "0.10 Hz");
    EXPECT_EQ (lfoRateTextFromValue (free.context, 256.0f), "256.00 Hz");

    Mirrors synced (0.0f, 0.0f, 1.0f);
    struct Case
    {
        float value;
        const char* text;
    };
    const Case cases[] {
        { 0.1f, "1/1 D" },
        { 256.0f, "1/64" },
        { 1.0f, "1/2" },
        { 5.95f, "1/4" },
        { 0.0f, "1/1 D" },
        { 300.0f, "1/64" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (lfoRateTextFromValue (synced.context, c.value), c.text) << c.value;

    // The synced divisions split the parameter's travel evenly.
    Parameters parameters;
    const auto range = parameters["LFO Rate"].getNormalisableRange();
    ASSERT_EQ (kGridSubdivisionChoices.size(), kNoteDivisions);
    for (int i = 0; i < kNoteDivisions; ++i)
        EXPECT_EQ (lfoRateTextFromValue (synced.context, range.convertFrom0to1 ((float) i / (kNoteDivisions - 1.0f))),
                   kGridSubdivisionChoices[i])
            << i;
}

TEST (ParameterTextLfoRate, Parsers)
{
    Mirrors free (0.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ (lfoRateValueFromText (free.context, "2.5 Hz"), 2.5f);
    EXPECT_FLOAT_EQ (lfoRateValueFromText (free.context, "1/4"), 1.0f);
    EXPECT_FLOAT_EQ (lfoRateValueFromText (free.context, "abc"), 0.0f);

    Mirrors synced (0.0f, 0.0f, 1.0f);
    struct Case
    {
        const char* typed;
        float rate;
    };
    const Case cases[] {
        { "1/1 D", 0.1f },
        { "1/1", 0.11f },
        { "1/4", 5.95f },
        { "1/64", 256.0f },
        { "3", 256.0f },
        { "2.5 Hz", 2.5f },
        { "4", 5.95f },
        { "1/1d", 0.1f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (lfoRateValueFromText (synced.context, c.typed), c.rate, 1e-4f) << c.typed;

    // Every division parses to a rate that shows that division.
    ASSERT_EQ (kGridSubdivisionChoices.size(), kNoteDivisions);
    for (int i = 0; i < kNoteDivisions; ++i)
    {
        const auto& division = kGridSubdivisionChoices[i];
        EXPECT_EQ (lfoRateTextFromValue (synced.context, lfoRateValueFromText (synced.context, division)), division);
    }
}

//==============================================================================
TEST (ParameterTextPitch, ZeroBandAndSigns)
{
    struct Case
    {
        float value;
        const char* pitch;
        const char* tune;
    };
    const Case cases[] {
        { -0.000005f, "0.00 st", "0.0 ct" },
        { -0.00002f, "-0.00 st", "-0.0 ct" },
        { 0.0f, "0.00 st", "0.0 ct" },
        { 12.0f, "12.00 st", "12.0 ct" },
        { -3.5f, "-3.50 st", "-3.5 ct" },
        { 50.0f, "50.00 st", "50.0 ct" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (pitchTextFromValue (c.value, 0), c.pitch) << c.value;
        EXPECT_EQ (tuneTextFromValue (c.value, 0), c.tune) << c.value;
    }
}

TEST (ParameterTextPitch, TriggerGain)
{
    struct Case
    {
        float value;
        const char* text;
    };
    const Case cases[] {
        { 3.0f, "+3.0 dB" },
        { 0.0f, "0.0 dB" },
        { -12.0f, "-12.0 dB" },
        { 0.1f, "+0.1 dB" },
        { 12.0f, "+12.0 dB" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (triggerGainTextFromValue (c.value, 0), c.text) << c.value;
}

//==============================================================================
namespace
{
struct CommaDecimals : std::numpunct<char>
{
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

// Puts a comma locale in place for C++ streams and, where the machine has
// one, for the C library too; restores both afterwards.
struct HostileLocale
{
    HostileLocale()
        : previousGlobal (std::locale::global (std::locale (std::locale::classic(), new CommaDecimals)))
    {
        if (const char* current = std::setlocale (LC_ALL, nullptr))
            previousC = current;

        for (const char* name : { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8" })
            if (std::setlocale (LC_ALL, name) != nullptr)
            {
                cLocale = name;
                break;
            }
    }

    ~HostileLocale()
    {
        std::setlocale (LC_ALL, previousC.c_str());
        std::locale::global (previousGlobal);
    }

    std::locale previousGlobal;
    std::string previousC { "C" };
    std::string cLocale;
};
} // namespace

TEST (ParameterTextLocale, TextsKeepPointDecimalsUnderACommaLocale)
{
    Parameters parameters;
    HostileLocale hostile;

    {
        std::ostringstream check;
        check << 1.5;
        ASSERT_EQ (check.str(), "1,5"); // the hostile locale is really in force
    }

    Mirrors m (0.0f, 0.0f, 0.0f);
    EXPECT_EQ (fixedText (1.25, 2), "1.25");
    EXPECT_EQ (fixedText (1234567.0, 1), "1234567.0");
    EXPECT_EQ (trimmedDecimalText (1234.5, 2), "1234.5");
    EXPECT_EQ (plainTextFromValue (0.75f, 0), "0.75");
    EXPECT_EQ (plainTextFromValue (15000.0f, 0), "15000");
    EXPECT_EQ (parameters.mixText ("Output Mix Master", 0.75f), "-9.3 dB");
    EXPECT_EQ (inputMasterTextFromValue (0.75f, 0), "8.9 dB");
    EXPECT_EQ (adjustTextFromValue (0.0f, 0), "1.00X");
    EXPECT_EQ (percentTextFromValue (0.123f, 1), "12.3 %");
    EXPECT_EQ (rolloffTextFromValue (2250.0f, 0), "2.25 kHz");
    EXPECT_EQ (lfoRateTextFromValue (m.context, 1.0f), "1.00 Hz");
    EXPECT_EQ (pitchTextFromValue (-3.5f, 0), "-3.50 st");
    EXPECT_EQ (tuneTextFromValue (50.0f, 0), "50.0 ct");
    EXPECT_EQ (triggerGainTextFromValue (3.0f, 0), "+3.0 dB");

    // And the parsers keep reading a point.
    EXPECT_EQ (delayValueFromText (m.context, "0.25 s"), 66.0f);
    EXPECT_FLOAT_EQ (percentValueFromText ("37.5 %"), 0.375f);
    EXPECT_NEAR (parameters.mixValue ("Output Mix Master", "-9.3 dB"), 0.75f, 0.002f);
    EXPECT_FLOAT_EQ (lfoRateValueFromText (m.context, "2.5 Hz"), 2.5f);

    if (hostile.cLocale.empty())
        std::cout << "[ note ] no comma C locale installed; checked the C++ global locale only\n";
}

TEST (ParameterTextLocale, MatchingIgnoresTheLocaleCaseRules)
{
    // A Turkish locale lower-cases "I" to a dotless i and upper-cases "i" to
    // a dotted capital I; the matchers fold ASCII only and so still match.
    Parameters parameters;
    std::string previous = "C";
    if (const char* current = std::setlocale (LC_ALL, nullptr))
        previous = current;

    const bool haveTurkish = std::setlocale (LC_ALL, "tr_TR.UTF-8") != nullptr;

    EXPECT_EQ (triggerValueFromText ("fire"), 1.0f);
    EXPECT_EQ (normalisedText ("INV"), "inv");
    EXPECT_TRUE (parameters.switchOn ("Phase Invert In", "inv"));
    EXPECT_EQ (parameters.choiceIndex ("LFO Shape", "TRIANGLE"), 1);
    EXPECT_EQ (parameters.choiceIndex ("Algorithm", "criss-x"), 5);
    EXPECT_EQ (findChoiceByText ("16T", kGridSubdivisionChoices), 15);

    std::setlocale (LC_ALL, previous.c_str());

    if (! haveTurkish)
        std::cout << "[ note ] no Turkish locale installed; case folding checked under the current locale\n";
}
// clang-format on
