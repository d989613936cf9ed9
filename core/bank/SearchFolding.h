#pragma once

// Search folding for the bank browser: both the indexed text of a preset and
// the typed words pass through foldForSearch, so that letter case, accents,
// typographic dashes, quotes and unusual spaces do not matter. Pure
// functions, safe on any thread.

#include <juce_core/juce_core.h>

namespace q57::PresetStore
{
juce::String foldForSearch (const juce::String& text);

// Folded words of a search text, split at spaces, tabs and line breaks.
juce::StringArray searchWords (const juce::String& searchText);

// A "#word" must occur in one of the folded tags ("#" alone: any tag);
// any other word in the folded preset text. Plain substring tests.
bool matchesSearchTerm (const juce::String& foldedWord, const juce::String& foldedPresetText,
                        const juce::StringArray& foldedTags);
} // namespace q57::PresetStore
