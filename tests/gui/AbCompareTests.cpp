// The A/B buttons with their messages, the modified marker against the
// baseline, and the housekeeping and MIDI learn ticks.

#include "core/Vocabulary.h"
#include "gui/EditorTestRig.h"

#include <gtest/gtest.h>

#include <limits>

using q57guitest::EditorTestRig;

namespace
{
// The parameter these tests move to tell the slots and the baseline apart.
const juce::String delayA { "vl_q57_delaya_s" };

class AbCompare : public ::testing::Test
{
protected:
    EditorTestRig rig;

    juce::String strip()
    {
        return rig.on ([&] { return rig.editor->getHelpStripText(); });
    }
    // Recomputes the marker before reading it, so the answer reflects the current values without
    // waiting for a timer tick. A test that wants the flag as an earlier call left it reads
    // isPresetModified directly.
    bool modified()
    {
        return rig.on ([&] {
            rig.editor->updateModifiedMarker();
            return rig.editor->isPresetModified();
        });
    }
    // 0 is A and 1 is B.
    int slot()
    {
        return rig.on ([&] { return (int) rig.processor->abSlots.currentSlot; });
    }
    void clickAb() { rig.click (rig.editor->getAbButton()); }
    void clickCopy() { rig.click (rig.editor->getAbCopyButton()); }
    // True only when both buttons are toggled on, so a false result proves no more than that one
    // of them is off. Where a single button matters, the test reads it alone.
    bool buttonsShowB()
    {
        return rig.on ([&] { return rig.editor->getAbButton().getToggleState() && rig.editor->getAbCopyButton().getToggleState(); });
    }
};

TEST_F (AbCompare, AnEmptySlotStartsAsACopyAndTheSwitchBackNamesTheSlot)
{
    // A fresh pair of slots, B never used.
    rig.on ([&] {
        // B has to count as empty here: the first click then takes the copying path and its own
        // message, not the plain switch.
        rig.processor->abSlots.reset();
        rig.editor->setShownPresetName ("Tape Room");
    });
    rig.set (delayA, 30.0f);
    // Read back rather than taken as 30, so the later comparisons use whatever value the parameter
    // really settled on.
    const float before = rig.raw (delayA);

    clickAb();
    EXPECT_EQ (strip(), "B started from A; change something, then compare.");
    EXPECT_EQ (slot(), 1);
    EXPECT_TRUE (buttonsShowB());
    EXPECT_EQ (rig.raw (delayA), before);

    // B moves to 10 while A was left at 30. Without this change both slots would hold the same
    // value and the two switches below would prove nothing.
    rig.set (delayA, 10.0f);
    clickAb();
    EXPECT_EQ (strip(), "Now on A: Tape Room.");
    EXPECT_EQ (slot(), 0);
    EXPECT_FALSE (rig.on ([&] { return rig.editor->getAbButton().getToggleState(); }));
    EXPECT_EQ (rig.raw (delayA), before);

    // B is in use by now, so the same click that first reported a copy reports a plain switch.
    clickAb();
    EXPECT_EQ (strip(), "Now on B: Tape Room.");
    EXPECT_NE (rig.raw (delayA), before) << "B kept its own setting";
}

TEST_F (AbCompare, ACopyMakesBothSlotsMatch)
{
    rig.on ([&] { rig.editor->adoptLoadedPreset ("Warm Tape"); });
    // Moved after the preset is adopted, so A already differs from its baseline when it is copied.
    // The modified check on B further down depends on that order.
    rig.set (delayA, 42.0f);
    const float changed = rig.raw (delayA);

    clickCopy();
    EXPECT_EQ (strip(), "Copied A over B; both slots now match.");
    EXPECT_EQ (slot(), 0);
    EXPECT_FALSE (buttonsShowB());

    // Moving A to 5 after the copy shows that B holds values of its own: the switch must bring
    // back 42.
    rig.set (delayA, 5.0f);
    clickAb();
    EXPECT_EQ (strip(), "Now on B: Warm Tape.");
    EXPECT_EQ (rig.raw (delayA), changed);
    EXPECT_TRUE (modified()) << "the copy carried A's baseline, and the setting differs from it";

    // The direction follows the current slot, which is B since the last switch.
    clickCopy();
    EXPECT_EQ (strip(), "Copied B over A; both slots now match.");
}

TEST_F (AbCompare, BypassNeverMarksThePresetModifiedThroughASwitch)
{
    rig.on ([&] { rig.editor->adoptLoadedPreset ("Warm Tape"); });
    EXPECT_FALSE (modified());
    rig.set (q57::ids::bypass, 1.0f);
    EXPECT_TRUE (modified()) << "Bypass moved since the preset was loaded";

    // The switch keeps Bypass at 1 yet clears the marker, so the baseline must have taken on the
    // live Bypass value. Setting it to 0 afterwards therefore counts as a change, although 0 was
    // the unmodified value before the switch.
    clickAb();
    EXPECT_EQ (rig.raw (q57::ids::bypass), 1.0f) << "Bypass is not part of a slot";
    EXPECT_FALSE (modified());
    rig.set (q57::ids::bypass, 0.0f);
    EXPECT_TRUE (modified());
}

TEST_F (AbCompare, TheMarkerFollowsEveryValueThatPresetsKeep)
{
    rig.on ([&] { rig.editor->adoptLoadedPreset ("Warm Tape"); });
    EXPECT_FALSE (rig.on ([&] { return rig.editor->isPresetModified(); }));
    EXPECT_EQ (rig.on ([&] { return rig.editor->getShownPresetName(); }), "Warm Tape");
    const float start = rig.raw (delayA);

    rig.set (delayA, 77.0f);
    EXPECT_TRUE (modified());
    // Stores the float directly, which puts back exactly the value read earlier with no conversion
    // through the parameter's range.
    rig.on ([&] { rig.processor->getParameterTree().getRawParameterValue (delayA)->store (start); });
    EXPECT_FALSE (modified()) << "back where it was";

    // Every ordered comparison with NaN is false, so a check of the form "difference above a
    // tolerance" would miss this value.
    rig.on ([&] { rig.processor->getParameterTree().getRawParameterValue (delayA)->store (std::numeric_limits<float>::quiet_NaN()); });
    EXPECT_TRUE (modified()) << "a NaN is a change";
    rig.on ([&] { rig.processor->getParameterTree().getRawParameterValue (delayA)->store (start); });

    // Parameters that presets leave out: moving one must not mark the preset as modified.
    for (const auto* id : { &q57::ids::hold, &q57::ids::mute, &q57::ids::triggerFire, &q57::ids::outputs, &q57::ids::infoDump })
    {
        SCOPED_TRACE (id->toStdString());
        const float was = rig.raw (*id);
        // Flips to the far side of 0.5, so the value really changes whichever state it started in.
        rig.set (*id, was > 0.5f ? 0.0f : 1.0f);
        EXPECT_FALSE (modified());
        rig.set (*id, was);
    }

    // The processor keeps the baseline the editor compares with.
    EXPECT_TRUE (rig.on ([&] {
        // The baselines on the processor are read under presetMutex, as are the other preset
        // fields these tests touch.
        const juce::ScopedLock lock (rig.processor->presetMutex);
        return rig.processor->liveBaseline == rig.editor->getBaseline()
               && rig.processor->abSlots.baselines[0] == rig.editor->getBaseline()
               && rig.editor->getBaseline().count (q57::ids::infoDump) == 0
               && rig.editor->getBaseline().count (q57::ids::bypass) == 1;
    }));
}

TEST_F (AbCompare, AStateRestoreIsFollowedUpByTheNextHousekeepingTick)
{
    juce::MemoryBlock state;
    rig.on ([&] {
        // A second processor writes the state, so the restored name cannot come from the rig's
        // own.
        PluginProcessor other;
        {
            const juce::ScopedLock lock (other.presetMutex);
            other.loadedPresetName = "Restored Room";
        }
        other.getStateInformation (state);
    });

    rig.on ([&] {
        rig.editor->setShownPresetName ("Something Else");
        rig.processor->setStateInformation (state.getData(), (int) state.getSize());
        {
            const juce::ScopedLock lock (rig.processor->presetMutex);
            // A width the editor does not have, written after the restore so that only the tick
            // can have corrected it.
            rig.processor->getParameterTree().state.setProperty (q57::keys::windowWidth, 1999, nullptr);
        }
        rig.editor->timerCallback (PluginEditor::housekeepingTimer);
        EXPECT_EQ (rig.editor->getShownPresetName(), "Restored Room");
        const juce::ScopedLock lock (rig.processor->presetMutex);
        EXPECT_EQ ((int) rig.processor->getParameterTree().state.getProperty (q57::keys::windowWidth),
                   rig.editor->getContentBounds().getWidth());
        EXPECT_EQ (rig.editor->getBaseline(), rig.processor->liveBaseline);
    });

    // A restore without a name shows "INIT".
    rig.on ([&] {
        {
            const juce::ScopedLock lock (rig.processor->presetMutex);
            rig.processor->loadedPresetName.clear();
        }
        // Raising the counter by hand announces a restore without running one, so the tick finds
        // the name just cleared.
        rig.processor->stateRestoreCount.fetch_add (1);
        rig.editor->timerCallback (PluginEditor::housekeepingTimer);
        EXPECT_EQ (rig.editor->getShownPresetName(), "INIT");
    });
}

TEST_F (AbCompare, AnEndedStatusLeavesTheStripAtTheNextTick)
{
    rig.on ([&] { rig.editor->showStatus ("Now on A: Room.", 1); });
    // Sleeping 5 ms outlasts the first status, whose time is 1; the second, with 4000, is still
    // due at its tick.
    juce::Thread::sleep (5);
    rig.tick (PluginEditor::housekeepingTimer);
    EXPECT_EQ (strip(), "");

    rig.on ([&] { rig.editor->showStatus ("Now on A: Room.", 4000); });
    rig.tick (PluginEditor::housekeepingTimer);
    EXPECT_EQ (strip(), "Now on A: Room.");
}

TEST_F (AbCompare, TheLearnTickMergesTheMapAndStopsWithLearnMode)
{
    rig.on ([&] {
        auto& learn = rig.processor->midiLearn;
        learn.learnModeOn = true;
        // Learn mode is switched on through the field alone, so the test starts the timer itself;
        // otherwise the later check that it stopped would have nothing to stop.
        rig.editor->startTimer (PluginEditor::learnTimer, 100);
        const auto file = q57test::freshFolder ("learn-tick").getChildFile ("one.q57midi");
        learn.ccMap[20].exchange (learn.indexOf (delayA));
        // A failing ASSERT returns from the lambda only, not from the test body.
        ASSERT_TRUE (learn.writeFile (file));
        ASSERT_TRUE (learn.loadFile (file));
        ASSERT_TRUE (learn.isDirty());

        rig.editor->timerCallback (PluginEditor::learnTimer);
        EXPECT_FALSE (learn.isDirty());
        EXPECT_TRUE (rig.editor->isTimerRunning (PluginEditor::learnTimer));

        // Clearing the flag does not stop the timer by itself; the next tick sees it and stops.
        learn.learnModeOn = false;
        rig.editor->timerCallback (PluginEditor::learnTimer);
        EXPECT_FALSE (rig.editor->isTimerRunning (PluginEditor::learnTimer));
    });
}
} // namespace

namespace
{
TEST_F (AbCompare, ALearnConflictIsToastedOnceByTheLearnTick)
{
    rig.on ([&] {
        auto& learn = rig.processor->midiLearn;
        // Starts from an empty map, so note 60 belongs to MUTE alone.
        learn.clearAll();
        const int mute = learn.indexOf (q57::ids::mute), hold = learn.indexOf (q57::ids::hold);
        ASSERT_TRUE (learn.isNoteLearnable (mute) && learn.isNoteLearnable (hold));
        learn.noteMap[60].exchange (mute);
        learn.learnModeOn = true;
        // HOLD has to be armed before the note arrives: the conflict comes from a waiting
        // parameter being offered a note that another one holds.
        learn.arm (hold);
        learn.handleNote (60, true, 0); // taken by MUTE

        rig.editor->timerCallback (PluginEditor::learnTimer);
        const auto shown = rig.editor->getPanel().toast.getText();
        EXPECT_TRUE (shown.startsWith ("Note ")) << shown;
        EXPECT_TRUE (shown.contains ("already in use by")) << shown;
        EXPECT_EQ (learn.conflictText(), "") << "taken by the tick";
        learn.learnModeOn = false;
        learn.disarm();
    });
}
} // namespace
