// The audio core seen from inside: parameter block, settle rules, bypass
// fade, transport following, MIDI scan and the message/audio exchange.

#include "core/ParameterTable.h"
#include "core/PluginProcessor.h"
#include "support/TestProcessor.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// A play head answering from plain fields that a test rewrites between blocks. Nothing advances by
// itself: a test that wants a moving transport sets ppq before each block, and an unchanged ppq
// reads as a transport standing still or jumping back.
struct FixedPlayHead final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! present)
            return {};
        PositionInfo info;
        // Tempo and position are filled in one by one, so a test can offer a position that says it
        // plays while its tempo and ppq stay empty Optionals. EchoBusAndTransportFields uses this
        // to reach the fallback values.
        if (hasBpm)
            info.setBpm (bpm);
        if (hasPpq)
            info.setPpqPosition (ppq);
        info.setIsPlaying (playing);
        return info;
    }

    bool present = true, hasBpm = true, hasPpq = true, playing = false;
    double bpm = 120.0, ppq = 0.0;
};

// A prepared processor with its timers stopped, so nothing drains behind a test's back.
struct Rig
{
    // The block size is the prepared maximum, not the size of later runs. The settling loop at the
    // end runs its first block unconditionally, because params tells about settling only once a
    // block has been processed; the limit of 100 blocks keeps a processor that never settles from
    // hanging the test.
    explicit Rig (int block = 512, double rate = 48000.0, bool echo = true)
    {
        processor.stopTimer (PluginProcessor::kQueueDrainTimer);
        processor.stopTimer (PluginProcessor::kRepairTimer);
        if (! echo)
        {
            // Only the second output bus is switched off, the rest of the layout stays. This comes
            // before prepareToPlay so that preparation already sees the final channel count.
            auto layout = processor.getBusesLayout();
            layout.outputBuses.getReference (1) = juce::AudioChannelSet::disabled();
            processor.setBusesLayout (layout);
        }
        // JUCE keeps rate and block size in the base class, and prepareToPlay does not store them
        // there itself. A host makes both calls, so the rig does too.
        processor.setRateAndBufferSizeDetails (rate, block);
        processor.prepareToPlay (rate, block);

        // Construction seeds the sound from the Default preset: let that settle.
        for (int i = 0; i < 100 && (i == 0 || processor.engine.params.settling); ++i)
            run (block);
    }

    // Processes one host block of silence in double precision. The buffer is as wide as the larger
    // of the two channel counts because JUCE processes in place. The length may exceed the
    // prepared size: run (1000) on a rig prepared for 512 goes through as sub-blocks of 512 and
    // 488.
    void run (int samples, juce::MidiBuffer midi = {})
    {
        juce::AudioBuffer<double> buffer (juce::jmax (processor.getTotalNumInputChannels(),
                                                      processor.getTotalNumOutputChannels()),
                                          samples);
        buffer.clear();
        processor.processBlock (buffer, midi);
    }

    // A reference into the live engine, not a snapshot: it shows what the last sub-block was given
    // and changes with the next run(). A mirror or mask set after a run is not visible here until
    // another block has been processed.
    const EngineParams& block() const { return processor.engine.params; }
    const AudioCore& core() const { return processor.getAudioCore(); }

    // Must stay declared before the reference below: members are initialised in declaration order,
    // and processor binds to what this one holds.
    q57test::OnMessageThread<PluginProcessor> made;
    PluginProcessor& processor = *made;
};

// A mirror set as the parameter listener sets it, the parameter untouched.
void setMirror (PluginProcessor& p, const juce::String& id, float value)
{
    // The value is in the parameter's own units, not 0 to 1 (Adjust takes 10.0f, a roll-off
    // 900.0f). Because the parameter keeps its old value, mirror and parameter can be made to
    // disagree on purpose.
    p.parameterChanged (id, value);
}

// A buffer with a single controller event, channels counted from 1. The position is a sample
// offset and may lie beyond the block it is sent with, which the test of late events relies on.
juce::MidiBuffer controller (int channel, int number, int value, int position = 0)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (channel, number, value), position);
    return midi;
}

// Keeps what the host would be told. It has no lock, so a test looks at it only after the work on
// the message thread has returned. Tests declare it after the rig, so it is destroyed first and
// has to be removed from the processor's listeners before the test ends.
struct ParameterChangeRecorder final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        // The value is normalised, 0 to 1, whatever the parameter's range: Adjust at its top of 50
        // arrives as 1.0.
        changes.push_back ({ index, value });
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    // Counting the beginnings is enough to tell how many separate edits the host saw; the ends are
    // not recorded.
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }

    std::vector<std::pair<int, float>> changes;
    int gestures = 0;
};
} // namespace

// Each row changes mirrors, the override mask or a latch, lets one short block pass and then looks
// at the parameter block the engine received.
TEST (AudioCore, ParameterBlockFollowsTheMirrors)
{
    struct Case
    {
        const char* what;
        std::function<void (PluginProcessor&)> set;
        std::function<bool (const EngineParams&)> check;
    };

    // Halves round away from zero: 3.5 gives 4, -3.5 gives -4 and delay 59.5 gives step 60, while
    // 2.4 gives 2. The grid choice 13.4 rounds to 13, a quarter of a beat. Multiply choices 2 and
    // 3 give factors 4 and 8. In the row for mask bit 11 the override wins over snapping, so pitch
    // is 0 and not 4.
    const Case cases[] = {
        { "4X gives factor 4", [] (auto& p) { setMirror (p, q57::ids::multiply, 2.0f); }, [] (auto& b) { return b.multiplyFactor == 4; } },
        { "8X gives factor 8", [] (auto& p) { setMirror (p, q57::ids::multiply, 3.0f); }, [] (auto& b) { return b.multiplyFactor == 8; } },
        { "Adjust +10 negated", [] (auto& p) { setMirror (p, q57::ids::adjust, 10.0f); }, [] (auto& b) { return b.adjustNegated == -10.0f; } },
        { "Adjust 0 gives -0", [] (auto& p) { setMirror (p, q57::ids::adjust, 0.0f); }, [] (auto& b) { return b.adjustNegated == 0.0f && std::signbit (b.adjustNegated); } },
        { "snap rounds 3.5 up", [] (auto& p) { setMirror (p, q57::ids::pitch, 3.5f); setMirror (p, q57::ids::snapMode, 1.0f); }, [] (auto& b) { return b.pitch == 4.0f; } },
        { "snap rounds -3.5 down", [] (auto& p) { setMirror (p, q57::ids::pitch, -3.5f); setMirror (p, q57::ids::snapMode, 1.0f); }, [] (auto& b) { return b.pitch == -4.0f; } },
        { "no snap keeps 3.5", [] (auto& p) { setMirror (p, q57::ids::pitch, 3.5f); }, [] (auto& b) { return b.pitch == 3.5f; } },
        { "mask bit 11 zeroes pitch", [] (auto& p) { setMirror (p, q57::ids::pitch, 3.5f); setMirror (p, q57::ids::snapMode, 1.0f); p.NeutralOverrideMask = 1u << 11; }, [] (auto& b) { return b.pitch == 0.0f; } },
        { "grid 13.4 gives 1/16", [] (auto& p) { setMirror (p, q57::ids::gridSubdiv, 13.4f); }, [] (auto& b) { return b.gridBeats == 0.25; } },
        { "mask 15 and 17", [] (auto& p) { setMirror (p, q57::ids::rolloffA, 900.0f); setMirror (p, q57::ids::lowCutA, 500.0f); p.NeutralOverrideMask = (1u << 15) | (1u << 17); },
          [] (auto& b) { return b.rolloffA == 15000.0f && b.lowCutA == 20.0f; } },
        { "mask 13 keeps normalised rate", [] (auto& p) { p.NeutralOverrideMask = 1u << 13; },
          [] (auto& b) { return b.lfoRate == 0.1f && b.lfoRateNormalised > 0.0f; } },
        { "delay steps round half away", [] (auto& p) { setMirror (p, q57::ids::delayA, 59.5f); setMirror (p, q57::ids::delayB, 2.4f); }, [] (auto& b) { return b.delayAStep == 60 && b.delayBStep == 2; } },
        { "input master neutral", [] (auto& p) { p.NeutralOverrideMask = 1u << 2; }, [] (auto& b) { return b.inMixMaster == 0.487f; } },
        { "delay bypass clear latch", [] (auto& p) { p.parameterChanged (q57::ids::delayBypass, 1.0f); }, [] (auto& b) { return b.delayBypass && b.delayBypassClear; } },
    };

    for (auto& c : cases)
    {
        // A fresh rig for each row, since mirrors, mask and latches would otherwise carry over
        // into the next one.
        Rig rig;
        c.set (rig.processor);
        // The mirrors are read into the parameter block while a block is processed, so without
        // this run the check would see the old values.
        rig.run (64);
        EXPECT_TRUE (c.check (rig.block())) << c.what;
        // The same mirror reached by table index and by name. If the table's order and the named
        // fields drifted apart, the two reads would differ.
        EXPECT_FLOAT_EQ (rig.processor.mirrorAt (q57::parameterIndexOf (q57::ids::adjust)).get(),
                         rig.processor.getMirrors().adjust.get());
    }
}

// Every control the panel can hold at its neutral value: its bit of the mask
// gives the engine that value, and only while the bit is set.
TEST (AudioCore, NeutralOverridesGiveEachControlItsNeutralValue)
{
    // The field is a pointer to member, so one loop can read a different float of EngineParams for
    // each row. Every setting differs from its neutral value; a row where they were equal could
    // not show whether the mask acted.
    struct Case
    {
        int bit;
        const juce::String& id;
        float setting;
        float EngineParams::*field;
        float neutral;
    };
    // Bits 0 to 20 without bit 12, Adjust, whose engine field has the opposite sign and is checked
    // after the loop. Pitch uses the whole number 3.0, which snapping would leave as it is.
    const Case cases[] = {
        { 0, q57::ids::inMixIn, 0.9f, &EngineParams::inMixIn, 0.0f },
        { 1, q57::ids::inMixAux, 0.9f, &EngineParams::inMixAux, 0.0f },
        { 2, q57::ids::inMixMaster, 0.9f, &EngineParams::inMixMaster, 0.487f },
        { 3, q57::ids::outMixIn, 0.9f, &EngineParams::outMixIn, 0.0f },
        { 4, q57::ids::outMixAux, 0.9f, &EngineParams::outMixAux, 0.0f },
        { 5, q57::ids::outMixA, 0.9f, &EngineParams::outMixA, 0.0f },
        { 6, q57::ids::outMixB, 0.9f, &EngineParams::outMixB, 0.0f },
        { 7, q57::ids::outMixMaster, 0.3f, &EngineParams::outMixMaster, 1.0f },
        { 8, q57::ids::panA, 0.5f, &EngineParams::panA, 0.0f },
        { 9, q57::ids::panB, 0.5f, &EngineParams::panB, 0.0f },
        { 10, q57::ids::tune, 50.0f, &EngineParams::tune, 0.0f },
        { 11, q57::ids::pitch, 3.0f, &EngineParams::pitch, 0.0f },
        { 13, q57::ids::lfoRate, 5.0f, &EngineParams::lfoRate, 0.1f },
        { 14, q57::ids::lfoDepth, 0.5f, &EngineParams::lfoDepth, 0.0f },
        { 15, q57::ids::rolloffA, 900.0f, &EngineParams::rolloffA, 15000.0f },
        { 16, q57::ids::rolloffB, 900.0f, &EngineParams::rolloffB, 15000.0f },
        { 17, q57::ids::lowCutA, 500.0f, &EngineParams::lowCutA, 20.0f },
        { 18, q57::ids::lowCutB, 500.0f, &EngineParams::lowCutB, 20.0f },
        { 19, q57::ids::recircA, 0.5f, &EngineParams::recircA, 0.0f },
        { 20, q57::ids::recircB, 0.5f, &EngineParams::recircB, 0.0f },
    };

    Rig rig;
    for (const auto& c : cases)
    {
        setMirror (rig.processor, c.id, c.setting);
        // The rig is shared by all rows, so the bit of the row before has to be cleared first.
        // This block also proves that the setting gets through when no bit is set.
        rig.processor.NeutralOverrideMask = 0;
        rig.run (64);
        EXPECT_EQ (rig.block().*c.field, c.setting) << c.id;
        rig.processor.NeutralOverrideMask = 1u << c.bit;
        rig.run (64);
        EXPECT_EQ (rig.block().*c.field, c.neutral) << "bit " << c.bit;
    }

    // Adjust reaches the engine negated, so its neutral arrives as -0.
    setMirror (rig.processor, q57::ids::adjust, 10.0f);
    rig.processor.NeutralOverrideMask = 1u << 12;
    rig.run (64);
    // This comparison passes for 0 and for -0 alike, so the sign needs the check that follows.
    EXPECT_EQ (rig.block().adjustNegated, 0.0f);
    EXPECT_TRUE (std::signbit (rig.block().adjustNegated));
    EXPECT_EQ (rig.processor.getMirrors().adjust.get(), 10.0f) << "the mirror keeps the setting";
}

// Before its first block the engine holds the block of a new instance: every
// control at its parameter's default, no transport, no Echo bus.
TEST (AudioCore, ANewInstanceGivesTheEngineTheBlockOfTheDefaults)
{
    // Made without a Rig, whose constructor prepares the processor and runs blocks; here the
    // parameter block has to be seen before either has happened.
    q57test::OnMessageThread<PluginProcessor> made;
    auto& processor = *made;
    const auto& block = processor.engine.params;

    struct Case
    {
        float EngineParams::*field;
        float expected;
    };
    // Compared exactly, not within a tolerance: a default that went to 0..1 and back with a
    // rounding error would show here.
    const Case floats[] = {
        { &EngineParams::inMixIn, 0.75f },
        { &EngineParams::inMixAux, 0.0f },
        { &EngineParams::inMixMaster, 0.75f },
        { &EngineParams::outMixIn, 0.593f },
        { &EngineParams::outMixAux, 0.593f },
        { &EngineParams::outMixA, 0.8f },
        { &EngineParams::outMixB, 0.6f },
        { &EngineParams::outMixMaster, 1.0f },
        { &EngineParams::panA, -1.0f },
        { &EngineParams::panB, 1.0f },
        { &EngineParams::rolloffA, 15000.0f },
        { &EngineParams::lowCutB, 20.0f },
        { &EngineParams::lfoRate, 1.0f },
        { &EngineParams::trimStart, 0.0f },
        { &EngineParams::trimEnd, 1.0f },
        { &EngineParams::glideTimeMs, 150.0f },
        { &EngineParams::pitch, 0.0f },
    };
    for (const auto& c : floats)
        EXPECT_EQ (block.*c.field, c.expected);

    // Whole-number and flag fields, which the table of floats cannot hold. A first Echo channel of
    // -1 together with a count of 0 stands for no Echo bus.
    EXPECT_EQ (block.delayAStep, 60);
    EXPECT_EQ (block.delayBStep, 67);
    EXPECT_EQ (block.multiplyFactor, 1);
    EXPECT_EQ (block.lfoShape, 1);
    EXPECT_EQ (block.gridBeats, 0.25);
    EXPECT_EQ (block.bpm, 120.0);
    EXPECT_EQ (block.echoFirstChannel, -1);
    EXPECT_EQ (block.echoChannelCount, 0);
    EXPECT_FALSE (block.hold || block.mute || block.delayBypass || block.trigger || block.hostPlaying);
    // The same control in two scales: lfoRate holds 1.0 in its own units, while this field holds
    // the normalised position, which is what getDefaultValue returns.
    EXPECT_FLOAT_EQ (block.lfoRateNormalised, processor.getParameterTree().getParameter (q57::ids::lfoRate)->getDefaultValue());
}

TEST (AudioCore, EchoBusAndTransportFields)
{
    {
        // Without an Echo bus the Outputs setting has nothing to separate, so outputsSeparate
        // stays false although the mirror says 1. No play head is set either, which leaves tempo
        // at 120, position at 0 and the transport stopped.
        Rig rig (512, 48000.0, false);
        setMirror (rig.processor, q57::ids::outputs, 1.0f);
        rig.run (64);
        EXPECT_EQ (rig.block().echoFirstChannel, -1);
        EXPECT_EQ (rig.block().echoChannelCount, 0);
        EXPECT_FALSE (rig.block().outputsSeparate);
        EXPECT_EQ (rig.processor.echoBusActive.load(), 0);
        EXPECT_EQ (rig.block().bpm, 120.0);
        EXPECT_EQ (rig.block().ppqPosition, 0.0);
        EXPECT_FALSE (rig.block().hostPlaying);
    }
    {
        Rig rig;
        setMirror (rig.processor, q57::ids::outputs, 1.0f);
        FixedPlayHead head;
        // A host that reports playing but neither tempo nor position: the two missing values fall
        // back to 120 and 0, while the playing flag is still taken over.
        head.hasBpm = false;
        head.hasPpq = false;
        head.playing = true;
        rig.processor.setPlayHead (&head);
        rig.run (64);
        // The Echo channels follow the stereo main output, channels 0 and 1, so they start at 2.
        EXPECT_EQ (rig.block().echoFirstChannel, 2);
        EXPECT_EQ (rig.block().echoChannelCount, 2);
        EXPECT_TRUE (rig.block().outputsSeparate);
        EXPECT_EQ (rig.block().bpm, 120.0);
        EXPECT_EQ (rig.block().ppqPosition, 0.0);
        EXPECT_TRUE (rig.block().hostPlaying);
        // The head is declared after the rig and dies before it, so the processor must let go of
        // the pointer first.
        rig.processor.setPlayHead (nullptr);
    }
    {
        // The second sub-block's position carries the beat offset of its start.
        Rig rig (512);
        FixedPlayHead head;
        head.bpm = 90.0;
        head.ppq = 8.0;
        rig.processor.setPlayHead (&head);
        // Split into 512 and 488 samples. The second part starts 512 / 48000 s later, at 90 beats
        // a minute 0.016 of a beat, so the position seen is 8.016.
        rig.run (1000);
        EXPECT_NEAR (rig.block().ppqPosition, 8.0 + 512.0 / 48000.0 * 90.0 / 60.0, 1e-12);
        EXPECT_EQ (rig.block().bpm, 90.0);
        rig.processor.setPlayHead (nullptr);
    }
}

// Follows two flags: stateJump marks the block that meets the change, settling stays up for a
// while after it. The host blocks are 512 samples in both rounds; only the prepared size differs,
// and with it the length of the settling.
TEST (AudioCore, SettleRulesAfterASnapshotBetweenSubBlocks)
{
    for (int prepared : { 512, 2048 })
    {
        Rig rig (prepared);
        rig.run (512);
        EXPECT_FALSE (rig.block().settling);

        // A busy span that opens and closes between two blocks. No block runs inside it, yet the
        // next one must still notice that it happened.
        rig.processor.beginStateBusy();
        rig.processor.endStateBusy();

        rig.run (512);
        EXPECT_TRUE (rig.block().settling);
        EXPECT_TRUE (rig.block().stateJump);
        // Prepared for 512 the count is 2880 samples, 60 ms at 48 kHz; prepared for 2048 it is
        // 6144, three prepared blocks. The block that carried the jump has not been taken off: the
        // full count is still left after it.
        EXPECT_EQ (rig.core().settleSamplesLeft(), prepared == 512 ? 2880 : 6144);

        int settlingOnly = 0;
        // The limit of 20 only ends the loop if settling never stops; the expected counts lie well
        // below it.
        for (int i = 0; i < 20; ++i)
        {
            rig.run (512);
            if (! rig.block().settling)
                break;
            EXPECT_FALSE (rig.block().stateJump);
            ++settlingOnly;
        }
        // 2880 / 512 is 5.6, and a block that starts with samples left still counts as settling,
        // so six blocks follow: the sixth starts with 320 left. 6144 / 512 is exactly 12.
        EXPECT_EQ (settlingOnly, prepared == 512 ? 6 : 12) << prepared;
    }

    Rig rig;
    rig.run (64);
    // A changed override mask raises both flags as well, but for a single block: the next one,
    // only 64 samples later, is already settled.
    rig.processor.NeutralOverrideMask = 1u << 3;
    rig.run (64);
    EXPECT_TRUE (rig.block().settling && rig.block().stateJump);
    rig.run (64);
    EXPECT_FALSE (rig.block().settling);

    rig.processor.beginStateBusy();
    rig.run (64);
    // The second block inside the busy span is the telling one. After a finished snapshot
    // stateJump drops after one block; while busy it has to stay up.
    rig.run (64);
    EXPECT_TRUE (rig.block().stateJump) << "busy keeps both flags up";
    rig.processor.endStateBusy();
}

// The press is a latch and not a level: the listener is never told of a return to 0, yet the
// second block sees no trigger. Two presses before a block find the same latch and give one
// trigger.
TEST (AudioCore, TriggerOneShotReachesExactlyOneBlock)
{
    Rig rig;
    rig.processor.parameterChanged (q57::ids::triggerFire, 1.0f);
    EXPECT_TRUE (rig.core().isTriggerPending());
    rig.processor.parameterChanged (q57::ids::triggerFire, 1.0f); // a second press before the block is the same press
    rig.run (64);
    EXPECT_TRUE (rig.block().trigger);
    // Processing the block took the latch down.
    EXPECT_FALSE (rig.core().isTriggerPending());
    rig.run (64);
    EXPECT_FALSE (rig.block().trigger);
}

TEST (AudioCore, BypassFadesOverFiveMillisecondsAndThenPassesDry)
{
    Rig rig;
    auto& p = rig.processor;
    // 5 ms at 48 kHz are 240 samples, so the mix moves by 1/240 per sample.
    EXPECT_DOUBLE_EQ (rig.core().bypassMixStep(), 1.0 / 240.0);

    // One-sample blocks expose the mix after every sample of the fade.
    p.parameterChanged (q57::ids::bypass, 1.0f);
    std::vector<double> mixes;
    // 260 samples, enough to pass the 241st, where the mix arrives at 1.0.
    for (int i = 0; i < 260; ++i)
    {
        rig.run (1);
        mixes.push_back (rig.core().bypassMix());
    }
    EXPECT_DOUBLE_EQ (mixes[0], 1.0 / 240.0) << "the first sample of a fade already moves";
    EXPECT_NEAR (mixes[119], 0.5, 1e-12);
    EXPECT_LT (mixes[239], 1.0) << "adding 1/240 in double precision falls just short at 240";
    EXPECT_EQ (mixes[240], 1.0) << "and reaches exactly 1.0 at the 241st sample";

    // Fully bypassed: the main output is the input, the Echo bus is silent.
    juce::AudioBuffer<double> buffer (4, 512);
    for (int ch = 0; ch < 4; ++ch)
        for (int i = 0; i < 512; ++i)
            buffer.setSample (ch, i, std::sin (0.01 * i + ch) * 0.5);
    // processBlock overwrites its buffer, so the input is kept apart for the comparison.
    const juce::AudioBuffer<double> input (buffer);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    for (int i = 0; i < 512; ++i)
    {
        // Exact equality is meant: once fully bypassed the input must come through bit for bit,
        // not as a blend that is merely close.
        ASSERT_EQ (buffer.getSample (0, i), input.getSample (0, i));
        ASSERT_EQ (buffer.getSample (1, i), input.getSample (1, i));
        ASSERT_EQ (buffer.getSample (2, i), 0.0);
        ASSERT_EQ (buffer.getSample (3, i), 0.0);
    }

    // Switched off, it fades back with the same step.
    p.parameterChanged (q57::ids::bypass, 0.0f);
    rig.run (1);
    EXPECT_DOUBLE_EQ (rig.core().bypassMix(), 1.0 - 1.0 / 240.0);
    // After the first step 239 remain; 300 samples leave room for the rounding that can delay the
    // end.
    rig.run (300);
    EXPECT_EQ (rig.core().bypassMix(), 0.0);

    // Reversing mid-fade continues from where the mix stands.
    p.parameterChanged (q57::ids::bypass, 1.0f);
    rig.run (100);
    // About 100/240, or 0.417. The next sample must give about 99/240; a fade that restarted from
    // either end would land near 1 or 0.
    const double reached = rig.core().bypassMix();
    p.parameterChanged (q57::ids::bypass, 0.0f);
    rig.run (1);
    EXPECT_NEAR (rig.core().bypassMix(), reached - 1.0 / 240.0, 1e-12);
}

// The fades mix the engine's output with the block's own input, sample by
// sample. Into Bypass the engine plays on as if nothing happened, so a twin
// instance left running gives the engine's part exactly; out of Bypass the
// mix starts a step from the dry input.
TEST (AudioCore, BypassFadesMixTheBlocksOwnInput)
{
    constexpr int block = 64;
    // Both rigs are built alike and fed alike, so their engines stay in step. That is what lets
    // the running one supply the engine's share of the fading one's output.
    Rig running (block), fading (block);
    const double step = fading.core().bypassMixStep();

    // Each block's input differs from the last, so a dry input kept from an
    // earlier block shows.
    int blockIndex = 0;
    auto input = [&blockIndex] {
        juce::AudioBuffer<double> b (4, block);
        // The offset changes sign from block to block, so even where the sine values happen to lie
        // close, two neighbouring blocks differ by about 0.6.
        for (int ch = 0; ch < 4; ++ch)
            for (int i = 0; i < block; ++i)
                b.setSample (ch, i, 0.4 * std::sin (0.07 * (blockIndex * block + i) + ch) + (blockIndex % 2 == 0 ? 0.3 : -0.3));
        ++blockIndex;
        return b;
    };
    auto process = [] (Rig& rig, juce::AudioBuffer<double>& b) {
        juce::MidiBuffer midi;
        rig.processor.processBlock (b, midi);
    };

    // Six shared blocks first, so that the fade starts on engines that already have signal in
    // them.
    for (int i = 0; i < 6; ++i)
    {
        auto a = input();
        auto b = a;
        process (running, a);
        process (fading, b);
    }

    fading.processor.parameterChanged (q57::ids::bypass, 1.0f);
    // The test keeps its own mix and adds the same step in the same double precision as the core.
    // Computing it as k / 240 would round differently and break the exact comparisons.
    double mix = 0.0;
    for (int k = 0; mix < 1.0; ++k)
    {
        // The fade takes 241 samples and so ends in the fourth block of 64. The limit only stops
        // the loop if the step were far too small.
        ASSERT_LT (k, 10);
        const auto dry = input();
        auto engineOnly = dry;
        auto mixed = dry;
        process (running, engineOnly);
        process (fading, mixed);
        for (int i = 0; i < block; ++i)
        {
            mix = std::min (mix + step, 1.0);
            for (int ch = 0; ch < 2; ++ch)
            {
                const double e = engineOnly.getSample (ch, i);
                // The form of the blend matters, because the comparison is exact and a rearranged
                // formula can differ in the last bit. At full mix the dry sample is taken
                // directly: e + 1.0 * (dry - e) need not round back to dry.
                const double expected = mix >= 1.0 ? dry.getSample (ch, i) : e + mix * (dry.getSample (ch, i) - e);
                ASSERT_EQ (mixed.getSample (ch, i), expected) << "block " << k << ", sample " << i << ", channel " << ch;
            }
            // The Echo bus has no dry counterpart, so it fades to silence: the engine's sample
            // times what is left of the mix, then exactly 0.
            for (int ch = 2; ch < 4; ++ch)
                ASSERT_EQ (mixed.getSample (ch, i), mix >= 1.0 ? 0.0 : engineOnly.getSample (ch, i) * (1.0 - mix))
                    << "Echo bus, block " << k << ", sample " << i;
        }
    }

    fading.processor.parameterChanged (q57::ids::bypass, 0.0f);
    const auto dry = input();
    auto mixed = dry;
    process (fading, mixed);
    // No twin is needed here. After eight samples the mix has come down only to 1 - 8/240, about
    // 0.967, so the engine's share is at most a thirtieth of the difference and the output must
    // still lie close to the input.
    for (int i = 0; i < 8; ++i)
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_NEAR (mixed.getSample (ch, i), dry.getSample (ch, i), 0.05)
                << "sample " << i << " of the fade out of Bypass, channel " << ch;
}

// A float block comes out as the double block would, rounded, in every
// layout: each input channel (the sidechain too) reaches the engine, and
// every output channel is the engine's, whatever the host left in the
// channels only the outputs use (finite leftovers, then NaN).
TEST (AudioCore, FloatBlocksGiveTheDoubleBlocksOutputRoundedInEveryLayout)
{
    const auto mono = juce::AudioChannelSet::mono(), stereo = juce::AudioChannelSet::stereo(),
               off = juce::AudioChannelSet::disabled();
    struct Layout
    {
        const char* name;
        juce::AudioChannelSet main, echo, sidechain;
    };
    const Layout layouts[] = {
        { "stereo with Echo", stereo, stereo, off },
        { "stereo with Echo and sidechain", stereo, stereo, stereo },
        { "stereo with Echo and a mono sidechain", stereo, stereo, mono },
        { "mono with a stereo Echo and a mono sidechain", mono, stereo, mono },
        { "mono with a stereo sidechain, no Echo", mono, off, stereo },
    };
    constexpr int block = 256;

    for (const auto& layout : layouts)
    {
        // Two instances with the same settings and the same input, one driven with float blocks
        // and the other with double blocks. One instance could not do both, since its echoes would
        // carry over from one pass to the other.
        q57test::OnMessageThread<PluginProcessor> madeFloat, madeDouble;
        PluginProcessor* processors[] = { &*madeFloat, &*madeDouble };
        for (auto* p : processors)
        {
            p->stopTimer (PluginProcessor::kQueueDrainTimer);
            p->stopTimer (PluginProcessor::kRepairTimer);
            auto buses = p->getBusesLayout();
            // The main input and output get the same set. Bus 1 is the sidechain on the input side
            // and the Echo bus on the output side.
            buses.inputBuses.getReference (0) = layout.main;
            buses.outputBuses.getReference (0) = layout.main;
            buses.outputBuses.getReference (1) = layout.echo;
            buses.inputBuses.getReference (1) = layout.sidechain;
            // A refused layout would leave the old one in place, and the rest would then test
            // something other than the row's name says.
            ASSERT_TRUE (p->setBusesLayout (buses)) << layout.name;
            p->setRateAndBufferSizeDetails (48000.0, block);
            p->prepareToPlay (48000.0, block);
            // The sidechain heard, the echoes short and on the Echo bus.
            p->parameterChanged (q57::ids::sidechain, 1.0f);
            p->parameterChanged (q57::ids::outputs, 1.0f);
            p->parameterChanged (q57::ids::delayA, 1.0f);
            p->parameterChanged (q57::ids::delayB, 3.0f);
        }
        const int inputs = processors[0]->getTotalNumInputChannels();
        const int outputs = processors[0]->getTotalNumOutputChannels();
        // Either side can be the wider one. Stereo with Echo has 2 inputs and 4 outputs, which
        // leaves two channels for leftovers; mono with a stereo sidechain and no Echo has 3 inputs
        // and 1 output.
        const int channels = juce::jmax (inputs, outputs);

        double echoEnergy = 0.0;
        // 40 blocks of 256 are 10240 samples, about 213 ms, long enough for the short delays set
        // above to be heard.
        for (int k = 0; k < 40; ++k)
        {
            juce::AudioBuffer<float> asFloat (channels, block);
            juce::AudioBuffer<double> asDouble (channels, block);
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < block; ++i)
                {
                    // A finite leftover taken for input would change the sound, and a NaN would
                    // spread. NaN never equals itself, so the comparison below fails even if both
                    // instances put out NaN.
                    const float leftover = k % 2 == 0 ? 0.75f : std::numeric_limits<float>::quiet_NaN();
                    const float v = ch < inputs ? (float) (0.3 * std::sin (0.013 * (k * block + i) * (ch + 1))) : leftover;
                    // The value is made as a float and then widened, so both instances get exactly
                    // the same number. A double computed separately would differ before any
                    // processing.
                    asFloat.setSample (ch, i, v);
                    asDouble.setSample (ch, i, (double) v);
                }
            juce::MidiBuffer midi;
            processors[0]->processBlock (asFloat, midi);
            processors[1]->processBlock (asDouble, midi);
            for (int ch = 0; ch < outputs; ++ch)
                for (int i = 0; i < block; ++i)
                    ASSERT_EQ (asFloat.getSample (ch, i), (float) asDouble.getSample (ch, i))
                        << layout.name << ": block " << k << ", channel " << ch << ", sample " << i;
            // The Echo channels start after the main ones, at 2 for stereo or 1 for mono. Without
            // an Echo bus the loop runs zero times.
            const int echoFirst = layout.main.size();
            for (int ch = echoFirst; ch < outputs; ++ch)
                echoEnergy += asDouble.getRMSLevel (ch, 0, block);
        }
        // Keeps the comparison from passing on silence alone: two silent Echo buses would also be
        // equal.
        if (! layout.echo.isDisabled())
        {
            EXPECT_GT (echoEnergy, 0.0) << layout.name << ": the Echo bus carries the echoes";
        }
    }
}

TEST (AudioCore, PrepareWhileBypassedStartsWithoutFade)
{
    q57test::OnMessageThread<PluginProcessor> made;
    auto& processor = *made;
    // The parameter itself is set, and before prepareToPlay, which has to pick it up as the
    // starting state. A Rig would not do, as it prepares in its constructor.
    processor.getParameterTree().getParameter (q57::ids::bypass)->setValueNotifyingHost (1.0f);
    processor.setRateAndBufferSizeDetails (48000.0, 256);
    processor.prepareToPlay (48000.0, 256);

    juce::AudioBuffer<double> buffer (4, 256);
    for (int ch = 0; ch < 4; ++ch)
        for (int i = 0; i < 256; ++i)
            buffer.setSample (ch, i, 0.3);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    for (int i = 0; i < 256; ++i)
    {
        // Checked from sample 0: a fade starting here would still be mixing in the engine for the
        // first 240 samples.
        ASSERT_EQ (buffer.getSample (0, i), 0.3);
        // Channel 3 came in holding 0.3, so silence here means that it was actually cleared.
        ASSERT_EQ (buffer.getSample (3, i), 0.0) << "a bypassed Echo bus is silent";
    }
}

TEST (AudioCore, PrepareSizesAndSubBlocks)
{
    q57test::OnMessageThread<PluginProcessor> made;
    auto& processor = *made;
    const auto& core = processor.getAudioCore();
    processor.prepareToPlay (48000.0, 0);
    // A block size of 0 from the host is replaced by 4096 rather than taken as it is.
    EXPECT_EQ (core.preparedBlockSize(), 4096);
    EXPECT_EQ (core.subBlockCapacity(), 4096);

    processor.prepareToPlay (48000.0, 8);
    EXPECT_EQ (core.preparedBlockSize(), 8);
    // A sub-block holds at least 16 samples even when the host announces 8; the announced size is
    // still reported unchanged.
    EXPECT_EQ (core.subBlockCapacity(), 16);

    // The engine is called once per sub-block.
    std::vector<int> engineCalls;
    // The lambda captures nothing and gets the vector through the untyped pointer, which comes
    // back as its first argument on each call.
    processor.engine.setSegmentProbe ([] (void* calls, const DelayEngine&, int, int numSamples) { static_cast<std::vector<int>*> (calls)->push_back (numSamples); },
                                      &engineCalls);
    // 20 samples are more than both the announced 8 and the capacity of 16, so the block has to be
    // split.
    juce::AudioBuffer<float> buffer (4, 20);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    EXPECT_EQ (engineCalls, (std::vector<int> { 16, 4 })) << "sub-blocks of 16 and 4";
    EXPECT_EQ (core.samplesProcessed(), 20);
    // The vector is gone before the processor is, so the probe must not keep pointing at it.
    processor.engine.setSegmentProbe (nullptr, nullptr);
}

// The glide time is 150 + value / 127 * 1850 ms: controller 1 at 0 gives 150, at 127 it gives
// 2000. Each step starts from a value that differs from the one it expects, or expects no change
// at all, so a missed event shows.
TEST (AudioCore, ModWheelSetsGlideTimeAndChannelFilterApplies)
{
    Rig rig;
    rig.run (64, controller (1, 1, 0));
    EXPECT_FLOAT_EQ (rig.core().glideTimeMs(), 150.0f);
    rig.run (64, controller (1, 1, 127));
    EXPECT_FLOAT_EQ (rig.core().glideTimeMs(), 2000.0f);
    // Whole-number division makes this 63, which gives about 1067.7 ms.
    rig.run (64, controller (1, 1, 127 / 2));
    EXPECT_NEAR (rig.core().glideTimeMs(), 63.0f / 127.0f * 1850.0f + 150.0f, 1e-3f);

    rig.processor.midiChannel.set (2.0f);
    // Had the event been taken, the glide would have dropped to 150.
    rig.run (64, controller (3, 1, 0));
    EXPECT_NEAR (rig.core().glideTimeMs(), 63.0f / 127.0f * 1850.0f + 150.0f, 1e-3f) << "channel 3 ignored";
    rig.run (64, controller (2, 1, 127));
    EXPECT_FLOAT_EQ (rig.core().glideTimeMs(), 2000.0f);

    // Late events reach the host block's last sub-block only.
    rig.processor.midiChannel.set (0.0f);
    // The event sits at sample 5000 of a block of 64. It is still read and not dropped for lying
    // past the end.
    rig.run (64, controller (1, 1, 0, 5000));
    EXPECT_FLOAT_EQ (rig.core().glideTimeMs(), 150.0f);

    // The transport starting in real time sets the glide back to its minimum.
    rig.run (64, controller (1, 1, 127));
    FixedPlayHead head;
    head.playing = true;
    rig.processor.setPlayHead (&head);
    // Up to here there was no play head, which counts as stopped; this block is the one that sees
    // the transport start.
    rig.run (64);
    EXPECT_FLOAT_EQ (rig.core().glideTimeMs(), 150.0f);
    rig.processor.setPlayHead (nullptr);
}

TEST (AudioCore, OfflineRenderingResetsOnJumps)
{
    Rig rig (512);
    FixedPlayHead head;
    head.playing = true;
    head.bpm = 120.0;
    rig.processor.setPlayHead (&head);
    rig.processor.setNonRealtime (true);

    // The glide time returns to 150 ms at every hard reset: use it as the witness.
    auto resetHappened = [&] (double ppq) {
        rig.run (64, controller (1, 1, 127)); // glide 2000 in this sub-block's scan
        head.ppq = ppq;
        rig.run (512);
        return rig.core().glideTimeMs() == 150.0f;
    };

    head.ppq = 0.0;
    rig.run (512); // first offline sub-block: forced reset
    // At 120 beats a minute two quarter notes pass per second, so 512 samples cover about 0.02133
    // of a quarter note.
    const double perBlock = 512.0 / 48000.0 * 2.0;
    double expected = perBlock;
    // 64 samples were rendered at expected; the next block continues after them.
    expected += 64.0 / 48000.0 * 2.0;
    // This is 0.02133, exactly where the first block ended. The 64 samples rendered from here
    // cover another 0.00267, so the next block belongs at 0.024, the value of expected.
    head.ppq = expected - 64.0 / 48000.0 * 2.0;
    rig.run (64, controller (1, 1, 127));
    head.ppq = expected;
    rig.run (512);
    EXPECT_EQ (rig.core().glideTimeMs(), 2000.0f) << "moving as predicted does not reset";

    EXPECT_TRUE (resetHappened (expected + perBlock + 0.002 + 64.0 / 48000.0 * 2.0)) << "a jump of 0.002 quarter notes resets";

    rig.processor.setNonRealtime (false);
    rig.processor.setPlayHead (nullptr);
}

// Covers the way of a value from another thread to the host: queued, then sent by a drain on the
// message thread.
TEST (Exchange, QueueKeepsOrderAndOverflowSendsTheLatest)
{
    Rig rig;
    ParameterChangeRecorder recorder;
    rig.processor.addListener (&recorder);
    auto* param = dynamic_cast<juce::RangedAudioParameter*> (rig.processor.getParameterTree().getParameter (q57::ids::recircA));
    const int index = param->getParameterIndex();

    // This thread is not the message thread: everything is queued.
    for (int i = 1; i <= 100; ++i)
        rig.processor.setParameterOrQueue (param, (float) i / 1000.0f);
    EXPECT_TRUE (recorder.changes.empty());

    // The drain tells the host, so it runs on the message thread; the recorder is read only after
    // this call has returned.
    q57test::onMessageThread ([&] { rig.processor.drainParameterFifo(); });

    std::vector<float> seen;
    for (auto& c : recorder.changes)
        if (c.first == index)
            seen.push_back (c.second);
    // Of 100 values 63 fit the queue and arrive in order, 0.001 to 0.063. The other 37 overflow,
    // and only the last of them, 100 / 1000 = 0.1, is sent after the queued ones, so the host
    // still ends on the latest value.
    ASSERT_EQ (seen.size(), 64u);
    for (int i = 0; i < 63; ++i)
        EXPECT_FLOAT_EQ (seen[(size_t) i], (float) (i + 1) / 1000.0f);
    EXPECT_FLOAT_EQ (seen.back(), 0.1f);
    // One gesture for each value sent, the overflow value included.
    EXPECT_EQ (recorder.gestures, 64);

    recorder.changes.clear();
    q57test::onMessageThread ([&] { rig.processor.drainParameterFifo(); });
    EXPECT_TRUE (recorder.changes.empty()) << "nothing is sent twice";

    // From the message thread a value reaches the host at once.
    q57test::onMessageThread ([&] { PluginProcessor::rememberMessageThread(); rig.processor.setParameterOrQueue (param, 0.25f); });
    ASSERT_EQ (recorder.changes.size(), 1u);
    EXPECT_FLOAT_EQ (recorder.changes[0].second, 0.25f);
    q57test::onMessageThread ([&] { rig.processor.drainParameterFifo(); });
    EXPECT_EQ (recorder.changes.size(), 1u) << "and nothing was queued";

    rig.processor.removeListener (&recorder);
}

TEST (Exchange, LearntValueReachesTheMirrorAtOnceAndTheHostClamped)
{
    Rig rig;
    ParameterChangeRecorder recorder;
    rig.processor.addListener (&recorder);
    auto* param = rig.processor.getParameterTree().getParameter (q57::ids::adjust);

    // The value is normalised, so 1.5 lies above the range. It is clamped to 1.0, which for Adjust
    // is 50.
    rig.processor.applyLearnedValue (param, 1.5f);
    EXPECT_FLOAT_EQ (rig.processor.getMirrors().adjust.get(), 50.0f);
    // The sound follows the mirror straight away, while the host hears nothing until the drain.
    EXPECT_TRUE (recorder.changes.empty());

    q57test::onMessageThread ([&] { rig.processor.drainParameterFifo(); });
    ASSERT_FALSE (recorder.changes.empty());
    EXPECT_FLOAT_EQ (recorder.changes.back().second, 1.0f);

    // A null parameter has to be tolerated; it is enough that the call returns.
    rig.processor.applyLearnedValue (nullptr, 0.5f);
    rig.processor.removeListener (&recorder);
}

TEST (Exchange, RepairResetsOnlyNonFiniteParameters)
{
    Rig rig;
    auto* broken = rig.processor.getParameterTree().getParameter (q57::ids::panA);
    auto* fine = rig.processor.getParameterTree().getParameter (q57::ids::panB);
    // setValue writes the parameter without telling its listeners, so the processor does not learn
    // of the NaN this way. That is what separates a broken value from the flag in the steps below.
    broken->setValue (std::numeric_limits<float>::quiet_NaN());
    fine->setValue (0.25f);

    q57test::onMessageThread ([&] { rig.processor.repairNonFiniteParameters(); });
    EXPECT_TRUE (std::isnan (broken->getValue())) << "no non-finite value seen: nothing touched";

    // A non-finite value reaching the listener raises the flag.
    rig.processor.parameterChanged (q57::ids::panA, std::numeric_limits<float>::quiet_NaN());
    // With the flag up the repair looks at the parameters' actual values: panA, still NaN, goes
    // back to its default, while panB keeps its finite 0.25.
    q57test::onMessageThread ([&] { rig.processor.repairNonFiniteParameters(); });
    EXPECT_FLOAT_EQ (broken->getValue(), broken->getDefaultValue());
    EXPECT_FLOAT_EQ (fine->getValue(), 0.25f);
    // The mirror is brought back too, to -1, the default of panA in its own units. Otherwise the
    // engine would go on reading the NaN.
    EXPECT_FLOAT_EQ (rig.processor.getMirrors().panA.get(), -1.0f);

    broken->setValue (std::numeric_limits<float>::quiet_NaN());
    q57test::onMessageThread ([&] { rig.processor.repairNonFiniteParameters(); });
    EXPECT_TRUE (std::isnan (broken->getValue())) << "the repair took the flag down";

    rig.processor.timerCallback (7); // other timer IDs do nothing
}

TEST (PerformanceEvents, RecordingAndTheirLimits)
{
    Rig rig;
    auto& p = rig.processor;
    // A trigger has no on and off state and pitch is not a switch, so neither has a toggle;
    // reverse does.
    EXPECT_EQ (momentaryToggleFor (q57::ids::triggerFire), nullptr);
    EXPECT_EQ (momentaryToggleFor (q57::ids::pitch), nullptr);
    ASSERT_NE (momentaryToggleFor (q57::ids::reverse), nullptr);
    EXPECT_TRUE (momentaryToggleFor (q57::ids::reverse)->kind == EventKind::reverse);
    EXPECT_FALSE (p.getMomentaryState (q57::ids::bypass));

    const auto& events = p.getPerformanceEvents();
    ASSERT_TRUE (events.isEmpty());
    // Fills the list to its last place, each event at its own sample position.
    for (int i = 0; i < PerformanceEvents::kCapacity; ++i)
        ASSERT_TRUE (p.recordPerformanceEvent (q57::ids::triggerFire, 1, i));
    // Triggers that found a place in the list do not raise the pending latch. It has to be down
    // here for the next check to mean anything.
    ASSERT_FALSE (rig.core().isTriggerPending());
    EXPECT_TRUE (p.recordPerformanceEvent (q57::ids::triggerFire, 1, 300)) << "a full list still takes a trigger";
    EXPECT_TRUE (rig.core().isTriggerPending());
    const bool holdBefore = events.toggleState (EventKind::hold);
    // A toggle that finds the list full is refused as a whole: its state must not flip when no
    // event was stored for it. Only the trigger has the latch to fall back on.
    EXPECT_FALSE (p.recordPerformanceEvent (q57::ids::hold, 1, 300));
    EXPECT_EQ (events.toggleState (EventKind::hold), holdBefore);
    EXPECT_FALSE (p.recordPerformanceEvent (q57::ids::delayA, 1, 0));
    EXPECT_EQ (events.size(), PerformanceEvents::kCapacity);
}

TEST (PerformanceEvents, PanelSetterTellsTheHostOnlyWhenTheParameterChanges)
{
    Rig rig;
    ParameterChangeRecorder recorder;
    rig.processor.addListener (&recorder);

    // The message thread is registered in the same call, so that the setter can tell the host at
    // once instead of queueing.
    q57test::onMessageThread ([&] { PluginProcessor::rememberMessageThread(); rig.processor.setParameterFromUI (q57::ids::mute, true); });
    EXPECT_EQ (recorder.gestures, 1);
    EXPECT_EQ (rig.processor.getMirrors().mute.get(), 1.0f);
    EXPECT_TRUE (rig.processor.getMomentaryState (q57::ids::mute));

    setMirror (rig.processor, q57::ids::mute, 0.0f); // as if MIDI had flipped the mirror
    // The parameter is still on from the first call and only the mirror was turned off. The setter
    // puts the mirror right but starts no second gesture, since for the host nothing has changed.
    q57test::onMessageThread ([&] { PluginProcessor::rememberMessageThread(); rig.processor.setParameterFromUI (q57::ids::mute, true); });
    EXPECT_EQ (recorder.gestures, 1);
    EXPECT_EQ (rig.processor.getMirrors().mute.get(), 1.0f);

    // An ID that no parameter has must be passed over without harm; the test only needs the call
    // to return.
    q57test::onMessageThread ([&] { rig.processor.setParameterFromUI ("vl_q57_nothing_b", true); });
    rig.processor.removeListener (&recorder);
}
