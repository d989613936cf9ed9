// A preset's tags and description, edited from the tag menu and the
// SavePanel and written back into the preset file.

#include "browser/VLBankBrowser.h"

void VLBankBrowser::toggleTag (const juce::File&, const juce::String&) {}
void VLBankBrowser::doEditMetadata() {}
void VLBankBrowser::commitMetadata (const juce::File&) {}
