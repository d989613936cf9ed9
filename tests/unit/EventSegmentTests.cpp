// Performance events split the engine's work at their sample offsets.

#include "core/PluginProcessor.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
struct Call
{
    // The length of one engine call, and the three flags as the engine's parameters held them when
    // the probe ran for that call.
    int numSamples;
    bool hold, trigger, reverse;
};

// The probe is a plain function pointer, so the vector travels as the untyped context and is cast
// back here. The flags are copied at once because the engine's parameters change from segment to
// segment.
void record (void* context, const DelayEngine& engine, int, int numSamples)
{
    static_cast<std::vector<Call>*> (context)->push_back (
        { numSamples, engine.params.hold, engine.params.trigger, engine.params.reverse });
}
} // namespace

TEST (EventSegments, NotesAtOneHundredAndThreeHundredGiveThreeEngineCalls)
{
    PluginProcessor p;
    // With this timer stopped, its callback cannot touch the state between the steps below.
    p.stopTimer (PluginProcessor::kQueueDrainTimer);
    p.setRateAndBufferSizeDetails (48000.0, 512);
    p.prepareToPlay (48000.0, 512);

    auto& learn = p.midiLearn;
    // The map holds a parameter index for each note number: note 90 flips hold, note 91 fires the
    // trigger.
    learn.noteMap[90].store (learn.indexOf (q57::ids::hold));
    learn.noteMap[91].store (learn.indexOf (q57::ids::triggerFire));

    std::vector<Call> calls;
    p.engine.setSegmentProbe (record, &calls);

    juce::AudioBuffer<double> buffer (4, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 90, (juce::uint8) 100), 100);
    midi.addEvent (juce::MidiMessage::noteOn (1, 91, (juce::uint8) 100), 300);
    p.processBlock (buffer, midi);

    ASSERT_EQ (calls.size(), 3u);
    // Events at 100 and 300 cut 512 samples into 100, 300 - 100 = 200 and 512 - 300 = 212. Each
    // event shows first in the segment that starts at its offset.
    EXPECT_EQ (calls[0].numSamples, 100);
    EXPECT_EQ (calls[1].numSamples, 200);
    EXPECT_EQ (calls[2].numSamples, 212);
    EXPECT_FALSE (calls[0].hold);
    EXPECT_TRUE (calls[1].hold);
    EXPECT_FALSE (calls[1].trigger);
    EXPECT_TRUE (calls[2].hold);
    EXPECT_TRUE (calls[2].trigger);
    EXPECT_EQ (p.getMirrors().hold.get(), 1.0f) << "the live state is written back";
    EXPECT_EQ (p.hostStateDirty.load(), 1);
    EXPECT_FALSE (p.engine.params.trigger) << "the block is left with the trigger taken";

    // Two flips of one toggle in one sub-block: on at 10, off at 20, mirror back to off.
    calls.clear();
    // The first block left hold on, so it is put back to off; otherwise the note at 10 would
    // switch it off instead of on.
    p.parameterChanged (q57::ids::hold, 0.0f);
    midi.clear();
    midi.addEvent (juce::MidiMessage::noteOn (1, 90, (juce::uint8) 100), 10);
    midi.addEvent (juce::MidiMessage::noteOn (1, 90, (juce::uint8) 100), 20);
    p.processBlock (buffer, midi);
    ASSERT_EQ (calls.size(), 3u);
    EXPECT_TRUE (calls[1].hold);
    EXPECT_FALSE (calls[2].hold);
    EXPECT_EQ (p.getMirrors().hold.get(), 0.0f);

    // Late events are taken by the host block's last sub-block, at its last sample.
    calls.clear();
    midi.clear();
    // The 1000 samples run as sub-blocks of 512 and 488. Offset 5000 is pulled back to sample 487
    // of the second, leaving 487 samples before it and 1 from it on.
    midi.addEvent (juce::MidiMessage::noteOn (1, 91, (juce::uint8) 100), 5000);
    juce::AudioBuffer<double> longer (4, 1000);
    longer.clear();
    p.processBlock (longer, midi);
    ASSERT_EQ (calls.size(), 3u) << "512, then 487 + 1 around the late event";
    EXPECT_EQ (calls[0].numSamples, 512);
    EXPECT_EQ (calls[1].numSamples, 487);
    EXPECT_EQ (calls[2].numSamples, 1);
    EXPECT_TRUE (calls[2].trigger);

    // The probe holds a pointer to calls, which is destroyed before p because it was declared
    // later, so it is detached here.
    p.engine.setSegmentProbe (nullptr, nullptr);
}
