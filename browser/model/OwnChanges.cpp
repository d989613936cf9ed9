/*
 * Hides paths the browser has just changed until a fresh scan covers them. Each noted change
 * raises the generation, which a scan carries from its start to its result.
 */
#include "browser/model/OwnChanges.h"

namespace q57
{
void OwnChangeRecord::noteOwnChange (const juce::File& file)
{
    paths.insert (file.getFullPathName());
    ++currentGeneration;
}

void OwnChangeRecord::noteOwnFolderChange (const juce::File& folder)
{
    folderPrefixes.push_back (folder.getFullPathName() + "/");
    ++currentGeneration;
}

bool OwnChangeRecord::isSuppressed (const juce::File& file) const
{
    const auto& path = file.getFullPathName();
    if (paths.count (path) != 0)
        return true;

    for (auto& prefix : folderPrefixes)
        if (path.startsWith (prefix))
            return true;

    return false;
}

bool OwnChangeRecord::clearIfCurrent (int postedGeneration)
{
    // A scan posted at generation 3 does not clear the record if another change has since made it
    // 4.
    if (postedGeneration != currentGeneration)
        return false;

    paths.clear();
    folderPrefixes.clear();
    return true;
}
} // namespace q57
