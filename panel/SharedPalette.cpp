/*
 * Builds the process palette on first use and picks the colours that depend on a comparison.
 */
#include "panel/SharedPalette.h"

#include <cmath>

const SharedPalette& SharedPalette::get()
{
    static const SharedPalette palette;
    return palette;
}

juce::Colour SharedPalette::primaryButtonText() const
{
    const float reference = primaryButton.getPerceivedBrightness();
    const float light = std::abs (text.getPerceivedBrightness() - reference);
    const float dark = std::abs (panel.getPerceivedBrightness() - reference);
    return dark > light ? panel : text;
}

juce::Colour SharedPalette::counterColour (int count, int limit) const
{
    // A count equal to the limit stays dim: 8 of 8 gives textDim, 9 of 8 accentDark.
    return count > limit ? accentDark : textDim;
}
