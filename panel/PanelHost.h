#pragma once

// What the panel asks of the window that holds it. The editor derives from
// this; the panel finds it among its parents. Without one (a panel shown
// elsewhere, the tests) the panel opens no menu and skips the overlay, menu
// and help-strip tests.

#include <juce_gui_basics/juce_gui_basics.h>

class PanelHost
{
public:
    virtual ~PanelHost() = default;

    // The host's inline menu is on screen (the panel then publishes no help line).
    virtual bool isInlineMenuVisible() const = 0;
    virtual bool isOverlayOpen() const = 0;
    // The help strip in the host's own coordinates.
    virtual juce::Rectangle<int> getHelpStripBounds() const = 0;
    virtual bool canShowHoverHelp() const = 0;
};
