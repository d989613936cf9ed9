#pragma once

// Search over the bank index: every word must match (a "#word" one of the
// folded tags, any other word the folded name, folder, description and
// tags), results in index order, at most kSearchListLimit listed while the
// match count counts them all. No file is opened.

#include "browser/model/BankIndex.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace q57
{
constexpr int kSearchListLimit = 500;

struct SearchResult
{
    juce::Array<juce::File> files; // the listed matches
    int matchCount = 0;            // every match, listed or not
};

struct SearchQuery
{
    juce::StringArray words; // searchWords of the search text
    bool favouritesOnly = false;
    juce::StringArray favourites; // bank keys, compared ignoring case
    std::function<bool (const juce::File&)> isSuppressed;
};

SearchResult searchIndex (const BankIndex* index, const SearchQuery& query);

// The count label while a search is shown: "<listed> / <matches>".
juce::String countLabelText (int listed, int matchCount);

struct SearchStatus
{
    bool searchShown = false;
    const BankIndex* index = nullptr;
    int matchCount = 0;
    juce::String searchText; // as typed; trimmed here
    bool favouritesOnly = false;
};

// The info box's sentence about the search (or the preset-list hint).
juce::String searchStatusText (const SearchStatus& status);
} // namespace q57
