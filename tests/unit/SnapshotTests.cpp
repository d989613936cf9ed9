// Snapshots, the rescue snapshot, the Default preset and the A/B slots.

#include "core/PluginProcessor.h"
#include "core/bank/PresetStore.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Gives the value in the parameter's own units, not 0 to 1. The id must exist, because the
// returned pointer is used unchecked.
float raw (PluginProcessor& p, const juce::String& id)
{
    return p.getParameterTree().getRawParameterValue (id)->load();
}

// Takes a value in the parameter's own units and sends it the way an editor control would, through
// the 0 to 1 range and with the host told.
void setNatural (PluginProcessor& p, const juce::String& id, float value)
{
    auto* parameter = p.getParameterTree().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Keeps the parameter index of every gesture that begins, in order and with repeats. A test clears
// the list itself to leave its own setup out of the result.
struct GestureCounter final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { begun.push_back (index); }
    std::vector<int> begun;
};
} // namespace

TEST (Snapshots, ExcludedParametersAreNeverAppliedOrCaptured)
{
    PluginProcessor p;
    q57::PresetSnapshot s;
    s.values[q57::ids::hold] = 1.0f;
    s.values[q57::ids::mute] = 1.0f;
    s.values[q57::ids::triggerFire] = 1.0f;
    s.values[q57::ids::infoDump] = 1.0f;
    s.values[q57::ids::outputs] = 1.0f;
    s.values[q57::ids::recircA] = 0.5f;
    // The five excluded entries are in the snapshot with 1 and have to be ignored, while recircA
    // beside them is applied. That shows the filter works per entry and does not refuse the whole
    // snapshot.
    p.applySnapshotParameters (s);

    for (auto* id : { &q57::ids::hold, &q57::ids::mute, &q57::ids::triggerFire, &q57::ids::infoDump, &q57::ids::outputs })
        EXPECT_EQ (raw (p, *id), 0.0f) << *id;
    EXPECT_FLOAT_EQ (raw (p, q57::ids::recircA), 0.5f);

    const auto captured = p.captureSnapshot ("x", "y");
    for (auto* id : { &q57::ids::hold, &q57::ids::mute, &q57::ids::triggerFire, &q57::ids::infoDump, &q57::ids::outputs })
        EXPECT_EQ (captured.values.count (*id), 0u) << *id;
    // All 59 parameters less the five excluded ones.
    EXPECT_EQ (captured.values.size(), 54u);
    EXPECT_EQ (captured.values.count (q57::ids::bypass), 1u);
    // Bypass belongs to a captured preset but not to an A/B slot, which is why there are two
    // capture methods.
    EXPECT_EQ (p.captureSnapshotForSlot().values.count (q57::ids::bypass), 0u);
    EXPECT_EQ (captured.formatNumber, 1);
}

TEST (Snapshots, ApplicationRaisesTheCountersAndResyncsMomentaryMirrors)
{
    PluginProcessor p;
    // Read before the change, because the test checks an increase of exactly one and not an
    // absolute number.
    const int generation = p.getStateGeneration();

    // A performance event left Reverse on in its mirror while the parameter is off.
    p.parameterChanged (q57::ids::reverse, 1.0f);
    q57::PresetSnapshot s;
    s.values[q57::ids::reverse] = 0.0f;
    // The parameter is already 0, so setting it to 0 changes nothing and cannot be relied on to
    // notify anyone. The snapshot code has to write the mirror itself, otherwise Reverse would go
    // on sounding.
    p.applySnapshotParameters (s);
    EXPECT_EQ (p.getMirrors().reverse.get(), 0.0f);
    EXPECT_EQ (p.getStateGeneration(), generation + 1);
    // The busy count is raised and lowered in pairs, so it must be back at zero once the snapshot
    // has been applied.
    EXPECT_EQ (p.getStateBusyCount(), 0);
}

TEST (Snapshots, LoadingAPreset)
{
    PluginProcessor p;
    GestureCounter gestures;
    p.addListener (&gestures);

    // These three start away from their defaults so that the load has something to show: hold must
    // be released, lowCutA must fall back to its default, and outputs must stay.
    setNatural (p, q57::ids::hold, 1.0f);
    setNatural (p, q57::ids::lowCutA, 500.0f);
    setNatural (p, q57::ids::outputs, 1.0f);
    // Forgets whatever the setup reported, so the hold index found later can only come from the
    // load.
    gestures.begun.clear();

    q57::PresetSnapshot preset;
    preset.values[q57::ids::delayA] = 12.0f;
    preset.values[q57::ids::bypass] = 1.0f;
    p.loadSnapshot (preset, "Twelve");

    EXPECT_EQ (raw (p, q57::ids::delayA), 12.0f);
    EXPECT_EQ (raw (p, q57::ids::lowCutA), 20.0f) << "a missing entry takes the default";
    EXPECT_EQ (raw (p, q57::ids::outputs), 1.0f) << "Outputs is never part of a preset";
    EXPECT_EQ (raw (p, q57::ids::bypass), 1.0f) << "a preset holding Bypass on bypasses";
    EXPECT_EQ (raw (p, q57::ids::hold), 0.0f) << "loading releases Repeat Hold";
    const int holdIndex = p.getParameterTree().getParameter (q57::ids::hold)->getParameterIndex();
    EXPECT_NE (std::find (gestures.begun.begin(), gestures.begun.end(), holdIndex), gestures.begun.end());

    // Loading also names the current slot and replaces the baseline, the reference against which
    // later edits count as changes.
    EXPECT_EQ (p.abSlots.slotNames[p.abSlots.currentSlot], "Twelve");
    EXPECT_EQ (p.liveBaseline.at (q57::ids::delayA), 12.0f);

    // The same load without a Bypass entry. Other missing entries take their default, but Bypass
    // is the exception and keeps its 1 from the load before.
    q57::PresetSnapshot withoutBypass;
    withoutBypass.values[q57::ids::delayA] = 13.0f;
    p.loadSnapshot (withoutBypass, "Thirteen");
    EXPECT_EQ (raw (p, q57::ids::bypass), 1.0f) << "no Bypass entry leaves Bypass as it is";
    // gestures is declared after p and is destroyed before it, so it has to be unregistered by
    // hand.
    p.removeListener (&gestures);
}

// A preset load tells the host about exactly the parameters whose values
// change. For each parameter of a sound, a preset that differs from the
// loaded one in that parameter alone, both read back from their files the
// way the browser loads them: only that parameter gets a gesture, and
// loading the same preset again gets none.
TEST (Snapshots, APresetLoadGesturesOnlyTheParametersThatChange)
{
    PluginProcessor p;
    GestureCounter gestures;
    p.addListener (&gestures);

    const auto folder = q57test::freshFolder ("one-change");
    // Writes a snapshot and reads it back. The checks are EXPECT because ASSERT cannot be used in
    // a lambda that returns a value.
    const auto viaFile = [&] (const q57::PresetSnapshot& s, const juce::String& name) {
        const auto file = folder.getChildFile (name + ".Q57Preset");
        EXPECT_TRUE (q57::PresetStore::writePresetFile (file, s, &p)) << name;
        q57::PresetSnapshot read;
        EXPECT_TRUE (q57::PresetStore::readPresetFile (file, read)) << name;
        return read;
    };
    // Names the parameters that had a gesture since the last call, then empties the list. A call
    // whose result is dropped therefore works as a reset.
    const auto told = [&] {
        juce::StringArray names;
        for (int index : gestures.begun)
            names.add (p.getParameters()[index]->getName (64));
        gestures.begun.clear();
        return names.joinIntoString (", ");
    };

    const auto base = viaFile (p.captureSnapshot ("Base", {}), "Base");
    int cases = 0;
    for (auto& [id, value] : base.values)
    {
        auto* parameter = p.getParameterTree().getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        auto changed = base;
        // Moves the value at least 0.3 of the range away, so the change is clear: a normalised 0.6
        // becomes 0.2, and 0.5 or 0 becomes 0.8. Toggles and choices need such a jump to land on
        // another step.
        changed.values[id] = parameter->convertFrom0to1 (parameter->convertTo0to1 (value) > 0.5f ? 0.2f : 0.8f);
        const auto preset = viaFile (changed, "One change");

        // Returns to the common starting point each time, since the previous pass left its own
        // parameter changed. The gestures of this load are dropped by the call that follows.
        p.loadSnapshot (base, "Base");
        told();
        p.loadSnapshot (preset, "One change");
        EXPECT_EQ (told(), parameter->getName (64)) << id;
        p.loadSnapshot (preset, "One change");
        EXPECT_EQ (told(), "") << id << ", loaded again";
        ++cases;
    }
    // Guards the loop itself: with an empty or shortened base, the checks above would pass without
    // testing each parameter.
    EXPECT_EQ (cases, 54);
    p.removeListener (&gestures);
}

TEST (Snapshots, RescueRestoresOnceAndOnlyOnce)
{
    PluginProcessor p;
    {
        // The name, file and modification time of the loaded preset belong together and are
        // changed under presetMutex, so no other thread sees half of a record.
        const juce::ScopedLock lock (p.presetMutex);
        p.loadedPresetName.clear();
        p.loadedPresetFile = juce::File();
    }
    // With no preset name set, the rescue is stored under INIT and without a file.
    p.captureRescueSnapshot();
    EXPECT_EQ (p.rescue.name, "INIT");
    EXPECT_EQ (p.rescue.file, juce::File());

    setNatural (p, q57::ids::recircB, 0.25f);
    const auto presetFile = q57test::freshFolder ("rescue").getChildFile ("P.Q57Preset");
    {
        const juce::ScopedLock lock (p.presetMutex);
        p.loadedPresetName = "Before";
        p.loadedPresetFile = presetFile;
        p.loadedPresetModTime = 1234000;
    }
    // There is one rescue place, so this capture replaces the INIT one. It holds recircB at 0.25
    // together with the record named Before.
    p.captureRescueSnapshot();

    q57::PresetSnapshot other;
    other.values[q57::ids::recircB] = 0.9f;
    p.loadSnapshot (other, "After");
    {
        const juce::ScopedLock lock (p.presetMutex);
        p.loadedPresetName = "After";
        p.loadedPresetFile = juce::File();
    }
    EXPECT_FLOAT_EQ (raw (p, q57::ids::recircB), 0.9f);

    // Brings back the parameters and the whole preset record, then uses the rescue up, so the
    // second call below finds nothing and returns false.
    EXPECT_TRUE (p.revertToPreviousSnapshot());
    EXPECT_FLOAT_EQ (raw (p, q57::ids::recircB), 0.25f);
    EXPECT_EQ (p.loadedPresetName, "Before");
    EXPECT_EQ (p.loadedPresetFile, presetFile);
    EXPECT_EQ (p.loadedPresetModTime, 1234000);
    EXPECT_FALSE (p.revertToPreviousSnapshot());
}

TEST (Snapshots, SelectSlotBaselineKeepsTheOldOneForAnEmptySlot)
{
    PluginProcessor p;
    p.liveBaseline = { { q57::ids::delayA, 5.0f } };
    // An empty baseline means the slot has none of its own. Taking it over would throw away the
    // live one, so selectSlotBaseline must leave 5.0 in place.
    p.abSlots.baselines[0].clear();
    p.abSlots.currentSlot = 0;
    p.selectSlotBaseline();
    EXPECT_EQ (p.liveBaseline.at (q57::ids::delayA), 5.0f);
}

TEST (DefaultPreset, WrittenOnceWithTheDefaultsAndSeedsNewInstances)
{
    const auto file = q57::PresetStore::defaultPresetFile();
    {
        // Constructing a processor is enough to make sure the Default file exists; the instance
        // itself is not needed after that.
        PluginProcessor first;
    }
    ASSERT_TRUE (file.existsAsFile());
    const auto written = file.getLastModificationTime();

    q57::PresetSnapshot onDisk;
    ASSERT_TRUE (q57::PresetStore::readPresetFile (file, onDisk));
    EXPECT_TRUE (onDisk.note.startsWith ("Loaded on every new instance of Q57 Skelmar."));
    EXPECT_EQ (onDisk.values.at (q57::ids::delayA), 60.0f);
    EXPECT_EQ (onDisk.values.at (q57::ids::lfoShape), 1.0f);

    // Starts from the existing file. Both slots are filled and named from it, so switching right
    // after the start already finds a valid slot.
    PluginProcessor second;
    EXPECT_EQ (file.getLastModificationTime(), written) << "an existing Default is not written again";
    EXPECT_EQ (second.loadedPresetName, "Default");
    EXPECT_EQ (second.abSlots.slotNames[0], "Default");
    EXPECT_EQ (second.abSlots.slotNames[1], "Default");
    EXPECT_TRUE (second.abSlots.slotValid[0] && second.abSlots.slotValid[1]);
    // The Default gives the instance a name but no file reference, unlike a preset with a loaded
    // file.
    EXPECT_EQ (second.loadedPresetFile, juce::File());
}

TEST (DefaultPreset, ADefaultHoldingBypassOnStartsUnbypassedAndChangesApply)
{
    const auto file = q57::PresetStore::defaultPresetFile();
    {
        PluginProcessor make;
    }
    q57::PresetSnapshot snapshot;
    ASSERT_TRUE (q57::PresetStore::readPresetFile (file, snapshot));
    // Kept so that the shared Default file can be put back at the end; the tests after this one
    // construct processors from the same file.
    const auto original = snapshot;
    snapshot.values[q57::ids::bypass] = 1.0f;
    snapshot.values[q57::ids::delayB] = 20.0f;
    ASSERT_TRUE (q57::PresetStore::writePresetFile (file, snapshot));

    {
        PluginProcessor p;
        // Bypass from the Default is ignored at the start while delayB from the same file is
        // taken. The checks are EXPECT, so a failure here still reaches the restoring write below.
        EXPECT_EQ (raw (p, q57::ids::bypass), 0.0f);
        EXPECT_EQ (raw (p, q57::ids::delayB), 20.0f);
    }
    ASSERT_TRUE (q57::PresetStore::writePresetFile (file, original));
}

TEST (DefaultPreset, AnUnwritableDefaultLeavesAMessageForTheEditor)
{
    const auto file = q57::PresetStore::defaultPresetFile();
    {
        PluginProcessor make;
    }
    juce::MemoryBlock saved;
    ASSERT_TRUE (file.loadFileAsData (saved));
    ASSERT_TRUE (file.deleteFile());
    // A folder in the file's place can be neither read as a preset nor overwritten by one, which
    // forces the failure without touching permissions.
    ASSERT_TRUE (file.createDirectory());

    {
        PluginProcessor p;
        // The constructor only records the text. The rest of the processor must still be complete,
        // with its 59 parameters and slots named INIT.
        EXPECT_FALSE (p.pendingStatusText.isEmpty());
        EXPECT_EQ (p.pendingStatusText, q57::PresetStore::checkDefaultTarget (file));
        EXPECT_EQ (p.abSlots.slotNames[0], "INIT") << "nothing to seed from";
        EXPECT_TRUE (p.loadedPresetName.isEmpty());
        EXPECT_EQ (p.getParameters().size(), 59);
    }

    // The folder has to go first, because the saved bytes are written to the same path.
    ASSERT_TRUE (file.deleteRecursively());
    ASSERT_TRUE (file.replaceWithData (saved.getData(), saved.getSize()));
}

TEST (AbSlots, SwitchCopyAndFollowTheLoadedPreset)
{
    PluginProcessor p;
    auto& slots = p.abSlots;
    // A new processor has both slots filled from the Default. Emptying them is what makes the
    // first switch below take the copy path.
    slots.reset();

    setNatural (p, q57::ids::recircA, 0.2f);
    // The results tell the cases apart: 1 means the empty target received a copy, 2 that a filled
    // slot was applied, and 0 that nothing happened, as for the current slot or an index out of
    // range.
    EXPECT_EQ (slots.switchTo (1), 1) << "an empty target takes a copy";
    EXPECT_FLOAT_EQ (raw (p, q57::ids::recircA), 0.2f);
    EXPECT_EQ (slots.switchTo (1), 0);
    EXPECT_EQ (slots.switchTo (7), 0);

    setNatural (p, q57::ids::recircA, 0.7f); // change B
    setNatural (p, q57::ids::bypass, 1.0f);
    // Leaving a slot stores the present sound in it first. B therefore keeps 0.7 while A comes
    // back with 0.2, and switching again shows 0.7.
    EXPECT_EQ (slots.switchTo (0), 2);
    EXPECT_FLOAT_EQ (raw (p, q57::ids::recircA), 0.2f);
    EXPECT_EQ (raw (p, q57::ids::bypass), 1.0f) << "switching never touches Bypass";
    EXPECT_EQ (slots.switchTo (1), 2);
    EXPECT_FLOAT_EQ (raw (p, q57::ids::recircA), 0.7f);

    // Loaded preset records follow the slots.
    const auto folder = q57test::freshFolder ("slots");
    // These are only paths; no file is created at them, so the slots must carry the records
    // without looking at the disk.
    const auto fileP = folder.getChildFile ("P.Q57Preset"), fileQ = folder.getChildFile ("sub/Q.Q57Preset");
    {
        // Slot 1 is current here, so Q goes with B. After the switch to 0 the record P is set for
        // A, and each later switch has to bring back the record of its own slot.
        const juce::ScopedLock lock (p.presetMutex);
        p.loadedPresetFile = fileQ;
        p.loadedPresetName = "Q";
        p.loadedPresetModTime = 2;
    }
    slots.switchTo (0);
    {
        const juce::ScopedLock lock (p.presetMutex);
        p.loadedPresetFile = fileP;
        p.loadedPresetName = "P";
        p.loadedPresetModTime = 1;
    }
    slots.switchTo (1);
    EXPECT_EQ (p.loadedPresetFile, fileQ);
    EXPECT_EQ (p.loadedPresetName, "Q");
    slots.switchTo (0);
    EXPECT_EQ (p.loadedPresetFile, fileP);
    EXPECT_EQ (p.loadedPresetModTime, 1);

    // Renaming the folder of B's preset moves B's reference; the renamed file itself follows too.
    slots.renamePresetPath (folder.getChildFile ("sub"), folder.getChildFile ("moved"));
    // The rename names only the folder, so the part below it, Q.Q57Preset, has to be carried over
    // to the new place.
    EXPECT_EQ (slots.slotPresets[1].file, folder.getChildFile ("moved/Q.Q57Preset"));
    slots.renamePresetPath (fileP, folder.getChildFile ("P2.Q57Preset"));
    EXPECT_EQ (slots.slotPresets[0].file, folder.getChildFile ("P2.Q57Preset"));

    // Copy with unsaved changes: the other slot holds them with this slot's name.
    setNatural (p, q57::ids::recircA, 0.4f);
    slots.slotNames[0] = "A name";
    // The copy takes the live sound, 0.4, and not what slot 0 held when it was last left. The
    // current slot stays 0.
    slots.copyCurrentToOther();
    EXPECT_EQ (slots.slotNames[1], "A name");
    EXPECT_EQ (slots.currentSlot, 0);
    EXPECT_EQ (slots.switchTo (1), 2);
    EXPECT_FLOAT_EQ (raw (p, q57::ids::recircA), 0.4f);
}
