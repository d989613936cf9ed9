// The panel's context menus as a host sees them (ids, texts, ticks, enabled
// flags, help texts) and what each choice sets, one gesture each; and the
// trigger pad: firing, the 30 ms minimum, releases, lights and its menu.

#include "ReadoutTestSupport.h"

#include "panel/MenuHelpTexts.h"
#include "panel/menu/PanelMenus.h"

using namespace readouttest;

namespace
{
// Maps a learnable parameter to a controller, as a learned CC would.
void mapToCc (PluginProcessor& processor, const juce::String& id, int cc)
{
    // Goes through the normal learning path: the parameter is armed, then one controller message
    // completes the mapping. A failed assertion ends only this helper, not the test that called
    // it.
    auto& learn = processor.midiLearn;
    learn.arm (learn.indexOf (id));
    learn.handleCC (cc, 64, 0);
    ASSERT_EQ (learn.ccForParam (learn.indexOf (id)), cc);
}

// Press and release at the same point, so the click can't be taken for a drag.
void rightClick (juce::Component& c, juce::Point<float> at)
{
    c.mouseDown (eventAt (c, at, right, at));
    c.mouseUp (eventAt (c, at, right, at));
}

//==============================================================================
TEST (GridMenu, SubdivisionPageRowsAndCells)
{
    std::vector<InlineMenu::Page> pages;
    // The second argument is the current choice. Cell ids are 300 plus the index, so 13 ticks the
    // cell with id 313.
    q57panel::buildGridSubdivisionPage (pages, 13);
    ASSERT_EQ (pages.size(), 1u);
    const auto& page = pages[0];
    ASSERT_EQ (page.size(), 10u);
    // Negative ids move between pages, -100 back and -101 forward to the subdivisions; positive
    // ids are results.
    EXPECT_EQ (page[0].id, -100);
    EXPECT_EQ (page[0].text, juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xb9  Back")));
    EXPECT_TRUE (page[0].help.isEmpty());
    EXPECT_TRUE (page[1].isTitle);
    EXPECT_EQ (page[1].text, "Grid Subdivision");
    const auto sixteenth = findRow (page, 313);
    EXPECT_EQ (sixteenth.text, "1/16");
    EXPECT_TRUE (sixteenth.ticked) << "the default";
    EXPECT_EQ (sixteenth.help, "GRID SUBDIVISION 1/16: A quarter of a beat, a sixteenth note. The default.");
    const auto dottedEighth = findRow (page, 308);
    EXPECT_EQ (dottedEighth.text, "1/8 D");
    EXPECT_FALSE (dottedEighth.ticked);
    int cells = 0;
    // Looks up the nineteen ids 300 to 318 one by one, so a missing cell is noticed wherever it
    // would have stood.
    for (int id = 300; id <= 318; ++id)
        cells += findRow (page, id).found ? 1 : 0;
    EXPECT_EQ (cells, 19);
    // The last row: 1/64 and two empty cells.
    ASSERT_EQ (page[9].segments.size(), 3u);
    EXPECT_EQ (page[9].segments[0].id, 318);
    // An id of 0 marks a cell that can't be chosen; it only fills the row up to three.
    EXPECT_EQ (page[9].segments[1].id, 0);
    EXPECT_TRUE (page[9].segments[2].label.isEmpty());
}

TEST (GridMenu, RepeatHoldMenuTogglesItsLockAndCutOnRelease)
{
    q57test::onMessageThread ([] {
        ReadoutRig rig;
        auto& p = *rig.panel;
        rightClick (p.repeatHold, { 53.0f, 25.0f });
        ASSERT_EQ (rig.host.requests.size(), 1u);
        const auto& request = rig.host.last();
        EXPECT_EQ (request.anchor, &p.repeatHold);
        // The point is relative to the anchor, so the menu opens at the control's lower left
        // corner.
        EXPECT_EQ (request.point, juce::Point<int> (0, p.repeatHold.getHeight()));
        // The subdivision page travels with the request as page 1, ready to be shown without
        // asking the panel again.
        ASSERT_EQ (request.pages.size(), 2u);
        const auto& page = request.pages[0];
        ASSERT_EQ (page.size(), 3u) << "no mapping, no MIDI Forget";
        const auto lock = findRow (page, 1);
        EXPECT_EQ (lock.text, "Grid Lock");
        EXPECT_TRUE (lock.enabled);
        EXPECT_FALSE (lock.ticked);
        EXPECT_EQ (lock.help, q57::menuHelpText ("vl_q57_glhold_b"));
        EXPECT_FALSE (lock.help.isEmpty());
        EXPECT_EQ (findRow (page, -101).help, q57::menuHelpText ("grid_subdivision"));
        EXPECT_EQ (findRow (page, 3).text, "Cut on Release");
        EXPECT_EQ (findRow (request.pages[1], 313).ticked, true);

        // The recorder notes each parameter event as a letter, so "bve" is one gesture: begin, one
        // value, end.
        Recorder recorder (rig.processor);
        rig.host.choose (1);
        EXPECT_EQ (rig.plain ("vl_q57_glhold_b"), 1.0f);
        EXPECT_EQ (recorder.kindsOf ("vl_q57_glhold_b"), "bve");
        rig.host.choose (3);
        EXPECT_EQ (rig.plain ("vl_q57_holdcut_b"), 1.0f);
        // 308 - 300 = 8, the index that the subdivision parameter then holds.
        rig.host.choose (308);
        EXPECT_EQ (rig.plain ("vl_q57_gridsubdiv_s"), 8.0f) << "1/8 D";
        // Three choices were made, so three gestures were begun, and the next line checks that
        // each was closed. A host records automation correctly only when the two are paired.
        EXPECT_EQ (recorder.countOf ('b'), 3);
        EXPECT_EQ (recorder.countOf ('e'), 3);

        // Opens the menu again, because the ticks are read from the parameters when a menu is
        // built.
        rightClick (p.repeatHold, { 53.0f, 25.0f });
        EXPECT_TRUE (findRow (rig.host.last().pages[0], 1).ticked);
        EXPECT_TRUE (findRow (rig.host.last().pages[0], 3).ticked);
        EXPECT_TRUE (findRow (rig.host.last().pages[1], 308).ticked);
    });
}

TEST (GridMenu, MuteMenuHasNoCutOnReleaseAndForgetsItsMapping)
{
    q57test::onMessageThread ([] {
        ReadoutRig rig;
        auto& p = *rig.panel;
        mapToCc (rig.processor, "vl_q57_mute_b", 64);
        rightClick (p.mute, { 53.0f, 25.0f });
        ASSERT_EQ (rig.host.requests.size(), 1u);
        const auto& page = rig.host.last().pages[0];
        EXPECT_FALSE (findRow (page, 3).found);
        // The lock, the subdivision link, a separator and MIDI Forget. The last two are there
        // because of the mapping made above.
        ASSERT_EQ (page.size(), 4u);
        EXPECT_TRUE (page[2].isSeparator);
        const auto forget = findRow (page, 2);
        EXPECT_EQ (forget.text, "MIDI Forget (CC 64)");
        EXPECT_EQ (forget.help, q57::menuHelpText ("midi_forget"));
        rig.host.choose (2);
        const int index = rig.processor.midiLearn.indexOf ("vl_q57_mute_b");
        // A negative controller number means that the parameter has no mapping.
        EXPECT_LT (rig.processor.midiLearn.ccForParam (index), 0);
    });
}

// Calls the menu builder directly, with its own callback, to cover the cases that the panel's
// controls don't reach.
TEST (GridMenu, TheCallbackRunsOnlyWhenTheLockWasOff)
{
    q57test::onMessageThread ([] {
        ReadoutRig rig;
        int calls = 0;
        q57panel::showGridMenuFor (
            rig.processor, &rig.panel->trimScrubber, "vl_q57_gltrimstart_b", [&] { ++calls; }, -1);
        // The lock starts off, so this choice switches it on and runs the callback; the same
        // choice below switches it off and must not.
        rig.host.choose (1);
        EXPECT_EQ (calls, 1);
        EXPECT_EQ (rig.plain ("vl_q57_gltrimstart_b"), 1.0f);
        q57panel::showGridMenuFor (
            rig.processor, &rig.panel->trimScrubber, "vl_q57_gltrimstart_b", [&] { ++calls; }, -1);
        EXPECT_TRUE (findRow (rig.host.last().pages[0], 1).ticked);
        rig.host.choose (1);
        EXPECT_EQ (calls, 1) << "switching the lock off calls nothing";
        EXPECT_EQ (rig.plain ("vl_q57_gltrimstart_b"), 0.0f);

        // An unknown lock: its row is disabled and a choice changes nothing.
        Recorder recorder (rig.processor);
        q57panel::showGridMenuFor (
            rig.processor, &rig.panel->trimScrubber, "vl_q57_nosuch_b", [&] { ++calls; }, -1);
        EXPECT_FALSE (findRow (rig.host.last().pages[0], 1).enabled);
        rig.host.choose (1);
        // The choice is sent although the row is disabled, so the handler itself has to cope with
        // a parameter that doesn't exist.
        EXPECT_TRUE (recorder.events.empty());

        // No host: no menu.
        juce::Component loose;
        // The count is compared rather than expected to be zero, since the calls above have
        // already made requests.
        const auto before = rig.host.requests.size();
        q57panel::showGridMenuFor (rig.processor, &loose, "vl_q57_glhold_b", nullptr, -1);
        q57panel::showGridMenuFor (rig.processor, nullptr, "vl_q57_glhold_b", nullptr, -1);
        EXPECT_EQ (rig.host.requests.size(), before);
    });
}

TEST (MidiForgetMenu, OnlyForMappedControls)
{
    q57test::onMessageThread ([] {
        ReadoutRig rig;
        auto& p = *rig.panel;
        const int index = rig.processor.midiLearn.indexOf ("vl_q57_delaya_s");
        ASSERT_GE (index, 0);
        // The false result tells the caller that no menu was opened, so a right click on an
        // unmapped control has no effect here.
        EXPECT_FALSE (p.showMidiForgetMenu (index, &p.delayA));
        EXPECT_TRUE (rig.host.requests.empty());

        mapToCc (rig.processor, "vl_q57_delaya_s", 21);
        p.delayA.mouseDown (eventAt (p.delayA, { 60.0f, 60.0f }, right, { 60.0f, 60.0f }));
        ASSERT_EQ (rig.host.requests.size(), 1u);
        const auto& request = rig.host.last();
        EXPECT_EQ (request.anchor, &p.delayA);
        ASSERT_EQ (request.pages.size(), 1u);
        ASSERT_EQ (request.pages[0].size(), 1u);
        EXPECT_EQ (request.pages[0][0].text, "MIDI Forget (CC 21)");
        EXPECT_EQ (request.pages[0][0].help, q57::menuHelpText ("midi_forget"));
        // The menu has a single row with id 1, so 5 stands for any result that isn't that row.
        rig.host.choose (5);
        EXPECT_EQ (rig.processor.midiLearn.ccForParam (index), 21) << "any other result does nothing";
        rig.host.choose (1);
        EXPECT_LT (rig.processor.midiLearn.ccForParam (index), 0);
    });
}

TEST (GridMenu, BackReturnsWithoutAResult)
{
    // These objects live outside the lambdas because the test needs two separate visits to the
    // message thread. A result that the menu posts is delivered only after the first visit has
    // returned.
    std::unique_ptr<ReadoutRig> rig;
    std::unique_ptr<InlineMenu> menu;
    juce::Component parent;
    std::vector<int> results;
    q57test::onMessageThread ([&] {
        rig = std::make_unique<ReadoutRig>();
        rightClick (rig->panel->repeatHold, { 53.0f, 25.0f });
        // A copy, because show takes the pages over by move and the host's request should stay
        // intact.
        auto pages = rig->host.last().pages;
        menu = std::make_unique<InlineMenu>();
        parent.setBounds (0, 0, 1142, 372);
        menu->show (&parent, { 100, 100 }, parent.getLocalBounds(), std::move (pages),
                    [&] (int id) { results.push_back (id); });
        // Down to "Grid Subdivision", Return opens page 1; its first row is Back.
        menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
        menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
        menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        ASSERT_EQ (menu->getCurrentPage(), 1);
        // Home selects the first row, which is Back on this page. Return then has to lead to page
        // 0 with the menu still open.
        menu->keyPressed (juce::KeyPress (juce::KeyPress::homeKey));
        menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        EXPECT_EQ (menu->getCurrentPage(), 0);
        EXPECT_TRUE (menu->isOpen());
    });
    // Anything the menu posted has run by now.
    q57test::onMessageThread ([&] {
        EXPECT_TRUE (results.empty());
        // The menu and the rig are taken down on the message thread, the menu first as it was
        // built from the rig's pages.
        menu->dismiss();
        menu.reset();
        rig.reset();
    });
}

//==============================================================================
struct PadRig : ReadoutRig
{
    // The pad's rig adds a clock that the test sets by hand, so the limits of 30 and 50 ms can be
    // checked to the millisecond without waiting.
    q57panel::TriggerPad& pad() { return panel->triggerPad; }
    uint32_t now = 200000;

    PadRig()
    {
        // The pad reads its press and release times from here, while tick is given the time
        // directly. Tests pass the same value to both, or the durations would not agree.
        pad().clock = [this] { return now; };
        audioRunningAt (now);
    }
    void press (juce::ModifierKeys mods = left) { pad().mouseDown (eventAt (pad(), { 100.0f, 50.0f }, mods)); }
    void release (juce::ModifierKeys mods = left) { pad().mouseUp (eventAt (pad(), { 100.0f, 50.0f }, mods)); }
    float fire() { return parameter ("vl_q57_triggerfire_b").getValue(); }
};

TEST (TriggerPad, AShortClickHoldsTheTriggerForThirtyMilliseconds)
{
    q57test::onMessageThread ([] {
        PadRig rig;
        Recorder recorder (rig.processor);
        rig.press();
        EXPECT_EQ (rig.fire(), 1.0f);
        rig.now += 5;
        // Comes 5 ms after the press, too early to end the trigger, so the pad has to remember the
        // release and leave the rest to tick.
        rig.release();
        EXPECT_EQ (rig.fire(), 1.0f) << "a 5 ms click";
        rig.now += 24;
        rig.pad().tick (rig.now);
        EXPECT_EQ (rig.fire(), 1.0f) << "29 ms after the press";
        // 5 + 24 + 1 = 30 ms after the press, the first tick that may switch the trigger off.
        rig.now += 1;
        rig.pad().tick (rig.now);
        EXPECT_EQ (rig.fire(), 0.0f);
        // One gesture spans the whole click: begin, value 1, value 0, end.
        EXPECT_EQ (recorder.kindsOf ("vl_q57_triggerfire_b"), "bvve");

        // A long press is released by the mouse.
        recorder.events.clear();
        rig.press();
        rig.now += 400;
        // 400 ms is past the minimum, so the release takes effect at once and no tick is needed.
        rig.release();
        EXPECT_EQ (rig.fire(), 0.0f);
        EXPECT_EQ (recorder.kindsOf ("vl_q57_triggerfire_b"), "bvve");
    });
}

TEST (TriggerPad, ANewPressReleasesTheOpenOneAndTheDestructorReleasesAHeldPress)
{
    q57test::onMessageThread ([] {
        PadRig rig;
        Recorder recorder (rig.processor);
        rig.press();
        rig.now += 2;
        rig.release();
        rig.press();
        // The first click is released after 2 ms and still waiting for its minimum when the second
        // press arrives. The second press therefore closes it with "ve" before it starts its own
        // "bv".
        EXPECT_EQ (recorder.kindsOf ("vl_q57_triggerfire_b"), "bvvebv");
        EXPECT_EQ (rig.fire(), 1.0f);
        rig.host.removeChildComponent (rig.panel.get());
        // The button is still down here. Without a release in the destructor, the host would be
        // left with an open gesture and a trigger stuck at 1.
        rig.panel.reset();
        EXPECT_EQ (recorder.kindsOf ("vl_q57_triggerfire_b"), "bvvebvve");
        EXPECT_EQ (rig.fire(), 0.0f);
    });
}

TEST (TriggerPad, LightsFlashAndTint)
{
    q57test::onMessageThread ([] {
        PadRig rig;
        auto& pad = rig.pad();
        // No loop: the press fires but does not flash.
        rig.press();
        rig.now += 40;
        rig.release();
        pad.tick (rig.now);
        // Nothing can sound without a loop, so the light would be misleading even though the
        // parameter fired.
        EXPECT_FALSE (pad.lit);
        EXPECT_FALSE (pad.loopPresent);

        // With a loop: 50 ms of light, then the faint tint.
        rig.loops().loopPresent.store (true);
        rig.press();
        rig.now += 10;
        // Brings the audio activity up to the new time, so that the pad still sees the audio as
        // running.
        rig.audioRunningAt (rig.now);
        pad.tick (rig.now);
        EXPECT_TRUE (pad.lit);
        EXPECT_TRUE (pad.loopPresent);
        // 10 + 39 = 49 ms since the press. The light is measured from the press itself, not from
        // the tick that first showed it.
        rig.now += 39;
        pad.tick (rig.now);
        EXPECT_TRUE (pad.lit) << "49 ms";
        rig.now += 1;
        pad.tick (rig.now);
        EXPECT_FALSE (pad.lit) << "50 ms";
        rig.release();

        // Sounding sample; a waiting grid-locked trigger.
        rig.padFlags().armed.store (true);
        pad.tick (rig.now);
        // The armed flag lights the pad with no press involved, and for as long as it is set.
        EXPECT_TRUE (pad.lit);
        rig.padFlags().armed.store (false);
        rig.padFlags().triggerWaiting.store (true);
        pad.tick (rig.now);
        EXPECT_FALSE (pad.lit);
        // A waiting trigger has a state of its own, so the pad can show it differently from a
        // sounding one.
        EXPECT_TRUE (pad.waiting);

        // Bypassed: dark even while the sample plays; the tint stays.
        rig.padFlags().triggerWaiting.store (false);
        rig.padFlags().armed.store (true);
        rig.setPlain ("vl_q57_bypass_b", 1.0f);
        pad.tick (rig.now);
        EXPECT_FALSE (pad.lit);
        EXPECT_FALSE (pad.waiting);
        EXPECT_TRUE (pad.loopPresent);
        const int before = pad.repaints.count;
        pad.tick (rig.now);
        // A tick that changes nothing must not repaint, as ticks arrive all the time.
        EXPECT_EQ (pad.repaints.count, before);
    });
}

TEST (TriggerPad, PausedTimerStillReleasesAHeldOverPress)
{
    q57test::onMessageThread ([] {
        PadRig rig;
        rig.press();
        rig.now += 3;
        rig.release();
        // Pausing stops the drawing of the widgets but must not stop the release, or a short click
        // would hold the trigger for as long as the pause lasts.
        rig.panel->widgetsPaused = true;
        rig.padFlags().armed.store (true);
        rig.now += 40;
        rig.pad().tick (rig.now);
        // 3 + 40 = 43 ms after the press, so the waiting release is due at this tick.
        EXPECT_EQ (rig.fire(), 0.0f);
        EXPECT_FALSE (rig.pad().lit) << "the lights wait for the window";
    });
}

TEST (TriggerPad, HitAreaAndLearnMode)
{
    q57test::onMessageThread ([] {
        PadRig rig;
        auto& pad = rig.pad();
        EXPECT_TRUE (pad.hitTest (50, 4));
        // The last point inside: x runs from 50 up to but not including 158, and y stops before
        // 112.
        EXPECT_TRUE (pad.hitTest (157, 111));
        EXPECT_FALSE (pad.hitTest (49, 50));
        EXPECT_FALSE (pad.hitTest (158, 50));
        EXPECT_FALSE (pad.hitTest (100, 112));

        rig.processor.midiLearn.learnModeOn.store (true);
        Recorder recorder (rig.processor);
        rig.press();
        EXPECT_TRUE (recorder.events.empty());
        // In learn mode a left press arms the parameter for mapping instead of firing it, so no
        // parameter event is recorded.
        EXPECT_TRUE (rig.processor.midiLearn.isArmed (rig.processor.midiLearn.indexOf ("vl_q57_triggerfire_b")));
        rig.press (right);
        EXPECT_EQ (rig.host.requests.size(), 1u) << "a right press in learn mode still opens the menu";
        rig.processor.midiLearn.learnModeOn.store (false);
        rig.processor.midiLearn.disarm();
    });
}

TEST (TriggerPad, MenuRowsAndChoices)
{
    q57test::onMessageThread ([] {
        PadRig rig;
        rig.press (right);
        ASSERT_EQ (rig.host.requests.size(), 1u);
        {
            const auto& request = rig.host.last();
            EXPECT_EQ (request.anchor, &rig.pad());
            // This menu opens where the mouse was pressed, unlike the grid menu, which opens below
            // its control.
            EXPECT_EQ (request.point, juce::Point<int> (100, 50));
            ASSERT_EQ (request.pages.size(), 2u);
            const auto& page = request.pages[0];
            ASSERT_EQ (page.size(), 6u) << "no mapping: no separator, no MIDI Forget";
            EXPECT_TRUE (page[0].isTitle);
            EXPECT_EQ (page[0].text, "Mode");
            EXPECT_TRUE (findRow (page, 1).ticked);
            EXPECT_FALSE (findRow (page, 2).ticked);
            EXPECT_EQ (findRow (page, 1).help, q57::menuHelpText ("pad_layer"));
            EXPECT_EQ (findRow (page, 2).help, q57::menuHelpText ("pad_solo"));
            EXPECT_EQ (findRow (page, 3).help, q57::menuHelpText ("vl_q57_gltrigger_b"));
            EXPECT_EQ (findRow (page, -101).text, "Grid Subdivision");
            EXPECT_TRUE (findRow (request.pages[1], 313).ticked);
        }
        Recorder recorder (rig.processor);
        rig.host.choose (2);
        // The menu ids are one above the parameter's values: id 2 sets mode 1 and id 1 sets mode
        // 0.
        EXPECT_EQ (rig.plain ("vl_q57_triggermode_s"), 1.0f);
        rig.host.choose (3);
        EXPECT_EQ (rig.plain ("vl_q57_gltrigger_b"), 1.0f);
        // The same row again switches the lock back off, so it toggles rather than sets.
        rig.host.choose (3);
        EXPECT_EQ (rig.plain ("vl_q57_gltrigger_b"), 0.0f);
        rig.host.choose (308);
        EXPECT_EQ (rig.plain ("vl_q57_gridsubdiv_s"), 8.0f);
        rig.host.choose (1);
        EXPECT_EQ (rig.plain ("vl_q57_triggermode_s"), 0.0f);
        // Five choices, five gestures, counting the second press of the lock row.
        EXPECT_EQ (recorder.countOf ('b'), 5);
        EXPECT_EQ (recorder.countOf ('e'), 5);
        EXPECT_FALSE (rig.pad().mouseFired) << "the right press fires nothing";

        mapToCc (rig.processor, "vl_q57_triggerfire_b", 30);
        rig.press (right);
        const auto& page = rig.host.last().pages[0];
        // The six rows from before plus a separator and MIDI Forget, which has id 4 in this menu.
        ASSERT_EQ (page.size(), 8u);
        EXPECT_TRUE (page[6].isSeparator);
        EXPECT_EQ (findRow (page, 4).text, "MIDI Forget (CC 30)");
        EXPECT_EQ (findRow (page, 2).ticked, false);
        rig.host.choose (4);
        EXPECT_LT (rig.processor.midiLearn.ccForParam (rig.processor.midiLearn.indexOf ("vl_q57_triggerfire_b")), 0);
    });
}
} // namespace
