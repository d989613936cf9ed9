// The question holder: the desktop program first, the JUCE window when there
// is none or it cannot run, and nothing delivered once the holder is gone.

#include "panel/DesktopQuestion.h"
#include "support/DesktopFakes.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace desktoptest;

namespace
{
// Asks one question through a DesktopQuestion and records each answer it delivers. ask() creates
// and launches the holder on the message thread, and the answer comes either from a program
// installed with fake() or from pressWindowButton() on the JUCE window. Tests read the answers and
// the window through onMessages(), which carries a value back to the test thread.
class DesktopQuestionTest : public FakeDesktop
{
protected:
    void TearDown() override
    {
        // Must come before the members are destroyed: `answers` is declared after the holder and
        // would die first, while the callback still refers to it.
        q57test::onMessageThread ([&] { holder.reset(); });
        FakeDesktop::TearDown();
    }

    void ask()
    {
        q57test::onMessageThread ([&] {
            holder = std::make_unique<DesktopQuestion> ("Save Loop", "\"Loop.wav\" already exists. Replace it?",
                                                        [&] (bool yes) { answers.push_back (yes); });
            holder->launch();
        });
    }

    // Messages are handled on the message thread; look there.
    template <typename Fn>
    auto onMessages (Fn fn)
    {
        // The result is created empty and then assigned, so fn must return a
        // default-constructible, assignable value and not void. A plain lambda returning `answers`
        // yields a copy, which the test thread can read freely.
        decltype (fn()) result {};
        q57test::onMessageThread ([&] { result = fn(); });
        return result;
    }

    bool windowShown()
    {
        // The null test comes first because there is no window before the fallback opens or after
        // it has been answered.
        return onMessages ([&] { return holder->getAlertWindow() != nullptr && holder->getAlertWindow()->isOnDesktop(); });
    }

    void pressWindowButton (const juce::String& name)
    {
        q57test::onMessageThread ([&] {
            for (auto* child : holder->getAlertWindow()->getChildren())
                if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == name)
                    button->triggerClick();
        });
    }

    std::unique_ptr<DesktopQuestion> holder;
    std::vector<bool> answers; // touched on the message thread only
};

// The fallback window is a desktop window: these need an X display.
class DesktopQuestionWindow : public DesktopQuestionTest
{
protected:
    void SetUp() override
    {
        DesktopQuestionTest::SetUp();
        if (! q57test::haveDisplay())
            GTEST_SKIP() << "the fallback window needs an X display (DISPLAY is unset)";
    }
};

TEST_F (DesktopQuestionTest, TheDesktopProgramAnswersWhenThereIsOne)
{
    // Exit status 0 with no output counts as yes.
    fake ("zenity", { "", 0 });
    ask();
    ASSERT_TRUE (waitFor ([&] { return onMessages ([&] { return answers.size(); }) > 0; }));
    EXPECT_EQ (onMessages ([&] { return answers; }), std::vector<bool> { true });
    EXPECT_EQ (onMessages ([&] { return holder->getAlertWindow(); }), nullptr);
    EXPECT_TRUE (ran (fakebin, "zenity"));
}

TEST_F (DesktopQuestionWindow, WithoutAProgramTheWindowAsks)
{
    ask();
    // No waitFor, unlike the test with a failing program: with no program to try, the window must
    // already be up at the next visit to the message thread.
    ASSERT_TRUE (windowShown());
    EXPECT_TRUE (onMessages ([&] { return answers.empty(); })) << "nothing is decided before the user answers";

    pressWindowButton ("Yes");
    ASSERT_TRUE (waitFor ([&] { return onMessages ([&] { return answers.size(); }) > 0; }));
    EXPECT_EQ (onMessages ([&] { return answers; }), std::vector<bool> { true });
    // Polled separately, since the answer may be recorded before the holder lets go of its window.
    EXPECT_TRUE (waitFor ([&] { return onMessages ([&] { return holder->getAlertWindow() == nullptr; }); }));
}

TEST_F (DesktopQuestionWindow, AProgramThatCannotRunGivesTheWindow)
{
    fake ("kdialog", { "", 127 });
    ask();
    ASSERT_TRUE (waitFor ([&] { return windowShown(); }));
    EXPECT_TRUE (ran (fakebin, "kdialog"));
    pressWindowButton ("No");
    ASSERT_TRUE (waitFor ([&] { return onMessages ([&] { return answers.size(); }) > 0; }));
    EXPECT_EQ (onMessages ([&] { return answers; }), std::vector<bool> { false });
}

TEST_F (DesktopQuestionWindow, DestroyingTheHolderClosesTheWindowWithoutAnAnswer)
{
    ask();
    ASSERT_TRUE (windowShown());
    // Counted while the window is up, so `before - 1` below means that this window left the
    // desktop and no other came or went.
    const int before = onMessages ([] { return juce::Desktop::getInstance().getNumComponents(); });
    q57test::onMessageThread ([&] { holder.reset(); });

    // Let the modal manager run its pending callbacks: none may reach us.
    juce::Thread::sleep (300);
    q57test::onMessageThread ([] {});
    EXPECT_EQ (onMessages ([] { return juce::Desktop::getInstance().getNumComponents(); }), before - 1);
    EXPECT_TRUE (onMessages ([&] { return answers.empty(); }));
    EXPECT_EQ (onMessages ([] { return juce::Component::getCurrentlyModalComponent(); }), nullptr);
}

TEST_F (DesktopQuestionTest, DestroyingTheHolderEndsTheProgram)
{
    fake ("zenity", { "", 0, 30.0 });
    ask();
    // The program must have started before the holder goes, or there would be no logged process id
    // to check.
    ASSERT_TRUE (waitFor ([&] { return ran (fakebin, "zenity"); }));
    const auto pid = loggedPid (fakebin, "zenity");
    q57test::onMessageThread ([&] { holder.reset(); });
    EXPECT_TRUE (processGone (pid));
    EXPECT_TRUE (zombieChildren().empty());
    EXPECT_TRUE (onMessages ([&] { return answers.empty(); }));
}
} // namespace
