#pragma once

// The slider listener interface under one name for the whole GUI. JUCE 7
// spells it juce::Slider::Listener (newer JUCE releases template it on the
// slider class); classes derive from q57::SliderListener so only this line
// follows the framework.

#include <juce_gui_basics/juce_gui_basics.h>

namespace q57
{
using SliderListener = juce::Slider::Listener;
} // namespace q57
