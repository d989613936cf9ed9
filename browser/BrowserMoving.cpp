// Presets and folders dropped on the folder list: moves into a folder, a
// star from the Favorites row. Nothing on disk is ever replaced.

#include "browser/VLBankBrowser.h"

void VLBankBrowser::handleListDrop (const juce::String&, int) {}
void VLBankBrowser::movePreset (const juce::String&, int) {}
void VLBankBrowser::moveFolder (const juce::String&, int) {}
