#pragma once

// The browser's record of its own changes on disk: files and folders it has
// just moved, renamed, replaced or deleted, hidden from search until a scan
// that started after the latest change has been installed. Message thread.

#include <juce_core/juce_core.h>

#include <unordered_set>
#include <vector>

namespace q57
{
class OwnChangeRecord
{
public:
    // Adds the file's full path (once) and a generation.
    void noteOwnChange (const juce::File& file);
    // Adds the folder's full path followed by "/" and a generation: what lies
    // below it is hidden, a sibling whose name merely begins the same is not.
    void noteOwnFolderChange (const juce::File& folder);

    bool isSuppressed (const juce::File& file) const;

    // A result of a scan started at postedGeneration: when that is the
    // current generation the result reflects every change, and the record
    // is emptied. True when it was.
    bool clearIfCurrent (int postedGeneration);

    int generation() const noexcept { return currentGeneration; }
    bool isEmpty() const noexcept { return paths.empty() && folderPrefixes.empty(); }

private:
    int currentGeneration = 0;
    std::unordered_set<juce::String> paths;
    std::vector<juce::String> folderPrefixes;
};
} // namespace q57
