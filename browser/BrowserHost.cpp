/*
 * Fills in the callbacks that join the preset browser, the name bar and the window holding them.
 * Preset names travel from the browser to the bar and on to the host, while arrow steps and name
 * clicks travel from the bar to the browser. The callbacks keep references or pointers to all
 * three objects, so none may be destroyed while another can still call it.
 */
#include "browser/BrowserHost.h"

#include "browser/VLBankBar.h"
#include "browser/VLBankBrowser.h"

void connectBrowser (VLBankBrowser& browser, VLBankBar& bar, BrowserHost& host)
{
    browser.host = &host;
    auto showName = [&bar, &host] (bool renamed) {
        return [&bar, &host, renamed] (const juce::String& name) {
            bar.setPresetName (name);
            if (renamed)
                host.browserPresetRenamed (name);
            else
                host.browserPresetLoaded (name);
        };
    };
    browser.onPresetLoaded = showName (false);
    browser.onPresetRenamed = showName (true);
    browser.onNotice = [&host] (const juce::String& text) { host.browserNotice (text); };
    browser.fitsHelpStrip = [&host] (const juce::String& text) { return host.fitsHelpStrip (text); };
    browser.helpLinesQuery = [&host] { return host.areHelpLinesEnabled(); };

    bar.onStep = [&browser] (int delta) { browser.stepPreset (delta); };
    // The arrows step also while the browser is open: its outside-click
    // catcher lets their clicks through.
    browser.clickPassesCatcher = [&browser, &bar] (juce::Point<int> p) {
        // The point arrives in the coordinates of the browser's parent and must be converted
        // before it is compared with the arrows' bounds in the bar.
        const auto q = bar.getLocalPoint (browser.getParentComponent(), p);
        return bar.isVisible() && (bar.getPrevBounds().contains (q) || bar.getNextBounds().contains (q));
    };
    bar.onNameClicked = [&browser] { browser.setBrowserVisible (! browser.isVisible()); };
}
