#pragma once

// Listing one folder of the bank the way the browser sees it, with one
// lstat per item and without following symbolic links.

#include <juce_core/juce_core.h>

#include <vector>

namespace q57
{
struct DirectoryItem
{
    juce::String name;
    juce::String path;
    bool isFolder = false;
    bool isRegular = false;
    juce::int64 modTimeMs = 0; // whole seconds x 1000; 0 when it could not be examined
    juce::int64 modTimeNs = 0;
    juce::int64 size = -1;
};

// The folder's items that are neither symbolic links nor dot-names, in the
// order the file system lists them; names that are not valid UTF-8 are left
// out. The folder is closed before this returns, so a deep walk never holds
// more than one folder open. An item that vanishes between the listing and
// its lstat is kept as a plain item with time 0.
std::vector<DirectoryItem> visibleItems (const juce::String& folderPath);

// Regular files (links followed) of the folder whose names end with the
// extension, letter case ignored; dot-names are kept. Unsorted.
std::vector<DirectoryItem> regularFilesWithExtension (const juce::String& folderPath, const juce::String& extension);
} // namespace q57
