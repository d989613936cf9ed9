// The user guides from the main menu: where they are found, each item
// opening its own file through the desktop, and the one missing-guide window.

#include "core/bank/PresetBank.h"
#include "editor/UserGuides.h"
#include "gui/EditorTestRig.h"
#include "support/DesktopFakes.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace desktoptest;
using q57guitest::EditorTestRig;
namespace guides = q57::userGuides;

namespace
{
juce::File home() { return q57test::testHome(); }

// Only builds the path and touches no disk. For base ~/Documents and "DE" it gives the guide's
// relative path, vendor folder included, below ~/Documents.
juce::File guideIn (const juce::File& base, const char* code)
{
    return juce::File (base.getFullPathName() + "/" + guides::relativePath (code));
}

juce::File dataHome() { return home().getChildFile (".local/share"); }
juce::File documents() { return home().getChildFile ("Documents"); }

// Under the data home only the guides folder goes, so its neighbours such as Loops stay; under
// Documents the whole Veltrane tree goes.
void removeGuides()
{
    dataHome().getChildFile ("Veltrane/Q57 Skelmar/User Guides").deleteRecursively();
    documents().getChildFile ("Veltrane").deleteRecursively();
}

class UserGuides : public FakeDesktop
{
protected:
    void SetUp() override
    {
        FakeDesktop::SetUp();
        // Guides left by an earlier run would be found by the lookup and change what a test sees,
        // so each test starts without them.
        removeGuides();
        // With the fake in place a chosen item is recorded with its argument instead of starting a
        // real viewer.
        fake ("xdg-open");
    }
    void TearDown() override
    {
        removeGuides();
        FakeDesktop::TearDown();
    }

    // The path the fake xdg-open was started with, once it ran n times.
    std::string openedAfter (int n) { return onlyArgumentAfter ("xdg-open", n); }
};

TEST (UserGuideFiles, TheMenuItemsAndTheFileOrderDiffer)
{
    EXPECT_EQ (guides::relativePath ("EN_D"), "Veltrane/Q57 Skelmar/User Guides/Q57 Skelmar User Guide-EN_D.pdf");
    // Items 8 to 13 pair each language's dark guide with its print one. 7 and 14 lie just outside
    // that range, and their null code means the slot must be -1.
    const std::pair<int, const char*> items[] = { { 8, "EN_D" }, { 9, "EN" }, { 10, "DE_D" }, { 11, "DE" }, { 12, "JA_D" }, { 13, "JA" }, { 7, nullptr }, { 14, nullptr } };
    for (const auto& [item, code] : items)
    {
        SCOPED_TRACE (item);
        // The slot is an index into guides::codes, whose order is not the menu's, so the check
        // compares the code found there and not the slot number.
        const int slot = guides::slotForItem (item);
        if (code == nullptr)
            EXPECT_EQ (slot, -1);
        else
            EXPECT_STREQ (guides::codes[(size_t) slot], code);
    }
}

TEST (UserGuideFiles, DataFilesAreLookedForInTheirPlacesInOrder)
{
    const juce::String relative = "Veltrane/Q57 Skelmar/User Guides/probe.pdf";
    const auto inData = juce::File (dataHome().getFullPathName() + "/" + relative);
    const auto inDocuments = juce::File (documents().getFullPathName() + "/" + relative);
    // Both probes must be gone first, or the case with neither file present would not be tested.
    inData.deleteFile();
    inDocuments.deleteFile();

    EXPECT_EQ (guides::resolveDataFile (relative), inData) << "missing everywhere: the first place";

    // create() also makes the missing parent folders. Only the Documents copy exists now, so the
    // lookup has to go on to its second place.
    inDocuments.create();
    EXPECT_EQ (guides::resolveDataFile (relative), inDocuments);
    inData.create();
    EXPECT_EQ (guides::resolveDataFile (relative), inData) << "the data folder comes first";

    // A relative XDG_DATA_HOME is ignored: ~/.local/share.
    const juce::String saved (std::getenv ("XDG_DATA_HOME"));
    ::setenv ("XDG_DATA_HOME", "relative/data", 1);
    // Both probes still exist here, but inData lies under ~/.local/share, so a lookup that took
    // the relative value as its data folder could not return it.
    EXPECT_EQ (guides::resolveDataFile (relative), inData);
    ::setenv ("XDG_DATA_HOME", saved.toRawUTF8(), 1);

    inData.deleteFile();
    inDocuments.deleteFile();
}

TEST_F (UserGuides, EachItemOpensItsOwnGuide)
{
    // Empty files are enough, since the lookup goes by path and the fake never reads them.
    for (auto* code : guides::codes)
        ASSERT_TRUE (guideIn (dataHome(), code).create().wasOk());

    EditorTestRig rig; // the guides are looked for when the editor is made
    const std::pair<const char*, const char*> rows[] = { { "EN - Dark", "EN_D" }, { "EN - Print", "EN" }, { "DE - Dark", "DE_D" }, { "DE - Print", "DE" }, { "JA - Dark", "JA_D" }, { "JA - Print", "JA" } };
    int runs = 0;
    for (const auto& [row, code] : rows)
    {
        SCOPED_TRACE (row);
        rig.choose ({ "Manuals", row });
        // The count rises by one with each row: "EN - Dark" waits for run 1 and "JA - Print" for
        // run 6, so an argument left from an earlier row is not taken for this one.
        EXPECT_EQ (openedAfter (++runs), guideIn (dataHome(), code).getFullPathName().toStdString());
    }
    EXPECT_EQ (guides::missingGuideWindow(), nullptr);
}

TEST_F (UserGuides, AGuideInTheDocumentsFolderIsFound)
{
    // The fixture has emptied the data folder's guides, so this copy is the only one to find. It
    // must exist before the rig is made.
    ASSERT_TRUE (guideIn (documents(), "DE").create().wasOk());
    EditorTestRig rig;
    rig.choose ({ "Manuals", "DE - Print" });
    EXPECT_EQ (openedAfter (1), guideIn (documents(), "DE").getFullPathName().toStdString());
}

TEST_F (UserGuides, TheFoldersOpenInTheFileManager)
{
    EditorTestRig rig;
    rig.choose ({ "Open Loop Folder" });
    const auto loops = juce::File (dataHome().getFullPathName() + "/Veltrane/Q57 Skelmar/Loops");
    // Checked only after the menu choice, because choosing the item is what creates the folder.
    EXPECT_TRUE (loops.isDirectory()) << "made when missing";
    EXPECT_EQ (openedAfter (1), loops.getFullPathName().toStdString());

    rig.choose ({ "Open Preset Folder" });
    EXPECT_EQ (openedAfter (2), q57::PresetStore::presetRoot().getFullPathName().toStdString());
}

// Adds the display condition to the guide fixture, as these tests look at a real window.
class MissingGuideWindow : public UserGuides
{
protected:
    void SetUp() override
    {
        // The base set-up comes before the skip because GoogleTest still calls TearDown for a
        // skipped test, and that undoes the base's work.
        UserGuides::SetUp();
        if (! q57test::haveDisplay())
            GTEST_SKIP() << "the window needs an X display (DISPLAY is unset)";
    }
};

TEST_F (MissingGuideWindow, OneWindowSaysWhereToPutThemAndGoesWithTheLastEditor)
{
    // A folder with a guide's name counts as found, yet is no guide.
    ASSERT_TRUE (guideIn (dataHome(), "JA_D").createDirectory().wasOk());

    // Two editors share the one window, which lets the end of the test tell closing an editor from
    // closing the last editor.
    EditorTestRig first, second;
    first.choose ({ "Manuals", "JA - Dark" });
    auto* window = first.on ([] { return guides::missingGuideWindow(); });
    ASSERT_NE (window, nullptr);
    first.on ([&] {
        EXPECT_TRUE (window->isVisible());
        EXPECT_EQ (window->getName(), juce::String::fromUTF8 ("Q57 Skelmar \xe2\x80\x94 User Guide"));
        EXPECT_TRUE (window->isUsingNativeTitleBar());
        EXPECT_FALSE (window->isResizable());
        auto* label = dynamic_cast<juce::Label*> (window->getContentComponent());
        // A failed ASSERT leaves only this lambda. It guards the label reads below, while the test
        // itself goes on after the call.
        ASSERT_NE (label, nullptr);
        // Made 380 x 180; the window may fit its frame around it.
        EXPECT_GE (label->getWidth(), 380);
        EXPECT_GE (label->getHeight(), 180);
        EXPECT_TRUE (label->getJustificationType() == juce::Justification::centred);
        EXPECT_EQ (label->getText(), "User Guide PDF not found on this machine.\n\n"
                                     "Run the installer to stage the PDFs, or place the files at:\n"
                                     "Documents/Veltrane/Q57 Skelmar/User Guides/");
        EXPECT_FALSE (window->isCurrentlyModal());
        // Closing hides the window but does not destroy it, so the pointer stays good for the
        // comparison after the next clicks.
        window->closeButtonPressed();
        EXPECT_FALSE (window->isVisible());
    });
    // The folder that bears the guide's name must not have been handed to the desktop.
    EXPECT_EQ (timesRun (fakebin, "xdg-open"), 0);

    // Every later click, from any editor, shows the same window again.
    second.choose ({ "Manuals", "EN - Print" });
    first.choose ({ "Manuals", "EN - Dark" });
    first.on ([&] {
        EXPECT_EQ (guides::missingGuideWindow(), window);
        EXPECT_TRUE (window->isVisible());
        int windows = 0;
        // The pointer check alone would miss a second window made beside the first, so the dialogs
        // on the desktop are counted too.
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            windows += dynamic_cast<juce::DialogWindow*> (juce::Desktop::getInstance().getComponent (i)) != nullptr;
        EXPECT_EQ (windows, 1);
    });

    first.closeEditor();
    EXPECT_NE (first.on ([] { return guides::missingGuideWindow(); }), nullptr) << "another editor is open";
    second.closeEditor();
    // The last editor is gone, so the window must be destroyed and not merely hidden. The rig can
    // still run code without its editor.
    EXPECT_EQ (first.on ([] { return guides::missingGuideWindow(); }), nullptr);
}
} // namespace
