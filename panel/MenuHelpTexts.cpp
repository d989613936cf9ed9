/*
 * Holds the menus' help lines as a table of key and text, and answers lookups by key.
 * menuHelpText() walks the table from the top and builds a sentence for the numbered MIDI
 * channels, which have no rows of their own. Nothing changes after the table is built, so the two
 * functions share no state that a caller has to look after.
 */
#include "panel/MenuHelpTexts.h"

#include "core/Vocabulary.h"

namespace q57
{
const std::vector<MenuHelpEntry>& menuHelpTable()
{
    // Built at the first call and kept until the process ends, so callers may hold the returned
    // reference. The lookup stops at the first match, so a key entered twice would show its upper
    // row and hide the lower one. The grid-lock rows take their keys from the constants in ids, so
    // they follow if an ID is renamed; the other keys are plain strings that have to match the
    // menu code letter for letter.
    static const std::vector<MenuHelpEntry> table {
        // The editor's gear menu.
        { "menu_about", "Shows the version of Q57." },
        { "menu_labels", "Shows the value of a control while you point at it." },
        { "menu_manuals", "Lists the one-page summary and the user guides." },
        { "menu_modkeys", "Shows the key and click moves for the controls." },
        { "menu_midi", "Loads, saves and manages the MIDI mappings." },
        { "menu_tooltips", "Shows a help line for the part under the mouse." },
        { "menu_folder", "Shows your saved files in the file browser." },
        { "menu_footswitch", "Picks the control your MIDI footswitch drives." },
        { "menu_channel", "Picks the MIDI channel Q57 listens on." },
        { "menu_bypassmode", "Picks what the repeats do while DELAY BYPASS is out." },
        { "menu_defaultsize", "New instances open at this size." },
        { "menu_quickguide", "Opens a one-page summary in your web browser." },
        { "menu_en_dark", "Opens the English user guide, for the screen." },
        { "menu_en_print", "Opens the English user guide, for paper." },
        { "menu_de_dark", "Opens the German user guide, for the screen." },
        { "menu_de_print", "Opens the German user guide, for paper." },
        { "menu_ja_dark", "Opens the Japanese user guide, for the screen." },
        { "menu_ja_print", "Opens the Japanese user guide, for paper." },
        { "menu_loopfolder", "Shows your saved loops in the file browser." },
        { "menu_midi_load", "Loads a saved set of MIDI mappings." },
        { "menu_midi_save", "Saves the current MIDI mappings to a file." },
        { "menu_midi_manage", "Shows every MIDI mapping, to forget one or clear them all." },
        { "menu_midi_setdef", "New instances start with these MIDI mappings." },
        { "menu_midi_cleardef", "New instances start with no MIDI mappings." },
        { "menu_fs_hold", "The footswitch drives REPEAT HOLD." },
        { "menu_fs_mute", "The footswitch drives MUTE." },
        { "menu_fs_bypass", "The footswitch drives DELAY BYPASS." },
        { "menu_fs_pad", "The footswitch triggers the TRIGGER PAD." },
        { "menu_fs_detect", "Press your footswitch once and Q57 learns its CC." },
        { "menu_ch_all", "Q57 listens on every MIDI channel." },
        { "menu_ch_page2", "Shows MIDI channels 9 to 16." },
        { "menu_ch_page1", "Shows All and MIDI channels 1 to 8 again." },
        { "menu_bypass_clear", "On bypass the repeats stop; the delay returns with only what you just played." },
        { "menu_bypass_keep", "On bypass the repeats carry on unheard and come back with the delay." },
        { "menu_back", "Shows the first page again." },

        // The panel's context menus, the pad's and the trim scrubber's.
        { "pad_mode", "MODE: Layer or Solo - how a shot sits against the running loop." },
        { "pad_layer", "LAYER: The shot plays over the loop and the live echoes." },
        { "pad_solo", "SOLO: The echo taps go quiet while the shot plays, then come back. HOLD is untouched." },
        { ids::glTrigger, "GRID LOCK: The pad waits for the next grid point and triggers on it." },
        { ids::glHold, "GRID LOCK: HOLD engages and releases on the next grid point." },
        { ids::glMute, "GRID LOCK: MUTE drops in and out on the next grid point." },
        { ids::glTrimStart, "GRID LOCK: The handle snaps to the grid while you drag." },
        { ids::glTrimEnd, "GRID LOCK: The handle snaps to the grid while you drag." },
        { "grid_subdivision", "GRID SUBDIVISION: The grid step every locked control waits for. 1/16 is the default." },
        { "hold_cut", "CUT ON RELEASE: A let-go HOLD stops the loop at once instead of playing it out." },
        { "midi_forget", "MIDI FORGET: Drops this control's MIDI mapping." },
        { "loop_save", "SAVE LOOP: Writes the capture as a WAV with its trim and the settings that shaped it." },
        { "loop_load", "LOAD LOOP: Any WAV fills the pad. HOLD on replaces the loop at once, HOLD off waits for the next click." },
        { "loop_recent", "RECENT LOOPS: The last eight files. A missing file is greyed." },
        { "loop_fit", "FIT: Plays the file through the memory window at that rate. Each step is darker." },
    };
    return table;
}

juce::String menuHelpText (const juce::String& key)
{
    // The rows have to be searched before the channel prefix is tried. "menu_ch_all",
    // "menu_ch_page1" and "menu_ch_page2" begin with the same prefix, and without this order the
    // last would read "Q57 listens on MIDI channel page2 only."
    for (const auto& entry : menuHelpTable())
        if (entry.key == key)
            return entry.text;

    static const juce::String channelPrefix { "menu_ch_" };
    // For "menu_ch_5" the part after the last underscore is "5", which gives "Q57 listens on MIDI
    // channel 5 only." The two false arguments leave the underscore out and make the search
    // case-sensitive.
    if (key.startsWith (channelPrefix))
        return "Q57 listens on MIDI channel " + key.fromLastOccurrenceOf ("_", false, false) + " only.";

    return {};
}
} // namespace q57
