#pragma once

#include "core/PluginProcessor.h"
#include "panel/FontLook.h"
#include "panel/menu/InlineMenu.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The editor the processor hands the host: every parameter as a generic
// control, with a help strip along the bottom. It also carries the window
// services the GUI parts rely on: the one inline menu, opened in an overlay
// space of 1142 x 372 scaled onto the window, and the help-strip queries.
class PluginEditor : public juce::AudioProcessorEditor
    , private juce::Timer
{
public:
    // The overlay space menus open in; it is scaled to fit the window and
    // centred in it.
    static constexpr int overlayWidth = 1142;
    static constexpr int overlayHeight = 372;

    explicit PluginEditor (PluginProcessor&);
    ~PluginEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Shows a line in the help strip for a while, then the default text again.
    void showStatus (const juce::String& text, int holdMs);
    juce::String getHelpStripText() const { return helpStrip.getText(); }

    // Opens the editor's menu, replacing any open one, at point (in
    // anchor's coordinates; the editor's own when anchor is null). The
    // callback gets the chosen id once, after the menu has closed; a
    // dismissed menu calls nothing.
    void openInlineMenu (juce::Component* anchor, juce::Point<int> point,
                         std::vector<InlineMenu::Page> pages, std::function<void (int)> onResult);
    void openSimpleInlineMenu (juce::Component* anchor, juce::Point<int> point,
                               InlineMenu::Page page, std::function<void (int)> onResult);

    // True while one of the editor's overlays is shown (none exist yet).
    bool isOverlayOpen() const { return false; }
    juce::Rectangle<int> getHelpStripBounds() const { return helpStrip.getBounds(); }
    // Hover help may show: no overlay, no open menu, MIDI learn off.
    bool canShowHoverHelp() const;
    const InlineMenu& getInlineMenu() const noexcept { return inlineMenu; }
    InlineMenu& getInlineMenu() noexcept { return inlineMenu; }

    // The overlay space's scale (1 when the window has no size yet) and the
    // transform that maps it onto the window.
    float getOverlayScale() const;
    juce::AffineTransform getOverlayTransform() const;

private:
    void timerCallback() override;
    void showHelpLine (const juce::String& text);

    // First, so the shared font look is the process default before any
    // child is built, and released after all of them.
    std::shared_ptr<Q57FontLookAndFeel> fontLookAndFeel;
    PluginProcessor& processor;
    const bool windowWidthWasUnset;
    juce::GenericAudioProcessorEditor controls;
    juce::Label helpStrip;
    juce::uint32 statusUntilMs = 0;
    InlineMenu inlineMenu;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginEditor)
};
