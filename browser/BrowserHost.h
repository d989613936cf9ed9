#pragma once

// What the preset browser and the name bar ask of the window that holds
// them. The editor derives from this and calls connectBrowser once, after
// it has made both; without a host (a browser shown elsewhere) the hooks
// stay empty: no menu opens, no notice reaches a help strip.

#include "panel/menu/InlineMenu.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

class VLBankBrowser;
class VLBankBar;

class BrowserHost
{
public:
    virtual ~BrowserHost() = default;

    // A preset was loaded or saved under this name: the host takes a new
    // baseline for its modified marker (the bar shows the name already).
    virtual void browserPresetLoaded (const juce::String& name) = 0;
    // The loaded preset was renamed in the browser.
    virtual void browserPresetRenamed (const juce::String& name) = 0;
    // One sentence for the help strip: an outcome while the browser is
    // hidden, or a loaded preset's description (already cut to fit).
    virtual void browserNotice (const juce::String& text) = 0;
    // Whether text fits the help strip on one line.
    virtual bool fitsHelpStrip (const juce::String& text) const = 0;
    // The process-wide help-lines switch as the host shows it.
    virtual bool areHelpLinesEnabled() const = 0;
    // Opens the host's inline menu at point (in anchor's coordinates),
    // replacing any open one; onResult gets the chosen id once, after the
    // menu has closed.
    virtual void openBrowserMenu (juce::Component* anchor, juce::Point<int> point,
                                  std::vector<InlineMenu::Page> pages, std::function<void (int)> onResult) = 0;
};

// Wires browser and bar to each other and to the host: the bar's arrows
// step (also while the browser is open), its name shows or hides the
// browser, loads and saves put the name into the bar and then tell the
// host, outcomes and descriptions go to the host's help strip, menus open
// in the host.
void connectBrowser (VLBankBrowser& browser, VLBankBar& bar, BrowserHost& host);
