// The file chooser holder: the desktop program first, JUCE's own chooser
// window when there is none or it cannot run, nothing once the holder is gone.

#include "ChooserWindowSupport.h"
#include "panel/DesktopFileChooser.h"
#include "support/DesktopFakes.h"

#include <gtest/gtest.h>

#include <memory>

using namespace desktoptest;

namespace
{
class DesktopFileChooserTest : public FakeDesktop
{
protected:
    void TearDown() override
    {
        // Reset here rather than by the destructor: members die in reverse order, so `chosen`
        // would go before the holder whose callback writes to it.
        q57test::onMessageThread ([&] { holder.reset(); });
        FakeDesktop::TearDown();
    }

    void choose (bool save)
    {
        folder = q57test::freshFolder ("maps");
        q57test::onMessageThread ([&] {
            // The callback outlives this call. It uses only `chosen`, reached through `this`;
            // using the `save` parameter in it would leave a dangling reference.
            holder = std::make_unique<DesktopFileChooser> (save ? folder.getChildFile ("My Mappings.q57midi") : folder,
                                                           save ? "Save MIDI Mappings" : "Load MIDI Mappings", "*.q57midi", save,
                                                           [&] (const juce::File& f) { chosen.push_back (f); });
            holder->launch();
        });
    }

    std::vector<juce::File> chosenFiles()
    {
        std::vector<juce::File> copy;
        q57test::onMessageThread ([&] { copy = chosen; });
        return copy;
    }

    juce::FileChooserDialogBox* fallbackWindow()
    {
        juce::FileChooserDialogBox* box = nullptr;
        q57test::onMessageThread ([&] {
            // The cast gives null both when nothing is modal and when the modal component is of
            // another kind.
            box = dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent());
        });
        return box;
    }

    std::unique_ptr<DesktopFileChooser> holder;
    juce::File folder;
    std::vector<juce::File> chosen; // touched on the message thread only
};

class DesktopFileChooserWindow : public DesktopFileChooserTest
{
protected:
    void SetUp() override
    {
        // The base is set up before the skip, because GoogleTest calls TearDown even for a skipped
        // test.
        DesktopFileChooserTest::SetUp();
        if (! q57test::haveDisplay())
            GTEST_SKIP() << "the fallback window needs an X display (DISPLAY is unset)";
    }
};

TEST_F (DesktopFileChooserTest, TheDesktopProgramChooses)
{
    // The output ends in a newline and the expected path does not, so the test also fails if the
    // line end stays in the file name.
    fake ("zenity", { "/maps/Live.q57midi\n" });
    choose (false);
    ASSERT_TRUE (waitFor ([&] { return ! chosenFiles().empty(); }));
    EXPECT_EQ (chosenFiles(), std::vector<juce::File> { juce::File ("/maps/Live.q57midi") });
    EXPECT_FALSE (holder->isShowingFallback());
}

TEST_F (DesktopFileChooserWindow, WithoutAProgramJucesOwnWindowChooses)
{
    choose (true);
    ASSERT_TRUE (waitFor ([&] { return fallbackWindow() != nullptr; }));

    q57test::onMessageThread ([&] {
        const auto controls = choosertest::findChooserControls (*fallbackWindow(), "Save");
        // A failed ASSERT leaves only this lambda, which avoids the null pointer; the test body
        // goes on to the wait below.
        ASSERT_NE (controls.browser, nullptr);
        ASSERT_NE (controls.button, nullptr);
        controls.browser->setFileName ("Live.q57midi");
        controls.button->triggerClick();
    });

    ASSERT_TRUE (waitFor ([&] { return ! chosenFiles().empty(); }));
    EXPECT_EQ (chosenFiles(), std::vector<juce::File> { folder.getChildFile ("Live.q57midi") });
}

TEST_F (DesktopFileChooserWindow, AProgramThatCannotRunGivesTheWindow)
{
    // 127 is the status a shell returns for a command it cannot find.
    fake ("kdialog", { "", 127 });
    choose (false);
    ASSERT_TRUE (waitFor ([&] { return fallbackWindow() != nullptr; }));
    EXPECT_TRUE (ran (fakebin, "kdialog"));
    EXPECT_TRUE (holder->isShowingFallback());
}

TEST_F (DesktopFileChooserWindow, DestroyingTheHolderClosesTheWindowWithoutAChoice)
{
    choose (false);
    ASSERT_TRUE (waitFor ([&] { return fallbackWindow() != nullptr; }));
    q57test::onMessageThread ([&] { holder.reset(); });

    juce::Thread::sleep (300); // pending modal callbacks run, and reach nobody
    EXPECT_TRUE (waitFor ([&] { return fallbackWindow() == nullptr; }));
    // Checked after the sleep, since right after the reset the list would be empty even with a
    // late callback on its way.
    EXPECT_TRUE (chosenFiles().empty());
}

TEST_F (DesktopFileChooserTest, DestroyingTheHolderEndsTheProgram)
{
    fake ("zenity", { "", 0, 30.0 });
    choose (false);
    ASSERT_TRUE (waitFor ([&] { return ran (fakebin, "zenity"); }));
    const auto pid = loggedPid (fakebin, "zenity");
    q57test::onMessageThread ([&] { holder.reset(); });
    EXPECT_TRUE (processGone (pid));
    // A child that has ended but was not waited for stays a zombie, so the holder must reap it as
    // well as stop it.
    EXPECT_TRUE (zombieChildren().empty());
    EXPECT_TRUE (chosenFiles().empty());
}
} // namespace
