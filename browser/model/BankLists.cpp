/*
 * Reads the folder tree on disk into file lists: the folders of the bank, the presets of one
 * folder, and the presets of several folders joined. bankOrder builds on listFolderPresets, so the
 * order within a folder is the same in both. Nothing is cached here, so every call reads the
 * folders again.
 */
#include "browser/model/BankLists.h"

#include "browser/model/BankDirectory.h"
#include "core/Vocabulary.h"
#include "core/bank/PresetBank.h"

namespace q57
{
void listFolders (const juce::File& dir, juce::Array<juce::File>& out)
{
    for (auto& item : visibleItems (dir.getFullPathName()))
    {
        if (! item.isFolder)
            continue;

        const juce::File folder (item.path);
        out.add (folder);
        listFolders (folder, out);
    }
}

juce::Array<juce::File> listBankFolders (const juce::File& root)
{
    juce::Array<juce::File> below;
    listFolders (root, below);
    if (below.size() > 1)
        PresetStore::sortByPathComponents (below);

    // The root is added after the sort, so it stays at index 0 whatever the other paths are;
    // BankModel falls back to that index.
    juce::Array<juce::File> folders { root };
    folders.addArray (below);
    return folders;
}

juce::Array<juce::File> listFolderPresets (const juce::File& folder)
{
    juce::Array<juce::File> files;
    // Resource forks and the temporary files of an interrupted save are no
    // presets (the temporary files are left where they are).
    for (auto& item : regularFilesWithExtension (folder.getFullPathName(), kPresetExtension))
        if (! item.name.startsWith ("._")
            && ! PresetStore::isTempName (item.name.dropLastCharacters (kPresetExtension.length())))
            files.add (juce::File (item.path));

    if (files.size() > 1)
        PresetStore::sortByPathComponents (files);

    // Position 0 is not examined: a Default already there stays.
    for (int i = 1; i < files.size(); ++i)
    {
        if (files.getReference (i).getFileNameWithoutExtension().equalsIgnoreCase ("Default"))
        {
            // The files before it move down by one and keep their order: A, B, Default becomes
            // Default, A, B. The loop ends here, so at most one file is moved.
            files.move (i, 0);
            break;
        }
    }

    return files;
}

juce::Array<juce::File> bankOrder (const juce::Array<juce::File>& folders)
{
    juce::Array<juce::File> order;
    for (auto& folder : folders)
        order.addArray (listFolderPresets (folder));
    return order;
}
} // namespace q57
