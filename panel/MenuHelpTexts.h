#pragma once

// The one-line help texts of every in-window menu row, keyed by short
// strings ("menu_about", "loop_save", the grid-lock parameter IDs). Menu
// sites build their rows with an empty help text and fill it from here.

#include <juce_core/juce_core.h>

#include <vector>

namespace q57
{
struct MenuHelpEntry
{
    juce::String key;
    juce::String text;
};

// The fixed rows: the gear menu's keys first, then the panel menus'.
const std::vector<MenuHelpEntry>& menuHelpTable();

// The help text of a key: its row's text; for any other key beginning
// "menu_ch_" the MIDI channel sentence with the part after the key's last
// '_'; else "". Keys compare exactly. Stateless after the table's first
// use; safe on any thread.
juce::String menuHelpText (const juce::String& key);
} // namespace q57
