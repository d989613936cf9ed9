#include "engine/loopfiles/RecentLoops.h"

namespace recentloops
{
namespace
{
// C0 and C1 controls, DEL, and the Unicode line and paragraph separators.
bool isControl (juce::juce_wchar c) noexcept
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029;
}
} // namespace

bool isListable (const juce::String& path)
{
    if (! path.startsWithChar ('/'))
        return false;
    for (auto p = path.getCharPointer(); ! p.isEmpty(); ++p)
        if (isControl (*p))
            return false;
    return true;
}

juce::StringArray parse (const juce::String& text)
{
    juce::StringArray lines;
    juce::String current;
    auto flush = [&] {
        if (current.trim().isNotEmpty() && isListable (current) && ! lines.contains (current))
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
    if (! isListable (path))
        return list;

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
