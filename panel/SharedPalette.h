#pragma once

// The interface colours shared by the overlay-style windows: the inline
// menu, the modifier-keys card and the preset bank browser.

#include "core/Palette.h"

#include <juce_graphics/juce_graphics.h>

struct SharedPalette
{
    juce::Colour panel { q57::palette::grey2A };
    juce::Colour browserBackground { q57::palette::grey25 };
    juce::Colour field { q57::palette::grey32 };
    juce::Colour menuBackground { panel };
    juce::Colour button { q57::palette::grey3A };
    juce::Colour well { q57::palette::grey0A };
    juce::Colour inputFill { juce::Colour (q57::palette::white).withAlpha (0.06f) };
    juce::Colour barFill { q57::palette::grey3A };
    juce::Colour scrimBase { q57::palette::black };
    juce::Colour text { q57::palette::greyE8 };
    juce::Colour textDim { q57::palette::grey88 };
    juce::Colour textDisabled { textDim.withAlpha (0.55f) };
    juce::Colour placeholder { textDim.withAlpha (0.8f) };
    juce::Colour accent { q57::palette::blueLight };
    juce::Colour barText { q57::palette::greyE8 };
    juce::Colour textMuted { juce::Colour (q57::palette::white).withAlpha (0.55f) };
    juce::Colour accentDark { q57::palette::blueDark };
    juce::Colour transparent { q57::palette::transparent };
    juce::Colour primaryButton { q57::palette::blueMid };
    juce::Colour selection { accentDark.withAlpha (0.22f) };
    juce::Colour selectionStrong { accentDark.withAlpha (0.3f) };
    juce::Colour menuHighlight { selection };
    juce::Colour outline { q57::palette::grey55 };
    juce::Colour separator { outline.withAlpha (0.45f) };
    juce::Colour barOutline { q57::palette::grey55 };

    // The one palette of the process, built on first use.
    static const SharedPalette& get();

    // Text colour for a primary action button: whichever of text and panel
    // differs more in perceived brightness from primaryButton (text on a tie).
    juce::Colour primaryButtonText() const;

    // Colour of the save panel's counters: accentDark past the limit.
    juce::Colour counterColour (int count, int limit) const;
};
