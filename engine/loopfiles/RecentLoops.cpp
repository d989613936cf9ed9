#include "engine/loopfiles/RecentLoops.h"

namespace recentloops
{
juce::StringArray parse (const juce::String& text)
{
    juce::StringArray lines;
    juce::String current;
    auto flush = [&] {
        if (current.trim().isNotEmpty())
            lines.add (current);
        current.clear();
    };

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const juce::juce_wchar c = *p;
        if (c == '\r' || c == '\n')
        {
            flush();
            if (c == '\r' && *(p + 1) == '\n')
                ++p;
        }
        else
        {
            current += juce::String::charToString (c);
        }
    }
    flush();
    return lines;
}

juce::StringArray withEntry (const juce::StringArray& list, const juce::String& path)
{
    juce::StringArray result;
    result.add (path);
    for (auto& entry : list)
        if (entry != path)
            result.add (entry);
    while (result.size() > kMaximumEntries)
        result.remove (result.size() - 1);
    return result;
}

juce::String text (const juce::StringArray& list)
{
    return list.joinIntoString ("\r\n");
}
} // namespace recentloops
