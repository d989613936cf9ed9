// The browser's context menus: the folder list's, a preset's and a preset's
// tags. Each is one page of the host's inline menu.

#include "browser/BrowserHost.h"
#include "browser/VLBankBrowser.h"

void VLBankBrowser::openMenuAt (const juce::MouseEvent&, std::vector<InlineMenu::Item>, std::function<void (int)>) {}
void VLBankBrowser::showCatMenu (int, const juce::MouseEvent&) {}
void VLBankBrowser::showFileMenu (int, const juce::MouseEvent&) {}
std::vector<InlineMenu::Item> VLBankBrowser::buildFileMenuItems (int) { return {}; }
void VLBankBrowser::handleViewMenuResult (int) {}
juce::Point<float> VLBankBrowser::lastMenuChoicePoint (const juce::MouseEvent& e) const { return e.position; }
void VLBankBrowser::showTagMenu (const juce::File&, const juce::MouseEvent&) {}
void VLBankBrowser::tagsButtonClicked() {}
void VLBankBrowser::buildTagMenuItems (const juce::File&, std::vector<InlineMenu::Item>& items, juce::StringArray& shownTags)
{
    items.clear();
    shownTags.clear();
}
void VLBankBrowser::handleTagMenuResult (const juce::File&, const juce::StringArray&, int) {}
void VLBankBrowser::revealInFileManager (const juce::File&) {}
