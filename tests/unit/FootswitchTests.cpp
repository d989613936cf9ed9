// The footswitch: its settings file, the detection of latching and momentary
// pedals with its messages, and the audio-thread handler's events.

#include "MidiLearnTestHelpers.h"

#include "core/Vocabulary.h"

using namespace midilearntest;

// Found by argument lookup from the standard algorithms and gtest's printer.
static bool operator== (const PerformanceEvent& a, const PerformanceEvent& b)
{
    // The values are compared exactly, which is sound here because the expected ones are plain 0.0
    // and 1.0.
    return a.sampleOffset == b.sampleOffset && a.kind == b.kind && a.value == b.value;
}

static std::ostream& operator<< (std::ostream& os, const PerformanceEvent& e)
{
    return os << "{" << e.sampleOffset << ", " << (int) e.kind << ", " << e.value << "}";
}

namespace
{
using Events = std::vector<PerformanceEvent>;
constexpr double kRate = 48000.0;

// A footswitch on its own, run one sub-block at a time as the audio core
// runs it: the event list emptied and the live states taken from the
// mirrors, then the handler, then the states written back.
struct Rig
{
    // The settings as a detection or the editor leaves them in the file.
    void configure (int cc, bool latching, int targetNumber)
    {
        // Lines end in LF here while save() writes CR LF. The loader takes both, so a test that
        // compares bytes has to call save() first.
        writeText (Footswitch::settingsFile(), "cc=" + juce::String (cc) + "\nlatching=" + juce::String (latching ? 1 : 0)
                                                   + "\ntarget=" + juce::String (targetNumber) + "\n");
        footswitch.load();
    }

    void runSubBlock (const juce::MidiBuffer& midi, int offset, int n, int hostLength)
    {
        // The order matters: the list is emptied before the handler runs, so it holds this
        // sub-block's events alone, and it stays readable through recorded() until the next run.
        events.beginSubBlock (mirrors);
        // Message positions count from the start of the host block. The offset and length pick
        // this sub-block's share, and the host length shows whether it is the last one, which also
        // takes late messages.
        footswitch.handleMidi (midi, { offset, n, hostLength }, midiChannel, kRate, events);
        if (events.togglesChanged())
            events.writeTogglesBack (mirrors);
    }

    // A block of 256 samples holding one controller message at position 10.
    void sendCc (int cc, int value, int channel = 1)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (channel, cc, value), 10);
        runSubBlock (midi, 0, 256, 256);
    }

    // A copy, so a test can compare it with a braced list of expected events.
    Events recorded() const { return { events.begin(), events.end() }; }

    // Declared before the footswitch because members are initialised in declaration order and the
    // footswitch is built on this one. It stays the shared copy: a store here is what the next
    // save() writes.
    std::atomic<int32_t> target { 0 };
    Footswitch footswitch { target };
    ParameterMirrors mirrors;
    PerformanceEvents events;
    // 0 lets any channel through; a number from 1 up admits that channel alone.
    int midiChannel = 0;
};

class FootswitchTest : public MidiFiles
{
protected:
    // The framework builds a new fixture for each test, so pedal state, mirrors and events start
    // afresh every time.
    Rig rig;
};
} // namespace

TEST_F (FootswitchTest, WithoutAFileNothingIsReservedOrOperated)
{
    // Loading with no file present is a normal case: it leaves controller -1, which matches no
    // message, a momentary pedal and target 0.
    rig.footswitch.load();
    EXPECT_EQ (rig.footswitch.controller(), -1);
    EXPECT_FALSE (rig.footswitch.isLatching());
    EXPECT_EQ (rig.target.load(), 0);

    rig.sendCc (64, 127);
    EXPECT_TRUE (rig.recorded().empty());

    auto processor = makeProcessor();
    EXPECT_EQ (processor->footswitchCcForLearn(), -1);
    auto& learn = processor->midiLearn;
    learn.arm (learn.indexOf (q57::ids::mute));
    // Value 0 is enough to bind the armed parameter, so learning does not wait for a high value.
    learn.handleCC (64, 0, 0);
    EXPECT_EQ (learn.ccForParam (learn.indexOf (q57::ids::mute)), 64) << "controller 64 stays learnable";
}

TEST_F (FootswitchTest, SettingsFileIsReadLineByLineAndBadValuesAreDropped)
{
    struct Case
    {
        const char* text;
        int cc;
        bool latching;
        int target;
    };
    // The first three rows cover CR LF, LF with no line end after the last line, and CR alone. In
    // the overflow row 4294967360 is 2^32 + 64, so a parser that wrapped to 32 bits would wrongly
    // accept it as controller 64. The row with 0.6 shows that a fraction is dropped, not rounded
    // to 1.
    const Case cases[] = {
        { "cc=64\r\nlatching=1\r\ntarget=2\r\n", 64, true, 2 },
        { "cc=64\nlatching=1\ntarget=3", 64, true, 3 },
        { "cc=65\rlatching=0\rtarget=1\r", 65, false, 1 },
        { "cc=20\ncc=21\ntarget=1\ntarget=2\n", 21, false, 2 },                // the later line wins
        { "# notes\n\nCC=30\n cc=31\nlatching =1\ntarget=1\n", -1, false, 1 }, // keys start the line exactly
        { "cc=abc\nlatching=yes\ntarget=\n", -1, false, 0 },                   // no numbers
        { "cc=1\nlatching=7\ntarget=9\n", -1, false, 9 },                      // out of range: only the target is kept
        { "cc=120\nlatching=-1\ntarget=-1\n", -1, false, -1 },
        { "cc=4294967360\nlatching=1.5\ntarget=2x\n", -1, false, 0 }, // overflow, fraction, garbage
        { "cc=64.0\nlatching=0.6\n", -1, false, 0 },
        { "cc=64\ncc=nan\ncc=-1\n", -1, false, 0 },               // -1 is "no footswitch"
        { "cc=7\ncc=999\nlatching=1\nlatching=2\n", 7, true, 0 }, // a bad later line keeps the earlier value
    };

    for (const auto& c : cases)
    {
        writeText (Footswitch::settingsFile(), c.text);
        // A dropped value leaves the setting as it was, so a rig carried over from the row before
        // would hide a wrong result.
        Rig fresh;
        fresh.footswitch.load();
        EXPECT_EQ (fresh.footswitch.controller(), c.cc) << c.text;
        EXPECT_EQ (fresh.footswitch.isLatching(), c.latching) << c.text;
        EXPECT_EQ (fresh.target.load(), c.target) << c.text;
    }
}

// A target that names no function, as a hand-edited file may hold, drives
// nothing: the pedal neither freezes, mutes nor bypasses the delay, and the
// file keeps the target as it was written.
TEST_F (FootswitchTest, ATargetOutsideTheFourFunctionsDrivesNothing)
{
    // The functions are numbered 0 to 3, so these are a number far above, one just below and one
    // just above that range.
    for (const char* target : { "9", "-1", "4" })
    {
        const juce::String text = juce::String ("cc=64\r\nlatching=1\r\ntarget=") + target + "\r\n";
        writeText (Footswitch::settingsFile(), text);
        // Built after the file is written, because the processor reads the settings during its
        // construction.
        PluginProcessor p;
        p.setRateAndBufferSizeDetails (kRate, 512);
        p.prepareToPlay (kRate, 512);
        // Cleared after the preparation, so that a 1 found later could come only from the blocks
        // below.
        p.hostStateDirty.store (0);

        // One buffer serves for input and output, so it needs the larger of the two channel
        // counts.
        juce::AudioBuffer<float> buffer (juce::jmax (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels()), 512);
        // With a latching pedal both edges count, so this gives three chances for the bad target
        // to act.
        for (int value : { 127, 0, 127 })
        {
            buffer.clear();
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, value), 100);
            p.processBlock (buffer, midi);
            EXPECT_TRUE (p.getPerformanceEvents().isEmpty()) << "target " << target;
        }
        for (auto* id : { &q57::ids::hold, &q57::ids::mute, &q57::ids::delayBypass })
            EXPECT_FALSE (p.getMomentaryState (*id)) << "target " << target << ": " << *id;
        EXPECT_EQ (p.hostStateDirty.load(), 0) << "target " << target;

        // The target must survive load and save unchanged. The text was written with CR LF, so the
        // bytes can be compared directly.
        p.saveFootswitchSettings();
        EXPECT_EQ (readBytes (Footswitch::settingsFile()), text);
    }
}

TEST_F (FootswitchTest, SavedFileHoldsThreeCrLfLines)
{
    const auto file = Footswitch::settingsFile();
    EXPECT_EQ (file.getFileName(), "Footswitch.txt");
    EXPECT_EQ (file.getParentDirectory().getFileName(), "Q57 Skelmar");
    EXPECT_EQ (file.getParentDirectory().getParentDirectory().getFileName(), "Veltrane");

    rig.configure (64, false, 1);
    rig.footswitch.save();
    EXPECT_EQ (readBytes (file), "cc=64\r\nlatching=0\r\ntarget=1\r\n");

    // Having no footswitch is saved as an explicit -1, and the other two settings are kept beside
    // it.
    rig.configure (-1, true, 3);
    rig.footswitch.save();
    EXPECT_EQ (readBytes (file), "cc=-1\r\nlatching=1\r\ntarget=3\r\n");

    // The target the editor stores is saved with the rest.
    rig.target.store (0);
    rig.footswitch.save();
    EXPECT_EQ (readBytes (file), "cc=-1\r\nlatching=1\r\ntarget=0\r\n");

    // The next instance reads what was saved.
    rig.configure (70, true, 2);
    rig.footswitch.save();
    // No load() is called here: constructing the processor is enough to pick up the controller and
    // the target.
    PluginProcessor next;
    EXPECT_EQ (next.footswitchCcForLearn(), 70);
    EXPECT_EQ (next.footswitchTarget.load(), 2);
}

TEST_F (FootswitchTest, LatchingPedalMakesDelayBypassFollowIt)
{
    rig.configure (64, true, 2);

    rig.sendCc (64, 127);
    // The offset 10 is the message's position in the block. For a latching pedal the value is the
    // pedal's level, 1.0 when high and 0.0 when low, whatever the state was before.
    EXPECT_EQ (rig.recorded(), (Events { { 10, EventKind::delayBypass, 1.0 } }));
    EXPECT_FLOAT_EQ (rig.mirrors.delayBypass.get(), 1.0f);

    rig.sendCc (64, 100);
    EXPECT_TRUE (rig.recorded().empty()) << "still high: no edge";
    rig.sendCc (64, 0);
    EXPECT_EQ (rig.recorded(), (Events { { 10, EventKind::delayBypass, 0.0 } }));
    EXPECT_FLOAT_EQ (rig.mirrors.delayBypass.get(), 0.0f);

    // The pedal is low at this point, so a high value on the right controller would have made an
    // event.
    rig.sendCc (65, 127);
    EXPECT_TRUE (rig.recorded().empty()) << "another controller";
    rig.sendCc (64, 127, 2);
    EXPECT_EQ (rig.recorded(), (Events { { 10, EventKind::delayBypass, 1.0 } })) << "any channel passes with the filter off";
    EXPECT_FLOAT_EQ (rig.mirrors.delayBypass.get(), 1.0f);
}

TEST_F (FootswitchTest, MomentaryPedalTogglesOnEachPress)
{
    rig.configure (64, false, 2);

    // A momentary pedal flips the state on a rising edge and ignores the release. The flip starts
    // from the mirror, which each run reads first: press gives 1, release leaves 1, the next press
    // gives 0.
    rig.sendCc (64, 127);
    EXPECT_EQ (rig.recorded(), (Events { { 10, EventKind::delayBypass, 1.0 } }));
    rig.sendCc (64, 0);
    EXPECT_TRUE (rig.recorded().empty());
    EXPECT_FLOAT_EQ (rig.mirrors.delayBypass.get(), 1.0f);
    rig.sendCc (64, 127);
    EXPECT_EQ (rig.recorded(), (Events { { 10, EventKind::delayBypass, 0.0 } }));
    EXPECT_FLOAT_EQ (rig.mirrors.delayBypass.get(), 0.0f);
}

TEST_F (FootswitchTest, EachTargetDrivesItsControl)
{
    struct Case
    {
        int target;
        bool latching;
        Events press, release;
    };
    // Target 0 is hold, 1 is mute, 2 is delay bypass and 3 is the trigger. The trigger has no
    // state to follow, so its event carries 0.0 on either edge, while the toggles carry their new
    // state.
    const Case cases[] = {
        { 0, true, { { 10, EventKind::hold, 1.0 } }, { { 10, EventKind::hold, 0.0 } } },
        { 1, true, { { 10, EventKind::mute, 1.0 } }, { { 10, EventKind::mute, 0.0 } } },
        { 1, false, { { 10, EventKind::mute, 1.0 } }, {} },
        { 3, true, { { 10, EventKind::trigger, 0.0 } }, { { 10, EventKind::trigger, 0.0 } } }, // the pad fires on both edges
        { 3, false, { { 10, EventKind::trigger, 0.0 } }, {} },                                 // once per press
        { 4, true, {}, {} },                                                                   // drives nothing
        { -1, false, {}, {} },
    };

    for (const auto& c : cases)
    {
        // A new rig gives each row a pedal that starts low and states that start off, so the first
        // 127 is a rising edge.
        Rig fresh;
        fresh.configure (64, c.latching, c.target);

        fresh.sendCc (64, 127);
        EXPECT_EQ (fresh.recorded(), c.press) << "target " << c.target << " latching " << c.latching;
        fresh.sendCc (64, 0);
        EXPECT_EQ (fresh.recorded(), c.release) << "target " << c.target << " latching " << c.latching;
    }
}

TEST_F (FootswitchTest, ChannelFilterAppliesToOperationAndDetection)
{
    rig.configure (64, true, 2);
    rig.midiChannel = 2;

    rig.sendCc (64, 127, 1);
    EXPECT_TRUE (rig.recorded().empty());
    rig.sendCc (64, 127, 2);
    EXPECT_EQ (rig.recorded(), (Events { { 10, EventKind::delayBypass, 1.0 } }));

    // The messages after this go to the detection instead of operating the target. Those on
    // channel 1 are still filtered out, so the two values of controller 70 count for nothing.
    rig.footswitch.beginLearn();
    rig.sendCc (70, 127, 1);
    rig.sendCc (70, 0, 1);
    EXPECT_EQ (rig.footswitch.finishLearn(), "No footswitch detected. Try again.");
}

TEST_F (FootswitchTest, DetectionTellsLatchingFromMomentary)
{
    struct Message
    {
        int cc, value;
    };
    struct Case
    {
        const char* what;
        std::vector<Message> messages;
        const char* result;
    };
    // The verdict comes from counting rising edges of the first usable controller: one edge means
    // latching, two mean momentary. In the fourth row controller 64 rises once and claims the
    // detection, so the later movement of 65 is ignored. Values 10 and 0 are both low and give no
    // edge.
    const Case cases[] = {
        { "one press", { { 64, 127 }, { 64, 0 } }, "Footswitch detected: CC 64 (latching)" },
        { "a latching pedal's one high value", { { 66, 127 } }, "Footswitch detected: CC 66 (latching)" },
        { "two presses", { { 64, 127 }, { 64, 0 }, { 64, 127 }, { 64, 0 } }, "Footswitch detected: CC 64 (momentary)" },
        { "the first controller is followed", { { 64, 127 }, { 65, 0 }, { 65, 127 }, { 65, 0 } }, "Footswitch detected: CC 64 (latching)" },
        { "mod wheel only", { { 1, 127 }, { 1, 0 }, { 1, 127 } }, "No footswitch detected. Try again." },
        { "channel mode only", { { 120, 127 }, { 123, 127 } }, "No footswitch detected. Try again." },
        { "no rising edge", { { 64, 10 }, { 64, 0 } }, "No footswitch detected. Try again." },
        { "nothing", {}, "No footswitch detected. Try again." },
    };

    for (const auto& c : cases)
    {
        Rig fresh;
        fresh.configure (-1, false, 1);
        // configure() has just written the file, so it is removed; its presence after the
        // detection then shows whether finishLearn() saved.
        removeMidiFiles();
        fresh.footswitch.beginLearn();
        for (const auto& m : c.messages)
            fresh.sendCc (m.cc, m.value);

        EXPECT_TRUE (fresh.recorded().empty()) << c.what << ": nothing is operated while detecting";
        EXPECT_EQ (fresh.footswitch.finishLearn(), c.result) << c.what;

        const bool found = juce::String (c.result).startsWith ("Footswitch detected");
        EXPECT_EQ (Footswitch::settingsFile().existsAsFile(), found) << c.what;
        if (! found)
        {
            EXPECT_EQ (fresh.footswitch.controller(), -1) << c.what << ": a failure changes nothing";
            EXPECT_FALSE (fresh.footswitch.isLatching());
        }
        // Detection sets the controller and the pedal type and leaves the target alone, whether it
        // succeeds or fails.
        EXPECT_EQ (fresh.target.load(), 1);
    }

    // Through the processor, with the audio core feeding the detection: two
    // presses of controller 64 make it a momentary pedal, saved with the target.
    removeMidiFiles();
    auto processor = makeProcessor();
    // Stored before the detection because finishing it saves the file, target included.
    processor->footswitchTarget.store (1);
    processor->setRateAndBufferSizeDetails (kRate, 512);
    processor->prepareToPlay (kRate, 512);
    processor->beginFootswitchLearn();
    juce::AudioBuffer<float> buffer (juce::jmax (processor->getTotalNumInputChannels(),
                                                 processor->getTotalNumOutputChannels()),
                                     512);
    // Two rising edges, each followed by a release, spread over four blocks: the count has to
    // carry over from one block to the next.
    for (int v : { 127, 0, 127, 0 })
    {
        buffer.clear();
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, v), 10);
        processor->processBlock (buffer, midi);
    }
    ASSERT_EQ (processor->finishFootswitchLearn(), "Footswitch detected: CC 64 (momentary)");
    EXPECT_EQ (processor->footswitchCcForLearn(), 64);
    EXPECT_EQ (readBytes (Footswitch::settingsFile()), "cc=64\r\nlatching=0\r\ntarget=1\r\n");

    // From now on MIDI learn leaves controller 64 alone.
    auto& learn = processor->midiLearn;
    learn.arm (learn.indexOf (q57::ids::delayA));
    // The parameter stays armed because the controller is reserved. Compare the first test, where
    // the same controller binds while no footswitch is set.
    learn.handleCC (64, 127, 0);
    EXPECT_TRUE (learn.isArmed (learn.indexOf (q57::ids::delayA)));
    processor->releaseResources();
}

TEST_F (FootswitchTest, DetectionWindowRunsDownWithProcessedAudio)
{
    rig.footswitch.beginLearn();
    EXPECT_FLOAT_EQ (rig.footswitch.learnSecondsLeft(), 2.0f);

    juce::MidiBuffer empty;
    // 4800 samples at 48000 Hz are 0.1 s, so 2.0 falls to 1.9. The window is counted in processed
    // samples and not by a clock, so an empty block shortens it too.
    rig.runSubBlock (empty, 0, 4800, 4800);
    EXPECT_NEAR (rig.footswitch.learnSecondsLeft(), 1.9f, 1.0e-6f);
    for (int i = 0; i < 25; ++i)
        rig.runSubBlock (empty, 0, 4800, 4800);
    // The 26 blocks make 2.6 s, more than the window holds; the time left stops at 0 and does not
    // go negative.
    EXPECT_FLOAT_EQ (rig.footswitch.learnSecondsLeft(), 0.0f);

    // The window has closed: later presses are not counted.
    rig.sendCc (64, 127);
    EXPECT_EQ (rig.footswitch.finishLearn(), "No footswitch detected. Try again.");
}

TEST_F (FootswitchTest, EventsArePlacedInsideTheirSubBlock)
{
    rig.configure (64, false, 0);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 600);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 0), 700);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 1200); // beyond the host block

    rig.runSubBlock (midi, 0, 512, 1000);
    EXPECT_TRUE (rig.recorded().empty()) << "the first sub-block takes none of them";

    // Position 600 becomes 600 - 512 = 88. Position 1200 lies past the host block and is pulled
    // back to the last sample, 487. The release at 700 makes no event for a momentary pedal, so
    // hold goes on at 88 and off at 487.
    rig.runSubBlock (midi, 512, 488, 1000);
    EXPECT_EQ (rig.recorded(), (Events { { 88, EventKind::hold, 1.0 }, { 487, EventKind::hold, 0.0 } }));
    EXPECT_FLOAT_EQ (rig.mirrors.hold.get(), 0.0f);
}

TEST_F (FootswitchTest, FullEventListStillChangesTheState)
{
    // The filler events sit at offset 0 and the tested messages at 5, so an event from the pedal
    // could be told apart from the filling.
    auto fillList = [this] {
        while (! rig.events.isFull())
            rig.events.append ({ 0, EventKind::trigger, 0.0 });
    };
    auto controllerAt5 = [] (int value) {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, value), 5);
        return midi;
    };

    rig.configure (64, false, 2);
    // The steps are called one by one because runSubBlock() would empty the list that has to be
    // full when the handler runs.
    rig.events.beginSubBlock (rig.mirrors);
    fillList();
    rig.footswitch.handleMidi (controllerAt5 (127), { 0, 64, 64 }, 0, kRate, rig.events);

    EXPECT_EQ (rig.events.size(), PerformanceEvents::kCapacity);
    // The event itself found no room, yet the live state has flipped and is marked as changed, so
    // a write-back would still carry it to the mirrors.
    EXPECT_TRUE (rig.events.toggleState (EventKind::delayBypass));
    EXPECT_TRUE (rig.events.togglesChanged());

    // A Trigger press with a full list is lost.
    rig.configure (64, false, 3);
    rig.events.beginSubBlock (rig.mirrors);
    // The pedal was left high by the first half. Without this low value the 127 below would not be
    // a rising edge, and the test would pass without a press.
    rig.footswitch.handleMidi (controllerAt5 (0), { 0, 64, 64 }, 0, kRate, rig.events); // the pedal let go
    fillList();
    rig.footswitch.handleMidi (controllerAt5 (127), { 0, 64, 64 }, 0, kRate, rig.events);
    EXPECT_EQ (rig.events.size(), PerformanceEvents::kCapacity);
    for (const auto& event : rig.events)
        EXPECT_EQ (event.sampleOffset, 0) << "no event of the press";
    // The trigger keeps no state, so nothing of the lost press remains to be written back.
    EXPECT_FALSE (rig.events.togglesChanged());
}

TEST_F (FootswitchTest, AudioCoreRunsTheHandlerAndWritesTheStateBack)
{
    auto processor = makeProcessor();
    auto& p = *processor;
    useFootswitch (p, 64, true, 2);
    p.setRateAndBufferSizeDetails (kRate, 512);
    p.prepareToPlay (kRate, 512);

    juce::AudioBuffer<float> buffer (juce::jmax (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels()), 512);
    for (int value : { 127, 0 })
    {
        buffer.clear();
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, value), 100);
        p.processBlock (buffer, midi);

        const auto& events = p.getPerformanceEvents();
        // The block of 512 runs as a single sub-block, so the list still holds its events once
        // processBlock() has returned.
        EXPECT_EQ ((Events { events.begin(), events.end() }),
                   (Events { { 100, EventKind::delayBypass, value > 63 ? 1.0 : 0.0 } }));
        EXPECT_FLOAT_EQ (p.getMirrors().delayBypass.get(), value > 63 ? 1.0f : 0.0f);
        EXPECT_EQ (p.getMomentaryState (q57::ids::delayBypass), value > 63);
        // The exchange also clears the mark, so the second pass shows that the release sets it
        // anew.
        EXPECT_EQ (p.hostStateDirty.exchange (0), 1);
    }
    p.releaseResources();
}
