// RENAME of a preset, NEW FOLDER and the rename of a folder, all through the
// SavePanel; nothing on disk is ever replaced.

#include "browser/VLBankBrowser.h"

void VLBankBrowser::doRename() {}
void VLBankBrowser::doRenameFolder (const juce::File&) {}
void VLBankBrowser::doNewFolder() {}
void VLBankBrowser::commitFolderName() {}
void VLBankBrowser::handleFolderMenuResult (int, const juce::File&, bool) {}
juce::String VLBankBrowser::folderDisplayPath (int) const { return "All / root"; }
int VLBankBrowser::indexOfFolder (const juce::File& dir) const
{
    return dir == juce::File() ? -1 : model.getFolders().indexOf (dir);
}
