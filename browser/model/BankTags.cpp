/*
 * Counts the tags of the indexed entries by folded form and sorts them for display. The counting
 * pass keeps counts and firstForms in step, one slot per distinct tag, with a map from folded tag
 * to slot. Sorting works on slot numbers, so both lists can then be written out in the same order.
 */
#include "browser/model/BankTags.h"

#include "core/bank/SearchFolding.h"

#include <algorithm>
#include <unordered_map>

namespace q57
{
std::vector<std::pair<juce::String, int>> bankTagCounts (const BankIndex* index, juce::StringArray& displayTags)
{
    displayTags.clear();
    std::vector<std::pair<juce::String, int>> counts;
    if (index == nullptr)
        return counts;

    std::unordered_map<juce::String, size_t> position;
    juce::StringArray firstForms;

    for (auto& entry : index->entries)
    {
        for (auto& tag : entry.tags)
        {
            const auto key = PresetStore::foldForSearch (tag);
            if (key.isEmpty())
                continue;

            if (auto found = position.find (key); found != position.end())
            {
                ++counts[found->second].second;
                continue;
            }

            // The map takes counts.size() before the append, which is the slot the new tag is
            // about to get.
            position.emplace (key, counts.size());
            counts.emplace_back (key, 1);
            firstForms.add (tag);
        }
    }

    std::vector<size_t> order (counts.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;

    // Ties need the second rule, since std::sort does not keep equal elements in their first
    // order.
    std::sort (order.begin(), order.end(), [&] (size_t a, size_t b) {
        if (counts[a].second != counts[b].second)
            return counts[a].second > counts[b].second;
        return counts[a].first.compareIgnoreCase (counts[b].first) < 0;
    });

    std::vector<std::pair<juce::String, int>> sorted;
    sorted.reserve (counts.size());
    for (auto i : order)
    {
        sorted.push_back (counts[i]);
        displayTags.add (firstForms[(int) i]);
    }
    return sorted;
}
} // namespace q57
