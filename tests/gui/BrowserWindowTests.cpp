// The browser and the name bar in a real window on the X server, driven by
// XTEST clicks and keys: the browser opens from the bar's name, a click
// loads, the arrow keys walk the list, typing filters, an outside click
// closes it and swallows the second click of a double click, and clicks
// pass through to an open inline menu's window.

#include "BrowserWindowSupport.h"

using namespace browserTest;

namespace
{
struct BrowserWindow : BrowserWindowFixture
{
    juce::String loadedName()
    {
        juce::String name;
        ui ([&] { name = processor->getLoadedPresetName(); });
        return name;
    }
};
} // namespace

TEST_F (BrowserWindow, OpensFromTheBarLoadsOnAClickWalksWithArrowsAndFiltersAsYouType)
{
    clickAt (bar(), bar().getNameBounds().getCentre());
    ASSERT_TRUE (eventually ([&] { return browser().isVisible(); }));

    juce::Point<int> alphaRow;
    ui ([&] {
        auto& list = browser().getPresetList();
        alphaRow = list.getRowPosition (rowOf ("Alpha"), true).getCentre();
    });
    clickAt (browser().getPresetList(), alphaRow);
    ASSERT_TRUE (eventually ([&] { return loadedName() == "Alpha"; }));
    EXPECT_TRUE (eventually ([&] { return bar().getPresetName() == "Alpha"; }));

    // Showing gave the list the focus: Down loads the next one.
    ui ([&] { EXPECT_TRUE (browser().getPresetList().hasKeyboardFocus (true)); });
    xtest::key ("Down");
    EXPECT_TRUE (eventually ([&] { return loadedName() == "Beta"; }));
    ui ([&] { EXPECT_TRUE (browser().isVisible()); });

    // Typing into the search box filters at once (the index is built on show).
    ASSERT_TRUE (eventually ([&] { return browser().getModel().getIndex() != nullptr; }));
    clickAt (browser().getSearchBox(), { 20, 10 });
    ASSERT_TRUE (eventually ([&] { return browser().getSearchBox().hasKeyboardFocus (false); }));
    xtest::type ("pad");
    EXPECT_TRUE (eventually ([&] {
        return browser().getModel().getViewMode() == q57::BankModel::searchView && rowOf ("Pad One") >= 0
               && rowOf ("Alpha") < 0;
    }));

    // Escape clears the search, a second one closes the browser.
    xtest::key ("Escape");
    EXPECT_TRUE (eventually ([&] { return browser().getSearchBox().getText().isEmpty(); }));
    xtest::key ("Escape");
    EXPECT_TRUE (eventually ([&] { return ! browser().isVisible(); }));
}

TEST_F (BrowserWindow, AnOutsideClickClosesAndTheSecondClickOfADoubleClickReachesNothing)
{
    ui ([&] { browser().setBrowserVisible (true); });
    settle();
    const juce::Point<int> outside (100, 360);
    int before = 0;
    ui ([&] { before = host->panel.clicks; });

    clickAt (*host, outside);
    xtest::click (onScreen (*host, outside).x, onScreen (*host, outside).y);
    ASSERT_TRUE (eventually ([&] { return ! browser().isVisible(); }));
    settle();
    ui ([&] { EXPECT_EQ (host->panel.clicks, before) << "neither click of the double click reached the panel"; });

    // After the double-click time a click reaches the panel again.
    EXPECT_TRUE (eventually ([&] { return ! browser().getOutsideCatcher().isVisible(); }, 1500));
    clickAt (*host, outside);
    EXPECT_TRUE (eventually ([&] { return host->panel.clicks == before + 1; }));
}

TEST_F (BrowserWindow, WhileAnInlineMenuIsOpenClicksOutsideTheBrowserPassThrough)
{
    std::unique_ptr<InlineMenu> menu;
    ui ([&] {
        menu = std::make_unique<InlineMenu>();
        browser().setBrowserVisible (true);
        host->addAndMakeVisible (*menu);
        menu->setBounds (0, 300, 10, 10);
    });
    settle();
    int before = 0;
    ui ([&] { before = host->panel.clicks; });
    clickAt (*host, { 100, 360 });
    EXPECT_TRUE (eventually ([&] { return host->panel.clicks == before + 1; }));
    ui ([&] {
        EXPECT_TRUE (browser().isVisible());
        menu.reset();
    });
}

TEST_F (BrowserWindow, OutsideChangesShowWithinTheirTimes)
{
    clickAt (bar(), bar().getNameBounds().getCentre());
    ASSERT_TRUE (eventually ([&] { return browser().isVisible() && browser().getModel().getIndex() != nullptr; }));
    ui ([&] { browser().loadRow (rowOf ("Beta"), false); });

    // A preset added outside: the lists are re-read within about 1.5 s.
    const auto added = juce::Time::getMillisecondCounter();
    ui ([&] { writeDelayPreset ("Gamma", 0.7f); });
    ASSERT_TRUE (eventually ([&] { return browser().getStatusText() == q57::BankModel::bankChangedMessage; }, 2500));
    EXPECT_LE ((int) (juce::Time::getMillisecondCounter() - added), 2000);
    ui ([&] { EXPECT_GE (rowOf ("Gamma"), 0); });

    // The loaded preset deleted outside: the bar says so within about 1 s.
    const auto deleted = juce::Time::getMillisecondCounter();
    ui ([&] { bankFile ("Beta.Q57Preset").deleteFile(); });
    ASSERT_TRUE (eventually ([&] { return bar().getShownText() == "Beta (deleted)"; }, 2000));
    EXPECT_LE ((int) (juce::Time::getMillisecondCounter() - deleted), 1300);
}
