#pragma once

#include <juce_graphics/juce_graphics.h>

namespace q57::colours
{
// Lit segments of the LED readout, strobe tuner, loop overview and
// algorithm display.
inline const juce::Colour kDisplayOrange { 0xffff4500 };
// Range mark drawn on a slider's track.
inline const juce::Colour kFaderMarkGrey { 0xffbcbec0 };
} // namespace q57::colours
