#pragma once

// Help-line strings, the help strip's default text and the A/B slot
// pseudo-parameter: texts only the editor and the panel show.

#include <juce_core/juce_core.h>

namespace q57
{
inline const juce::String kHelpContextMenuSuffix { " R-click for options." };
inline const juce::String kHelpStripHelpText { "Click here to turn these help lines off." };
inline const juce::String kHelpStripDefaultText { "Q57 SKELMAR - delay, looper and trigger sampler" };
inline const juce::String kAbSlotPseudoParameter { "tt_abslot" };

// The A/B compare buttons: their component names key their help texts.
inline const juce::String kAbSwitchHelpKey { "tt_ab" };
inline const juce::String kAbCopyHelpKey { "tt_abcopy" };

// The audio bandwidth in kHz at each Delay Multiply (1X, 2X, 4X, 8X), for
// the multiply's help line.
inline const juce::StringArray kMultiplyBandwidthKHz { "12", "6", "3", "1.5" };
} // namespace q57
