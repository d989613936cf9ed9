// The footswitch: its settings file, the detection of latching and momentary
// pedals with its messages, and the audio-thread handler's events.

#include "MidiLearnTestHelpers.h"

#include "core/Vocabulary.h"

using namespace midilearntest;

// Found by argument lookup from the standard algorithms and gtest's printer.
static bool operator== (const PerformanceEvent& a, const PerformanceEvent& b)
{
    return a.sampleOffset == b.sampleOffset && a.kind == b.kind && a.value == b.value;
}

static std::ostream& operator<< (std::ostream& os, const PerformanceEvent& e)
{
    return os << "{" << e.sampleOffset << ", " << e.kind << ", " << e.value << "}";
}

namespace
{
class Footswitch : public MidiFiles
{
protected:
    void SetUp() override
    {
        MidiFiles::SetUp();
        processor = makeProcessor();
        processor->setRateAndBufferSizeDetails (48000.0, 512);
    }

    void TearDown() override
    {
        processor.reset();
        MidiFiles::TearDown();
    }

    void configure (int cc, bool latching, int target)
    {
        processor->footswitchCc.set ((float) cc);
        processor->footswitchLatching.set (latching ? 1.0f : 0.0f);
        processor->footswitchTarget.set ((float) target);
    }

    // One sub-block as the audio core runs it: the event list emptied, the
    // live states loaded from the mirrors, then the footswitch handler.
    void runSubBlock (const juce::MidiBuffer& midi, int offset, int n, int hostLength)
    {
        auto& p = *processor;
        p.performanceEventCount = 0;
        p.momentaryStatesChanged = false;
        p.momentaryStates[0] = p.hold.get() > 0.5f;
        p.momentaryStates[1] = p.mute.get() > 0.5f;
        p.momentaryStates[2] = p.delayBypass.get() > 0.5f;
        p.subBlockOffset = offset;
        p.hostBlockLength = hostLength;
        p.handleFootswitchMidi (midi, n);

        // The audio core's write-back after the engine has run.
        if (p.momentaryStatesChanged)
        {
            p.hold.set (p.momentaryStates[0] ? 1.0f : 0.0f);
            p.mute.set (p.momentaryStates[1] ? 1.0f : 0.0f);
            p.delayBypass.set (p.momentaryStates[2] ? 1.0f : 0.0f);
        }
    }

    // A block of 256 samples holding one controller message at position 10.
    void sendCc (int cc, int value, int channel = 1)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (channel, cc, value), 10);
        runSubBlock (midi, 0, 256, 256);
    }

    std::vector<PerformanceEvent> events() const
    {
        return { processor->performanceEvents, processor->performanceEvents + processor->performanceEventCount };
    }

    std::unique_ptr<PluginProcessor> processor;
};

using Events = std::vector<PerformanceEvent>;
} // namespace

TEST_F (Footswitch, WithoutAFileNothingIsReservedOrOperated)
{
    EXPECT_EQ (processor->footswitchCcForLearn(), -1);
    EXPECT_FLOAT_EQ (processor->footswitchLatching.get(), 0.0f);
    EXPECT_FLOAT_EQ (processor->footswitchTarget.get(), 0.0f);

    sendCc (64, 127);
    EXPECT_TRUE (events().empty());

    auto& learn = processor->midiLearn;
    learn.arm (learn.indexOf (q57::ids::mute));
    learn.handleCC (64, 0, 0);
    EXPECT_EQ (learn.ccForParam (learn.indexOf (q57::ids::mute)), 64) << "controller 64 stays learnable";
}

TEST_F (Footswitch, SettingsFileIsReadLineByLineAndBadValuesAreDropped)
{
    struct Case { const char* text; int cc; float latching; float target; };
    const Case cases[] = {
        { "cc=64\r\nlatching=1\r\ntarget=2\r\n", 64, 1, 2 },
        { "cc=64\nlatching=1\ntarget=3", 64, 1, 3 },
        { "cc=65\rlatching=0\rtarget=1\r", 65, 0, 1 },
        { "cc=20\ncc=21\ntarget=1\ntarget=2\n", 21, 0, 2 },              // the later line wins
        { "# notes\n\nCC=30\n cc=31\nlatching =1\ntarget=1\n", -1, 0, 1 }, // keys start the line exactly
        { "cc=abc\nlatching=yes\ntarget=\n", -1, 0, 0 },                  // no numbers
        { "cc=1\nlatching=7\ntarget=9\n", -1, 0, 9 },                     // out of range: only the target is kept
        { "cc=120\nlatching=-1\ntarget=-1\n", -1, 0, -1 },
        { "cc=4294967360\nlatching=1.5\ntarget=2x\n", -1, 0, 0 },         // overflow, fraction, garbage
        { "cc=64.0\nlatching=0.6\n", -1, 0, 0 },
        { "cc=64\ncc=nan\ncc=-1\n", -1, 0, 0 },                           // -1 is "no footswitch"
        { "cc=7\ncc=999\nlatching=1\nlatching=2\n", 7, 1, 0 },            // a bad later line keeps the earlier value
    };

    for (const auto& c : cases)
    {
        removeMidiFiles();
        writeText (PluginProcessor::footswitchFile(), c.text);
        PluginProcessor p;
        EXPECT_EQ (p.footswitchCcForLearn(), c.cc) << c.text;
        EXPECT_FLOAT_EQ (p.footswitchLatching.get(), c.latching) << c.text;
        EXPECT_FLOAT_EQ (p.footswitchTarget.get(), c.target) << c.text;
    }
}

// A target that names no function, as a hand-edited file may hold, drives
// nothing: the pedal neither freezes, mutes nor bypasses the delay, and the
// file keeps the target as it was written.
TEST_F (Footswitch, ATargetOutsideTheFourFunctionsDrivesNothing)
{
    for (const char* target : { "9", "-1", "4" })
    {
        const juce::String text = juce::String ("cc=64\r\nlatching=1\r\ntarget=") + target + "\r\n";
        writeText (PluginProcessor::footswitchFile(), text);
        PluginProcessor p;
        p.setRateAndBufferSizeDetails (48000.0, 512);
        p.prepareToPlay (48000.0, 512);
        p.hostStateDirty.store (0);

        juce::AudioBuffer<float> buffer (juce::jmax (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels()), 512);
        for (int value : { 127, 0, 127 })
        {
            buffer.clear();
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, value), 100);
            p.processBlock (buffer, midi);
            EXPECT_EQ (p.performanceEventCount, 0) << "target " << target;
        }
        for (auto* id : { &q57::ids::hold, &q57::ids::mute, &q57::ids::delayBypass })
            EXPECT_FALSE (p.getMomentaryState (*id)) << "target " << target << ": " << *id;
        EXPECT_EQ (p.hostStateDirty.load(), 0) << "target " << target;

        p.saveFootswitchSettings();
        EXPECT_EQ (readBytes (PluginProcessor::footswitchFile()), text);
    }
}

TEST_F (Footswitch, SavedFileHoldsThreeCrLfLines)
{
    const auto file = PluginProcessor::footswitchFile();
    EXPECT_EQ (file.getFileName(), "Footswitch.txt");
    EXPECT_EQ (file.getParentDirectory().getFileName(), "Q57 Skelmar");
    EXPECT_EQ (file.getParentDirectory().getParentDirectory().getFileName(), "Veltrane");

    configure (64, false, 1);
    processor->saveFootswitchSettings();
    EXPECT_EQ (readBytes (file), "cc=64\r\nlatching=0\r\ntarget=1\r\n");

    processor->footswitchCc.set (-1.0f);
    processor->footswitchLatching.set (1.0f);
    processor->footswitchTarget.set (3.9f);
    processor->saveFootswitchSettings();
    EXPECT_EQ (readBytes (file), "cc=-1\r\nlatching=1\r\ntarget=3\r\n");

    // The next instance reads what was saved.
    configure (70, true, 2);
    processor->saveFootswitchSettings();
    PluginProcessor next;
    EXPECT_EQ (next.footswitchCcForLearn(), 70);
    EXPECT_FLOAT_EQ (next.footswitchLatching.get(), 1.0f);
    EXPECT_FLOAT_EQ (next.footswitchTarget.get(), 2.0f);
}

TEST_F (Footswitch, LatchingPedalMakesDelayBypassFollowIt)
{
    configure (64, true, 2);

    sendCc (64, 127);
    EXPECT_EQ (events(), (Events { { 10, 4, 1.0 } }));
    EXPECT_FLOAT_EQ (processor->delayBypass.get(), 1.0f);

    sendCc (64, 100);
    EXPECT_TRUE (events().empty()) << "still high: no edge";
    sendCc (64, 0);
    EXPECT_EQ (events(), (Events { { 10, 4, 0.0 } }));
    EXPECT_FLOAT_EQ (processor->delayBypass.get(), 0.0f);

    sendCc (65, 127);
    EXPECT_TRUE (events().empty()) << "another controller";
    sendCc (64, 127, 2);
    EXPECT_EQ (events(), (Events { { 10, 4, 1.0 } })) << "any channel passes with the filter off";
    EXPECT_FLOAT_EQ (processor->delayBypass.get(), 1.0f);
}

TEST_F (Footswitch, MomentaryPedalTogglesOnEachPress)
{
    configure (64, false, 2);

    sendCc (64, 127);
    EXPECT_EQ (events(), (Events { { 10, 4, 1.0 } }));
    sendCc (64, 0);
    EXPECT_TRUE (events().empty());
    EXPECT_FLOAT_EQ (processor->delayBypass.get(), 1.0f);
    sendCc (64, 127);
    EXPECT_EQ (events(), (Events { { 10, 4, 0.0 } }));
    EXPECT_FLOAT_EQ (processor->delayBypass.get(), 0.0f);
}

TEST_F (Footswitch, EachTargetDrivesItsControl)
{
    struct Case { int target; bool latching; Events press, release; };
    const Case cases[] = {
        { 0, true,  { { 10, 2, 1.0 } }, { { 10, 2, 0.0 } } },
        { 1, true,  { { 10, 3, 1.0 } }, { { 10, 3, 0.0 } } },
        { 1, false, { { 10, 3, 1.0 } }, {} },
        { 3, true,  { { 10, 0, 0.0 } }, { { 10, 0, 0.0 } } },     // the pad fires on both edges
        { 3, false, { { 10, 0, 0.0 } }, {} },                     // once per press
        { 4, true,  {}, {} },                                      // drives nothing
        { -1, false, {}, {} },
    };

    for (const auto& c : cases)
    {
        processor->hold.set (0.0f);
        processor->mute.set (0.0f);
        processor->footswitchLastValue.store (0);
        configure (64, c.latching, c.target);

        sendCc (64, 127);
        EXPECT_EQ (events(), c.press) << "target " << c.target << " latching " << c.latching;
        sendCc (64, 0);
        EXPECT_EQ (events(), c.release) << "target " << c.target << " latching " << c.latching;
    }
}

TEST_F (Footswitch, ChannelFilterAppliesToOperationAndDetection)
{
    configure (64, true, 2);
    processor->midiChannel.set (2.0f);

    sendCc (64, 127, 1);
    EXPECT_TRUE (events().empty());
    sendCc (64, 127, 2);
    EXPECT_EQ (events(), (Events { { 10, 4, 1.0 } }));

    processor->beginFootswitchLearn();
    sendCc (70, 127, 1);
    sendCc (70, 0, 1);
    EXPECT_EQ (processor->finishFootswitchLearn(), "No footswitch detected. Try again.");
}

TEST_F (Footswitch, DetectionTellsLatchingFromMomentary)
{
    struct Message { int cc, value; };
    struct Case { const char* what; std::vector<Message> messages; const char* result; };
    const Case cases[] = {
        { "one press", { { 64, 127 }, { 64, 0 } }, "Footswitch detected: CC 64 (latching)" },
        { "a latching pedal's one high value", { { 66, 127 } }, "Footswitch detected: CC 66 (latching)" },
        { "two presses", { { 64, 127 }, { 64, 0 }, { 64, 127 }, { 64, 0 } }, "Footswitch detected: CC 64 (momentary)" },
        { "the first controller is followed", { { 64, 127 }, { 65, 0 }, { 65, 127 }, { 65, 0 } },
          "Footswitch detected: CC 64 (latching)" },
        { "mod wheel only", { { 1, 127 }, { 1, 0 }, { 1, 127 } }, "No footswitch detected. Try again." },
        { "channel mode only", { { 120, 127 }, { 123, 127 } }, "No footswitch detected. Try again." },
        { "no rising edge", { { 64, 10 }, { 64, 0 } }, "No footswitch detected. Try again." },
        { "nothing", {}, "No footswitch detected. Try again." },
    };

    for (const auto& c : cases)
    {
        removeMidiFiles();
        configure (-1, false, 1);
        processor->beginFootswitchLearn();
        for (const auto& m : c.messages)
            sendCc (m.cc, m.value);

        EXPECT_TRUE (events().empty()) << c.what << ": nothing is operated while detecting";
        EXPECT_EQ (processor->finishFootswitchLearn(), c.result) << c.what;

        const bool found = juce::String (c.result).startsWith ("Footswitch detected");
        EXPECT_EQ (PluginProcessor::footswitchFile().existsAsFile(), found) << c.what;
        if (! found)
        {
            EXPECT_EQ (processor->footswitchCcForLearn(), -1) << c.what << ": a failure changes nothing";
            EXPECT_FLOAT_EQ (processor->footswitchLatching.get(), 0.0f);
        }
        EXPECT_FLOAT_EQ (processor->footswitchTarget.get(), 1.0f);
    }

    // The last successful case's settings: momentary on CC 64 saved with the target.
    removeMidiFiles();
    processor->beginFootswitchLearn();
    for (int v : { 127, 0, 127, 0 })
        sendCc (64, v);
    ASSERT_EQ (processor->finishFootswitchLearn(), "Footswitch detected: CC 64 (momentary)");
    EXPECT_EQ (processor->footswitchCcForLearn(), 64);
    EXPECT_EQ (readBytes (PluginProcessor::footswitchFile()), "cc=64\r\nlatching=0\r\ntarget=1\r\n");

    // From now on MIDI learn leaves controller 64 alone.
    auto& learn = processor->midiLearn;
    learn.arm (learn.indexOf (q57::ids::delayA));
    learn.handleCC (64, 127, 0);
    EXPECT_TRUE (learn.isArmed (learn.indexOf (q57::ids::delayA)));
}

TEST_F (Footswitch, DetectionWindowRunsDownWithProcessedAudio)
{
    processor->beginFootswitchLearn();
    EXPECT_FLOAT_EQ (processor->footswitchLearnTime.get(), 2.0f);

    juce::MidiBuffer empty;
    runSubBlock (empty, 0, 4800, 4800);
    EXPECT_NEAR (processor->footswitchLearnTime.get(), 1.9f, 1.0e-6f);
    for (int i = 0; i < 25; ++i)
        runSubBlock (empty, 0, 4800, 4800);
    EXPECT_FLOAT_EQ (processor->footswitchLearnTime.get(), 0.0f);

    // The window has closed: later presses are not counted.
    sendCc (64, 127);
    EXPECT_EQ (processor->finishFootswitchLearn(), "No footswitch detected. Try again.");
}

TEST_F (Footswitch, EventsArePlacedInsideTheirSubBlock)
{
    configure (64, false, 0);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 600);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 0), 700);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 1200);   // beyond the host block

    runSubBlock (midi, 0, 512, 1000);
    EXPECT_TRUE (events().empty()) << "the first sub-block takes none of them";

    runSubBlock (midi, 512, 488, 1000);
    EXPECT_EQ (events(), (Events { { 88, 2, 1.0 }, { 487, 2, 0.0 } }));
    EXPECT_FLOAT_EQ (processor->hold.get(), 0.0f);
}

TEST_F (Footswitch, FullEventListStillChangesTheState)
{
    configure (64, false, 2);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 5);

    auto& p = *processor;
    p.performanceEventCount = 256;
    p.momentaryStatesChanged = false;
    p.momentaryStates[2] = false;
    p.subBlockOffset = 0;
    p.hostBlockLength = 64;
    p.handleFootswitchMidi (midi, 64);

    EXPECT_EQ (p.performanceEventCount, 256);
    EXPECT_TRUE (p.momentaryStates[2]);
    EXPECT_TRUE (p.momentaryStatesChanged);

    // A Trigger press with a full list is lost.
    configure (64, false, 3);
    p.footswitchLastValue.store (0);
    p.momentaryStatesChanged = false;
    p.handleFootswitchMidi (midi, 64);
    EXPECT_EQ (p.performanceEventCount, 256);
    EXPECT_FALSE (p.momentaryStatesChanged);
}

TEST_F (Footswitch, AudioCoreRunsTheHandlerAndWritesTheStateBack)
{
    configure (64, true, 2);
    auto& p = *processor;
    p.prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (juce::jmax (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels()), 512);
    for (int value : { 127, 0 })
    {
        buffer.clear();
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, value), 100);
        p.processBlock (buffer, midi);

        EXPECT_EQ (events(), (Events { { 100, 4, value > 63 ? 1.0 : 0.0 } }));
        EXPECT_FLOAT_EQ (p.delayBypass.get(), value > 63 ? 1.0f : 0.0f);
        EXPECT_EQ (p.getMomentaryState (q57::ids::delayBypass), value > 63);
        EXPECT_EQ (p.hostStateDirty.exchange (0), 1);
    }
    p.releaseResources();
}
