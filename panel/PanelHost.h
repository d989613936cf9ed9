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

    // Opens the host's inline menu at point (anchor's coordinates; the
    // host's own when anchor is null), replacing any open one; onResult gets
    // the chosen id once, after the menu has closed, and nothing when it is
    // dismissed. The same call as the editor's own openInlineMenu, so the
    // editor overrides it as it stands. A host that shows no menus keeps
    // the default, which opens nothing and never calls onResult.
    virtual void openInlineMenu (juce::Component* /*anchor*/, juce::Point<int> /*point*/,
                                 std::vector<InlineMenu::Page> /*pages*/, std::function<void (int)> /*onResult*/)
    {
    }

    // The one-page form (the editor's openSimpleInlineMenu has the same shape).
    void openSimpleInlineMenu (juce::Component* anchor, juce::Point<int> point, InlineMenu::Page page,
                               std::function<void (int)> onResult)
    {
        std::vector<InlineMenu::Page> pages;
        pages.push_back (std::move (page));
        openInlineMenu (anchor, point, std::move (pages), std::move (onResult));
    }

    // The host of a component: the nearest PanelHost among its parents.
    static PanelHost* of (const juce::Component* c)
    {
        return c != nullptr ? c->findParentComponentOfClass<PanelHost>() : nullptr;
    }
};
