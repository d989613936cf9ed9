// Search folding, word splitting and matching.

#include "PresetBankTestHelpers.h"

using namespace bankTest;

namespace
{
juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }
// Builds text from code points, so invisible or easily confused characters such as the different
// dashes and spaces can be told apart in the table.
juce::String chars (std::initializer_list<juce::juce_wchar> list)
{
    juce::String s;
    for (auto c : list)
        s += c;
    return s;
}
} // namespace

TEST (PresetBankSearch, FoldingTable)
{
    struct Case
    {
        juce::String in, out;
    };
    // Literals are split, or a letter is written as an escape, where the next letter is a hex
    // digit that the preceding \x escape would swallow. Folding can change the length: the sharp s
    // becomes "ss", so the first row grows by two letters in all.
    const Case cases[] = {
        { utf8 ("\xc3\x86r\xc3\xb8 Stra\xc3\x9f"
                "e"),
          "aero strasse" }, // Ærø Straße
        { utf8 ("\xc3\x89"
                "COLE"),
          "ecole" },                                         // ÉCOLE
        { utf8 ("\xc5\x81\xc3\xb3\x64\xc5\xba"), "lodz" },   // Łódź
        { utf8 ("\xc5\x92uvre \xc5\x93il"), "oeuvre oeil" }, // Œuvre œil
        { utf8 ("\xc4\xb2ssel"), "jssel" },                  // Ĳssel
        { chars ({ 'A', 0x2013, 'B' }), "a-b" },             // en dash
        { chars ({ 0x2010, 0x2011, 0x2012, 0x2014, 0x2015, 0x2212 }), "------" },
        { chars ({ 'D', 'o', 'n', 0x2019, 't' }), "don't" },
        { chars ({ 0x2018, 0x201b }), "''" },
        { chars ({ 0x201a }), chars ({ 0x201a }) }, // low-9 mark: only lower-cased
        { chars ({ 0x201c, 'x', 0x201d, 0x201e }), "\"x\"\"" },
        { chars ({ 'a', 0xa0, 'b', 0x2007, 'c', 0x202f, 'd' }), "a b c d" },
        { chars ({ 0xd7, 0xf7 }), chars ({ 0xd7, 0xf7 }) },     // × ÷ unchanged
        { chars ({ 0x1f600, 'X' }), chars ({ 0x1f600, 'x' }) }, // emoji unchanged
        { chars ({ 0xd0, 0xf0, 0xde, 0xfe, 0x130, 0x131, 0x138, 0x149, 0x14a, 0x17f, 0x178 }), "ddttiiknnsy" },
        { "MiXeD 123 #Tag", "mixed 123 #tag" },
        { chars ({ 0x416, 0x410, 0x420, 0x3a3 }), chars ({ 0x436, 0x430, 0x440, 0x3c3 }) }, // ЖАРΣ, also in the "C" locale
    };
    for (auto& c : cases)
        EXPECT_EQ (ps::foldForSearch (c.in), c.out) << c.in;

    // Every letter of U+00C0..U+017F folds to one ASCII letter, except the
    // ligatures (two letters) and the two signs.
    for (juce::juce_wchar c = 0xc0; c <= 0x17f; ++c)
    {
        // Testing the range one character at a time catches a gap or a shifted entry that the
        // words above would miss.
        const auto folded = ps::foldForSearch (chars ({ c }));
        if (c == 0xd7 || c == 0xf7)
            EXPECT_EQ (folded, chars ({ c }));
        else if (c == 0xdf || c == 0xc6 || c == 0xe6 || c == 0x152 || c == 0x153)
            EXPECT_EQ (folded.length(), 2) << (int) c;
        else
            EXPECT_TRUE (folded.length() == 1 && folded[0] >= 'a' && folded[0] <= 'z') << (int) c;
    }
}

TEST (PresetBankSearch, WordsAndMatching)
{
    EXPECT_EQ (ps::searchWords ("  Warm\tPAD "), juce::StringArray ({ "warm", "pad" }));
    // A no-break space and line ends separate words just as a blank does, and a run of them gives
    // no empty word.
    EXPECT_EQ (ps::searchWords (chars ({ 'a', 0xa0, 'b', '\r', '\n', 'C' })), juce::StringArray ({ "a", "b", "c" }));
    EXPECT_EQ (ps::searchWords ("   "), juce::StringArray());

    // The text is folded beforehand because the matcher compares it as it stands. That is why the
    // unfolded word "Tape" in the last row finds nothing.
    const juce::String text = ps::foldForSearch ("Slow Tape Dub warm wash");
    const juce::StringArray tagged { "warm", "pad" }, untagged;

    struct Case
    {
        const char* word;
        // Points at one of the two lists above, which outlive the table.
        const juce::StringArray* tags;
        bool match;
    };
    // A word starting with # looks only at the tags: "#tape" fails although the text contains
    // "tape", and "#wa" already finds the tag "warm". A bare # matches when there is at least one
    // tag. Other words match anywhere in the text, so "ape" is found inside "tape", and an empty
    // word matches everything.
    const Case cases[] = {
        { "#wa", &tagged, true }, { "#warm", &tagged, true }, { "#tape", &tagged, false }, { "#", &tagged, true }, { "#", &untagged, false }, { "#wa", &untagged, false }, { "wa", &untagged, true }, { "ape", &untagged, true }, { "tapes", &untagged, false }, { "", &untagged, true }, { "Tape", &untagged, false }, // words arrive folded
    };
    for (auto& c : cases)
        EXPECT_EQ (ps::matchesSearchTerm (c.word, text, *c.tags), c.match) << c.word;
}
