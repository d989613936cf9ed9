/*
 * Checks and normalises the texts kept with a preset: its name, tags, note and channel-mode marks.
 * The validators trim their input first and return at the first rule that is broken, so the order
 * of the tests decides which sentence the user sees. The tag list check and the canonical joining
 * share one splitter and so agree on what a tag is. The two mode functions strip old marks before
 * adding a new one, so repeated calls do not pile marks up.
 */
#include "core/bank/PresetNames.h"

#include "core/Vocabulary.h"

#include <array>

namespace q57::PresetStore
{
namespace
{
const char* const forbiddenNameCharacters = "/\\:*?\"<>|";

// Held in upper case because the lookup is case-sensitive; callers must raise their text first.
const juce::StringArray& reservedNames()
{
    static const juce::StringArray names { "CON", "PRN", "AUX", "NUL",
                                           "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9",
                                           "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9" };
    return names;
}

// The index is mode - 1, so the order must stay in step with modes 1 to 4.
const std::array<juce::String, 4>& modeWords()
{
    static const std::array<juce::String, 4> words { "MID", "SIDE", "L", "R" };
    return words;
}

const std::array<juce::String, 4>& nameMarkers()
{
    static const std::array<juce::String, 4> markers = [] {
        std::array<juce::String, 4> m;
        // Built from modeWords(), so both tables share an index: entry 1 is " — SIDE", including
        // the leading space.
        for (size_t i = 0; i < m.size(); ++i)
            m[i] = juce::String (" ") + juce::String::charToString ((juce::juce_wchar) 0x2014) + " " + modeWords()[i];
        return m;
    }();
    return markers;
}

juce::String noteMarker (size_t index)
{
    return "Saved in " + modeWords()[index] + " mode.";
}

bool hasControlCharacter (const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p < 0x20)
            return true;
    return false;
}

juce::String plural (int count, const char* word)
{
    return juce::String (count) + " " + word + (count == 1 ? "" : "s");
}

// Tab and line breaks fall in the first range and nothing replaces them, so two lines "a" and "b"
// become "ab".
bool dropsInSanitising (juce::juce_wchar c)
{
    return c <= 0x1f || (c >= 0x7f && c <= 0x9f) || c == 0x061c || c == 0x200e || c == 0x200f
           || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069) || c == 0xfeff;
}
} // namespace

int presetNameLimitBytes()
{
    // With the 10-byte extension this gives 232: 232 + 10 bytes of final name, plus 5 for "_temp"
    // and 8 hex digits, is 255.
    return 242 - (int) kPresetExtension.getNumBytesAsUTF8();
}

juce::String validatePresetName (const juce::String& name)
{
    const auto t = name.trim();

    if (t.isEmpty())
        return "the name is empty.";

    if (t.containsAnyOf (forbiddenNameCharacters))
        return "names cannot contain  / \\ : * ? \" < > |";

    // Counted in bytes, not characters, because the file name limit is one of bytes.
    if ((int) t.getNumBytesAsUTF8() > presetNameLimitBytes())
        return "that name is too long (the limit is " + juce::String (presetNameLimitBytes())
               + " bytes - accented or emoji characters cost 2-4 bytes each).";

    if (hasControlCharacter (t))
        return "names cannot contain control characters.";

    if (t.startsWithChar ('.'))
        return "a leading dot makes a hidden file the browser cannot show.";

    if (t.endsWithChar ('.'))
        return "names cannot end with a dot.";

    const auto upper = t.toUpperCase();
    // Windows reserves a device name even with an extension, so the part before the first dot is
    // tested too: "con .old" is raised to "CON .OLD", cut to "CON " and trimmed to "CON".
    if (reservedNames().contains (upper)
        || reservedNames().contains (upper.upToFirstOccurrenceOf (".", false, false).trim()))
        return "that name is reserved on Windows.";

    return {};
}

juce::String validateTag (const juce::String& tag)
{
    const auto t = tag.trim();

    if (t.isEmpty())
        return "a tag cannot be empty.";

    if (t.containsChar (','))
        return "a tag cannot contain a comma - the comma is what separates one tag from the next.";

    if (hasControlCharacter (t))
        return "a tag cannot contain control characters.";

    if (t.startsWithChar ('#'))
        return "a tag cannot start with # - typing #warm in the search box means \"the tag warm\", "
               "so a tag that started with one could never be searched for.";

    // Counts characters, not bytes: 24 pass, 25 give "1 character too long".
    if (t.length() > kTagLimitCharacters)
        return "that tag is " + plural (t.length() - kTagLimitCharacters, "character")
               + " too long (the limit is " + juce::String (kTagLimitCharacters) + ").";

    return {};
}

juce::String validateDescription (const juce::String& note)
{
    // Surrounding blanks are free: only the trimmed length counts, so 203 characters are reported
    // as 3 over.
    const int n = note.trim().length();

    if (n > kNoteLimitCharacters)
        return "description is " + plural (n - kNoteLimitCharacters, "character")
               + " over; the strip shows " + juce::String (kNoteLimitCharacters) + ".";

    return {};
}

juce::StringArray tagsFromString (const juce::String& text)
{
    juce::StringArray tags;
    auto p = text.getCharPointer();

    for (;;)
    {
        const auto start = p;
        while (! p.isEmpty() && *p != ',')
            ++p;

        // The piece is stored before the end test below, so a last tag without a comma after it is
        // kept. "warm,, dark," gives "warm" and "dark"; the two empty pieces are dropped.
        auto piece = juce::String (start, p).trim();
        if (piece.isNotEmpty())
            tags.add (std::move (piece));

        if (p.isEmpty())
            break;
        ++p; // the comma
    }

    return tags;
}

juce::String joinTags (const juce::StringArray& tags)
{
    // Joining and splitting again trims each tag and breaks up one that holds a comma: { "a,b", "
    // c " } becomes "a, b, c".
    return tagsFromString (tags.joinIntoString (",")).joinIntoString (", ");
}

juce::String validateTagList (const juce::String& text)
{
    const auto tags = tagsFromString (text);

    if (tags.size() > kMaxTags)
        return "that is " + juce::String (tags.size()) + " tags; the limit is " + juce::String (kMaxTags) + ".";

    for (int i = 0; i < tags.size(); ++i)
    {
        if (auto message = validateTag (tags[i]); message.isNotEmpty())
            return message;

        // Compares with the earlier tags only, so each pair is tested once and the later tag is
        // named first: "Warm, warm" reports "warm" and "Warm".
        for (int j = 0; j < i; ++j)
            if (tags[i].equalsIgnoreCase (tags[j]))
                return "\"" + tags[i] + "\" and \"" + tags[j]
                       + "\" are the same tag (case does not make two). Remove one.";
    }

    return {};
}

juce::String sanitiseText (const juce::String& text)
{
    juce::String kept;
    kept.preallocateBytes (text.getNumBytesAsUTF8() + 1);

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (! dropsInSanitising (c))
            kept += c;
    }

    kept = kept.trim();

    if ((int) kept.getNumBytesAsUTF8() <= kSanitisedLimitBytes)
        return kept;

    size_t bytes = 0;
    int characters = 0;
    for (auto p = kept.getCharPointer(); ! p.isEmpty(); ++characters)
    {
        // The size is tested before the character is counted, so a character is kept whole or not
        // at all: after 1023 bytes a 2-byte "é" would make 1025, and the text ends at 1023.
        const auto size = juce::CharPointer_UTF8::getBytesRequiredFor (p.getAndAdvance());
        if (bytes + size > (size_t) kSanitisedLimitBytes)
            break;
        bytes += size;
    }

    return kept.substring (0, characters);
}

juce::String nameWithMode (const juce::String& name, bool appendMode, int mode)
{
    // Only the end is trimmed until the loop is done: a marker starts with a space, and a full
    // trim would stop a name made of just " — MID" from matching.
    auto t = name.trimEnd();

    // Runs until a pass finds no marker, so stacked ones go in any order: "Pad — L — MID" becomes
    // "Pad — L", then "Pad".
    for (bool removed = true; removed;)
    {
        removed = false;
        for (auto& marker : nameMarkers())
        {
            if (t.endsWith (marker))
            {
                t = t.dropLastCharacters (marker.length()).trimEnd();
                removed = true;
                break;
            }
        }
    }

    t = t.trim();

    // A mode outside 1 to 4 adds nothing, which also keeps the table index in range.
    if (appendMode && mode >= 1 && mode <= 4)
        t += nameMarkers()[(size_t) mode - 1];

    return t;
}

juce::String noteWithMode (const juce::String& note, bool prependMode, int mode)
{
    auto t = note.trim();

    // Mirrors nameWithMode at the front of the text: "Saved in L mode. Saved in MID mode. Soft" is
    // reduced to "Soft" in two removals.
    for (bool removed = true; removed;)
    {
        removed = false;
        for (size_t i = 0; i < modeWords().size(); ++i)
        {
            const auto marker = noteMarker (i);
            if (t.startsWith (marker))
            {
                t = t.substring (marker.length()).trim();
                removed = true;
                break;
            }
        }
    }

    if (prependMode && mode >= 1 && mode <= 4)
        t = t.isEmpty() ? noteMarker ((size_t) mode - 1) : noteMarker ((size_t) mode - 1) + " " + t;

    return t;
}
} // namespace q57::PresetStore
