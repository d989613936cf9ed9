// The menu help-text table: fixed rows, the MIDI channel rule and keys that
// match nothing.

#include "panel/MenuHelpTexts.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
// Pairs a key with the exact text menuHelpText must return for it. An empty text marks a key that
// matches nothing. The rows with the prefix "menu_ch_" pin the channel rule: the name is what
// follows the last underscore, so "menu_ch_1_2" gives channel 2 and "menu_ch_" gives an empty name
// between two spaces. "menu_ch_page1" shares the prefix but must keep its own text.
struct HelpCase
{
    const char* key;
    const char* text;
};

// A sample of both tables, the rule and its edges.
const HelpCase helpCases[] = {
    { "menu_about", "Shows the version of Q57." },
    { "menu_back", "Shows the first page again." },
    { "menu_midi_manage", "Shows every MIDI mapping, to forget one or clear them all." },
    { "menu_bypass_clear", "On bypass the repeats stop; the delay returns with only what you just played." },
    { "menu_fs_pad", "The footswitch triggers the TRIGGER PAD." },
    { "menu_ch_all", "Q57 listens on every MIDI channel." },
    { "menu_ch_page1", "Shows All and MIDI channels 1 to 8 again." },
    { "menu_ch_page2", "Shows MIDI channels 9 to 16." },
    { "menu_ch_5", "Q57 listens on MIDI channel 5 only." },
    { "menu_ch_16", "Q57 listens on MIDI channel 16 only." },
    { "menu_ch_", "Q57 listens on MIDI channel  only." },
    { "menu_ch_1_2", "Q57 listens on MIDI channel 2 only." },
    { "pad_solo", "SOLO: The echo taps go quiet while the shot plays, then come back. HOLD is untouched." },
    { "vl_q57_gltrigger_b", "GRID LOCK: The pad waits for the next grid point and triggers on it." },
    { "vl_q57_glhold_b", "GRID LOCK: HOLD engages and releases on the next grid point." },
    { "vl_q57_glmute_b", "GRID LOCK: MUTE drops in and out on the next grid point." },
    { "vl_q57_gltrimstart_b", "GRID LOCK: The handle snaps to the grid while you drag." },
    { "vl_q57_gltrimend_b", "GRID LOCK: The handle snaps to the grid while you drag." },
    { "loop_load", "LOAD LOOP: Any WAV fills the pad. HOLD on replaces the loop at once, HOLD off waits for the next click." },
    { "loop_fit", "FIT: Plays the file through the memory window at that rate. Each step is darker." },
    // Exact keys only: case, trailing blanks and near misses give nothing.
    { "MENU_ABOUT", "" },
    { "menu_about ", "" },
    { "menu_abou", "" },
    { "", "" },
    { "menu_chan", "" },
    { "Menu_ch_3", "" },
};

class MenuHelpText : public ::testing::TestWithParam<HelpCase>
{
};

TEST_P (MenuHelpText, KeyGivesItsText)
{
    EXPECT_EQ (q57::menuHelpText (GetParam().key), juce::String (GetParam().text)) << GetParam().key;
}

INSTANTIATE_TEST_SUITE_P (Keys, MenuHelpText, ::testing::ValuesIn (helpCases));

TEST (MenuHelpTable, EveryRowIsAUniqueKeyWithAWholeSentence)
{
    const auto& table = q57::menuHelpTable();
    // Adding or removing a table row means changing this count too.
    EXPECT_EQ (table.size(), 50u);

    std::set<juce::String> keys;
    for (const auto& entry : table)
    {
        // insert() reports false in second when the key is already in the set, which is how a
        // repeated key shows up.
        EXPECT_TRUE (keys.insert (entry.key).second) << "duplicate key " << entry.key;
        EXPECT_TRUE (entry.text.endsWithChar ('.')) << entry.key;
        // Looks each row up by its own key, so a row hidden by an earlier one with another text,
        // or caught by the channel rule, fails here.
        EXPECT_EQ (q57::menuHelpText (entry.key), entry.text) << entry.key;
    }
}
} // namespace
