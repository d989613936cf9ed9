/*
 * Shortens a text until the caller's fits test accepts it, first by whole sentences, then by whole
 * words. Both passes grow a candidate from the start and stop at the first one that fails, so they
 * rely on longer text not fitting again.
 */
#include "browser/model/FitDescription.h"

namespace q57
{
namespace
{
bool endsSentence (const juce::String& text, int i)
{
    const auto c = text[i];
    if (c != '.' && c != '!' && c != '?')
        return false;
    // The mark must be followed by white space or the end, so the point in "3.5" ends nothing.
    return i + 1 >= text.length() || juce::CharacterFunctions::isWhitespace (text[i + 1]);
}

juce::String withoutTrailingPunctuation (const juce::String& text)
{
    return text.trimCharactersAtEnd (",;:");
}
} // namespace

juce::String fitDescription (const juce::String& text, const std::function<bool (const juce::String&)>& fits)
{
    if (! fits || text.isEmpty() || fits (text))
        return text;

    juce::String keptSentences;
    for (int i = 0; i < text.length(); ++i)
    {
        if (! endsSentence (text, i))
            continue;

        const auto candidate = text.substring (0, i + 1).trimEnd();
        if (! fits (candidate))
            break;
        keptSentences = candidate;
    }
    if (keptSentences.isNotEmpty())
        return keptSentences;

    juce::String acc, first;
    for (auto& word : juce::StringArray::fromTokens (text, " ", {}))
    {
        if (word.isEmpty())
            continue;
        if (first.isEmpty())
            first = word;

        const auto candidate = acc.isEmpty() ? word : acc + " " + word;
        if (! fits (withoutTrailingPunctuation (candidate)))
            break;
        // The punctuation stays in acc, so "warm," followed by "wide" still reads "warm, wide";
        // only the tested and returned forms are trimmed.
        acc = candidate;
    }

    return acc.isNotEmpty() ? withoutTrailingPunctuation (acc) : first;
}
} // namespace q57
