// The gear's main menu: the pages, and what each row does.

#include "editor/MainMenu.h"

#include "core/GlobalSettings.h"
#include "core/Vocabulary.h"
#include "core/bank/PresetBank.h"
#include "core/bank/SafeFileOps.h"
#include "editor/PluginEditor.h"
#include "panel/MenuHelpTexts.h"
#include "platform/DesktopOpen.h"

namespace q57::mainMenu
{
namespace
{
using Item = InlineMenu::Item;

// Takes the key of the help text, not the text itself; menuHelpText does the lookup each time a
// row is built.
Item row (int id, const juce::String& text, bool enabled, bool ticked, const juce::String& helpKey)
{
    return Item (id, text, enabled, ticked, menuHelpText (helpKey));
}

// Shorthand for a row that is enabled and has no tick.
Item row (int id, const juce::String& text, const juce::String& helpKey)
{
    return row (id, text, true, false, helpKey);
}

// Needs fromUTF8 because the arrow is not ASCII, which is all the plain const char* constructor of
// juce::String accepts.
const juce::String backText = juce::String::fromUTF8 ("\xe2\x80\xb9  Back");

Item backRow() { return row (linkTo (firstPage), backText, "menu_back"); }

// The channel number is carried in the id as channelAll + n, and handleMenuResult subtracts
// channelAll to get it back. The same number forms the help key, "menu_ch_5" for channel 5.
InlineMenu::Page channelRows (int first, int last, int channel)
{
    InlineMenu::Page page;
    for (int n = first; n <= last; ++n)
        page.push_back (row (channelAll + n, juce::String (n), true, channel == n, "menu_ch_" + juce::String (n)));
    return page;
}

// Moves the rows out one by one, so the source page must not be used afterwards.
void append (InlineMenu::Page& page, InlineMenu::Page&& rows)
{
    for (auto& r : rows)
        page.push_back (std::move (r));
}
} // namespace

juce::String detectionRowText (int footswitchCc, bool latching)
{
    // Only a negative number means that nothing was detected; controller 0 is valid and is shown
    // as "now CC 0".
    if (footswitchCc < 0)
        return "Detect Footswitch...  (not detected)";
    return "Detect Footswitch...  (now CC " + juce::String (footswitchCc) + (latching ? ", latching)" : ", momentary)");
}

// Builds every page from one State, so texts and ticks are a snapshot and do not follow later
// changes. The vector gets its full size first and each page is assigned by its constant, so the
// order of the blocks below does not matter.
std::vector<InlineMenu::Page> buildPages (const State& s)
{
    std::vector<InlineMenu::Page> pages (pageCount);

    pages[firstPage] = {
        row (about, "About", "menu_about"),
        row (labels, s.labelsOn ? "Labels are ON" : "Labels are OFF", "menu_labels"),
        row (linkTo (manualsPage), "Manuals", "menu_manuals"),
        row (modKeys, "Mod Keys", "menu_modkeys"),
        row (linkTo (midiPage), "MIDI", "menu_midi"),
        Item(),
        row (helpLines, s.helpLinesOn ? "Tooltip is ON" : "Tooltip is OFF", true, s.helpLinesOn, "menu_tooltips"),
        row (presetFolder, "Open Preset Folder", "menu_folder"),
        row (loopFolder, "Open Loop Folder", "menu_loopfolder"),
        Item(),
        row (linkTo (footswitchPage), "Footswitch", "menu_footswitch"),
        row (linkTo (channelPage), "MIDI Channel", "menu_channel"),
        row (linkTo (bypassPage), "Delay Bypass", "menu_bypassmode"),
        row (defaultSize, "Set Default Size", "menu_defaultsize"),
    };

    pages[manualsPage] = {
        backRow(),
        Item ("Manuals"),
        row (quickGuide, "Quick Guides", "menu_quickguide"),
        Item(),
        row (guideEnDark, "EN - Dark", "menu_en_dark"),
        row (guideEnPrint, "EN - Print", "menu_en_print"),
        row (guideDeDark, "DE - Dark", "menu_de_dark"),
        row (guideDePrint, "DE - Print", "menu_de_print"),
        row (guideJaDark, "JA - Dark", "menu_ja_dark"),
        row (guideJaPrint, "JA - Print", "menu_ja_print"),
    };

    pages[midiPage] = {
        backRow(),
        Item ("MIDI"),
        row (midiLoad, "Load MIDI Mappings...", "menu_midi_load"),
        row (midiSave, "Save MIDI Mappings...", "menu_midi_save"),
        row (midiManage, "Manage MIDI Mappings...", "menu_midi_manage"),
        Item(),
        row (midiSetDefault, "Set Current MIDI Mappings As Default", "menu_midi_setdef"),
        row (midiClearDefault, "Clear Default MIDI Mappings", s.defaultMapExists, false, "menu_midi_cleardef"),
    };

    // The target is stored as the row's distance from footswitchFirst. Reordering these rows
    // without keeping their offsets would change which target a saved number stands for.
    const int t = s.footswitchTarget;
    pages[footswitchPage] = {
        backRow(),
        Item ("Footswitch Target"),
        row (footswitchFirst, "REPEAT HOLD", true, t == 0, "menu_fs_hold"),
        row (footswitchFirst + 1, "MUTE", true, t == 1, "menu_fs_mute"),
        row (footswitchFirst + 2, "DELAY BYPASS", true, t == 2, "menu_fs_bypass"),
        row (footswitchFirst + 3, "TRIGGER PAD", true, t == 3, "menu_fs_pad"),
        Item(),
        row (footswitchDetect, detectionRowText (s.footswitchCc, s.footswitchLatching), "menu_fs_detect"),
    };

    const int c = s.midiChannel;
    // Channel 0 stands for all channels, so its row is channelAll itself and the numbered rows
    // follow it.
    pages[channelPage] = { backRow(), Item ("MIDI Channel"), row (channelAll, "All", true, c == 0, "menu_ch_all") };
    append (pages[channelPage], channelRows (1, 8, c));
    // Ticked for channels 9 to 16, so that the first channel page still shows where the current
    // choice is. With channel 12, neither "All" nor 1 to 8 is ticked, but this row is.
    pages[channelPage].push_back (row (linkTo (channelPage2), "Channels 9 - 16", true, c > 8, "menu_ch_page2"));

    pages[bypassPage] = {
        backRow(),
        Item ("Delay Bypass"),
        row (bypassClear, "Clear Buffer", true, ! s.keepRunning, "menu_bypass_clear"),
        row (bypassKeep, "Keep Running", true, s.keepRunning, "menu_bypass_keep"),
    };

    // Goes back to the first channel page and not to the top of the menu, which is why backRow()
    // is not used here.
    pages[channelPage2] = { row (linkTo (channelPage), backText, "menu_ch_page1"), Item ("MIDI Channel") };
    append (pages[channelPage2], channelRows (9, 16, c));

    return pages;
}
} // namespace q57::mainMenu

//==============================================================================
namespace menu = q57::mainMenu;

// Gathers what buildPages shows, so that the page code needs no access to the processor. The check
// for the default map touches the file system each time the menu is opened.
menu::State PluginEditor::mainMenuState()
{
    menu::State state;
    state.labelsOn = labelsSetting();
    state.helpLinesOn = q57::helpLinesEnabled.load() != 0;
    state.defaultMapExists = q57::safefile::isRegularFile (MidiLearnManager::defaultMapFile());
    state.footswitchTarget = processor.footswitchTarget.load();
    state.footswitchCc = processor.footswitchCcForLearn();
    state.footswitchLatching = processor.footswitchIsLatching();
    state.midiChannel = (int) processor.midiChannel.get();
    state.keepRunning = processor.bypassKeepRunning.get() > 0.5f;
    return state;
}

void PluginEditor::showMainMenu()
{
    // The editor can be deleted while the menu is open; the SafePointer then turns null and the
    // choice is ignored.
    juce::Component::SafePointer<PluginEditor> safe (this);
    openInlineMenu (&panel.gear, { 0, panel.gear.getHeight() }, menu::buildPages (mainMenuState()), [safe] (int id) {
        if (safe != nullptr)
            safe->handleMenuResult (id);
    });
}

namespace
{
// Changes the running processor first and then saves the choice in the global settings.
void chooseDelayBypassMode (PluginProcessor& processor, bool keep)
{
    processor.bypassKeepRunning.exchange (keep ? 1.0f : 0.0f);
    // The clear request matters only while the delay is bypassed. Choosing "Clear Buffer" then
    // raises it, and choosing "Keep Running" withdraws one that is still pending. With bypass off,
    // the request is left as it was.
    if (auto* delayBypass = processor.getParameterTree().getRawParameterValue (q57::ids::delayBypass))
        if (delayBypass->load() > 0.5f)
            processor.delayBypassClearRequest.exchange (keep ? 0.0f : 1.0f);
    q57::writeGlobalSetting (q57::settingsKeys::bypassKeepRunning, keep);
    // This state is not held in a parameter. The next housekeepingTick takes the flag, resets it
    // and flips the hidden Dump Info parameter, which makes the host notice and save the change.
    processor.hostStateDirty.store (1);
}

void openFolder (const juce::File& folder)
{
    // A missing folder is ignored without a message.
    if (folder.isDirectory())
        q57linux::openWithDesktop (folder);
}
} // namespace

void PluginEditor::handleMenuResult (int id)
{
    // Each case here returns, so only an id without a case goes on to the two range checks below.
    // A new case that ends in break would be tested against those ranges as well.
    switch (id)
    {
        case menu::about:
            showAbout();
            return;
        case menu::quickGuide:
            q57linux::openWithDesktop (juce::URL (menu::quickGuideAddress));
            return;
        // The guide rows share one handler and are told apart by the id that is passed on.
        case menu::guideEnDark:
        case menu::guideEnPrint:
        case menu::guideDeDark:
        case menu::guideDePrint:
        case menu::guideJaDark:
        case menu::guideJaPrint:
            openUserGuideForItem (id);
            return;
        case menu::labels:
        {
            // Read before the write, because the new value is its opposite. labelsOnRead is
            // lowered after the write and before applyLabelsMode runs.
            const bool current = labelsSetting();
            q57::writeGlobalSetting (q57::settingsKeys::labelsOn, ! current);
            labelsOnRead = false;
            applyLabelsMode();
            return;
        }
        case menu::presetFolder:
            openFolder (q57::PresetStore::presetRoot());
            return;
        case menu::loopFolder:
        {
            // "Loops" sits beside the preset folder, not inside it.
            const auto loops = q57::PresetStore::presetFolderPath().getParentDirectory().getChildFile ("Loops");
            // Created on first use. If that fails, the directory test in openFolder keeps anything
            // from being opened.
            if (! loops.isDirectory())
                loops.createDirectory();
            openFolder (loops);
            return;
        }
        case menu::midiLoad:
            loadMidiMappingsDialog();
            return;
        case menu::midiSave:
            saveMidiMappingsDialog();
            return;
        case menu::midiManage:
            showMidiManagePanel();
            return;
        case menu::midiSetDefault:
            processor.midiLearn.saveAsDefault();
            return;
        case menu::midiClearDefault:
            processor.midiLearn.clearDefault();
            return;
        case menu::defaultSize:
            // Passes the width of the content and not of the window, so empty space beside the
            // content does not count.
            setDefaultSize ((float) getContentBounds().getWidth());
            processor.hostStateDirty.store (1);
            return;
        case menu::helpLines:
            toggleHelpLines();
            return;
        case menu::bypassClear:
        case menu::bypassKeep:
            // Both rows end here; the comparison turns the id into the keep flag.
            chooseDelayBypassMode (processor, id == menu::bypassKeep);
            return;
        case menu::modKeys:
            showModKeys();
            return;
        case menu::footswitchDetect:
        {
            // Learning starts before the prompt appears. After 2.3 seconds finishFootswitchLearn
            // supplies the text of the second toast; the SafePointer covers an editor closed in
            // the meantime.
            processor.beginFootswitchLearn();
            panel.toast.show ("Press your footswitch now", panel);
            juce::Component::SafePointer<PluginEditor> safe (this);
            juce::Timer::callAfterDelay (2300, [safe] {
                if (safe != nullptr)
                    safe->panel.toast.show (safe->processor.finishFootswitchLearn(), safe->panel);
            });
            return;
        }
        default:
            break;
    }

    // Undoes the numbering of buildPages: footswitchFirst + 2 stores target 2, the row labelled
    // "DELAY BYPASS". The two id ranges must not overlap, since the footswitch range is tested
    // first and would take the id.
    if (id >= menu::footswitchFirst && id <= menu::footswitchLast)
    {
        processor.footswitchTarget.exchange (id - menu::footswitchFirst);
        processor.saveFootswitchSettings();
    }
    else if (id >= menu::channelAll && id <= menu::channelLast)
    {
        // Stored as a float: channelAll gives 0 for all channels, channelAll + 10 gives channel
        // 10. The footswitch's last value is reset along with it, and the host is told through
        // hostStateDirty.
        processor.midiChannel.exchange ((float) (id - menu::channelAll));
        processor.resetFootswitchLastValue();
        processor.hostStateDirty.store (1);
    }
}
