// The gear's main menu: its seven pages row by row, the gear opening it,
// and what the rows do to the processor, the settings file and the
// footswitch file.

#include "core/GlobalSettings.h"
#include "core/Vocabulary.h"
#include "core/bank/SafeFileOps.h"
#include "gui/EditorTestRig.h"
#include "panel/MenuHelpTexts.h"

#include <gtest/gtest.h>

using q57guitest::EditorTestRig;
namespace menu = q57::mainMenu;

namespace
{
// One expected menu row, which expectPage compares with the built item. Which fields count depends
// on the kind: a separator is known by isSeparator alone, a title by an empty helpKey, and the
// remaining rows have id, enabled, ticked and help text checked as well.
struct Row
{
    int id = 0;
    std::string text;
    bool enabled = true;
    bool ticked = false;
    std::string helpKey; // empty for a title or a separator
    bool isSeparator = false;
};

// The empty fields here are not compared, since expectPage goes on to the next row once the
// separator flag matches.
const Row separator { 0, {}, false, false, {}, true };
Row title (const char* text) { return { 0, text, false, false, {} }; }

// The escaped bytes are UTF-8, so this text has to pass through String::fromUTF8 before it is
// compared; expectPage does that for each row that has text.
const char* const back = "\xe2\x80\xb9  Back";

// Compares a built page with its table, row for row. The size is asserted first because page[i] is
// indexed by the table's length. A failed assertion leaves this helper but not the calling test,
// so the pages after it are still compared, and the two traces say which page and row a message
// belongs to.
void expectPage (const InlineMenu::Page& page, const std::vector<Row>& rows, const char* name)
{
    SCOPED_TRACE (name);
    ASSERT_EQ (page.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
    {
        SCOPED_TRACE ("row " + std::to_string (i));
        const auto& item = page[i];
        const auto& want = rows[i];
        if (want.isSeparator)
        {
            EXPECT_TRUE (item.isSeparator);
            continue;
        }
        EXPECT_EQ (item.text, juce::String::fromUTF8 (want.text.c_str()));
        // A row without a help key is taken for a title: its text and isTitle are compared, while
        // its id and flags are left unchecked.
        if (want.helpKey.empty())
        {
            EXPECT_TRUE (item.isTitle);
            continue;
        }
        EXPECT_FALSE (item.isTitle || item.isSeparator);
        EXPECT_EQ (item.id, want.id);
        EXPECT_EQ (item.enabled, want.enabled);
        EXPECT_EQ (item.ticked, want.ticked);
        // Equality alone would also hold if both texts were empty, as they could be after a
        // misspelt key, so the next check demands that there is some help text.
        EXPECT_EQ (item.help, q57::menuHelpText (want.helpKey)) << want.helpKey;
        EXPECT_TRUE (item.help.isNotEmpty()) << want.helpKey;
        // These pages use full-width rows; an item split into cells would carry segments.
        EXPECT_TRUE (item.segments.empty());
    }
}

// Builds the rows for channels first to last, both ends included. Channel 12 gives id 9212, text
// "12" and help key menu_ch_12. A channel outside the range ticks nothing, so channelRows (1, 8,
// 12) returns eight unticked rows.
std::vector<Row> channelRows (int first, int last, int channel)
{
    std::vector<Row> rows;
    for (int n = first; n <= last; ++n)
        rows.push_back ({ 9200 + n, std::to_string (n), true, channel == n, "menu_ch_" + std::to_string (n) });
    return rows;
}

// Fixes one state and compares all the pages with it. The values are picked so that their effects
// can be seen: target 2 ticks the third footswitch row, CC -1 reads as not detected, the absent
// default map disables its Clear row, and channel 12 lies on the second channel page, so it must
// tick a row there and the link that leads to it.
TEST (MainMenu, ThePagesMatchTheirTablesRowByRow)
{
    menu::State state;
    state.labelsOn = true;
    state.helpLinesOn = true;
    state.defaultMapExists = false;
    state.footswitchTarget = 2;
    state.footswitchCc = -1;
    state.midiChannel = 12;
    state.keepRunning = true;
    const auto pages = menu::buildPages (state);
    // Must stop the test on failure, because pages[0] to pages[6] are indexed below.
    ASSERT_EQ (pages.size(), 7u);

    // Negative ids are page links: the target page is -100 minus the id, so -101 opens page 1 and
    // -105 page 5. Positive ids are actions. The labels row tells its state by its text alone and
    // stays unticked, while the tooltip row changes both text and tick.
    expectPage (pages[0],
                { { 1, "About", true, false, "menu_about" },
                  { 14, "Labels are ON", true, false, "menu_labels" },
                  { -101, "Manuals", true, false, "menu_manuals" },
                  { 26, "Mod Keys", true, false, "menu_modkeys" },
                  { -102, "MIDI", true, false, "menu_midi" },
                  separator,
                  { 23, "Tooltip is ON", true, true, "menu_tooltips" },
                  { 15, "Open Preset Folder", true, false, "menu_folder" },
                  { 16, "Open Loop Folder", true, false, "menu_loopfolder" },
                  separator,
                  { -103, "Footswitch", true, false, "menu_footswitch" },
                  { -104, "MIDI Channel", true, false, "menu_channel" },
                  { -105, "Delay Bypass", true, false, "menu_bypassmode" },
                  { 22, "Set Default Size", true, false, "menu_defaultsize" } },
                "first page");

    expectPage (pages[1],
                { { -100, back, true, false, "menu_back" },
                  title ("Manuals"),
                  { 4, "Quick Guides", true, false, "menu_quickguide" },
                  separator,
                  { 8, "EN - Dark", true, false, "menu_en_dark" },
                  { 9, "EN - Print", true, false, "menu_en_print" },
                  { 10, "DE - Dark", true, false, "menu_de_dark" },
                  { 11, "DE - Print", true, false, "menu_de_print" },
                  { 12, "JA - Dark", true, false, "menu_ja_dark" },
                  { 13, "JA - Print", true, false, "menu_ja_print" } },
                "manuals");

    expectPage (pages[2],
                { { -100, back, true, false, "menu_back" },
                  title ("MIDI"),
                  { 17, "Load MIDI Mappings...", true, false, "menu_midi_load" },
                  { 18, "Save MIDI Mappings...", true, false, "menu_midi_save" },
                  { 19, "Manage MIDI Mappings...", true, false, "menu_midi_manage" },
                  separator,
                  { 20, "Set Current MIDI Mappings As Default", true, false, "menu_midi_setdef" },
                  { 21, "Clear Default MIDI Mappings", false, false, "menu_midi_cleardef" } },
                "MIDI");

    // Footswitch ids start at 9101 for target 0, so target 2 is id 9103, the ticked DELAY BYPASS
    // row.
    expectPage (pages[3],
                { { -100, back, true, false, "menu_back" },
                  title ("Footswitch Target"),
                  { 9101, "REPEAT HOLD", true, false, "menu_fs_hold" },
                  { 9102, "MUTE", true, false, "menu_fs_mute" },
                  { 9103, "DELAY BYPASS", true, true, "menu_fs_bypass" },
                  { 9104, "TRIGGER PAD", true, false, "menu_fs_pad" },
                  separator,
                  { 9105, "Detect Footswitch...  (not detected)", true, false, "menu_fs_detect" } },
                "footswitch");

    // Channel 0 stands for "All" and has id 9200, one below channel 1. With channel 12 set,
    // neither it nor the rows 1 to 8 are ticked.
    auto channels = std::vector<Row> { { -100, back, true, false, "menu_back" }, title ("MIDI Channel"), { 9200, "All", true, false, "menu_ch_all" } };
    for (auto& r : channelRows (1, 8, 12))
        channels.push_back (r);
    // The link is ticked because channel 12 is behind it, so this page still shows where the
    // current choice lies.
    channels.push_back ({ -106, "Channels 9 - 16", true, true, "menu_ch_page2" });
    expectPage (pages[4], channels, "channels 1 to 8");

    expectPage (pages[5],
                { { -100, back, true, false, "menu_back" },
                  title ("Delay Bypass"),
                  { 24, "Clear Buffer", true, false, "menu_bypass_clear" },
                  { 25, "Keep Running", true, true, "menu_bypass_keep" } },
                "Delay Bypass");

    // Back on this page has id -104, not -100: it returns to the first channel page instead of the
    // first page of the menu.
    auto upper = std::vector<Row> { { -104, back, true, false, "menu_ch_page1" }, title ("MIDI Channel") };
    for (auto& r : channelRows (9, 16, 12))
        upper.push_back (r);
    expectPage (pages[6], upper, "channels 9 to 16");
    // Back and the title take indexes 0 and 1, so channel 9 is at 2 and channel 12 at 2 + 12 - 9 =
    // 5. Other tests find the channel rows by the same sum.
    EXPECT_TRUE (pages[6][2 + 12 - 9].ticked);
}

// Each case changes a default State in one respect and checks the one row that should show it, so
// a failure points to a single field of the state.
TEST (MainMenu, RowsNameTheStateTheyShow)
{
    struct Case
    {
        menu::State state;
        size_t page, row;
        const char* text;
        bool ticked;
        bool enabled;
    };
    // Takes the change as a generic lambda and returns the altered State by value, so no case can
    // affect another.
    auto with = [] (auto change) {
        menu::State s;
        change (s);
        return s;
    };
    // The row index counts titles and separators too: on page 2, Back is 0, the title 1, three
    // file rows 2 to 4, the separator 5, Set 6 and Clear 7. Channels 8 and 9 test both sides of
    // the split between the channel pages: 8 leaves the link unticked and 9 ticks it. The CC 7
    // case relies on a default State being not latching.
    const Case cases[] = {
        { with ([] (auto& s) { s.labelsOn = false; }), 0, 1, "Labels are OFF", false, true },
        { with ([] (auto& s) { s.helpLinesOn = false; }), 0, 6, "Tooltip is OFF", false, true },
        { with ([] (auto& s) { s.defaultMapExists = true; }), 2, 7, "Clear Default MIDI Mappings", false, true },
        { with ([] (auto& s) { s.footswitchCc = 64, s.footswitchLatching = true; }), 3, 7,
          "Detect Footswitch...  (now CC 64, latching)", false, true },
        { with ([] (auto& s) { s.footswitchCc = 7; }), 3, 7, "Detect Footswitch...  (now CC 7, momentary)", false, true },
        { with ([] (auto& s) { s.footswitchTarget = 0; }), 3, 2, "REPEAT HOLD", true, true },
        { with ([] (auto& s) { s.midiChannel = 0; }), 4, 2, "All", true, true },
        { with ([] (auto& s) { s.midiChannel = 8; }), 4, 11, "Channels 9 - 16", false, true },
        { with ([] (auto& s) { s.midiChannel = 9; }), 4, 11, "Channels 9 - 16", true, true },
        { with ([] (auto& s) { s.keepRunning = false; }), 5, 2, "Clear Buffer", true, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto pages = menu::buildPages (c.state);
        const auto& item = pages[c.page][c.row];
        EXPECT_EQ (item.text, c.text);
        EXPECT_EQ (item.ticked, c.ticked);
        EXPECT_EQ (item.enabled, c.enabled);
    }
}

// Checks where the menu opens, then walks its page links there and back, and last closes it from
// outside. The steps depend on each other, as each row must be on the page that the step before
// has opened.
TEST (MainMenu, TheGearOpensTheFirstPageUnderItself)
{
    EditorTestRig rig;
    rig.clickGear();
    rig.on ([&] {
        auto& m = rig.menu();
        ASSERT_TRUE (m.isVisible());
        EXPECT_EQ (m.getCurrentPage(), 0);
        auto& gear = rig.editor->getPanel().gear;
        // The button's bottom-left corner and the menu's area are both converted to editor
        // coordinates, since each component measures from its own origin. The one-pixel tolerance
        // below leaves room for rounding.
        const auto gearBottom = rig.editor->getLocalPoint (&gear, juce::Point<int> (0, gear.getHeight()));
        const auto shown = rig.editor->getLocalArea (&m, m.getLocalBounds());
        // At its bottom-left corner; pushed left only as far as the window needs.
        EXPECT_NEAR (shown.getY(), gearBottom.y, 1);
        EXPECT_LE (shown.getRight(), rig.editor->getWidth());
        // Guards against a menu pushed too far: its left edge has to stay in the right half of the
        // window.
        EXPECT_GT (shown.getX(), rig.editor->getWidth() / 2);
        // The menu may touch the help strip but must not cover it, as the help text of the
        // highlighted row is of no use when hidden.
        EXPECT_LE (shown.getBottom(), rig.editor->getHelpStripBounds().getY() + 1);
    });

    // A page link switches pages inside the menu; Back on page 6 leads to page 4.
    ASSERT_TRUE (rig.chooseRow ("MIDI Channel"));
    // The row's id is -104, and -100 minus -104 gives page 4.
    EXPECT_EQ (rig.on ([&] { return rig.menu().getCurrentPage(); }), 4);
    ASSERT_TRUE (rig.chooseRow ("Channels 9 - 16"));
    EXPECT_EQ (rig.on ([&] { return rig.menu().getCurrentPage(); }), 6);
    // Both Back rows have the same text but different ids: this one carries -104 and leads to page
    // 4, the next carries -100 and leads to page 0.
    ASSERT_TRUE (rig.chooseRow (juce::String::fromUTF8 ("\xe2\x80\xb9  Back")));
    EXPECT_EQ (rig.on ([&] { return rig.menu().getCurrentPage(); }), 4);
    ASSERT_TRUE (rig.chooseRow (juce::String::fromUTF8 ("\xe2\x80\xb9  Back")));
    EXPECT_EQ (rig.on ([&] { return rig.menu().getCurrentPage(); }), 0);

    // A click outside closes it with no result.
    rig.on ([&] { rig.menu().getBackdrop().mouseDown (q57guitest::mouseEventAt (rig.menu().getBackdrop(), { 3, 3 })); });
    EXPECT_FALSE (rig.on ([&] { return rig.menu().isVisible(); }));
}

// Follows a channel choice from the menu to the host. The row sets the channel and raises
// hostStateDirty; the housekeeping timer then lowers the flag and signals the host through one
// gesture on the Dump Info parameter.
TEST (MainMenu, AMidiChannelIsTickedAndTheHostIsToldOnce)
{
    EditorTestRig rig;
    const int dumpInfo = rig.indexOf (q57::ids::infoDump);
    // The index picks out the recorded gestures below, so a parameter that was not found has to
    // end the test here.
    ASSERT_GE (dumpInfo, 0);
    // The order matters: the tick flushes pending notices, the pause lets them arrive, and then
    // the recorder is cleared. Otherwise a gesture from the start could be counted as the one
    // under test.
    rig.tick (PluginEditor::housekeepingTimer); // anything the start left for the host
    juce::Thread::sleep (100);
    rig.recorder.clear();

    rig.choose ({ "MIDI Channel", "Channels 9 - 16", "12" });
    EXPECT_FALSE (rig.on ([&] { return rig.menu().isVisible(); }));
    EXPECT_EQ (rig.on ([&] { return (int) rig.processor->midiChannel.get(); }), 12);
    // Read directly after the choice, before the periodic timer is expected to take the flag back
    // to 0.
    EXPECT_EQ (rig.on ([&] { return rig.processor->hostStateDirty.load(); }), 1);

    // The pages are fetched anew after each choice, because the ticks in an earlier copy do not
    // change.
    auto pages = rig.pages();
    EXPECT_TRUE (pages[4].back().ticked) << "Channels 9 - 16";
    EXPECT_TRUE (pages[6][2 + 12 - 9].ticked) << "12";

    // The housekeeping timer (500 ms) flips Dump Info once, with a gesture.
    ASSERT_TRUE (q57guitest::waitUntil ([&] { return rig.recorder.gesturesOf (dumpInfo) >= 1; }, 1500));
    juce::Thread::sleep (1200); // two more ticks change nothing
    EXPECT_EQ (rig.recorder.gesturesOf (dumpInfo), 1);
    EXPECT_EQ (rig.on ([&] { return rig.processor->hostStateDirty.load(); }), 0);

    rig.choose ({ "MIDI Channel", "All" });
    pages = rig.pages();
    EXPECT_TRUE (pages[4][2].ticked);
    EXPECT_FALSE (pages[4].back().ticked);
    // Starts at 2 to skip Back and the title. With "All" chosen, no single channel may keep its
    // tick.
    for (size_t i = 2; i < pages[6].size(); ++i)
        EXPECT_FALSE (pages[6][i].ticked);
}
} // namespace

namespace
{
// The chosen mode is stored whether or not the bypass is engaged, but the clear-buffer latch
// changes at once just in the engaged cases. Each case gets its own rig, so no latch or flag
// carries over from the one before.
TEST (MainMenu, DelayBypassModeFollowsAtOnceOnlyWhileEngaged)
{
    struct Case
    {
        bool engaged;
        const char* row;
        float keepAfter;
        float clearAfter; // the clear-buffer latch; 0.5 marks "left as it was"
        const char* stored;
    };
    const Case cases[] = {
        { true, "Keep Running", 1.0f, 0.0f, "1" },
        { true, "Clear Buffer", 0.0f, 1.0f, "0" },
        { false, "Keep Running", 1.0f, 0.5f, "1" },
        { false, "Clear Buffer", 0.0f, 0.5f, "0" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.row) + (c.engaged ? ", engaged" : ", off"));
        EditorTestRig rig;
        rig.set (q57::ids::delayBypass, c.engaged ? 1.0f : 0.0f);
        rig.on ([&] {
            // Starts from the opposite mode, so the expected value can't simply have been there
            // already.
            rig.processor->bypassKeepRunning.set (c.keepAfter > 0.5f ? 0.0f : 1.0f);
            // The choice writes 0 or 1 to this latch, so a remaining 0.5 proves that it was left
            // alone. All three values are exact as floats, which lets the checks below compare
            // them for equality.
            rig.processor->delayBypassClearRequest.set (0.5f);
            // Cleared last, after the setup writes, so that the 1 expected below is the result of
            // the menu choice.
            rig.processor->hostStateDirty.store (0);
        });

        rig.choose ({ "Delay Bypass", c.row });
        EXPECT_EQ (rig.on ([&] { return rig.processor->bypassKeepRunning.get(); }), c.keepAfter);
        EXPECT_EQ (rig.on ([&] { return rig.processor->delayBypassClearRequest.get(); }), c.clearAfter);
        EXPECT_EQ (rig.on ([&] { return rig.processor->hostStateDirty.load(); }), 1);
        EXPECT_EQ (q57guitest::storedSetting (q57::settingsKeys::bypassKeepRunning), c.stored);
        // On the Delay Bypass page, row 2 is Clear Buffer and row 3 is Keep Running, after Back
        // and the title.
        EXPECT_EQ (rig.pages()[5][c.keepAfter > 0.5f ? 3 : 2].ticked, true);
    }
}

// The file is read straight after each choice without waiting, so the write has to be finished by
// the time the row's action returns.
TEST (MainMenu, AFootswitchTargetIsWrittenAtOnce)
{
    EditorTestRig rig;
    // The path is spelled out here instead of being asked of the processor, so a change of the
    // file's place or name makes this test fail.
    const auto file = juce::File (q57test::testHome().getFullPathName() + "/.config/Veltrane/Q57 Skelmar/Footswitch.txt");
    rig.choose ({ "Footswitch", "TRIGGER PAD" });
    EXPECT_EQ (rig.on ([&] { return rig.processor->footswitchTarget.load(); }), 3);
    EXPECT_TRUE (file.loadFileAsString().contains ("target=3")) << file.loadFileAsString();
    // Targets count from 0 below Back and the title, so target 3 is row 5.
    EXPECT_TRUE (rig.pages()[3][5].ticked);

    // A second choice checks that a file which already exists takes the new target.
    rig.choose ({ "Footswitch", "MUTE" });
    EXPECT_TRUE (file.loadFileAsString().contains ("target=1"));
}

// Runs a whole detection: the row starts it, a toast asks for a press, the press arrives as MIDI
// in processBlock, and a delayed step reports the result in the toast and in the row's text.
TEST (MainMenu, DetectionListensForTheFootswitchAndTheRowSaysWhatItFound)
{
    EditorTestRig rig;
    EXPECT_EQ (rig.pages()[3][7].text, "Detect Footswitch...  (not detected)");
    // The processor has to be prepared before processBlock is called below; 512 matches the length
    // of the test buffer.
    rig.on ([&] { rig.processor->prepareToPlay (48000.0, 512); });

    // Rows are chosen by their full text, so this string must match the label exactly, including
    // the two spaces before the bracket.
    rig.choose ({ "Footswitch", "Detect Footswitch...  (not detected)" });
    EXPECT_EQ (rig.on ([&] { return rig.editor->getPanel().toast.getText(); }), "Press your footswitch now");

    // One press of a pedal on CC 64, through the audio path.
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // A single value of 127 with no 0 after it is what makes the result "latching". Sample 10 lies
    // inside the 512-sample block.
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 10);
    buffer.clear();
    rig.processor->processBlock (buffer, midi);
    // Empties the MIDI buffer so that the second block does not send the same press again. The
    // audio is cleared too, since processBlock writes its output into that buffer.
    midi.clear();
    buffer.clear();
    rig.processor->processBlock (buffer, midi);

    // 2300 ms later the toast says what was found.
    EXPECT_TRUE (q57guitest::waitUntil (
        [&] {
            // Polled rather than read after a fixed pause; the 6000 ms limit leaves ample time
            // beyond the 2300 ms delay on a slow machine.
            return rig.on ([&] { return rig.editor->getPanel().toast.getText(); }) == "Footswitch detected: CC 64 (latching)";
        },
        6000));
    EXPECT_EQ (rig.pages()[3][7].text, "Detect Footswitch...  (now CC 64, latching)");
    rig.on ([&] { rig.processor->releaseResources(); });
}

// The editor goes away while its delayed step is still pending. The processor outlives it and is
// still learning, which is why the last check can end that detection and get its message.
TEST (MainMenu, ClosingTheEditorDuringDetectionIsQuiet)
{
    EditorTestRig rig;
    rig.choose ({ "Footswitch", "Detect Footswitch...  (not detected)" });
    rig.closeEditor();
    // Longer than the 2300 ms delay, so the step has come due before the processor is examined.
    juce::Thread::sleep (2600); // the delayed step finds no editor
    EXPECT_EQ (rig.on ([&] { return rig.processor->footswitchCcForLearn(); }), -1);

    // A later detection ends the one left running.
    rig.on ([&] { EXPECT_EQ (rig.processor->finishFootswitchLearn(), "No footswitch detected. Try again."); });
}

// The row follows the disk: each call of rig.pages() below has to reflect what is at the file's
// path at that moment, without the editor being reopened.
TEST (MainMenu, ClearDefaultIsOfferedOnlyWhileADefaultMapExists)
{
    EditorTestRig rig;
    const auto file = MidiLearnManager::defaultMapFile();
    // A map left by an earlier test would enable the row from the start.
    file.deleteFile();
    EXPECT_FALSE (rig.pages()[2][7].enabled);

    rig.choose ({ "MIDI", "Set Current MIDI Mappings As Default" });
    EXPECT_TRUE (q57::safefile::isRegularFile (file));
    EXPECT_TRUE (rig.pages()[2][7].enabled);

    rig.choose ({ "MIDI", "Clear Default MIDI Mappings" });
    EXPECT_FALSE (file.exists());
    EXPECT_FALSE (rig.pages()[2][7].enabled);

    // A folder of that name is no map.
    file.createDirectory();
    // A plain test for existence would be true for a folder and offer to clear it, so the row must
    // depend on a regular file.
    EXPECT_FALSE (rig.pages()[2][7].enabled);
    // Frees the name, as a folder left here would stand in the way of a default map in later
    // tests.
    file.deleteRecursively();
}

// Switches both settings off in one instance, then checks in a second one what was kept. The inner
// block destroys the first rig before the second is built, so the state can't come from a live
// editor.
TEST (MainMenu, LabelsAndHelpLinesPersistInTheSharedSettingsFile)
{
    // Without a settings file both options start as on, which the first checks rely on.
    q57guitest::globalSettingsFile().deleteFile();
    {
        EditorTestRig rig;
        EXPECT_TRUE (rig.on ([&] { return rig.editor->areLabelsShown(); }));
        EXPECT_EQ (rig.pages()[0][1].text, "Labels are ON");

        // The row's text changes with the setting, so switching back later means choosing "Labels
        // are OFF".
        rig.choose ({ "Labels are ON" });
        EXPECT_EQ (q57guitest::storedSetting (q57::settingsKeys::labelsOn), "0");
        EXPECT_FALSE (rig.on ([&] { return rig.editor->areLabelsShown(); }));
        EXPECT_FALSE (rig.on ([&] { return rig.editor->getPanel().showValues; }));
        EXPECT_EQ (rig.pages()[0][1].text, "Labels are OFF");

        rig.choose ({ "Tooltip is ON" });
        EXPECT_EQ (q57::helpLinesEnabled.load(), 0);
        EXPECT_EQ (q57guitest::storedSetting (q57::settingsKeys::tooltipOn), "0");
        EXPECT_EQ (rig.pages()[0][6].text, "Tooltip is OFF");
        EXPECT_FALSE (rig.pages()[0][6].ticked);
    }

    // A new instance: the labels as stored, and the processor reads the
    // same file (the help lines are read once per process, so it is read
    // here the way the processor reads it).
    EditorTestRig next;
    EXPECT_FALSE (next.on ([&] { return next.editor->areLabelsShown(); }));
    // The fallback passed here is 1, so a result of 0 must come from the stored value.
    EXPECT_EQ (q57::readGlobalSetting (q57::settingsKeys::tooltipOn, 1), 0);

    // The help-line flag is shared by the whole process, so switching it on again also restores it
    // for the tests that run after this one.
    next.choose ({ "Tooltip is OFF" });
    EXPECT_EQ (q57::helpLinesEnabled.load(), 1);
    next.choose ({ "Labels are OFF" });
    EXPECT_TRUE (next.on ([&] { return next.editor->areLabelsShown(); }));
    EXPECT_EQ (q57guitest::storedSetting (q57::settingsKeys::labelsOn), "1");
}
} // namespace

namespace
{
// Every page of the open menu drawn in the window at its design size, one
// under the other, into main-menu-pages.png in the build tree for a person
// to look at; each row's text fits its menu and has its glyphs in the face.
TEST (MainMenu, EveryPageFitsAndIsPictured)
{
    EditorTestRig rig;
    rig.clickGear();
    const auto pages = rig.pages();

    // The rows that lead to each page, listed so that the index equals the page number. The first
    // path is empty because the gear already opens page 0; page 6 takes two steps.
    const std::vector<std::vector<const char*>> paths = {
        {},
        { "Manuals" },
        { "MIDI" },
        { "Footswitch" },
        { "MIDI Channel" },
        { "Delay Bypass" },
        { "MIDI Channel", "Channels 9 - 16" },
    };
    std::vector<juce::Image> shots;
    for (size_t page = 0; page < paths.size(); ++page)
    {
        SCOPED_TRACE ("page " + std::to_string (page));
        // The paths are written from page 0, so another click on the gear brings the menu back
        // there before the next path is followed.
        if (page > 0)
            rig.clickGear();
        for (auto* text : paths[page])
            ASSERT_TRUE (rig.chooseRow (text));
        rig.on ([&] {
            auto& m = rig.menu();
            // A failure here leaves the lambda, not the test: this page then adds no picture and
            // the loop goes on.
            ASSERT_EQ (m.getCurrentPage(), (int) page);
            const auto shown = rig.editor->getLocalArea (&m, m.getLocalBounds());
            EXPECT_TRUE (rig.editor->getLocalBounds().contains (shown));
            EXPECT_LE (shown.getBottom(), rig.editor->getHelpStripBounds().getY() + 1);

            for (const auto& item : pages[page])
            {
                if (item.isSeparator)
                    continue;
                // Titles and rows use different fonts, so each text is measured in the one it is
                // drawn with.
                EXPECT_LT (InlineMenu::measureText (item.text, item.isTitle), (float) m.getWidth()) << item.text;
                juce::GlyphArrangement glyphs;
                glyphs.addLineOfText (item.isTitle ? InlineMenu::titleFont() : InlineMenu::rowFont(), item.text, 0, 0);
                for (int g = 0; g < glyphs.getNumGlyphs(); ++g)
                {
                    if (! glyphs.getGlyph (g).isWhitespace())
                    {
                        // A visible character with empty bounds has no outline in the font and
                        // would leave a gap in the text. Whitespace is skipped because its bounds
                        // may rightly be empty.
                        EXPECT_FALSE (glyphs.getGlyph (g).getBounds().isEmpty()) << item.text << " glyph " << g;
                    }
                }
            }
            shots.push_back (rig.editor->createComponentSnapshot (rig.editor->getLocalBounds(), true, 1.0f));
        });
    }

    // All pictures show the same editor at scale 1, so the first one's size serves for all. Page i
    // starts at y = h * i.
    const int w = shots[0].getWidth(), h = shots[0].getHeight();
    juce::Image sheet (juce::Image::RGB, w, h * (int) shots.size(), true);
    {
        juce::Graphics g (sheet);
        for (size_t i = 0; i < shots.size(); ++i)
            g.drawImageAt (shots[i], 0, h * (int) i);
    }
    // The three parents lead from the program file up through tests/gui and tests to the build
    // folder.
    const auto file = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                          .getParentDirectory()
                          .getParentDirectory()
                          .getParentDirectory()
                          .getChildFile ("main-menu-pages.png");
    // FileOutputStream appends to an existing file, so an old picture would stay in front of the
    // new data.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (sheet, out));
}
} // namespace
