/*
 * Answers a search from the in-memory bank index and words the result for the user. searchIndex
 * passes each entry through the filters in turn: suppressed files, then favourites, then the
 * words. The status text is chosen by the first case that holds, from no search shown to nothing
 * found, so the order of its checks matters.
 */
#include "browser/model/BankSearch.h"

#include "core/bank/PresetBank.h"
#include "core/bank/SearchFolding.h"

namespace q57
{
namespace
{
bool isFavouriteKey (const juce::StringArray& favourites, const juce::String& key)
{
    for (auto& f : favourites)
        if (f.equalsIgnoreCase (key))
            return true;
    return false;
}

bool matchesEveryWord (const BankEntry& entry, const juce::StringArray& words)
{
    for (auto& word : words)
        if (! PresetStore::matchesSearchTerm (word, entry.searchText, entry.foldedTags))
            return false;
    return true;
}
} // namespace

SearchResult searchIndex (const BankIndex* index, const SearchQuery& query)
{
    SearchResult result;
    // No words gives an empty result, not the whole bank.
    if (index == nullptr || query.words.isEmpty())
        return result;

    for (auto& entry : index->entries)
    {
        if (query.isSuppressed && query.isSuppressed (entry.file))
            continue;

        if (query.favouritesOnly)
        {
            const auto key = PresetStore::relativeKey (entry.file);
            // An entry without a key cannot be a favourite, so it is left out before the list is
            // compared.
            if (key.isEmpty() || ! isFavouriteKey (query.favourites, key))
                continue;
        }

        if (! matchesEveryWord (entry, query.words))
            continue;

        // The count goes on past the limit while the list stops: 620 matches give 500 files and a
        // matchCount of 620.
        if (++result.matchCount <= kSearchListLimit)
            result.files.add (entry.file);
    }

    return result;
}

juce::String countLabelText (int listed, int matchCount)
{
    return juce::String (listed) + " / " + juce::String (matchCount);
}

juce::String searchStatusText (const SearchStatus& s)
{
    if (! s.searchShown)
        return "hover a preset to read what it does. Click loads; double-click loads and closes.";

    const auto quoted = "\"" + s.searchText.trim() + "\"";

    if (s.index == nullptr)
        return "still reading the bank - " + quoted + " will be answered as soon as the first pass finishes.";

    // Entries not read yet may still match, so both the few-matches and the no-match sentences
    // mention them.
    const int unread = s.index->unreadCount;

    // Tested before the plain match case, which would otherwise claim that all the matches are
    // listed.
    if (s.matchCount > kSearchListLimit)
        return "showing the first " + juce::String (kSearchListLimit) + " of " + juce::String (s.matchCount)
               + " matches - type another word.";

    if (s.matchCount > 0)
    {
        auto text = juce::String (s.matchCount) + " match" + (s.matchCount == 1 ? "" : "es") + " for " + quoted
                    + " - the folder each one lives in is on the right.";
        if (unread > 0)
            text << " Still reading " << unread << " presets.";
        return text;
    }

    if (unread > 0)
        return "no match yet for " + quoted + " - still reading " + juce::String (unread) + " of "
               + juce::String ((int) s.index->entries.size()) + " presets.";

    auto text = "nothing matches " + quoted + ". Descriptions and tags are searched too; type #tag to search tags only.";
    if (s.favouritesOnly)
        text << " The star is lit, so only favorites were considered.";
    return text;
}
} // namespace q57
