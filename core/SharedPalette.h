#pragma once

// The interface colours shared by the overlay-style windows: the inline
// menu, the modifier-keys card and the preset bank browser.

#include <juce_graphics/juce_graphics.h>

struct SharedPalette
{
    juce::Colour panel            { 0xff2a2a2a };
    juce::Colour browserBackground{ 0xff252525 };
    juce::Colour field            { 0xff323232 };
    juce::Colour menuBackground   { panel };
    juce::Colour button           { 0xff3a3a3a };
    juce::Colour well             { 0xff0a0a0a };
    juce::Colour inputFill        { juce::Colours::white.withAlpha (0.06f) };
    juce::Colour barFill          { 0xff3a3a3a };
    juce::Colour scrimBase        { 0xff000000 };
    juce::Colour text             { 0xffe8e8e8 };
    juce::Colour textDim          { 0xff888888 };
    juce::Colour textDisabled     { textDim.withAlpha (0.55f) };
    juce::Colour placeholder      { textDim.withAlpha (0.8f) };
    juce::Colour accent           { 0xff6fb4e8 };
    juce::Colour barText          { 0xffe8e8e8 };
    juce::Colour textMuted        { juce::Colours::white.withAlpha (0.55f) };
    juce::Colour accentDark       { 0xff1a5f94 };
    juce::Colour transparent      { 0x00000000 };
    juce::Colour primaryButton    { 0xff3a8fd8 };
    juce::Colour selection        { accentDark.withAlpha (0.22f) };
    juce::Colour selectionStrong  { accentDark.withAlpha (0.3f) };
    juce::Colour menuHighlight    { selection };
    juce::Colour outline          { 0xff555555 };
    juce::Colour separator        { outline.withAlpha (0.45f) };
    juce::Colour barOutline       { 0xff555555 };

    // The one palette of the process, built on first use.
    static const SharedPalette& get();

    // Text colour for a primary action button: whichever of text and panel
    // differs more in perceived brightness from primaryButton (text on a tie).
    juce::Colour primaryButtonText() const;

    // Colour of the save panel's counters: accentDark past the limit.
    juce::Colour counterColour (int count, int limit) const;
};

// Colours of the MIDI mapping panel and its confirmation overlay.
namespace q57::colours
{
inline const juce::Colour kMapBackground { 0xff202225 };
inline const juce::Colour kMapSurface    { 0xff2b2e33 };
inline const juce::Colour kMapText       { 0xffe6e6e6 };
inline const juce::Colour kMapTextDim    { 0xff8a8f98 };
inline const juce::Colour kMapAccent     { 0xff34c6eb };
inline const juce::Colour kMapWarning    { 0xffe05050 };
} // namespace q57::colours
