/*
 * Reduces text to a plain lower-case form so that a preset and a typed query can be compared by
 * simple substring tests. foldForSearch does the work one character at a time: ASCII directly, a
 * few letters as pairs, Latin accents through a table built once, and the rest through a
 * Unicode-aware lower-casing call. searchWords folds the query and then splits it.
 * matchesSearchTerm folds nothing itself, so both its sides must already have been through
 * foldForSearch, or capitals and accents will miss.
 */
#include "core/bank/SearchFolding.h"

#include <array>
#include <cwctype>

#include <locale.h>
#include <wctype.h>

namespace q57::PresetStore
{
namespace
{
// Both ends are inclusive, hence the + 1 in the array size: 0x17f - 0xc0 + 1 = 192 entries.
constexpr juce::juce_wchar kTableStart = 0xc0, kTableEnd = 0x17f;

// The one lower-case letter of each accented Latin letter from U+00C0 to
// U+017F; 0 where the character is not a letter of the table.
const std::array<char, kTableEnd - kTableStart + 1>& letterTable()
{
    // A function-local static is built on the first call and its initialisation is thread-safe;
    // afterwards the table is only read.
    static const auto table = [] {
        std::array<char, kTableEnd - kTableStart + 1> t {};
        // Fills an inclusive range. The index is not checked, so from and to must stay within
        // kTableStart and kTableEnd.
        auto set = [&t] (juce::juce_wchar from, juce::juce_wchar to, char letter) {
            for (auto c = from; c <= to; ++c)
                t[(size_t) (c - kTableStart)] = letter;
        };

        set (0xc0, 0xc5, 'a');
        set (0xe0, 0xe5, 'a');
        set (0x100, 0x105, 'a');
        set (0xc7, 0xc7, 'c');
        set (0xe7, 0xe7, 'c');
        set (0x106, 0x10d, 'c');
        set (0xd0, 0xd0, 'd');
        set (0xf0, 0xf0, 'd');
        set (0x10e, 0x111, 'd');
        set (0xc8, 0xcb, 'e');
        set (0xe8, 0xeb, 'e');
        set (0x112, 0x11b, 'e');
        set (0x11c, 0x123, 'g');
        set (0x124, 0x127, 'h');
        set (0xcc, 0xcf, 'i');
        set (0xec, 0xef, 'i');
        set (0x128, 0x131, 'i');
        set (0x132, 0x135, 'j');
        set (0x136, 0x138, 'k');
        set (0x139, 0x142, 'l');
        set (0xd1, 0xd1, 'n');
        set (0xf1, 0xf1, 'n');
        set (0x143, 0x14b, 'n');
        set (0xd2, 0xd6, 'o');
        set (0xd8, 0xd8, 'o');
        set (0xf2, 0xf6, 'o');
        set (0xf8, 0xf8, 'o');
        set (0x14c, 0x151, 'o');
        // U+0152 and U+0153 are left at 0 on purpose: foldForSearch turns them into "oe" before it
        // looks at the table. U+00C6, U+00E6 and U+00DF are left out for the same reason.
        set (0x154, 0x159, 'r');
        set (0x15a, 0x161, 's');
        set (0x17f, 0x17f, 's');
        set (0xde, 0xde, 't');
        set (0xfe, 0xfe, 't');
        set (0x162, 0x167, 't');
        set (0xd9, 0xdc, 'u');
        set (0xf9, 0xfc, 'u');
        set (0x168, 0x173, 'u');
        set (0x174, 0x175, 'w');
        set (0xdd, 0xdd, 'y');
        set (0xfd, 0xfd, 'y');
        set (0xff, 0xff, 'y');
        set (0x176, 0x178, 'y');
        set (0x179, 0x17e, 'z');
        return t;
    }();
    return table;
}

// Lower case by Unicode's rules whatever locale the host has set: in the
// plain "C" locale towlower leaves Greek, Cyrillic and the like unchanged.
// Falls back to the current locale where no C.UTF-8 locale exists.
juce::juce_wchar lowerCase (juce::juce_wchar c)
{
    // Created once and kept for the life of the process. newlocale returns null when the locale is
    // not installed, which selects the fallback below.
    static const locale_t unicode = ::newlocale (LC_CTYPE_MASK, "C.UTF-8", (locale_t) nullptr);
    return (juce::juce_wchar) (unicode != (locale_t) nullptr ? ::towlower_l ((wint_t) c, unicode)
                                                             : std::towlower ((wint_t) c));
}

bool isWordBreak (juce::juce_wchar c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
} // namespace

juce::String foldForSearch (const juce::String& text)
{
    juce::String folded;
    // Only a capacity hint; the string still grows if the folded text needs more.
    folded.preallocateBytes (text.getNumBytesAsUTF8() + 8);
    const auto& letters = letterTable();

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (c < 0x80)
        {
            folded += (c >= 'A' && c <= 'Z') ? (juce::juce_wchar) (c - 'A' + 'a') : c;
            continue;
        }

        switch (c)
        {
            // The continue statements here act on the for loop, so a letter that became a pair
            // skips the table and the punctuation tests.
            case 0xdf: folded += "ss"; continue;
            case 0xc6:
            case 0xe6: folded += "ae"; continue;
            case 0x152:
            case 0x153: folded += "oe"; continue;
            default: break;
        }

        if (c >= kTableStart && c <= kTableEnd)
        {
            if (const char letter = letters[(size_t) (c - kTableStart)]; letter != 0)
                folded += (juce::juce_wchar) letter;
            else
                folded += c; // U+00D7 and U+00F7
            continue;
        }

        // Typographic punctuation becomes its ASCII form: "Größe – 2" folds to "grosse - 2".
        // Characters above U+FFFF are kept unchanged.
        if ((c >= 0x2010 && c <= 0x2015) || c == 0x2212)
            folded += '-';
        else if (c == 0x2018 || c == 0x2019 || c == 0x201b)
            folded += '\'';
        else if (c == 0x201c || c == 0x201d || c == 0x201e)
            folded += '"';
        else if (c == 0xa0 || c == 0x2007 || c == 0x202f)
            folded += ' ';
        else if (c <= 0xffff)
            folded += lowerCase (c);
        else
            folded += c;
    }

    return folded;
}

juce::StringArray searchWords (const juce::String& searchText)
{
    // Folding comes before splitting because it turns no-break spaces into ordinary ones, which
    // then separate words too.
    const auto folded = foldForSearch (searchText);
    juce::StringArray words;

    auto p = folded.getCharPointer();
    while (! p.isEmpty())
    {
        while (! p.isEmpty() && isWordBreak (*p))
            ++p;

        const auto start = p;
        while (! p.isEmpty() && ! isWordBreak (*p))
            ++p;

        // Trailing blanks leave start equal to p, and the resulting empty word is dropped.
        if (auto word = juce::String (start, p).trim(); word.isNotEmpty())
            words.add (std::move (word));
    }

    return words;
}

bool matchesSearchTerm (const juce::String& word, const juce::String& presetText,
                        const juce::StringArray& tags)
{
    if (word.startsWithChar ('#'))
    {
        // Points into word just past the '#' without copying, so it is valid only while word
        // lives.
        const juce::StringRef tagPart (word.getCharPointer() + 1);

        for (auto& tag : tags)
            if (tag.contains (tagPart))
                return true;

        return false;
    }

    return presetText.contains (word);
}
} // namespace q57::PresetStore
