#pragma once

// What the panel asks of the window that holds it. The editor derives from
// this; the panel finds it among its parents. Without one (a panel shown
// elsewhere, the tests) the panel opens no menu and skips the overlay, menu
// and help-strip tests.

#include "panel/menu/InlineMenu.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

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

    // Opens the host's inline menu at point (anchor's coordinates), replacing
    // any open one; onResult gets the chosen id once, after the menu has
    // closed, and nothing when it is dismissed. False when the host shows no
    // menus (the default), and then onResult is never called.
    virtual bool openInlineMenu (juce::Component* /*anchor*/, juce::Point<int> /*point*/,
                                 std::vector<InlineMenu::Page> /*pages*/, std::function<void (int)> /*onResult*/)
    {
        return false;
    }

    // The one-page form.
    bool openSimpleInlineMenu (juce::Component* anchor, juce::Point<int> point, InlineMenu::Page page,
                               std::function<void (int)> onResult)
    {
        std::vector<InlineMenu::Page> pages;
        pages.push_back (std::move (page));
        return openInlineMenu (anchor, point, std::move (pages), std::move (onResult));
    }

    // The host of a component: the nearest PanelHost among its parents.
    static PanelHost* of (const juce::Component* c)
    {
        return c != nullptr ? c->findParentComponentOfClass<PanelHost>() : nullptr;
    }
};
