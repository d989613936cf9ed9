#pragma once

// Number texts for files, independent of every locale. JUCE 7's
// String (double, places) writes through a std::ostream that takes the
// global C++ locale (only its buffer is imbued with the classic one), so a
// host that sets a global locale with a decimal comma would make it write
// "0,750". These use std::to_chars instead.

#include <juce_core/juce_core.h>

namespace q57::PresetStore
{
// Exactly `places` decimals (0 to 20), fixed notation, "." as the point.
juce::String fixedNumberText (double value, int places);

// The text JUCE's XmlElement::setAttribute gives a double ("0.75",
// "15000.0", "1.0e-6"), written without any locale.
juce::String xmlDoubleText (double value);
} // namespace q57::PresetStore
