// The audio thread's rules, tested rather than assumed: in the steady state
// processing allocates nothing and takes no lock, across automation, MIDI,
// performance events and the footswitch; odd block sizes and rates never
// crash or produce non-finite output.

#include "core/PluginProcessor.h"
#include "support/AllocationCounter.h"
#include "support/LockCounter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The transport the processor sees. It always reports 128 BPM and playing. The position moves only
// when the test adds to ppq after a block, so within one block repeated queries give the same
// answer.
struct Playing final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (128.0);
        info.setPpqPosition (ppq);
        info.setIsPlaying (true);
        return info;
    }
    double ppq = 0.0;
};

// Needs a second bus on both the input and the output side, since index 1 is taken without a
// check. Both callers run it before prepareToPlay, so preparation sees the final channel count.
// ASSERT_TRUE leaves only this helper, not the calling test.
void enableAllBuses (PluginProcessor& p)
{
    auto layout = p.getBusesLayout();
    layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
    layout.outputBuses.getReference (1) = juce::AudioChannelSet::stereo();
    ASSERT_TRUE (p.setBusesLayout (layout));
}

// nextDouble lies in [0, 1), so samples lie in [-0.5, 0.5): 0 gives -0.5, 0.75 gives 0.25. That
// leaves headroom below the limit of 2.0 in allFinite.
void fillNoise (juce::AudioBuffer<double>& b, juce::Random& rng)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (ch, i, (rng.nextDouble() * 2.0 - 1.0) * 0.5);
}

// Besides NaN and infinity this refuses any magnitude above 2.0, so a runaway feedback path fails
// too; exactly 2.0 still passes. With samples at 0 nothing is read and the result is true.
bool allFinite (const juce::AudioBuffer<double>& b, int samples)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < samples; ++i)
            if (! std::isfinite (b.getSample (ch, i)) || std::abs (b.getSample (ch, i)) > 2.0)
                return false;
    return true;
}

// What a VST3 wrapper does with a host's parameter change on the audio thread.
void automate (PluginProcessor& p, int index, float normalised)
{
    auto* parameter = p.getParameters()[index];
    parameter->setValue (normalised);
    parameter->sendValueChangedMessageToListeners (normalised);
}
} // namespace

TEST (Realtime, SteadyStateAllocatesNothingAndTakesNoLock)
{
    if (! q57test::AllocationCounter::available())
        GTEST_SKIP() << "the allocation counter is off under the sanitizers";

    PluginProcessor p;
    enableAllBuses (p);
    Playing head;
    p.setPlayHead (&head);
    p.setRateAndBufferSizeDetails (48000.0, 512);
    p.prepareToPlay (48000.0, 512);
    p.stopTimer (PluginProcessor::kQueueDrainTimer); // the message-thread side is not under test
    p.stopTimer (PluginProcessor::kRepairTimer);

    // Learnt controllers and notes, and a footswitch.
    auto& learn = p.midiLearn;
    // Each map slot holds a parameter index under its controller or note number. The numbers match
    // the events sent in the block lambda: controller 7 moves delayA, and notes 90, 91 and 92
    // reach hold, triggerFire and reverse. Note 62 is sent as well but gets no entry here.
    learn.ccMap[7].store (learn.indexOf (q57::ids::delayA));
    learn.ccMap[8].store (learn.indexOf (q57::ids::recircA));
    learn.noteMap[60].store (learn.indexOf (q57::ids::pitch));
    learn.noteMap[90].store (learn.indexOf (q57::ids::hold));
    learn.noteMap[91].store (learn.indexOf (q57::ids::triggerFire));
    learn.noteMap[92].store (learn.indexOf (q57::ids::reverse));
    const auto footswitchFile = Footswitch::settingsFile();
    ASSERT_TRUE (footswitchFile.getParentDirectory().createDirectory());
    // Controller 64 becomes the footswitch. The file has to exist before loadFootswitchSettings
    // runs, and the block lambda then presses and releases that controller.
    ASSERT_TRUE (footswitchFile.replaceWithText ("cc=64\n"));
    p.loadFootswitchSettings();
    footswitchFile.deleteFile(); // later instances start without a footswitch

    juce::AudioBuffer<double> buffer (p.getTotalNumOutputChannels() + 2, 512);
    juce::MidiBuffer midi;
    // Reserved up front because the events are added while the allocation counter is running; a
    // growing MIDI buffer would otherwise be counted against the processor.
    midi.ensureSize (4096);
    juce::Random rng (11);
    int locksInProcessing = 0;

    // One round of host activity followed by one processBlock of n samples. The different divisors
    // of round make the events meet in changing combinations, and the positions derive from n so
    // that they fall inside the block: for n = 17 they are 0, 1, 3, 4, 5, 8 and 16.
    auto block = [&] (int n, int round) {
        fillNoise (buffer, rng);
        midi.clear();
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, round % 128), 0);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, (round * 5) % 128), n / 3);
        // Held down for four rounds, then released for four, so both edges of the footswitch occur
        // again and again.
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, (round % 8) < 4 ? 127 : 0), n / 2);
        if (round % 3 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 90, (juce::uint8) 100), n / 4);
        if (round % 5 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 100), n / 5);
        if (round % 7 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 91, (juce::uint8) 100), n - 1);
        if (round % 11 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 92, (juce::uint8) 100), 1);
        midi.addEvent (juce::MidiMessage::noteOff (1, 60), n / 2);

        // The processor has 59 parameters, so consecutive rounds automate each of them in turn and
        // 4000 rounds make more than 67 full passes.
        automate (p, round % 59, rng.nextFloat());
        if (round % 50 == 0)
            p.parameterChanged (q57::ids::triggerFire, 1.0f);
        if (round % 97 == 0)
        {
            // The pair is closed before processBlock, so the block meets the after-effects of a
            // state change and not a state that is still busy.
            p.beginStateBusy();
            p.endStateBusy();
        }
        // Sets a single bit between 0 and 20 every thirteenth round and clears the mask otherwise:
        // round 13 gives bit 13, round 26 gives bit 5.
        p.NeutralOverrideMask.store ((uint32_t) (round % 13 == 0 ? (1u << (round % 21)) : 0u));

        // Refers to the memory of buffer without copying it, so one allocation serves each block
        // size up to 512.
        juce::AudioBuffer<double> view (buffer.getArrayOfWritePointers(), p.getTotalNumOutputChannels(), n);
        {
            // JUCE's parameter listeners lock while automation is delivered;
            // the program's own audio code must not.
            q57test::LockCounter locks;
            p.processBlock (view, midi);
            locksInProcessing += locks.count();
        }
        // Samples to seconds to quarter notes: 512 samples at 48 kHz and 128 BPM advance the
        // position by about 0.0228.
        head.ppq += n / 48000.0 * 128.0 / 60.0;
        return allFinite (view, n);
    };

    // Warm up: every path once, outside the count.
    for (int round = 0; round < 300; ++round)
        block (round % 2 ? 512 : 301, round);

    // Drops the locks seen in the warm-up. The allocation counter is created only now for the same
    // reason, and it then spans the whole loop, including the test's own work in the lambda.
    locksInProcessing = 0;
    q57test::AllocationCounter allocations;
    bool finite = true;
    // Block sizes cycle through 512, 17 and 256. The call to block stands left of &&, so one bad
    // result does not short-circuit the remaining rounds.
    for (int round = 0; round < 4000; ++round)
        finite = block (round % 3 == 0 ? 512 : (round % 3 == 1 ? 17 : 256), round) && finite;

    EXPECT_EQ (allocations.count(), 0);
    EXPECT_EQ (locksInProcessing, 0);
    EXPECT_TRUE (finite);
    // head is declared after p and therefore destroyed first; the processor must not keep a
    // pointer to it.
    p.setPlayHead (nullptr);
}

TEST (Realtime, OddBlocksRatesAndLifecyclesStaySafe)
{
    const double rates[] = { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };
    // The processor is prepared for 512 samples, so these cover an empty block, a single sample,
    // the sizes around 16, and a block sixteen times larger than announced.
    const int blocks[] = { 0, 1, 15, 16, 17, 8192 };
    juce::Random rng (5);

    for (double rate : rates)
    {
        PluginProcessor p;
        enableAllBuses (p);
        p.setRateAndBufferSizeDetails (rate, 512);
        p.prepareToPlay (rate, 512);
        p.prepareToPlay (rate, 512); // prepared twice

        juce::AudioBuffer<double> buffer (p.getTotalNumOutputChannels(), 8192);
        juce::AudioBuffer<float> floats (p.getTotalNumOutputChannels(), 8192);
        juce::MidiBuffer midi;
        for (int n : blocks)
        {
            fillNoise (buffer, rng);
            // A NaN in the input must not reach the output. Because the same processor goes on to
            // the next sizes, it must not linger in delay or filter state either.
            buffer.setSample (0, 0, std::numeric_limits<double>::quiet_NaN());
            juce::AudioBuffer<double> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), n);
            p.processBlock (view, midi);
            EXPECT_TRUE (allFinite (view, n)) << rate << " Hz, " << n;

            // The float overload runs between the double blocks on the same processor, so both
            // sample types work on shared state.
            floats.clear();
            juce::AudioBuffer<float> floatView (floats.getArrayOfWritePointers(), floats.getNumChannels(), n);
            p.processBlock (floatView, midi);
        }

        // Prepared at one size, processed at another; released, then processed.
        p.prepareToPlay (rate, 64);
        // Views the first 4096 samples of what the last block left behind, 64 times the size just
        // prepared.
        juce::AudioBuffer<double> big (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), 4096);
        p.processBlock (big, midi);
        EXPECT_TRUE (allFinite (big, 4096));
        p.releaseResources();
        p.processBlock (big, midi);
        EXPECT_TRUE (allFinite (big, 4096));
    }
}

TEST (Realtime, ProcessingBeforePrepareLeavesTheBufferAlone)
{
    // prepareToPlay is deliberately not called. 0.25 is exact in binary, so the comparison can
    // demand the very same value and would catch even a tiny gain change.
    PluginProcessor p;
    juce::AudioBuffer<double> buffer (4, 64);
    for (int i = 0; i < 64; ++i)
        buffer.setSample (0, i, 0.25);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (buffer.getSample (0, i), 0.25);
}
