// The 59 parameters as a host sees them through the VST3 wrapper: order,
// names, IDs, kinds, defaults, value texts and text parsing.

#include "host/HostTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

// clang-format off: the tables below are aligned by hand.

namespace
{
// Decides how toNormalised and toNatural convert a value and what the wrapper must report about
// steps. LFO Depth has a kind of its own because its curve is looked up in kLfoDepthPoints, not
// computed from min, max, interval and skew.
enum class Kind
{
    floating,
    lfoDepth,
    choice,
    toggle
};

// One row per parameter. The row's position is also its host index, so inserting or moving a row
// shifts each index after it.
struct Expected
{
    const char* id;
    // Lookup key for entry() and indexOf(). Names must stay unique, because both stop at the first
    // match.
    const char* name;
    Kind kind;
    // Converting a choice divides by max, so max must not be 0. A choice with max 5 has 6 steps.
    // Toggles and LFO Depth are converted without reading these four fields.
    float min, max, interval, skew; // floats; for choices max is the last index
    // Converted before it is compared with the host's default: Grid Subdivision's index 13 of 18
    // becomes 13 / 18, about 0.722.
    float defaultValue;             // natural units (index for choices, 0/1 for toggles)
    // UTF-8 bytes, so decode with fromUTF8. A null pointer means the expected text is built from
    // defaultValue instead.
    const char* defaultText;
};

// Fills the interval and skew columns of rows whose conversion does not use them.
constexpr float none = 0.0f;

// In host order.
const Expected table[] = {
    { "vl_q57_delaya_s", "Delay A", Kind::floating, 1, 67, 1, 1, 60, "128 ms" },
    { "vl_q57_delayb_s", "Delay B", Kind::floating, 1, 67, 1, 1, 67, "256 ms" },
    { "vl_q57_delaysync_b", "Delay Sync", Kind::toggle, 0, 1, none, none, 0, "STEP" },
    { "vl_q57_adjust_s", "Adjust", Kind::floating, -50, 50, 0.1f, 1, 0, "1.00X" },
    { "vl_q57_multiply_s", "Delay Multiply", Kind::choice, 0, 3, none, none, 0, "1X" },
    { "vl_q57_ram_s", "RAM", Kind::choice, 0, 1, none, none, 0, "256 ms" },
    { "vl_q57_algo_s", "Algorithm", Kind::choice, 0, 5, none, none, 0, "Classic" },
    { "vl_q57_inmixin_s", "Input Mix In", Kind::floating, 0, 1, 0.001f, 1, 0.75f, "-14.7 dB" },
    { "vl_q57_inmixaux_s", "Input Mix Aux", Kind::floating, 0, 1, 0.001f, 1, 0, "-\xe2\x88\x9e dB" },
    { "vl_q57_recirca_s", "Recirculate A", Kind::floating, 0, 1, 0.001f, 1, 0, "0 %" },
    { "vl_q57_recircb_s", "Recirculate B", Kind::floating, 0, 1, 0.001f, 1, 0, "0 %" },
    { "vl_q57_inmixmaster_s", "Input Mix Master", Kind::floating, 0, 1, 0.001f, 1, 0.75f, "8.9 dB" },
    { "vl_q57_outmixin_s", "Output Mix In", Kind::floating, 0, 1, 0.001f, 1, 0.593f, "0.0 dB" },
    { "vl_q57_outmixaux_s", "Output Mix Aux", Kind::floating, 0, 1, 0.001f, 1, 0.593f, "0.0 dB" },
    { "vl_q57_outmixa_s", "Output Mix A", Kind::floating, 0, 1, 0.001f, 1, 0.8f, "-5.3 dB" },
    { "vl_q57_outmixb_s", "Output Mix B", Kind::floating, 0, 1, 0.001f, 1, 0.6f, "-11.4 dB" },
    { "vl_q57_outmixmaster_s", "Output Mix Master", Kind::floating, 0, 1, 0.001f, 1, 1.0f, "0.0 dB" },
    { "vl_q57_pana_s", "Pan A", Kind::floating, -1, 1, 0.001f, 1, -1, "L100" },
    { "vl_q57_panb_s", "Pan B", Kind::floating, -1, 1, 0.001f, 1, 1, "R100" },
    { "vl_q57_rolloffa_s", "Rolloff A", Kind::floating, 800, 15000, 1, 0.4f, 15000, "15 kHz" },
    { "vl_q57_rolloffb_s", "Rolloff B", Kind::floating, 800, 15000, 1, 0.4f, 15000, "15 kHz" },
    { "vl_q57_phasein_b", "Phase Invert In", Kind::toggle, 0, 1, none, none, 0, "NORM" },
    { "vl_q57_phasea_b", "Phase Invert A", Kind::toggle, 0, 1, none, none, 0, "NORM" },
    { "vl_q57_phaseb_b", "Phase Invert B", Kind::toggle, 0, 1, none, none, 0, "NORM" },
    { "vl_q57_lfodepth_s", "LFO Depth", Kind::lfoDepth, 0, 1, none, none, 0, "0 %" },
    { "vl_q57_lforate_s", "LFO Rate", Kind::floating, 0.1f, 256, 0.01f, 0.25f, 1.0f, "1.00 Hz" },
    { "vl_q57_lfoshape_s", "LFO Shape", Kind::choice, 0, 3, none, none, 1, "Triangle" },
    { "vl_q57_lfosync_b", "LFO Sync", Kind::toggle, 0, 1, none, none, 0, "FREE" },
    { "vl_q57_pitch_s", "Pitch Slider", Kind::floating, -12, 12, 0.01f, 1, 0, "0.00 st" },
    { "vl_q57_tune_s", "Tune", Kind::floating, -100, 100, 0.1f, 1, 0, "0.0 ct" },
    { "vl_q57_snapmode_b", "Snap Mode", Kind::toggle, 0, 1, none, none, 0, "CONTINUOUS" },
    { "vl_q57_reverse_b", "Reverse", Kind::toggle, 0, 1, none, none, 0, "FORWARD" },
    { "vl_q57_triggerfire_b", "Trigger", Kind::toggle, 0, 1, none, none, 0, "" },
    { "vl_q57_triggermode_s", "Trigger Mode", Kind::choice, 0, 1, none, none, 0, "Layer" },
    { "vl_q57_triggain_s", "Trigger Gain", Kind::floating, -12, 12, 0.1f, 1, 0, "0.0 dB" },
    { "vl_q57_trigsend_b", "Trigger FX", Kind::toggle, 0, 1, none, none, 0, "OFF" },
    { "vl_q57_hold_b", "Repeat Hold", Kind::toggle, 0, 1, none, none, 0, "LIVE" },
    { "vl_q57_mute_b", "Mute", Kind::toggle, 0, 1, none, none, 0, "OFF" },
    { "vl_q57_holdcut_b", "Hold Cut on Release", Kind::toggle, 0, 1, none, none, 0, "PLAY OUT" },
    { "vl_q57_muteouta_b", "Mute Output A", Kind::toggle, 0, 1, none, none, 0, "OFF" },
    { "vl_q57_muteoutb_b", "Mute Output B", Kind::toggle, 0, 1, none, none, 0, "OFF" },
    { "vl_q57_delaybypass_b", "Delay Bypass", Kind::toggle, 0, 1, none, none, 0, "ON" },
    { "vl_q57_sidechain_b", "Sidechain Enable", Kind::toggle, 0, 1, none, none, 0, "OFF" },
    { "vl_q57_bypass_b", "Bypass", Kind::toggle, 0, 1, none, none, 0, "ON" },
    { "vl_q57_infodump_b", "Dump Info", Kind::toggle, 0, 1, none, none, 0, " " },
    { "vl_q57_trimstart_s", "Trim Start", Kind::floating, 0, 1, 0, 1, 0, nullptr },
    { "vl_q57_trimend_s", "Trim End", Kind::floating, 0, 1, 0, 1, 1, nullptr },
    { "vl_q57_glhold_b", "Grid Lock Hold", Kind::toggle, 0, 1, none, none, 0, "OFF" },
    { "vl_q57_glmute_b", "Grid Lock Mute", Kind::toggle, 0, 1, none, none, 0, "OFF" },
    { "vl_q57_gltrimstart_b", "Grid Lock Trim Start", Kind::toggle, 0, 1, none, none, 0, "OFF" },
    { "vl_q57_gltrimend_b", "Grid Lock Trim End", Kind::toggle, 0, 1, none, none, 0, "OFF" },
    { "vl_q57_gltrigger_b", "Grid Lock Trigger", Kind::toggle, 0, 1, none, none, 0, "OFF" },
    { "vl_q57_gridsubdiv_s", "Grid Subdivision", Kind::choice, 0, 18, none, none, 13, "1/16" },
    { "vl_q57_emulation_s", "Emulation", Kind::choice, 0, 1, none, none, 0, "Hardware" },
    { "vl_q57_lowcuta_s", "Low Cut A", Kind::floating, 20, 2000, 1, 0.3f, 20, "OFF" },
    { "vl_q57_lowcutb_s", "Low Cut B", Kind::floating, 20, 2000, 1, 0.3f, 20, "OFF" },
    { "vl_q57_ingain_b", "Gain 20dB In", Kind::toggle, 0, 1, none, none, 0, "0 dB" },
    { "vl_q57_auxgain_b", "Gain 20dB Aux", Kind::toggle, 0, 1, none, none, 0, "0 dB" },
    { "vl_q57_outputs_s", "Outputs", Kind::choice, 0, 1, none, none, 0, "Combined" },
};

constexpr int numExpected = (int) (sizeof (table) / sizeof (table[0]));
// Stops the build when a row is added or lost, before index-based checks can go out of step.
static_assert (numExpected == 59, "the table holds the 59 parameters");

// Finds a row by name for the conversion helpers. An unknown name records a failure without ending
// the test.
const Expected& entry (const char* name)
{
    for (auto& e : table)
        if (juce::String (e.name) == name)
            return e;
    ADD_FAILURE() << "no table entry " << name;
    // A reference has to be returned even after a miss. The failure above already marks the test,
    // so results computed from this row cannot let it pass.
    return table[0];
}

// The table position doubles as the host's parameter index, which holds because
// FirstFiftyNineAreTheTableInOrder checks that both orders agree.
int indexOf (const char* name)
{
    for (int i = 0; i < numExpected; ++i)
        if (juce::String (table[i].name) == name)
            return i;
    // Reports nothing itself. textOf, parse and set also call entry() with the same name, and that
    // call records the failure.
    return -1;
}

// The VST3 ParamID JUCE's wrapper gives a parameter: the hash of its ID
// string, with the top bit cleared.
juce::uint32 vst3ParamIdOf (const char* id)
{
    // hashCode() is signed, so it is cast before masking: a hash of -1 becomes 0xffffffff and then
    // 0x7fffffff. VST3 keeps IDs with the top bit set for the host's own use.
    return ((juce::uint32) juce::String (id).hashCode()) & 0x7fffffffu;
}

// LFO Depth's travel is logarithmic: these points of it, position to depth,
// are what automation written by a host plays back.
struct DepthPoint
{
    // Position is the normalised value the host sends, depth the natural value from 0 to 1, so
    // 0.025 is shown as "2.5 %".
    float position, depth;
};
// LFO Depth can be tested at these depths only. A new test value needs its own point here, or the
// lookups below record a failure.
constexpr DepthPoint kLfoDepthPoints[] {
    { 0.0f, 0.0f },
    { 0.0018143f, 0.0001f },
    { 0.25f, 0.025f },
    { 0.5f, 0.1f },
    { 0.75f, 0.325f },
    { 1.0f, 1.0f },
};

// Goes from depth to position for toNormalised.
float lfoDepthPosition (float depth)
{
    // Exact comparison works because callers pass the same float literals as the table. A depth
    // that was calculated could miss by one rounding step.
    for (auto& point : kLfoDepthPoints)
        if (point.depth == depth)
            return point.position;
    ADD_FAILURE() << "no LFO Depth point at " << depth;
    return 0.0f;
}

// Goes from position to depth for toNatural, where the position comes from the plug-in and carries
// rounding error.
float lfoDepthAt (float position)
{
    // The closest two points are about 0.0018 apart, so a tolerance of 0.0002 absorbs rounding
    // without letting a position match two of them.
    for (auto& point : kLfoDepthPoints)
        if (std::abs (point.position - position) < 2.0e-4f)
            return point.depth;
    ADD_FAILURE() << "no LFO Depth point near " << position;
    // Lies outside the 0 to 1 depth range, so a miss cannot be mistaken for an expected depth.
    return -1.0f;
}

// Turns natural units into the 0 to 1 value the host interface takes. Delay A at step 60 gives (60
// - 1) / 66, about 0.894.
float toNormalised (const Expected& e, float natural)
{
    switch (e.kind)
    {
        // A skew below 1 gives the low end more travel: Rolloff A at 1500 Hz is about 5 % of the
        // way through its range in Hz, but sits near position 0.30.
        case Kind::floating: return juce::NormalisableRange<float> (e.min, e.max, e.interval, e.skew).convertTo0to1 (natural);
        case Kind::lfoDepth: return lfoDepthPosition (natural);
        // Choices are spaced evenly from index 0 to max, so index 12 of 18 sits at about 0.667.
        case Kind::choice: return natural / e.max;
        case Kind::toggle: return natural > 0.5f ? 1.0f : 0.0f;
    }
    return 0.0f;
}

// The inverse of toNormalised, used on what the plug-in returns for typed text so that
// expectations can be written in natural units.
float toNatural (const Expected& e, float normalised)
{
    switch (e.kind)
    {
        case Kind::floating:
        {
            // As the parameter stores it: mapped, then snapped to its interval.
            const juce::NormalisableRange<float> range (e.min, e.max, e.interval, e.skew);
            // Snapping removes the rounding error of the mapping. The position for step 66 may
            // come back as 65.99999 and snaps to exactly 66, which is why many typed-text cases
            // can demand a tolerance of 0. With Trim's interval of 0 there is no grid to snap to.
            return range.snapToLegalValue (range.convertFrom0to1 (normalised));
        }
        case Kind::lfoDepth: return lfoDepthAt (normalised);
        // Rounding is needed because index / max is often inexact in float: 13 / 18 times 18 may
        // not return exactly 13.
        case Kind::choice: return std::round (normalised * e.max);
        // The midpoint itself counts as on.
        case Kind::toggle: return normalised >= 0.5f ? 1.0f : 0.0f;
    }
    return 0.0f;
}

//==============================================================================
class HostParameters : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture for each test, so a value set in one test does not reach
    // another. A fatal failure here skips the test body, which is why the tests use plugin without
    // a null check.
    void SetUp() override
    {
        plugin = q57hosttest::loadPlugin();
        ASSERT_NE (plugin, nullptr);
        // At least, not exactly, the table's size: the wrapper may add MIDI controller parameters
        // behind it.
        ASSERT_GE (plugin->numParameters(), numExpected);
    }

    // Asks for the text of a given value by passing it along with the request, without a call to
    // set first. The text can still depend on other parameters, such as RAM for the delay times.
    juce::String textOf (const char* name, float natural)
    {
        return plugin->text (indexOf (name), toNormalised (entry (name), natural));
    }

    // The plug-in turns the text into a normalised value, then toNatural converts it with the
    // table's range. Expectations therefore read as steps, Hz or indices.
    float parse (const char* name, const juce::String& text)
    {
        return toNatural (entry (name), plugin->valueForText (indexOf (name), text));
    }

    // Changes the value as a host would, through the normalised interface. Later texts and parses
    // on this instance see the change.
    void set (const char* name, float natural)
    {
        plugin->setValue (indexOf (name), toNormalised (entry (name), natural));
    }

    // Owned by the fixture, so the instance goes away at the end of its test.
    std::unique_ptr<q57host::HostedPlugin> plugin;
};

// The other tests here address parameters by table position. If this one fails, their failures may
// only mean that the order has moved.
TEST_F (HostParameters, FirstFiftyNineAreTheTableInOrder)
{
    for (int i = 0; i < numExpected; ++i)
    {
        // Adds the parameter's name to a failure in this pass of the loop, which would otherwise
        // show only values.
        SCOPED_TRACE (table[i].name);
        auto info = plugin->parameterInfo (i);
        EXPECT_EQ (info.name, table[i].name);
        EXPECT_EQ (info.paramId, vst3ParamIdOf (table[i].id)) << "parameter ID " << table[i].id;
        EXPECT_TRUE (info.automatable);
        // Units such as "ms" are part of the value text, so a separate label would make a host
        // show them twice.
        EXPECT_TRUE (info.label.isEmpty());

        switch (table[i].kind)
        {
            case Kind::choice:
                EXPECT_TRUE (info.discrete);
                // max is the last index, so the count is one higher: Algorithm runs from 0 to 5
                // and has 6 steps.
                EXPECT_EQ (info.numSteps, (int) table[i].max + 1);
                break;
            case Kind::toggle:
                EXPECT_TRUE (info.discrete);
                EXPECT_EQ (info.numSteps, 2);
                break;
            case Kind::floating:
            case Kind::lfoDepth:
                // The step count is left unchecked for continuous parameters, even those with an
                // interval.
                EXPECT_FALSE (info.discrete);
                break;
        }
    }

    // Spelled out as literals, so these two ends are pinned independently of the table's own
    // contents.
    EXPECT_EQ (plugin->parameterInfo (0).name, "Delay A");
    EXPECT_EQ (plugin->parameterInfo (58).name, "Outputs");

    // Anything after the table is one of the wrapper's MIDI controller stand-ins.
    for (int i = numExpected; i < plugin->numParameters(); ++i)
        ASSERT_TRUE (plugin->parameterInfo (i).name.startsWith ("MIDI CC ")) << plugin->parameterInfo (i).name;
}

// Checks each default twice: as the host is told about it, and as the value a new instance
// actually has.
TEST_F (HostParameters, DefaultsAndDefaultTexts)
{
    for (int i = 0; i < numExpected; ++i)
    {
        auto& e = table[i];
        SCOPED_TRACE (e.name);
        auto info = plugin->parameterInfo (i);

        // Compared in normalised form: Delay A's default step 60 must be reported as about 0.894,
        // not as 60.
        EXPECT_NEAR (info.defaultValue, toNormalised (e, e.defaultValue), 1.0e-6f);
        EXPECT_NEAR (plugin->value (i), info.defaultValue, 1.0e-6f) << "a new instance stands at its defaults";

        // Trim Start and Trim End show JUCE's own number text of the value.
        const juce::String expectedText = e.defaultText != nullptr ? juce::String::fromUTF8 (e.defaultText)
                                                                   : juce::String (e.defaultValue);
        // Read from the parameter information, so the instance's current text is not what is
        // tested here.
        EXPECT_EQ (info.defaultText, expectedText);
    }
}

//==============================================================================
struct TextCase
{
    // Must match a name in the table, as entry() and indexOf() search by it.
    const char* parameter;
    float value; // natural units
    const char* text;
};

// Nothing is set first, so the texts are those for RAM at 256 ms with Delay Sync and LFO Sync off.
// The dependent texts have their own test below.
TEST_F (HostParameters, ValueTexts)
{
    // Values sit at ends, unit changes and rounding edges. Adjust runs backwards: 25 shows 1 -
    // 0.25, "0.75X". Pan A at 0.004 rounds to "C". Rolloff B at 999 stays in Hz while 1500 reads
    // "1.5 kHz". Low Cut A is "OFF" up to 23 and shows a frequency from 24. Input Mix Master at 0
    // is -16.0 dB, whereas Input Mix Aux at 0 is minus infinity.
    const TextCase cases[] = {
        { "Delay A", 60, "128 ms" },
        { "Delay A", 1, "1 ms" },
        { "Delay A", 66, "250 ms" },
        { "Delay A", 67, "256 ms" },
        { "Delay B", 21, "23 ms" },
        { "Adjust", 0, "1.00X" },
        { "Adjust", 50, "0.50X" },
        { "Adjust", -50, "1.50X" },
        { "Adjust", 25, "0.75X" },
        { "Recirculate A", 0.5f, "50 %" },
        { "Recirculate A", 0.123f, "12.3 %" },
        { "Recirculate B", 1.0f, "100 %" },
        { "LFO Depth", 0.0f, "0 %" },
        { "LFO Depth", 0.0001f, "0.01 %" },
        { "LFO Depth", 0.025f, "2.5 %" },
        { "LFO Depth", 0.1f, "10 %" },
        { "LFO Depth", 0.325f, "32.5 %" },
        { "LFO Depth", 1.0f, "100 %" },
        { "Output Mix Master", 1.0f, "0.0 dB" },
        { "Output Mix Master", 0.75f, "-9.3 dB" },
        { "Output Mix Master", 0.5f, "-17.8 dB" },
        { "Input Mix In", 0.75f, "-14.7 dB" },
        { "Input Mix In", 0.5f, "-21.3 dB" },
        { "Input Mix Aux", 0.0f, "-\xe2\x88\x9e dB" },
        { "Output Mix In", 0.593f, "0.0 dB" },
        { "Output Mix In", 1.0f, "14.8 dB" },
        { "Output Mix Aux", 0.5f, "-3.9 dB" },
        { "Output Mix A", 0.8f, "-5.3 dB" },
        { "Output Mix A", 1.0f, "0.7 dB" },
        { "Output Mix B", 0.6f, "-11.4 dB" },
        { "Input Mix Master", 0.0f, "-16.0 dB" },
        { "Input Mix Master", 0.487f, "0.0 dB" },
        { "Input Mix Master", 0.75f, "8.9 dB" },
        { "Input Mix Master", 1.0f, "15.5 dB" },
        { "Pan A", -1, "L100" },
        { "Pan A", 0.004f, "C" },
        { "Pan A", -0.25f, "L25" },
        { "Pan B", 0.25f, "R25" },
        { "Pan B", 1, "R100" },
        { "Pan B", 0, "C" },
        { "Rolloff A", 15000, "15 kHz" },
        { "Rolloff A", 1500, "1.5 kHz" },
        { "Rolloff B", 2250, "2.25 kHz" },
        { "Rolloff B", 999, "999 Hz" },
        { "Rolloff B", 800, "800 Hz" },
        { "Low Cut A", 20, "OFF" },
        { "Low Cut A", 23, "OFF" },
        { "Low Cut A", 24, "24 Hz" },
        { "Low Cut B", 2000, "2 kHz" },
        { "Low Cut B", 1200, "1.2 kHz" },
        { "LFO Rate", 1.0f, "1.00 Hz" },
        { "LFO Rate", 0.1f, "0.10 Hz" },
        { "LFO Rate", 256, "256.00 Hz" },
        { "Pitch Slider", 0, "0.00 st" },
        { "Pitch Slider", -12, "-12.00 st" },
        { "Pitch Slider", 0.5f, "0.50 st" },
        { "Tune", 50, "50.0 ct" },
        { "Tune", -100, "-100.0 ct" },
        { "Trigger Gain", 3, "+3.0 dB" },
        { "Trigger Gain", 0, "0.0 dB" },
        { "Trigger Gain", -12, "-12.0 dB" },
        { "Trigger Gain", 0.1f, "+0.1 dB" },
        // Two-state texts, on.
        { "Delay Sync", 1, "SYNC" },
        { "Phase Invert In", 1, "INV" },
        { "Phase Invert B", 1, "INV" },
        { "LFO Sync", 1, "SYNC" },
        { "Snap Mode", 1, "SEMITONE" },
        { "Reverse", 1, "REVERSE" },
        { "Trigger", 1, "TRIG" },
        { "Trigger FX", 1, "FX" },
        { "Repeat Hold", 1, "FROZEN" },
        { "Mute", 1, "ON" },
        { "Hold Cut on Release", 1, "CUT" },
        { "Mute Output A", 1, "ON" },
        { "Delay Bypass", 1, "BYPASSED" },
        { "Sidechain Enable", 1, "ON" },
        { "Bypass", 1, "BYPASSED" },
        { "Dump Info", 1, " " },
        { "Grid Lock Trigger", 1, "ON" },
        { "Gain 20dB In", 1, "+20 dB" },
        { "Gain 20dB Aux", 1, "+20 dB" },
        // Choice texts.
        { "Delay Multiply", 3, "8X" },
        { "RAM", 1, "2048 ms" },
        { "Algorithm", 4, "Ping-Pong" },
        { "Algorithm", 5, "Criss-X" },
        { "LFO Shape", 0, "Ramp" },
        { "LFO Shape", 3, "Sine" },
        { "Trigger Mode", 1, "Solo" },
        { "Grid Subdivision", 0, "1/1 D" },
        { "Grid Subdivision", 12, "1/8 T" },
        { "Grid Subdivision", 18, "1/64" },
        { "Emulation", 1, "Modern" },
        { "Outputs", 1, "Separate" },
    };

    // A mismatch does not stop the loop, so one run lists each wrong text.
    for (auto& c : cases)
        EXPECT_EQ (textOf (c.parameter, c.value), juce::String::fromUTF8 (c.text))
            << c.parameter << " at " << c.value;
}

// The order of the set calls matters, because each group of checks builds on the switches left by
// the one before.
TEST_F (HostParameters, TextsThatFollowOtherParameters)
{
    // RAM multiplies the delay steps by eight.
    set ("RAM", 1);
    // Step 60 is 128 ms at the small RAM, and 128 x 8 = 1024.
    EXPECT_EQ (textOf ("Delay A", 60), "1024 ms");
    EXPECT_EQ (textOf ("Delay B", 67), "2048 ms");
    // Delay A itself was not touched here. Its current text has to change because RAM did.
    EXPECT_EQ (plugin->currentText (indexOf ("Delay A")), "1024 ms");

    // Delay Sync shows note values whatever the RAM.
    set ("Delay Sync", 1);
    // RAM is still at 2048 ms at this point. Neighbouring steps can share a note value: 1 and 2
    // both show "1/64", and 66 and 67 both show "1/1 D".
    const TextCase synced[] = {
        { "Delay A", 60, "1/2 D" },
        { "Delay A", 1, "1/64" },
        { "Delay A", 2, "1/64" },
        { "Delay A", 3, "1/32 T" },
        { "Delay A", 18, "1/16" },
        { "Delay A", 22, "1/8 T" },
        { "Delay A", 40, "1/4" },
        { "Delay B", 43, "1/4" },
        { "Delay B", 62, "1/1" },
        { "Delay B", 66, "1/1 D" },
        { "Delay B", 67, "1/1 D" },
    };
    for (auto& c : synced)
        EXPECT_EQ (textOf (c.parameter, c.value), c.text) << c.parameter << " at " << c.value << " under Delay Sync";

    // Both switches go back, since with RAM still at 1 the step would read "1024 ms".
    set ("Delay Sync", 0);
    set ("RAM", 0);
    EXPECT_EQ (textOf ("Delay A", 60), "128 ms");

    // LFO Sync shows the rate as a note value.
    set ("LFO Sync", 1);
    // The slowest rate shows the longest note: 0.1 Hz is "1/1 D", while the top rate of 256 Hz is
    // "1/64".
    EXPECT_EQ (textOf ("LFO Rate", 0.1f), "1/1 D");
    EXPECT_EQ (textOf ("LFO Rate", 256), "1/64");
    EXPECT_EQ (textOf ("LFO Rate", 1.0f), "1/2");
    set ("LFO Sync", 0);
    EXPECT_EQ (textOf ("LFO Rate", 1.0f), "1.00 Hz");
}

//==============================================================================
struct ParseCase
{
    const char* parameter;
    const char* text;
    float value; // natural units
    // Largest difference allowed in natural units, where 0 demands an exact match. The Delay Sync
    // cases compare exactly and do not read it.
    float tolerance;
};

// Parsing is checked with RAM at 256 ms and both syncs off. The texts are only converted, not set,
// so the order of the cases does not matter.
TEST_F (HostParameters, TypedTexts)
{
    // Text and value are not exact inverses. Output Mix Master shows "-9.3 dB" at 0.75, yet typing
    // it gives 0.749, another position with that text. Out-of-range input stops at an end: "1 s"
    // gives step 67 and Rolloff A "99" gives 15000. A bare number means different things: kHz for
    // Rolloff, an index for Algorithm, the factor for Delay Multiply and the note denominator for
    // Grid Subdivision, where "4" gives index 7, "1/4".
    const ParseCase cases[] = {
        // Delay times at the 256 ms RAM: the nearest step.
        { "Delay A", "250 ms", 66, 0 },
        { "Delay A", "0.25 sec", 66, 0 },
        { "Delay A", "128", 60, 0 },
        { "Delay A", "1 s", 67, 0 },
        { "Delay A", "500 us", 1, 0 },
        { "Delay A", "12 furlongs", 1, 0 },
        // Micro seconds written with the micro sign and with the Greek mu.
        { "Delay A", "500 \xc2\xb5s", 1, 0 },
        { "Delay B", "500 \xce\xbcs", 1, 0 },
        { "Delay B", "90000 \xc2\xb5s", 49, 0 },
        { "Adjust", "1.5X", -50, 0 },
        { "Adjust", "2", -50, 0 },
        { "Adjust", "1.25X", -25, 0 },
        { "Adjust", "0.5", 50, 0 },
        { "Recirculate A", "150", 1, 0 },
        { "Recirculate A", "37.5 %", 0.375f, 1.0e-6f },
        { "Recirculate B", "-20", 0.2f, 1.0e-6f },
        { "LFO Depth", "10 %", 0.1f, 0 },
        { "LFO Depth", "32.5 %", 0.325f, 0 },
        { "LFO Depth", "100 %", 1, 0 },
        { "Output Mix In", "0 dB", 0.593f, 1.0e-5f },
        { "Output Mix In", "-\xe2\x88\x9e dB", 0, 0 },
        { "Output Mix Aux", "-inf", 0, 0 },
        { "Output Mix Master", "0 dB", 1, 1.0e-5f },
        { "Output Mix Master", "-9.3 dB", 0.749f, 1.0e-5f },
        { "Input Mix In", "-14.7", 0.749f, 1.0e-5f },
        { "Input Mix Master", "0 dB", 0.487f, 1.0e-5f },
        { "Input Mix Master", "15.5 dB", 0.999f, 1.0e-5f },
        { "Pan A", "c", 0, 0 },
        { "Pan A", "C", 0, 0 },
        { "Pan A", "l30", -0.3f, 1.0e-6f },
        { "Pan A", "L40", -0.4f, 1.0e-6f },
        { "Pan B", "R100", 1, 0 },
        { "Pan B", "-25", -0.25f, 1.0e-6f },
        { "Pan B", "25", 0.25f, 1.0e-6f },
        { "Rolloff A", "5", 5000, 0 },
        { "Rolloff A", "99", 15000, 0 },
        { "Rolloff A", "3.3 kHz", 3300, 0 },
        { "Rolloff B", "800 Hz", 800, 0 },
        { "Rolloff B", "12", 12000, 0 },
        { "Low Cut A", "OFF", 20, 0 },
        { "Low Cut A", "0", 20, 0 },
        { "Low Cut A", "150 Hz", 150, 0 },
        { "Low Cut B", "1.2k", 1200, 0 },
        { "LFO Rate", "2.5 Hz", 2.5f, 1.0e-4f },
        { "LFO Rate", "1", 1, 1.0e-4f },
        { "Pitch Slider", "3.5", 3.5f, 1.0e-5f },
        { "Pitch Slider", "-12", -12, 0 },
        { "Pitch Slider", "abc", 0, 0 },
        { "Tune", "50", 50, 1.0e-4f },
        { "Trigger Gain", "3 dB", 3, 1.0e-5f },
        { "Trim Start", "", 0, 0 },
        { "Trim Start", "abc", 0, 0 },
        { "Trim Start", "0.5", 0.5f, 1.0e-6f },
        // Switches: their own words, spaced or not, or a number.
        { "Mute", "ON", 1, 0 },
        { "Mute", "on", 1, 0 },
        { "Mute", "O N", 1, 0 },
        { "Mute", "1", 1, 0 },
        { "Mute", "OFF", 0, 0 },
        { "Mute", "0", 0, 0 },
        { "Mute", "", 0, 0 },
        { "Mute", "yes", 0, 0 },
        { "Delay Bypass", "bypassed", 1, 0 },
        { "Delay Bypass", "on", 0, 0 },
        { "Bypass", "BYPASSED", 1, 0 },
        { "Trigger", "fire", 1, 0 },
        { "Trigger", "TRIG", 1, 0 },
        { "Trigger", "0.7", 1, 0 },
        { "Trigger", "0.2", 0, 0 },
        { "Dump Info", " ", 0, 0 },
        { "Dump Info", "1", 1, 0 },
        { "Gain 20dB In", "+20 dB", 1, 0 },
        { "Gain 20dB In", "20", 1, 0 },
        { "Gain 20dB Aux", "0 dB", 0, 0 },
        { "Hold Cut on Release", "play out", 0, 0 },
        { "Hold Cut on Release", "cut", 1, 0 },
        // Choices: the entry, a short form, or an index.
        { "Delay Multiply", "8x", 3, 0 },
        { "Delay Multiply", "8", 3, 0 },
        { "Delay Multiply", "3", 0, 0 },
        { "RAM", "2048", 1, 0 },
        { "RAM", "1", 1, 0 },
        { "RAM", "256 ms", 0, 0 },
        { "Algorithm", "ping-pong", 4, 0 },
        { "Algorithm", "Ping - Pong", 4, 0 },
        { "Algorithm", "4", 4, 0 },
        { "Algorithm", "9", 5, 0 },
        { "Algorithm", "nonsense", 0, 0 },
        { "LFO Shape", "sine", 3, 0 },
        { "Trigger Mode", "solo", 1, 0 },
        { "Emulation", "modern", 1, 0 },
        { "Outputs", "separate", 1, 0 },
        { "Grid Subdivision", "1/8 T", 12, 0 },
        { "Grid Subdivision", "8t", 12, 0 },
        { "Grid Subdivision", "13", 0, 0 },
        { "Grid Subdivision", "4", 7, 0 },
        { "Grid Subdivision", "4d", 5, 0 },
        { "Grid Subdivision", "16T", 15, 0 },
    };

    // Decoding as UTF-8 matters for the infinity sign and both spellings of micro; read byte by
    // byte they would be other characters.
    for (auto& c : cases)
        EXPECT_NEAR (parse (c.parameter, juce::String::fromUTF8 (c.text)), c.value, c.tolerance)
            << c.parameter << " typed as \"" << c.text << "\"";
}

// Parsing has to use the same RAM and sync settings as the display, so these cases mirror
// TextsThatFollowOtherParameters.
TEST_F (HostParameters, TypedTextsThatFollowOtherParameters)
{
    set ("RAM", 1);
    // At the large RAM, step 66 stands for 250 x 8 = 2000 ms. At the small one the same text would
    // stop at step 67.
    EXPECT_EQ (parse ("Delay A", "2 s"), 66) << "2000 ms at the 2048 ms RAM";
    EXPECT_EQ (parse ("Delay A", "1.5 s"), 64) << "1600 ms is the nearest step to 1500 ms";
    EXPECT_EQ (parse ("Delay B", "1024 ms"), 60);

    set ("Delay Sync", 1);
    // Where steps share a note, the lower one is expected: "1/4" gives 40 although 43 shows it
    // too, and "1/1 D" gives 66, not 67. A time in ms is not understood under sync and lands on
    // step 1, as nonsense does.
    const ParseCase synced[] = {
        { "Delay A", "1/16", 18, 0 },
        { "Delay A", "16T", 11, 0 },
        { "Delay A", "16", 18, 0 },
        { "Delay A", "1/4", 40, 0 },
        { "Delay A", "4", 40, 0 },
        { "Delay A", "8t", 22, 0 },
        { "Delay B", "1/1 D", 66, 0 },
        { "Delay B", "nonsense", 1, 0 },
        { "Delay B", "250 ms", 1, 0 },
    };
    for (auto& c : synced)
        EXPECT_EQ (parse (c.parameter, c.text), c.value) << c.parameter << " typed as \"" << c.text << "\" under Delay Sync";

    // Typing "250 ms" gave step 1 under sync. With both switches back it must give 66 again.
    set ("Delay Sync", 0);
    set ("RAM", 0);
    EXPECT_EQ (parse ("Delay A", "250 ms"), 66);

    set ("LFO Sync", 1);
    // A text with its unit keeps its meaning under sync, so "2.5 Hz" is still 2.5, while a bare
    // "3" goes to the top rate and not to 3 Hz. The tolerance is wider for the larger rates, where
    // the skewed mapping loses more precision.
    const ParseCase lfo[] = {
        { "LFO Rate", "1/1 D", 0.1f, 1.0e-4f },
        { "LFO Rate", "1/1", 0.11f, 1.0e-4f },
        { "LFO Rate", "1/4", 5.95f, 1.0e-3f },
        { "LFO Rate", "1/64", 256, 1.0e-3f },
        { "LFO Rate", "3", 256, 1.0e-3f },
        { "LFO Rate", "2.5 Hz", 2.5f, 1.0e-4f },
    };
    for (auto& c : lfo)
        EXPECT_NEAR (parse (c.parameter, c.text), c.value, c.tolerance) << "LFO Rate typed as \"" << c.text << "\" under LFO Sync";

    // Every note value typed under sync shows itself again.
    for (auto& division : { "1/1 D", "1/2", "1/4 T", "1/16", "1/32 T", "1/64" })
    {
        // Stays in normalised values throughout, so neither the table's range nor its snapping can
        // hide a mismatch between parser and display. LFO Sync is still on from above.
        const float normalised = plugin->valueForText (indexOf ("LFO Rate"), division);
        EXPECT_EQ (plugin->text (indexOf ("LFO Rate"), normalised), division);
    }
}

// Follows a change from the host into the instance, then through a saved state into a second one.
TEST_F (HostParameters, HostChangesReachTheProcessorAndItsState)
{
    set ("Delay A", 34);
    set ("Algorithm", 4);
    set ("Mute", 1);
    set ("Mute Output A", 1);
    set ("Pan B", -0.5f);

    // The text is asked of the instance without passing a value, so it shows that the change
    // arrived: step 34 reads "50 ms".
    EXPECT_EQ (plugin->currentText (indexOf ("Delay A")), "50 ms");
    EXPECT_EQ (plugin->currentText (indexOf ("Algorithm")), "Ping-Pong");
    EXPECT_EQ (plugin->currentText (indexOf ("Mute")), "ON");
    EXPECT_EQ (plugin->currentText (indexOf ("Mute Output A")), "ON");

    const auto saved = plugin->state();
    ASSERT_GT (saved.getSize(), 0u);

    auto other = q57hosttest::loadPlugin();
    ASSERT_NE (other, nullptr);
    // Proves that the second instance starts elsewhere, so the matches below must come from the
    // restored state.
    EXPECT_EQ (other->currentText (indexOf ("Delay A")), "128 ms");
    other->setState (saved);

    // Mute was set as well but is left out, because it is expected to differ after the restore.
    for (auto* name : { "Delay A", "Algorithm", "Mute Output A", "Pan B" })
        EXPECT_NEAR (other->value (indexOf (name)), plugin->value (indexOf (name)), 1.0e-6f) << name;
    // -0.5 is half way to the left, so the restored value also has to produce the right text.
    EXPECT_EQ (other->currentText (indexOf ("Pan B")), "L50");
    // A restored state never starts muted or holding.
    EXPECT_EQ (other->currentText (indexOf ("Mute")), "OFF");
}
} // namespace
// clang-format on
