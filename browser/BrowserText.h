#pragma once

// Small pieces every browser command shares: a name in quotes for its
// sentences, and a child path joined by hand.

#include <juce_core/juce_core.h>

namespace q57::browser
{
inline juce::String quoted (const juce::String& text)
{
    return "\"" + text + "\"";
}

// A child joined by hand: getChildFile would read a name beginning with "~"
// as the home folder and lead outside the bank.
inline juce::File childOf (const juce::File& parent, const juce::String& relativePath)
{
    return juce::File (parent.getFullPathName() + "/" + relativePath);
}
} // namespace q57::browser
