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

    // The pointer goes there first, and the button only once the window has
    // seen the pointer over the component: a press that arrives with its own
    // motion on a window that has just appeared can be lost.
    void clickAt (juce::Component& c, juce::Point<int> local, int button = 1)
    {
        const auto p = onScreen (c, local);
        xtest::moveTo (p.x, p.y);
        const bool over = eventually ([&] {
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
