#pragma once

// The colour-and-type scheme of the windows around the front panel: a
// near-black base, one blue brightness ramp from which every foreground
// colour is taken by a level between 0 and 1, and the terminal typeface.

#include <juce_graphics/juce_graphics.h>

class CathodexTheme
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void themeChanged() = 0;
    };

    CathodexTheme();

    juce::Colour getBaseColour() const { return baseColour; }
    juce::Typeface::Ptr getTypeface() const { return typeface; }

    // The ramp colour of a level, with the brightest level 0.95 set apart
    // and a floor under the brightness of very dark results.
    juce::Colour levelColour (float level) const;

    // The plain ramp: the stops' colours, interpolated between them and held
    // beyond the first and the last.
    juce::Colour rampColour (float level) const;

    // A font of the theme typeface for a nominal height (the face is drawn
    // about 1.357 times taller than asked, to match the other faces' size).
    juce::Font makeFont (float height) const;

    // Adding a listener twice has no effect. The theme never changes today,
    // so nothing calls themeChanged yet.
    void addListener (Listener*);
    void removeListener (Listener*);

private:
    juce::Colour baseColour;
    juce::Typeface::Ptr typeface;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE (CathodexTheme)
};
