#pragma once

// Help-line strings, the help strip's default text and the A/B slot
// pseudo-parameter: texts only the editor and the panel show.

#include <juce_core/juce_core.h>

namespace q57
{
inline const juce::String kHelpContextMenuSuffix { " R-click for options." };
inline const juce::String kHelpStripHelpText     { "Click here to turn these help lines off." };
inline const juce::String kHelpStripDefaultText  { "Q57 SKELMAR - delay, looper and trigger sampler" };
inline const juce::String kAbSlotPseudoParameter { "tt_abslot" };
} // namespace q57
