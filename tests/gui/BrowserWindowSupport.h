#pragma once

// The test host of BrowserTestSupport.h in a real window on the X server,
// for tests driven by XTEST clicks and keys. Such suites' names begin with
// "BrowserWindow" so that they run alone.

#include "BrowserTestSupport.h"
#include "support/XTestInput.h"

namespace browserTest
{
struct BrowserWindowFixture : BrowserFixture
{
    void SetUp() override
    {
        if (! q57test::haveDisplay() || ! xtest::available())
            GTEST_SKIP() << "needs an X display with XTEST";
        BrowserFixture::SetUp();
        ui ([this] {
            host->setTopLeftPosition (40, 40);
            host->addToDesktop (0);
            host->setVisible (true);
            host->toFront (true);
        });
        ASSERT_TRUE (eventually ([this] { return host->isShowing() && host->getPeer() != nullptr; }));
        settle();
    }

    void TearDown() override
    {
        if (host != nullptr)
            BrowserFixture::TearDown();
    }

    // A point of a component (its own coordinates) on the screen.
    juce::Point<int> onScreen (juce::Component& c, juce::Point<int> local)
    {
        juce::Point<int> p;
        ui ([&] { p = c.localPointToGlobal (local); });
        return p;
    }

    // Polls cond on the message thread until it holds or ms pass, nudging
    // the resting pointer meanwhile (input sent may otherwise wait unread,
    // see xtest::waitNudging); the window tests wait generously: a loaded
    // machine is slow, not wrong.
    static bool eventually (const std::function<bool()>& cond, int ms = 15000)
    {
        return xtest::waitNudging (
            [&] {
                bool ok = false;
                ui ([&] { ok = cond(); });
                return ok;
            },
            ms);
    }

    // The pointer goes there first, and the button only once the window has
    // seen the pointer over the component: a press that arrives with its own
    // motion on a window that has just appeared can be lost, and a motion
    // seen before the contents moved leaves a stale component under the
    // pointer (the pointer is then nudged until the window sees it).
    void clickAt (juce::Component& c, juce::Point<int> local, int button = 1)
    {
        const auto p = onScreen (c, local);
        const bool over = xtest::restPointer (p.x, p.y, [&] {
            bool seen = false;
            ui ([&] { seen = c.isMouseOver (true); });
            return seen;
        });
        EXPECT_TRUE (over) << "the pointer never got over " << c.getName();
        xtest::buttonDown (button);
        xtest::buttonUp (button);
    }
};
} // namespace browserTest
