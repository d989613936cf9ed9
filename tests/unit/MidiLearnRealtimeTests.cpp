// The audio-thread side of MIDI learn and the footswitch allocates nothing
// and takes no mutex, also while it learns.
//
// Allocations and mutex locks are counted on this thread by the shared
// counters of tests/support.

#include "MidiLearnTestHelpers.h"

#include "core/Vocabulary.h"
#include "support/AllocationCounter.h"
#include "support/LockCounter.h"

#include <atomic>
#include <dlfcn.h>
#include <mutex>
#include <pthread.h>
#include <vector>

namespace
{
// Counts what this thread does while the object lives: allocations and
// mutex locks, through the shared counters.
struct Counting
{
    int64_t allocations() const noexcept { return allocationCounter.count(); }
    int locks() const noexcept { return lockCounter.count(); }

    q57test::AllocationCounter allocationCounter;
    q57test::LockCounter lockCounter;
};
} // namespace

using namespace midilearntest;

namespace
{
using MidiLearnRealtime = MidiFiles;
} // namespace

TEST_F (MidiLearnRealtime, CountersSeeAllocationsAndLocks)
{
    // The counters themselves work: otherwise the tests below prove nothing.
    if (! q57test::AllocationCounter::available() || ! q57test::LockCounter::available())
        GTEST_SKIP() << "the counters are off under the sanitizers";
    std::mutex m;
    Counting counting;
    std::vector<int> numbers (100, 1);
    juce::String text ("not a short string, so it needs memory of its own");
    {
        std::lock_guard<std::mutex> guard (m);
        juce::CriticalSection section;
        const juce::ScopedLock lock (section);
    }
    EXPECT_GE (counting.allocations(), 2) << numbers[99] << text;
    EXPECT_EQ (counting.locks(), 2);
}

namespace
{
// Mappings for every kind of parameter, then controllers, notes and learning
// (with refusals) as the audio thread hands them over.
void exerciseAudioThreadSide (PluginProcessor& p)
{
    auto& m = p.midiLearn;
    using namespace q57::ids;

    // Later rounds find the event list full: the fallbacks to setting the
    // parameter run on the audio thread too.
    for (int round = 0; round < 3; ++round)
    {
        for (int v : { 0, 64, 127, 3 })
        {
            m.handleCC (7, v, 1);
            m.handleCC (8, v, 2);
            m.handleCC (9, v, 3);
            m.handleCC (1, v, 4);
            m.handleCC (121, v, 5);
        }

        for (int note : { 48, 60, 72, 73, 90, 91, 20 })
        {
            m.handleNote (note, true, 6);
            m.handleNote (note, false, 7);
        }

        m.arm (m.indexOf (tune));
        m.handleCC (20 + round, 50, 8);
        m.arm (m.indexOf (mute));
        m.handleNote (65, true, 9); // inside the pitch range: refused
        m.handleNote (100 + round, true, 9);
        m.arm (m.indexOf (pitch));
        m.handleNote (30, true, 10);
        m.arm (m.indexOf (pitch));
        m.handleNote (60, true, 10);
    }
}

std::unique_ptr<PluginProcessor> mappedProcessor()
{
    auto p = std::make_unique<PluginProcessor>();
    p->setRateAndBufferSizeDetails (48000.0, 512);
    auto& m = p->midiLearn;
    using namespace q57::ids;
    m.noteMap[60].store (m.indexOf (pitch));
    m.noteMap[90].store (m.indexOf (hold));
    m.noteMap[91].store (m.indexOf (triggerFire));
    m.ccMap[7].store (m.indexOf (delayA));
    m.ccMap[8].store (m.indexOf (triggerFire));
    m.ccMap[9].store (m.indexOf (mute));
    return p;
}
} // namespace

TEST_F (MidiLearnRealtime, ManagerAllocatesNothingAndLocksNothing)
{
    auto p = mappedProcessor();
    auto& m = p->midiLearn;

    // Hooks that only count, so that what is measured is the manager alone.
    static std::atomic<int> events { 0 }, sets { 0 };
    events = 0;
    sets = 0;
    m.setParameterValue = [] (juce::AudioProcessorParameter*, float) { sets.fetch_add (1); };
    m.sendPerformanceEvent = [] (const juce::String&, int, int) { events.fetch_add (1); return true; };

    Counting counting;
    exerciseAudioThreadSide (*p);
    EXPECT_EQ (counting.allocations(), 0);
    EXPECT_EQ (counting.locks(), 0);
    EXPECT_GT (events.load(), 0);
    EXPECT_GT (sets.load(), 0);
}

TEST_F (MidiLearnRealtime, ManagerWithTheProcessorsHooksAllocatesNothingAndLocksNothing)
{
    auto p = mappedProcessor();

    Counting counting;
    exerciseAudioThreadSide (*p);
    EXPECT_EQ (counting.allocations(), 0);
    EXPECT_EQ (counting.locks(), 0) << "the learnt-value and pitch hooks must not lock on the audio thread";
    EXPECT_FALSE (p->getPerformanceEvents().isEmpty()) << "the processor's hooks were exercised";
}

TEST_F (MidiLearnRealtime, FootswitchHandlerAllocatesNothingAndLocksNothing)
{
    std::atomic<int32_t> target { 0 };
    Footswitch footswitch { target };
    ParameterMirrors mirrors;
    PerformanceEvents events;

    juce::MidiBuffer midi;
    midi.ensureSize (1024);
    for (int i = 0; i < 40; ++i)
    {
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, (i % 2) ? 0 : 127), i * 10);
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), i * 10 + 1);
        midi.addEvent (juce::MidiMessage::controllerEvent (2, 65, 127), i * 10 + 2);
    }
    const juce::uint8 sysex[] = { 0xf0, 0x7e, 0x01, 0x02, 0xf7 };
    midi.addEvent (sysex, (int) sizeof (sysex), 3);

    for (int targetNumber = 0; targetNumber < 4; ++targetNumber)
        for (bool latching : { false, true })
        {
            writeText (Footswitch::settingsFile(), "cc=64\nlatching=" + juce::String (latching ? 1 : 0)
                                                       + "\ntarget=" + juce::String (targetNumber) + "\n");
            footswitch.load();

            Counting counting;
            for (int offset : { 0, 256 })
            {
                events.beginSubBlock (mirrors);
                footswitch.handleMidi (midi, { offset, 256, 512 }, 0, 48000.0, events);
            }
            EXPECT_EQ (counting.allocations(), 0) << targetNumber << latching;
            EXPECT_EQ (counting.locks(), 0) << targetNumber << latching;
        }

    footswitch.beginLearn();
    {
        Counting counting;
        footswitch.handleMidi (midi, { 0, 256, 512 }, 0, 48000.0, events);
        EXPECT_EQ (counting.allocations(), 0);
        EXPECT_EQ (counting.locks(), 0);
    }
    EXPECT_EQ (footswitch.finishLearn(), "Footswitch detected: CC 64 (momentary)");
}
