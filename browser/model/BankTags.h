#pragma once

// The bank's tags in the tag menu's order, counted over the index.

#include "browser/model/BankIndex.h"

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace q57
{
// (folded tag, occurrences) for every distinct folded tag of the read
// entries, most frequent first, ties by folded key (upper-cased code
// points); displayTags gets the first written form of each, same order.
// No index: both empty.
std::vector<std::pair<juce::String, int>> bankTagCounts (const BankIndex* index, juce::StringArray& displayTags);
} // namespace q57
