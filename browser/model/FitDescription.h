#pragma once

// Cutting a preset's description to what fits the editor's help strip.

#include <juce_core/juce_core.h>

#include <functional>

namespace q57
{
// The text whole when it fits (or fits is empty); else the most whole
// sentences that fit; else the most whole words that fit, without a
// trailing ",", ";" or ":"; else the first word whole.
juce::String fitDescription (const juce::String& text, const std::function<bool (const juce::String&)>& fits);
} // namespace q57
