#pragma once

// The folder and preset lists of the bank and the bank order the name bar's
// arrows walk. They read folders only (no preset file is opened).

#include <juce_core/juce_core.h>

namespace q57
{
// Appends every visible folder below dir at any depth, in pre-order and
// unsorted: symbolic links and dot-names are left out, with all below them.
void listFolders (const juce::File& dir, juce::Array<juce::File>& out);

// The bank root followed by every visible folder below it, in path order.
juce::Array<juce::File> listBankFolders (const juce::File& root);

// The folder's own preset files in list order: regular files (links
// followed) named "*.Q57Preset" except "._" names, in path order, with the
// first "Default" after position 0 (letter case ignored) moved to the top.
juce::Array<juce::File> listFolderPresets (const juce::File& folder);

// Every preset of the bank grouped by folder in the order of folders.
juce::Array<juce::File> bankOrder (const juce::Array<juce::File>& folders);
} // namespace q57
