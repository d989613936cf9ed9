// Learning and applying controllers and notes, note conflicts and their
// messages, the Trigger's controller edge rule and the Pitch Slider's range.

#include "MidiLearnTestHelpers.h"

#include "core/Vocabulary.h"
#include "support/TestSupport.h"

using namespace midilearntest;

namespace
{
// Gives each test a processor that started without map or footswitch files, so its tables are
// empty and the parameters hold their defaults.
class MidiLearn : public MidiFiles
{
protected:
    void SetUp() override
    {
        MidiFiles::SetUp();
        processor = makeProcessor();
    }

    // The processor has to go first: its destructor writes the current map file when mappings have
    // changed. Deleting the files before that would leave a map behind for the next test.
    void TearDown() override
    {
        processor.reset();
        MidiFiles::TearDown();
    }

    MidiLearnManager& learn() { return processor->midiLearn; }
    int idx (const juce::String& id) { return indexOf (*processor, id); }

    std::unique_ptr<PluginProcessor> processor;
};
} // namespace

// The fixed indexes pin the order of the registry. With 58 entries the valid indexes are 0 to 57,
// and 58 and -1 probe just outside both ends.
TEST_F (MidiLearn, RegistryHoldsEveryParameterButDumpInfo)
{
    ASSERT_EQ (learn().numLearnable(), 58);
    EXPECT_EQ (learn().paramId (0), q57::ids::delayA);
    EXPECT_EQ (learn().paramId (43), q57::ids::bypass);
    EXPECT_EQ (learn().paramId (44), q57::ids::trimStart);
    EXPECT_EQ (learn().paramId (57), q57::ids::outputs);
    EXPECT_EQ (learn().paramName (28), "Pitch Slider");
    EXPECT_EQ (learn().indexOf (q57::ids::infoDump), -1);
    EXPECT_EQ (learn().paramId (58), juce::String());
    EXPECT_EQ (learn().paramId (-1), juce::String());

    const juce::StringArray noteLearnable { q57::ids::pitch, q57::ids::reverse, q57::ids::triggerFire, q57::ids::hold,
                                            q57::ids::mute, q57::ids::delayBypass, q57::ids::sidechain };
    // Checking the whole registry against the list of seven also catches a parameter that takes
    // notes without being meant to.
    for (int i = 0; i < learn().numLearnable(); ++i)
        EXPECT_EQ (learn().isNoteLearnable (i), noteLearnable.contains (learn().paramId (i))) << learn().paramId (i);

    EXPECT_TRUE (learn().isPitchParam (28));
    EXPECT_FALSE (learn().isPitchParam (29));
    EXPECT_FALSE (learn().isNoteLearnable (-1));
    EXPECT_FALSE (learn().isNoteLearnable (58));
}

// Covers both sides of the one-to-one rule: a parameter has at most one controller, and a
// controller moves at most one parameter.
TEST_F (MidiLearn, LearntControllerMovesItsParameterAtOnce)
{
    const int delayA = idx (q57::ids::delayA), delayB = idx (q57::ids::delayB);

    learn().arm (delayA);
    EXPECT_TRUE (learn().isArmed (delayA));
    learn().handleCC (7, 127, 0);

    EXPECT_EQ (learn().ccForParam (delayA), 7);
    EXPECT_EQ (learn().armed(), -1);
    EXPECT_TRUE (learn().isDirty());
    // Value 127 is the top of the range and gives 67; value 0 below gives 1. The mirror is read
    // straight after the call, with no block processed and no message thread involved.
    EXPECT_FLOAT_EQ (processor->getMirrors().delayA.get(), 67.0f) << "the learning message applies at once";

    learn().handleCC (7, 0, 0);
    EXPECT_FLOAT_EQ (processor->getMirrors().delayA.get(), 1.0f);

    // The same parameter on a second controller moves the mapping.
    learn().arm (delayA);
    learn().handleCC (8, 0, 0);
    EXPECT_EQ (learn().ccForParam (delayA), 8);
    EXPECT_EQ (learn().ccMap[7].load(), -1);

    // A controller that another parameter holds is taken over.
    learn().arm (delayB);
    learn().handleCC (8, 127, 0);
    EXPECT_EQ (learn().ccForParam (delayB), 8);
    // A parameter that loses its controller is left without one; delayA does not return to
    // controller 7, which it held before.
    EXPECT_EQ (learn().ccForParam (delayA), -1);

    // Any parameter takes a controller, note-learnable or not.
    learn().arm (idx (q57::ids::mute));
    learn().handleCC (9, 0, 0);
    EXPECT_EQ (learn().ccForParam (idx (q57::ids::mute)), 9);

    // The pairs come in ascending controller order, and the emptied slot 7 does not appear.
    const auto pairs = learn().ccPairs();
    ASSERT_EQ (pairs.size(), 2u);
    EXPECT_EQ (pairs[0], (MidiLearnManager::Pair { 8, delayB }));
    EXPECT_EQ (pairs[1], (MidiLearnManager::Pair { 9, idx (q57::ids::mute) }));
}

TEST_F (MidiLearn, ReservedControllersNeverLearnNorMove)
{
    const int delayA = idx (q57::ids::delayA);
    useFootswitch (*processor, 64, false, 0);

    // The list holds the fixed reserved numbers 1 and 120 to 127 by sample, the footswitch's 64,
    // and -1 and 128, which lie outside the MIDI range and must not index the table.
    for (int cc : { 1, 120, 121, 127, 64, -1, 128 })
    {
        learn().arm (delayA);
        learn().handleCC (cc, 127, 0);
        EXPECT_TRUE (learn().isArmed (delayA)) << cc;
        EXPECT_EQ (learn().ccForParam (delayA), -1) << cc;
    }
    EXPECT_FALSE (learn().isDirty());
    // 60 is the value before any controller arrived. Had one of the messages been applied, its 127
    // would have given 67.
    EXPECT_FLOAT_EQ (processor->getMirrors().delayA.get(), 60.0f);

    // A mapping made before the footswitch took the controller stays but is
    // never applied.
    useFootswitch (*processor, -1, false, 0);
    learn().arm (delayA);
    // Learning with value 0 moves delayA to 1. The later 127 would move it to 67, so finding 1 at
    // the end proves that the mapping was passed over.
    learn().handleCC (64, 0, 0);
    ASSERT_EQ (learn().ccForParam (delayA), 64);
    useFootswitch (*processor, 64, false, 0);
    learn().handleCC (64, 127, 0);
    EXPECT_FLOAT_EQ (processor->getMirrors().delayA.get(), 1.0f);
}

// The Trigger fires when the value rises from below 64, which needs the previous value. That value
// has to be kept up to date even while the controller belongs to the footswitch.
TEST_F (MidiLearn, ReservedControllerStillUpdatesTheLastValue)
{
    Recorder rec;
    rec.install (learn());
    learn().ccMap[20].store (idx (q57::ids::triggerFire));

    useFootswitch (*processor, 20, false, 0);
    learn().handleCC (20, 100, 0); // the footswitch's, but remembered
    EXPECT_TRUE (rec.events.empty());

    useFootswitch (*processor, -1, false, 0);
    // Had the first 100 not been remembered, the last value would still be 0 and this message
    // would count as a rising edge and fire.
    learn().handleCC (20, 100, 0); // no rising edge: the last value was 100
    EXPECT_TRUE (rec.events.empty());
}

// A controller message fires when the value is at least 64 and the last one was below 64, or when
// it is 127. The second case serves pedals and buttons that send 127 on each press and no 0 in
// between.
TEST_F (MidiLearn, TriggerControllerFiresOnRisingEdgesAndEvery127)
{
    Recorder rec;
    rec.install (learn());
    learn().ccMap[30].store (idx (q57::ids::triggerFire));

    struct Step
    {
        int value;
        bool fires;
    };
    // The steps build on one another, since each value is the "last value" of the next. 100 after
    // 64 is no edge, 63 re-arms the edge without firing, and 127 after 65 fires although the value
    // was already high.
    const Step steps[] = {
        { 64, true }, // the very first message of 64 or more (the last value starts at 0)
        { 100, false },
        { 126, false },
        { 63, false },
        { 0, false },
        { 64, true },
        { 65, false },
        { 127, true },
        { 127, true },
        { 126, false },
        { 10, false },
        { 127, true },
    };

    int offset = 0;
    for (const auto& step : steps)
    {
        rec.clear();
        // The offset goes up by one per step, so the check below can tell that the event carries
        // the sample position of its own message.
        learn().handleCC (30, step.value, ++offset);
        ASSERT_EQ (rec.events.size(), step.fires ? 1u : 0u) << "value " << step.value << " at step " << offset;
        if (step.fires)
        {
            EXPECT_EQ (rec.events[0].id, q57::ids::triggerFire);
            EXPECT_EQ (rec.events[0].value, 0);
            EXPECT_EQ (rec.events[0].offset, offset);
        }
        EXPECT_TRUE (rec.sets.empty()) << "the Trigger never goes through the setter with the event hook";
    }

    // A declined controller trigger is lost, not set.
    rec.clear();
    // The last value is already 127 here, and a further 127 fires regardless, so the hook is still
    // called once. Notes behave differently: a declined note falls back to the setter.
    rec.acceptEvents = false;
    learn().handleCC (30, 127, 0);
    EXPECT_EQ (rec.events.size(), 1u);
    EXPECT_TRUE (rec.sets.empty());

    // Without the event hook the Trigger follows the controller like any parameter.
    rec.clear();
    // Installing again with false removes the event hook. The value then goes to the setter as 127
    // / 127 = 1.
    rec.install (learn(), false);
    learn().handleCC (30, 127, 0);
    ASSERT_EQ (rec.sets.size(), 1u);
    EXPECT_FLOAT_EQ (rec.sets[0].second, 1.0f);
}

TEST_F (MidiLearn, LearntNoteTogglesOnEveryNoteOnOnly)
{
    const int hold = idx (q57::ids::hold);
    learn().arm (hold);
    learn().handleNote (60, true, 5);

    EXPECT_EQ (learn().noteForParam (hold), 60);
    EXPECT_EQ (learn().armed(), -1);
    EXPECT_TRUE (learn().isDirty());
    // The reference stays bound to the processor's list, so the events recorded further down show
    // up through it.
    const auto& events = processor->getPerformanceEvents();
    EXPECT_TRUE (events.isEmpty()) << "the learning note is not applied";

    // Repeat Hold is off: on at 10, off again at 20.
    learn().handleNote (60, true, 10);
    learn().handleNote (60, false, 15);
    learn().handleNote (60, true, 20);
    // Note 61 has no mapping and adds nothing. Together with the ignored note-off at 15 this
    // leaves exactly two events.
    learn().handleNote (61, true, 25);

    ASSERT_EQ (events.size(), 2);
    EXPECT_EQ (events[0].sampleOffset, 10);
    EXPECT_TRUE (events[0].kind == EventKind::hold);
    EXPECT_EQ (events[0].value, 1.0);
    EXPECT_EQ (events[1].sampleOffset, 20);
    EXPECT_EQ (events[1].value, 0.0);
    // Two toggles bring Hold back to off, yet togglesChanged still reports true: it tells that a
    // toggle happened, not that the state differs from the start.
    EXPECT_FALSE (events.toggleState (EventKind::hold));
    EXPECT_TRUE (events.togglesChanged());
}

TEST_F (MidiLearn, NotesFallBackToTheSetterWhenTheEventIsDeclined)
{
    Recorder rec;
    rec.install (learn());
    rec.acceptEvents = false;
    // The notes are stored directly, without a conflict check. Pitch on 80 covers 68 to 92 and so
    // stays clear of 40 and 41.
    learn().noteMap[40].store (idx (q57::ids::mute));
    learn().noteMap[41].store (idx (q57::ids::triggerFire));
    learn().noteMap[80].store (idx (q57::ids::pitch));

    learn().handleNote (40, true, 0);
    ASSERT_EQ (rec.sets.size(), 1u);
    EXPECT_EQ (rec.sets[0].first, processor->getParameterTree().getParameter (q57::ids::mute));
    EXPECT_FLOAT_EQ (rec.sets[0].second, 1.0f) << "Mute is off, so the toggle sets it on";

    rec.clear();
    learn().handleNote (41, true, 0);
    // The fallback has to imitate a press: the Trigger is set to 1 and straight back to 0, where a
    // toggle such as Mute gets a single call.
    ASSERT_EQ (rec.sets.size(), 2u);
    EXPECT_FLOAT_EQ (rec.sets[0].second, 1.0f);
    EXPECT_FLOAT_EQ (rec.sets[1].second, 0.0f);

    rec.clear();
    learn().handleNote (41, false, 0);
    learn().handleNote (40, false, 0);
    EXPECT_TRUE (rec.sets.empty()) << "note-offs never do anything";
    EXPECT_TRUE (rec.events.empty());

    rec.clear();
    learn().handleNote (86, true, 0);
    ASSERT_EQ (rec.sets.size(), 1u);
    // Note 86 is 86 - 80 = 6 semitones up. On the range from -12 to 12 that is (6 + 12) / 24 =
    // 0.75 as a normalised value.
    EXPECT_FLOAT_EQ (rec.sets[0].second, 18.0f / 24.0f);
}

TEST_F (MidiLearn, PitchSliderPlaysTwelveSemitonesEachWay)
{
    Recorder rec;
    rec.install (learn());
    const int pitch = idx (q57::ids::pitch);

    learn().arm (pitch);
    // A centre of 5 puts the lower end of the range at -7, below the keyboard, so the loop can
    // start at note 0 and still be inside the range.
    learn().handleNote (5, true, 0);
    ASSERT_EQ (learn().noteForParam (pitch), 5);
    EXPECT_TRUE (rec.events.empty());

    for (int note = 0; note <= 20; ++note)
    {
        rec.clear();
        learn().handleNote (note, true, note);
        // The upper end is 5 + 12 = 17. Notes 0 to 17 give -5 to 12 semitones, and 18 to 20 must
        // stay silent.
        if (note <= 17)
        {
            ASSERT_EQ (rec.events.size(), 1u) << note;
            EXPECT_EQ (rec.events[0].id, q57::ids::pitch);
            EXPECT_EQ (rec.events[0].value, note - 5) << note;
            EXPECT_EQ (rec.events[0].offset, note);
        }
        else
        {
            EXPECT_TRUE (rec.events.empty()) << note;
        }
    }

    // Through the processor's own hook: an event in semitones and the mirror.
    learn().sendPerformanceEvent = [this] (const juce::String& id, int v, int o) {
        return processor->recordPerformanceEvent (id, v, o);
    };
    const auto& events = processor->getPerformanceEvents();
    // Up to here the recorder took the events, so the processor's own list must still be empty
    // before its hook is put back to use.
    ASSERT_TRUE (events.isEmpty());
    learn().handleNote (10, true, 3);
    ASSERT_EQ (events.size(), 1);
    EXPECT_TRUE (events[0].kind == EventKind::pitch);
    EXPECT_EQ (events[0].value, 5.0);
}

TEST_F (MidiLearn, ConflictMessagesNameTheNoteOrRangeAndTheHolder)
{
    const int pitch = idx (q57::ids::pitch), mute = idx (q57::ids::mute), hold = idx (q57::ids::hold);

    // A toggle inside the pitch range.
    learn().arm (pitch);
    // Pitch on 60 claims 48 to 72, which includes the 70 that Mute tries next.
    learn().handleNote (60, true, 0);
    learn().arm (mute);
    learn().handleNote (70, true, 0);
    EXPECT_TRUE (learn().isArmed (mute)) << "a refused note leaves the parameter armed";
    EXPECT_EQ (learn().noteForParam (mute), -1);
    EXPECT_EQ (learn().conflictText(), "Note A#4 already in use by Pitch Slider. Please pick a different note.");
    // Reading the text also clears it, so a caller that wants to show it has to keep the returned
    // string.
    EXPECT_EQ (learn().conflictText(), juce::String()) << "the message is given once";

    // The pitch range over another note.
    learn().clearAll();
    learn().arm (mute);
    learn().handleNote (50, true, 0);
    learn().arm (pitch);
    learn().handleNote (60, true, 0);
    EXPECT_TRUE (learn().isArmed (pitch));
    // The message names the whole range that was asked for, 48 to 72 or C3 to C5, and not the note
    // 50 on which the conflict lies.
    EXPECT_EQ (learn().conflictText(), "Range C3 to C5 already in use by Mute. Please pick a different note.");

    // The range is clamped at both ends of the keyboard.
    learn().arm (hold);
    learn().handleNote (0, true, 0);
    learn().arm (pitch);
    learn().handleNote (5, true, 0);
    // 5 - 12 = -7 is clamped to 0, which is C-1, and 5 + 12 = 17 is F0. Arming another parameter
    // beforehand simply replaced the one still armed.
    EXPECT_EQ (learn().conflictText(), "Range C-1 to F0 already in use by Repeat Hold. Please pick a different note.");
    learn().arm (mute);
    learn().handleNote (125, true, 0);
    learn().arm (pitch);
    learn().handleNote (120, true, 0);
    // 120 - 12 = 108 is C8, and 120 + 12 = 132 is clamped to 127, which is G9. Mute was found
    // there because it had moved from 50 to 125.
    EXPECT_EQ (learn().conflictText(), "Range C8 to G9 already in use by Mute. Please pick a different note.");

    // Two toggles on one note; a later refusal overwrites an unread one.
    learn().arm (idx (q57::ids::triggerFire));
    learn().handleNote (125, true, 0);
    // The Trigger is still armed after the refusal on 125, so a second note can be tried at once.
    // Its message replaces the unread one about Mute.
    learn().handleNote (0, true, 0);
    EXPECT_EQ (learn().conflictText(), "Note C-1 already in use by Repeat Hold. Please pick a different note.");
    learn().disarm();

    // Relearning the Pitch Slider over its own old range is accepted.
    learn().clearAll();
    learn().arm (pitch);
    learn().handleNote (60, true, 0);
    learn().arm (pitch);
    // The new range, 53 to 77, contains the old centre 60. A parameter's own mapping must be left
    // out of the conflict check, or the Pitch Slider could not be moved by less than an octave.
    learn().handleNote (65, true, 0);
    EXPECT_EQ (learn().noteForParam (pitch), 65);
    EXPECT_EQ (learn().noteMap[60].load(), -1);
    EXPECT_EQ (learn().conflictText(), juce::String());
}

TEST_F (MidiLearn, ArmedParameterWithoutNotesStillLetsNotesPlay)
{
    const int delayA = idx (q57::ids::delayA);
    learn().noteMap[60].store (idx (q57::ids::hold));

    learn().arm (delayA);
    const auto& events = processor->getPerformanceEvents();
    ASSERT_TRUE (events.isEmpty());
    // delayA cannot take notes, so this note is not consumed by the learning and goes on to the
    // parameter mapped to it.
    learn().handleNote (60, true, 7);

    EXPECT_TRUE (learn().isArmed (delayA)) << "it keeps waiting for a controller";
    ASSERT_EQ (events.size(), 1);
    EXPECT_TRUE (events[0].kind == EventKind::hold);
    EXPECT_EQ (learn().noteForParam (delayA), -1);
}

TEST_F (MidiLearn, ForgetSetsDirtyOnlyWhenSomethingWentAndClearAllAlways)
{
    const int mute = idx (q57::ids::mute);
    EXPECT_FALSE (learn().isDirty());

    // Forgetting a parameter without mappings, or an index outside the registry, changes nothing
    // and must not cause a needless write.
    learn().forget (mute);
    learn().forget (-1);
    EXPECT_FALSE (learn().isDirty());

    // The tables are empty already, but clearing still sets the flag, so the next merge runs.
    learn().clearAll();
    EXPECT_TRUE (learn().isDirty());
    learn().syncIfDirty();
    EXPECT_FALSE (learn().isDirty());

    learn().arm (mute);
    learn().handleCC (12, 0, 0);
    learn().arm (mute);
    learn().handleNote (50, true, 0);
    learn().syncIfDirty();
    ASSERT_FALSE (learn().isDirty());

    // Mute holds controller 12 and note 50 at the same time, and one call has to remove both.
    learn().forget (mute);
    EXPECT_TRUE (learn().isDirty());
    EXPECT_EQ (learn().ccForParam (mute), -1);
    EXPECT_EQ (learn().noteForParam (mute), -1);

    // With nothing armed disarm returns -1, and arming an invalid index leaves nothing armed.
    // Although -1 is also what armed reports when idle, isArmed (-1) must be false.
    EXPECT_EQ (learn().disarm(), -1);
    learn().arm (-5);
    EXPECT_EQ (learn().armed(), -1);
    EXPECT_FALSE (learn().isArmed (-1));
}

// The octave is note / 12 - 1 with whole-number division: 70 / 12 = 5 with 10 left over, hence A#
// in octave 4. Numbers outside 0 to 127 are clamped first, so -3 reads as note 0 and 500 as 127.
TEST (MidiLearnNames, NoteNamesUseSharpsWithMiddleCInOctaveFour)
{
    const std::pair<int, const char*> table[] = {
        { 0, "C-1" },
        { 1, "C#-1" },
        { 11, "B-1" },
        { 12, "C0" },
        { 60, "C4" },
        { 61, "C#4" },
        { 70, "A#4" },
        { 127, "G9" },
        { -3, "C-1" },
        { 500, "G9" },
    };
    for (const auto& [note, name] : table)
        EXPECT_EQ (MidiLearnManager::noteName (note), name) << note;
}

TEST (MidiLearnNames, LearnableControllers)
{
    // The loop runs past both ends of the valid range, and the second argument is the footswitch's
    // controller. With -1 there, no footswitch is set and 64 becomes learnable, as the last check
    // shows.
    for (int cc = -2; cc <= 130; ++cc)
    {
        const bool expected = cc >= 0 && cc <= 119 && cc != 1 && cc != 64;
        EXPECT_EQ (MidiLearnManager::isLearnableCC (cc, 64), expected) << cc;
    }
    EXPECT_TRUE (MidiLearnManager::isLearnableCC (64, -1));
}

// Runs the whole path from a MIDI buffer through processBlock, where the other tests of this
// fixture call the manager directly.
TEST_F (MidiLearn, AudioCoreHandsControllersAndNotesToTheManager)
{
    auto& p = *processor;
    p.setRateAndBufferSizeDetails (48000.0, 512);
    p.prepareToPlay (48000.0, 512);
    learn().ccMap[7].store (idx (q57::ids::delayA));
    learn().noteMap[60].store (idx (q57::ids::hold));

    // processBlock reads its input from and writes its output to the same buffer, so it needs as
    // many channels as the larger of the two sides.
    juce::AudioBuffer<float> buffer (juce::jmax (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels()), 512);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 127), 30);
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 40);
    p.processBlock (buffer, midi);

    EXPECT_FLOAT_EQ (p.getMirrors().delayA.get(), 67.0f) << "the mirror follows within the block";
    EXPECT_FLOAT_EQ (p.getMirrors().hold.get(), 1.0f);
    // The hold mirror is on while the parameter still reads 0: the note toggle acts on the sound
    // without moving the host-visible value.
    EXPECT_FLOAT_EQ (p.getParameterTree().getParameter (q57::ids::hold)->getValue(), 0.0f) << "a performance toggle leaves the parameter alone";

    // The learnt value reaches the parameter through the message thread.
    q57test::onMessageThread ([&] { p.drainParameterFifo(); });
    // The audio thread queued the value instead of setting the parameter itself. It arrives once
    // the queue is drained, as normalised 1, which is the same 67 that the mirror showed within
    // the block.
    EXPECT_FLOAT_EQ (p.getParameterTree().getParameter (q57::ids::delayA)->getValue(), 1.0f);
    p.releaseResources();
}
