// The per-user settings the editor keeps (value labels, help lines) and the
// user guides.

#include "editor/UserGuides.h"

#include "core/GlobalSettings.h"
#include "core/UserFolders.h"
#include "core/Vocabulary.h"
#include "core/bank/SafeFileOps.h"
#include "editor/MainMenu.h"
#include "editor/PluginEditor.h"
#include "platform/DesktopOpen.h"

#include <memory>

namespace q57::userGuides
{
// An index into this array is the slot that slotForItem returns and locateUserGuides fills, so
// reordering the entries means renumbering the cases there.
const std::array<const char*, count> codes { "EN_D", "DE_D", "JA_D", "EN", "DE", "JA" };

// The dark guides take slots 0 to 2 and the print guides 3 to 5, so guideDePrint gives 4, which is
// "DE" in codes.
int slotForItem (int itemId) noexcept
{
    switch (itemId)
    {
        case mainMenu::guideEnDark: return 0;
        case mainMenu::guideEnPrint: return 3;
        case mainMenu::guideDeDark: return 1;
        case mainMenu::guideDePrint: return 4;
        case mainMenu::guideJaDark: return 2;
        case mainMenu::guideJaPrint: return 5;
        default: return -1;
    }
}

juce::String relativePath (const juce::String& code)
{
    // The text of the missing-guide window spells out the same company and product folders, so the
    // two have to change together.
    return kCompanyName + "/" + kProductName + "/User Guides/" + kProductName + " User Guide-" + code + ".pdf";
}

juce::File resolveDataFile (const juce::String& path)
{
    const auto first = childInside (userDataHome(), path);
    // A folder at this path also counts as found; openUserGuide is where anything but a regular
    // file is turned away.
    if (first.exists())
        return first;

    const juce::File others[] = {
        childInside (juce::File ("/usr/local/share"), path),
        childInside (juce::File ("/usr/share"), path),
        // Where the missing-guide window tells the user to put them.
        childInside (juce::File::getSpecialLocation (juce::File::userDocumentsDirectory), path),
    };
    // The order of the array is the order of preference: the first candidate that exists wins, and
    // an empty juce::File is passed over.
    for (const auto& candidate : others)
        if (candidate != juce::File() && candidate.exists())
            return candidate;

    return first;
}

namespace
{
std::unique_ptr<juce::DialogWindow> window;
// A plain int without a lock, so editors have to count themselves in and out on one thread.
int editors = 0;
} // namespace

void showMissingGuideWindow (juce::Colour background, juce::Colour text)
{
    // The colours take effect only when the window is built; a later call with other colours shows
    // the existing window as it is.
    if (window == nullptr)
    {
        auto label = std::make_unique<juce::Label>();
        label->setText ("User Guide PDF not found on this machine.\n\n"
                        "Run the installer to stage the PDFs, or place the files at:\n"
                        "Documents/"
                            + kCompanyName + "/" + kProductName + "/User Guides/",
                        juce::dontSendNotification);
        label->setSize (380, 180);
        label->setJustificationType (juce::Justification::centred);
        label->setColour (juce::Label::textColourId, text);

        juce::DialogWindow::LaunchOptions options;
        options.dialogTitle = juce::String::fromUTF8 (missingGuideTitle);
        options.dialogBackgroundColour = background;
        // The dialog takes over the label here, so it is deleted together with the window.
        options.content.setOwned (label.release());
        options.escapeKeyTriggersCloseButton = true;
        options.useNativeTitleBar = true;
        options.resizable = false;
        // Not modal: the editor stays usable while the window is open. Its
        // close button and Escape only hide it, for the next call to reuse.
        window.reset (options.create());
    }

    window->setVisible (true);
    window->toFront (true);
}

juce::DialogWindow* missingGuideWindow() { return window.get(); }

void closeMissingGuideWindow() { window.reset(); }

void editorOpened() noexcept { ++editors; }

void editorClosed()
{
    // With two editors open the first close leaves 1 and the window stays; the second gives 0 and
    // closes it.
    if (--editors <= 0)
    {
        // Puts the count back to 0 after an unmatched close; left at -1, the next editor to open
        // would count as 0.
        editors = 0;
        closeMissingGuideWindow();
    }
}
} // namespace q57::userGuides

//==============================================================================
bool PluginEditor::labelsSetting()
{
    // The setting is read once per editor and then served from labelsOnCached, so applyLabelsMode
    // can ask for it repeatedly at no cost.
    if (! labelsOnRead)
    {
        labelsOnCached = q57::readGlobalSetting (q57::settingsKeys::labelsOn, 1) != 0;
        labelsOnRead = true;
    }
    return labelsOnCached;
}

void PluginEditor::applyLabelsMode()
{
    // Holding Shift shows the values while the setting is off; with the setting on, Shift changes
    // nothing. The realtime query reads the keys as they are now, not as they were at the last
    // event.
    const bool show = labelsSetting() || juce::ModifierKeys::getCurrentModifiersRealtime().isShiftDown();
    if (show != labelsShown)
    {
        labelsShown = show;
        panel.setShowValues (show);
    }
}

void PluginEditor::toggleHelpLines()
{
    // Any non-zero value counts as on, so 0 becomes 1 and everything else becomes 0.
    const int newValue = q57::helpLinesEnabled.load() == 0 ? 1 : 0;
    q57::helpLinesEnabled.exchange (newValue);
    q57::writeGlobalSetting (q57::settingsKeys::tooltipOn, newValue != 0);
}

void PluginEditor::locateUserGuides()
{
    // The paths are kept in slot order, and openUserGuideForItem uses them without resolving
    // again, so this has to run first.
    for (size_t i = 0; i < userGuideFiles.size(); ++i)
        userGuideFiles[i] = q57::userGuides::resolveDataFile (q57::userGuides::relativePath (q57::userGuides::codes[i]));
}

void PluginEditor::openUserGuideForItem (int itemId)
{
    const int slot = q57::userGuides::slotForItem (itemId);
    // The check also protects the cast below: -1 as a size_t would index far outside the array.
    if (slot >= 0)
        openUserGuide (userGuideFiles[(size_t) slot]);
}

void PluginEditor::openUserGuide (const juce::File& file)
{
    if (q57::safefile::isRegularFile (file))
        q57linux::openWithDesktop (file);
    else
        showUserGuideMissing();
}

void PluginEditor::showUserGuideMissing()
{
    q57::userGuides::showMissingGuideWindow (theme.getBaseColour(), theme.levelColour (0.85f));
}
