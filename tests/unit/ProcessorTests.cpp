/*
 * Exercises the processor in-process, along with the parameter tables, the global settings file
 * and the user folder paths it depends on. The processor tests build their own PluginProcessor,
 * feed it through parameterChanged, the parameter tree or processBlock, and read back the mirrors,
 * the audio core's trigger state or the output buffer. Tests that process audio call prepareToPlay
 * first, and the settings test writes its value before construction because the processor picks it
 * up there. The settings file and the environment variables are shared by the whole process, so a
 * value left behind by one test can be seen by another.
 */
#include "core/GlobalSettings.h"
#include "core/ParameterTable.h"
#include "core/PluginProcessor.h"
#include "core/UserFolders.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// The order is the host order: position i here must be parameter i of the processor. A new
// parameter needs its id at the same position in this list, and the expected count of 59 has to
// rise with it.
const juce::StringArray& allIds()
{
    using namespace q57::ids;
    static const juce::StringArray list {
        delayA, delayB, delaySync, adjust, multiply, ram, algo, inMixIn, inMixAux, recircA,
        recircB, inMixMaster, outMixIn, outMixAux, outMixA, outMixB, outMixMaster, panA, panB,
        rolloffA, rolloffB, phaseIn, phaseA, phaseB, lfoDepth, lfoRate, lfoShape, lfoSync, pitch,
        tune, snapMode, reverse, triggerFire, triggerMode, trigGain, trigSend, hold, mute, holdCut,
        muteOutA, muteOutB, delayBypass, sidechain, bypass, infoDump, trimStart, trimEnd, glHold,
        glMute, glTrimStart, glTrimEnd, glTrigger, gridSubdiv, emulation, lowCutA, lowCutB, inGain,
        auxGain, outputs
    };
    return list;
}

} // namespace

TEST (Vocabulary, IdsAreDistinctAndKindsFollowTheirSuffix)
{
    PluginProcessor processor;
    const auto& params = processor.getParameters();
    // The loop below walks allIds(), so without this count an extra parameter at the end of the
    // processor's list would go unnoticed.
    ASSERT_EQ (params.size(), 59);

    juce::StringArray seen;
    for (int i = 0; i < allIds().size(); ++i)
    {
        const auto& id = allIds()[i];
        EXPECT_TRUE (id.startsWith ("vl_q57_")) << id;
        EXPECT_TRUE (id.endsWith ("_s") || id.endsWith ("_b")) << id;
        EXPECT_FALSE (seen.contains (id)) << id;
        seen.add (id);

        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->paramID, id) << "host order differs at " << i;
        // Type and suffix must agree both ways: a bool parameter without "_b" fails, and so does
        // "_b" on a parameter of another type.
        const bool isBool = dynamic_cast<juce::AudioParameterBool*> (params[i]) != nullptr;
        EXPECT_EQ (isBool, id.endsWith ("_b")) << id;
    }
}

// The fixed tables are checked where they are built: 67 rising steps from
// 1 to 256 ms, one beat length per grid subdivision.
static_assert (q57::kDelayStepsMsTable.size() == 67);
static_assert (q57::kDelayStepsMsTable.front() == 1 && q57::kDelayStepsMsTable.back() == 256);
// The lambda is called on the spot so that a loop can run at compile time. The >= refuses equal
// neighbours as well as falling ones, so a repeated step stops the build.
static_assert ([] {
    for (size_t i = 1; i < q57::kDelayStepsMsTable.size(); ++i)
        if (q57::kDelayStepsMsTable[i - 1] >= q57::kDelayStepsMsTable[i])
            return false;
    return true;
}());
static_assert (q57::kNoteDivisionBeats.size() == 19);

TEST (Vocabulary, TablesHaveTheirShape)
{
    // The JUCE-side copies follow the tables.
    ASSERT_EQ (q57::kDelayStepsMs.size(), (int) q57::kDelayStepsMsTable.size());
    for (int i = 0; i < q57::kDelayStepsMs.size(); ++i)
        EXPECT_EQ (q57::kDelayStepsMs[i], q57::kDelayStepsMsTable[(size_t) i]) << i;

    ASSERT_EQ (q57::kGridSubdivisionChoices.size(), (int) q57::kNoteDivisionBeats.size());
    // The text and the number at one index must describe the same length: a sixteenth note is a
    // quarter of a quarter-note beat, hence 0.25.
    EXPECT_EQ (q57::kGridSubdivisionChoices[13], "1/16");
    EXPECT_DOUBLE_EQ (q57::kNoteDivisionBeats[13], 0.25);
    EXPECT_TRUE (q57::kMultiplyChoices[4].isEmpty());
}

TEST (ParameterTable, NamesAndDefaultsFollowTheTable)
{
    PluginProcessor processor;

    // The value is in the parameter's own units, not the host's 0 to 1 range, which is why the
    // default goes through convertFrom0to1 before it is compared.
    struct Case
    {
        juce::String id;
        const char* name;
        float value;
    };
    const Case cases[] = {
        { q57::ids::delayA, "Delay A", 60.0f },
        { q57::ids::delayB, "Delay B", 67.0f },
        { q57::ids::lfoShape, "LFO Shape", 1.0f },
        { q57::ids::gridSubdiv, "Grid Subdivision", 13.0f },
        { q57::ids::trimEnd, "Trim End", 1.0f },
        { q57::ids::trimStart, "Trim Start", 0.0f },
        { q57::ids::panA, "Pan A", -1.0f },
        { q57::ids::panB, "Pan B", 1.0f },
        { q57::ids::inMixIn, "Input Mix In", 0.75f },
        { q57::ids::inMixMaster, "Input Mix Master", 0.75f },
        { q57::ids::outMixIn, "Output Mix In", 0.593f },
        { q57::ids::outMixAux, "Output Mix Aux", 0.593f },
        { q57::ids::outMixA, "Output Mix A", 0.8f },
        { q57::ids::outMixB, "Output Mix B", 0.6f },
        { q57::ids::rolloffA, "Rolloff A", 15000.0f },
        { q57::ids::lowCutB, "Low Cut B", 20.0f },
        { q57::ids::lfoRate, "LFO Rate", 1.0f },
        { q57::ids::holdCut, "Hold Cut on Release", 0.0f },
        { q57::ids::auxGain, "Gain 20dB Aux", 0.0f },
        { q57::ids::outputs, "Outputs", 0.0f },
    };

    for (auto& c : cases)
    {
        auto* param = processor.getParameterTree().getParameter (c.id);
        ASSERT_NE (param, nullptr) << c.id;
        EXPECT_EQ (param->getName (100), juce::String (c.name));
        EXPECT_NEAR (param->convertFrom0to1 (param->getDefaultValue()), c.value, 1e-4f) << c.id;
        // The mirror must hold the default straight after construction, as no parameterChanged
        // call has been made here to fill it.
        EXPECT_NEAR (processor.mirrorAt (q57::parameterIndexOf (c.id)).get(), c.value, 1e-4f) << c.id;
    }

    // Switches need no rows in the table above: each bool parameter has to start off. The cast
    // gives null for the other types, which are skipped.
    for (auto* p : processor.getParameters())
    {
        auto* b = dynamic_cast<juce::AudioParameterBool*> (p);
        if (b != nullptr)
        {
            EXPECT_FALSE (b->get()) << b->paramID;
        }
    }
}

TEST (ParameterTable, RangesSnapAsSpecified)
{
    PluginProcessor processor;
    auto* lfoRate = processor.getParameterTree().getParameter (q57::ids::lfoRate);
    // Halfway gives 0.1 + 255.9 x 0.0625 = 16.09375, which the 0.01 step rounds to 16.09.
    const float raw = 0.1f + 255.9f * std::pow (0.5f, 4.0f);
    EXPECT_NEAR (lfoRate->convertFrom0to1 (0.5f), std::round (raw / 0.01f) * 0.01f, 1e-3f);

    auto* depth = processor.getParameterTree().getParameter (q57::ids::lfoDepth);
    // The three points fit two squared curves that meet at 0.1 in the middle: 0.1 x 0.5 x 0.5 =
    // 0.025 a quarter of the way up, and 0.1 + 0.9 x 0.5 x 0.5 = 0.325 at three quarters. The last
    // check runs the middle point backwards.
    EXPECT_NEAR (depth->convertFrom0to1 (0.5f), 0.1f, 1e-6f);
    EXPECT_NEAR (depth->convertFrom0to1 (0.25f), 0.025f, 1e-4f);
    EXPECT_NEAR (depth->convertFrom0to1 (0.75f), 0.325f, 1e-4f);
    EXPECT_NEAR (depth->convertTo0to1 (0.1f), 0.5f, 1e-5f);

    for (auto id : { q57::ids::rolloffA, q57::ids::lowCutA })
    {
        auto* p = processor.getParameterTree().getParameter (id);
        for (float proportion : { 0.1f, 0.33f, 0.77f })
        {
            // A value that equals its own rounding is on a whole-number step, so the check needs
            // no copy of the range's curve.
            const float v = p->convertFrom0to1 (proportion);
            EXPECT_FLOAT_EQ (v, std::round (v)) << id;
        }
    }
}

TEST (ParameterChanged, NonFiniteValuesNeverReachAMirror)
{
    PluginProcessor processor;
    const float inf = std::numeric_limits<float>::infinity();
    auto* panA = processor.getParameterTree().getParameter (q57::ids::panA);
    const auto& adjust = processor.getMirrors().adjust;

    // A parameter left non-finite is repaired by the next run of the repair
    // timer only after a non-finite value was seen.
    auto repairRuns = [&] {
        // The NaN planted in Pan A is a probe: it is gone after the run only if a repair was due.
        // Planting it must not itself count as a sighting, or the check below that expects no
        // repair would fail. The default is put back so that the next probe starts from a finite
        // value.
        panA->setValue (std::numeric_limits<float>::quiet_NaN());
        q57test::onMessageThread ([&] { processor.repairNonFiniteParameters(); });
        const bool repaired = std::isfinite (panA->getValue());
        panA->setValue (panA->getDefaultValue());
        return repaired;
    };

    for (float bad : { std::numeric_limits<float>::quiet_NaN(), inf, -inf })
    {
        processor.parameterChanged (q57::ids::adjust, bad);
        EXPECT_EQ (adjust.get(), 0.0f);
        EXPECT_TRUE (repairRuns()) << bad;
    }

    // The largest finite float marks the border: it must be stored unchanged and ask for no
    // repair. The false answer also shows that the earlier repairs used up their request.
    processor.parameterChanged (q57::ids::adjust, std::numeric_limits<float>::max());
    EXPECT_EQ (adjust.get(), std::numeric_limits<float>::max());
    EXPECT_FALSE (repairRuns()) << "the largest float is finite";

    // Ids match exactly, including case. An unknown id is ignored, so the mirror keeps the value
    // from above instead of taking 3.
    processor.parameterChanged ("vl_q57_nonsense_s", 3.0f);
    processor.parameterChanged ("VL_Q57_ADJUST_S", 3.0f);
    EXPECT_EQ (adjust.get(), std::numeric_limits<float>::max());
}

// The gap between two presses that fire the pad is max(3 x 512, 0.06 x
// 48000) = 2880 samples of processed audio.
TEST (ParameterChanged, TriggerGateAt48kWith512Block)
{
    PluginProcessor processor;
    // Three blocks of 512 are only 1536 samples, so at this rate the 0.06 s term decides the gap.
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
    const auto& core = processor.getAudioCore();

    juce::MidiBuffer midi;
    auto process = [&] (int samples) {
        juce::AudioBuffer<double> buffer (processor.getTotalNumOutputChannels(), samples);
        buffer.clear();
        processor.processBlock (buffer, midi);
    };

    process (10000);
    processor.parameterChanged (q57::ids::triggerFire, 1.0f);
    EXPECT_TRUE (core.isTriggerPending()) << "the first press passes";
    process (1); // the press is taken
    ASSERT_FALSE (core.isTriggerPending());

    processor.parameterChanged (q57::ids::triggerFire, 0.0f); // a release never fires
    EXPECT_FALSE (core.isTriggerPending());

    // The one-sample block that took the press already counts towards the gap: 1 + 2878 = 2879,
    // one short of the limit.
    process (2879 - 1);
    processor.parameterChanged (q57::ids::triggerFire, 1.0f);
    EXPECT_FALSE (core.isTriggerPending()) << "2879 samples after the last press";

    // The refused press did not restart the gap, so a single further sample is enough. No release
    // is sent between these presses either: a value of 1 counts as a press even after another 1.
    process (1);
    processor.parameterChanged (q57::ids::triggerFire, 1.0f);
    EXPECT_TRUE (core.isTriggerPending()) << "2880 samples after it";
    process (1);
    processor.parameterChanged (q57::ids::triggerFire, 1.0f);
    EXPECT_FALSE (core.isTriggerPending()) << "and the gap starts again from there";
}

TEST (ParameterChanged, TriggerBeforePrepareAlwaysPasses)
{
    PluginProcessor processor;
    EXPECT_EQ (processor.getAudioCore().settleGap(), 0) << "nothing prepared: no gap to wait for";
    processor.parameterChanged (q57::ids::triggerFire, 1.0f);
    EXPECT_TRUE (processor.getAudioCore().isTriggerPending());
}

TEST (ParameterChanged, DelayBypassClearRequestFollowsTheMode)
{
    PluginProcessor processor;
    struct Step
    {
        float keepRunning;
        float value;
        float expected;
    };
    // The rows are one sequence on one processor, so their order matters: each starts from the
    // bypass state the row before it left. The third row has keep-running on, yet the request
    // stays at 1 because bypass did not change. The fourth turns bypass off so that the fifth is a
    // real switch-on.
    const Step steps[] = {
        { 0.0f, 0.0f, 0.0f }, // off -> off
        { 0.0f, 1.0f, 1.0f }, // off -> on, clear-buffer mode
        { 1.0f, 1.0f, 1.0f }, // on -> on leaves it
        { 0.0f, 0.0f, 0.0f }, // on -> off
        { 1.0f, 1.0f, 0.0f }, // off -> on, keep-running mode
    };
    for (auto& step : steps)
    {
        // The mode is set before the parameter change because the request is decided when bypass
        // switches on.
        processor.bypassKeepRunning.set (step.keepRunning);
        processor.parameterChanged (q57::ids::delayBypass, step.value);
        EXPECT_EQ (processor.delayBypassClearRequest.get(), step.expected);
        EXPECT_EQ (processor.getMirrors().delayBypass.get(), step.value);
    }
}

TEST (Processor, FixedAnswers)
{
    PluginProcessor processor;
    EXPECT_EQ (processor.getName(), "Q57 Skelmar");
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getTailLengthSeconds(), 8.0);
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_TRUE (processor.getProgramName (0).isEmpty());
    processor.changeProgramName (0, "x");
    EXPECT_TRUE (processor.getProgramName (0).isEmpty());
    // This compares pointers: the bypass offered to the host must be the very parameter in the
    // tree, so that both share one value.
    EXPECT_EQ (processor.getBypassParameter(), processor.getParameterTree().getParameter (q57::ids::bypass));
    EXPECT_TRUE (processor.supportsDoublePrecisionProcessing());
    // Double precision is already selected on a new processor; the test never asks for it.
    EXPECT_TRUE (processor.isUsingDoublePrecision());
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_TRUE (processor.isWindowWidthUnset());
}

TEST (Processor, BusLayoutRules)
{
    PluginProcessor processor;
    using Set = juce::AudioChannelSet;
    const Set none = Set::disabled(), mono = Set::mono(), stereo = Set::stereo(),
              three = Set::createLCR();

    struct Case
    {
        Set in, out, echo, side;
        bool accepted;
    };
    // In the accepted rows main input and output are the same, mono or stereo. The echo bus may be
    // off, stereo or as wide as the main output, so mono echo passes with a mono main but not with
    // a stereo one. The sidechain may be off, mono or stereo whatever the main width is.
    const Case cases[] = {
        { mono, mono, stereo, none, true },
        { stereo, stereo, stereo, none, true },
        { stereo, stereo, none, none, true },
        { mono, mono, mono, none, true },
        { stereo, stereo, mono, none, false },
        { stereo, mono, none, none, false },
        { mono, stereo, none, none, false },
        { three, three, none, none, false },
        { none, stereo, none, none, false },
        { stereo, stereo, stereo, mono, true },
        { stereo, stereo, stereo, stereo, true },
        { mono, mono, none, stereo, true },
        { stereo, stereo, stereo, three, false },
    };

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        // Bus order is fixed by position: index 0 is the main bus and index 1 the sidechain or the
        // echo. A disabled bus is still added, as an empty set.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (cases[i].in);
        layout.inputBuses.add (cases[i].side);
        layout.outputBuses.add (cases[i].out);
        layout.outputBuses.add (cases[i].echo);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), cases[i].accepted) << "case " << i;
    }

    // The checks above only ask about layouts and apply none, so these are still the defaults from
    // construction.
    const auto defaults = processor.getBusesLayout();
    EXPECT_EQ (defaults.getMainInputChannelSet(), stereo);
    EXPECT_EQ (defaults.getMainOutputChannelSet(), stereo);
    EXPECT_EQ (processor.getBus (false, 1)->getName(), "Echo");
    EXPECT_TRUE (processor.getBus (false, 1)->isEnabled());
    EXPECT_EQ (processor.getBus (true, 1)->getName(), "Sidechain");
    EXPECT_FALSE (processor.getBus (true, 1)->isEnabled());
}

// With Bypass on from the start the processor passes the input through
// exactly (the engine's echoes and noise are not in the path), cut into
// sub-blocks, with non-finite input samples zeroed.
TEST (Processor, PassesAudioThroughInSubBlocksAndZeroesNonFiniteInput)
{
    PluginProcessor processor;
    processor.getParameterTree().getParameter (q57::ids::bypass)->setValueNotifyingHost (1.0f);
    processor.setRateAndBufferSizeDetails (48000.0, 64);
    processor.prepareToPlay (48000.0, 64);

    const int channels = processor.getTotalNumOutputChannels();
    juce::AudioBuffer<float> buffer (channels, 1000);
    buffer.clear();
    juce::Random rng (7);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 1000; ++i)
            buffer.setSample (ch, i, rng.nextFloat() * 2.0f - 1.0f);
    // With pieces of 64 samples, sample 10 lies in the first and sample 700 in the eleventh (640
    // to 703), so the zeroing is tested beyond the start of the buffer. The 1000 samples also
    // leave a short last piece of 40.
    buffer.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample (1, 700, -std::numeric_limits<float>::infinity());
    // Copied before processing, because processBlock overwrites its buffer in place.
    juce::AudioBuffer<float> expected (buffer);
    expected.setSample (0, 10, 0.0f);
    expected.setSample (1, 700, 0.0f);

    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi); // larger than prepared: cut into sub-blocks

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), expected.getSample (ch, i)) << ch << "/" << i;
    // The counter must add up the sub-blocks to the full length of the host's block.
    EXPECT_EQ (processor.getAudioCore().samplesProcessed(), 1000);
}

TEST (GlobalSettings, BypassModeIsExactlyOne)
{
    struct Case
    {
        int stored;
        float mirror;
    };
    // The stored 2 shows that the mode is compared with 1 and not merely tested for non-zero. The
    // 0 has to come last, since it is the value the file check below expects to find.
    for (auto c : { Case { 2, 0.0f }, Case { 1, 1.0f }, Case { 0, 0.0f } })
    {
        ASSERT_TRUE (q57::writeGlobalSetting (q57::settingsKeys::bypassKeepRunning, c.stored));
        // Constructed after the write, since the mirror is compared without any later reload.
        PluginProcessor processor;
        EXPECT_EQ (processor.bypassKeepRunning.get(), c.mirror) << c.stored;
    }
    const auto file = q57::settingsFolder().getChildFile ("Q57 Skelmar_Globals.settings");
    EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();
    auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("PROPERTIES"));
    auto* value = xml->getChildByAttribute ("name", "bypass_keep_running");
    ASSERT_NE (value, nullptr);
    EXPECT_EQ (value->getStringAttribute ("val"), "0");
}

TEST (UserFolders, XdgVariablesAreHonouredWhenAbsolute)
{
    const auto savedConfig = juce::String (std::getenv ("XDG_CONFIG_HOME"));
    const auto home = juce::String (std::getenv ("HOME"));

    // The folder functions must read the variable on every call: a cached answer would fail the
    // checks that follow each change.
    setenv ("XDG_CONFIG_HOME", "/tmp/q57-elsewhere", 1);
    EXPECT_EQ (q57::settingsFolder().getFullPathName(), "/tmp/q57-elsewhere/Veltrane/Q57 Skelmar/Settings");
    // A relative value is treated as if the variable were unset, so both cases end at .config
    // under the home folder.
    setenv ("XDG_CONFIG_HOME", "relative/path", 1);
    EXPECT_EQ (q57::userConfigHome().getFullPathName(), home + "/.config");
    unsetenv ("XDG_CONFIG_HOME");
    EXPECT_EQ (q57::userConfigHome().getFullPathName(), home + "/.config");
    // The environment belongs to the whole process, so later tests would otherwise resolve their
    // settings folder differently.
    setenv ("XDG_CONFIG_HOME", savedConfig.toRawUTF8(), 1);
}

TEST (UserFolders, ChildInsideRefusesEscapes)
{
    const juce::File root ("/tmp/q57-root");
    struct Case
    {
        const char* path;
        const char* expected;
    };
    // An empty expected path means refusal. Unusual paths are refused and not tidied up: "a//b"
    // and "a/./b" would stay inside the root but still give nothing. A "~" is refused at the start
    // of the path, where JUCE would read it as a home folder, but accepted later in a name.
    const Case cases[] = {
        { "a/b.txt", "/tmp/q57-root/a/b.txt" },
        { "~user", "" },
        { "../x", "" },
        { "a/../../x", "" },
        { "/etc/passwd", "" },
        { "a//b", "" },
        { "a\\b", "" },
        { "a/./b", "" },
        { "", "" },
        { "name\x01", "" },
        { "caf\xc3\xa9 ~ok", "/tmp/q57-root/caf\xc3\xa9 ~ok" },
    };
    // The paths are decoded as UTF-8 explicitly because the last row holds a two-byte character.
    for (auto& c : cases)
        EXPECT_EQ (q57::childInside (root, juce::String::fromUTF8 (c.path)).getFullPathName(),
                   juce::String::fromUTF8 (c.expected))
            << c.path;
}
