#pragma once

// The browser's looks: the frame look whose button font follows the button
// height, the edge-lit OK / CANCEL look of its two panels, the star button
// drawn as a path, the star, outline star and magnifier shapes of the rows
// (the faces lack those glyphs), and the panel buttons that click on Space.

#include <juce_gui_basics/juce_gui_basics.h>

namespace q57::browser
{
// A five-pointed star centred in box, outer radius radius, inner radius
// radius * innerRatio, point 0 straight up.
juce::Path starPath (juce::Point<float> centre, float radius, float innerRatio = 0.42f);
// The star of a preset row fitted into its star box: filled (a favourite)
// or outlined.
void drawRowStar (juce::Graphics& g, juce::Rectangle<float> box, bool filled, juce::Colour colour);
// A magnifier (ring and handle) fitted into box, for the Search row.
void drawMagnifier (juce::Graphics& g, juce::Rectangle<float> box, juce::Colour colour);

// The frame's look: text-button fonts of 0.6 x the button height, uncapped.
class BrowserLAF : public juce::LookAndFeel_V4
{
public:
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
};

// OK (primary, filled) and CANCEL (secondary, outlined) of the two panels.
class EdgeButtonLAF : public juce::LookAndFeel_V4
{
public:
    explicit EdgeButtonLAF (bool isPrimary)
        : primary (isPrimary)
    {}

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;

    const bool primary;
};

// The favourites-only star button: its text is replaced by a filled star.
class GlyphFitLAF : public juce::LookAndFeel_V4
{
public:
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
};

// A panel button that clicks on Space; every other key travels on to the
// panel and the browser (Return runs OK there, Escape cancels).
template <typename ButtonType>
class PanelKeyButton : public ButtonType
{
public:
    using ButtonType::ButtonType;

    bool keyPressed (const juce::KeyPress& key) override
    {
        if (key.getKeyCode() != juce::KeyPress::spaceKey)
            return false;
        if (this->isEnabled())
            this->triggerClick();
        return true;
    }
};
} // namespace q57::browser
