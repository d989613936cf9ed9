#pragma once

// The six PDF user guides: their file names, where they are looked for, and
// the one window (per process) that says where to put them when one is
// missing.

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace q57::userGuides
{
constexpr int count = 6;

// The guide codes in the order the files are kept: EN_D, DE_D, JA_D, EN, DE, JA.
extern const std::array<const char*, count> codes;

// The file slot (into codes) of a menu item's guide, -1 for any other item.
// The items run EN - Dark, EN - Print, DE - Dark, DE - Print, JA - Dark,
// JA - Print (8 to 13), which is not the order of the files.
int slotForItem (int itemId) noexcept;

// "Veltrane/Q57 Skelmar/User Guides/Q57 Skelmar User Guide-<code>.pdf"
juce::String relativePath (const juce::String& code);

// A data file of the program: the first of the user's data folder
// ($XDG_DATA_HOME when absolute, else ~/.local/share), /usr/local/share,
// /usr/share and the user's Documents folder where it exists (file or
// folder); else the first of those places, which does not exist.
juce::File resolveDataFile (const juce::String& relativePath);

// The missing-guide window: one per process, shown again (not doubled) by
// every later call, closed by closeMissingGuideWindow.
void showMissingGuideWindow (juce::Colour background, juce::Colour text);
juce::DialogWindow* missingGuideWindow();
void closeMissingGuideWindow();

// Every editor counts itself in and out; the last one out closes the window,
// so no window of the module outlives its code.
void editorOpened() noexcept;
void editorClosed();

inline const char* const missingGuideTitle = "Q57 Skelmar \xe2\x80\x94 User Guide";
} // namespace q57::userGuides
