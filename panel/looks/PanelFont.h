#pragma once

// The panel's text face: the embedded Inter Regular, made once per process
// on first use and kept until exit.

#include <juce_graphics/juce_graphics.h>

// The shared Inter Regular typeface (null only if the embedded data cannot
// be read as a font).
juce::Typeface::Ptr interRegularTypeface();

// The panel's text font: Inter Regular at 1.25 x the height asked for, the
// size every legend and value label of the panel is given in.
juce::Font panelFont (float height);
