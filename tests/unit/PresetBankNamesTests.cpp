// Names, notes and tags: every validator message, tag lists, the sanitiser
// and the channel-mode cleaners.

#include "PresetBankTestHelpers.h"

using namespace bankTest;

namespace
{
// The plain const char* constructor of juce::String is meant for ASCII, so text written as \x byte
// escapes is decoded explicitly as UTF-8 here.
juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }
juce::String repeated (const juce::String& piece, int count) { return juce::String::repeatedString (piece, count); }

// The three texts are compared character by character, so even the double space after "contain" is
// part of what the validator must return.
const juce::String forbidden = "names cannot contain  / \\ : * ? \" < > |";
const juce::String tooLong = "that name is too long (the limit is 232 bytes - accented or emoji characters cost 2-4 bytes each).";
const juce::String reserved = "that name is reserved on Windows.";
} // namespace

TEST (PresetBankNames, PresetNameRules)
{
    // Both the number inside tooLong and the length rows below depend on this limit, so a changed
    // limit fails here first.
    EXPECT_EQ (ps::presetNameLimitBytes(), 232);

    struct Case
    {
        juce::String name;
        juce::String message;
    };
    // An empty message means the name is accepted. Outer spaces do not count, so "  Lead  " passes
    // while three spaces are an empty name. Length is measured in UTF-8 bytes: 116 two-byte
    // letters make exactly 232 and pass, 117 make 234 and fail. A reserved word is found in any
    // case and also before a dot, but only as the whole stem, so "CONSOLE" passes.
    const Case cases[] = {
        { "  Lead  ", "" },
        { "   ", "the name is empty." },
        { "", "the name is empty." },
        { "a/b", forbidden },
        { "a\\b", forbidden },
        { "a:b", forbidden },
        { "a*b", forbidden },
        { "a?b", forbidden },
        { "a\"b", forbidden },
        { "a<b", forbidden },
        { "a>b", forbidden },
        { "a|b", forbidden },
        { repeated ("x", 240) + "/", forbidden }, // rule 2 before rule 3
        { repeated ("x", 232), "" },
        { repeated ("x", 233), tooLong },
        { repeated (utf8 ("\xc3\xa9"), 116), "" }, // 232 bytes
        { repeated (utf8 ("\xc3\xa9"), 117), tooLong },
        { "tab\there", "names cannot contain control characters." },
        { ".hidden", "a leading dot makes a hidden file the browser cannot show." },
        { "End.", "names cannot end with a dot." },
        { "con", reserved },
        { "Con.txt", reserved },
        { "LPT9 .backup", reserved },
        { "nul", reserved },
        { "CONSOLE", "" },
        { "COM0", "" },
        { "~Tilde", "" },
    };

    for (auto& c : cases)
        EXPECT_EQ (ps::validatePresetName (c.name), c.message) << c.name;
}

TEST (PresetBankNames, TagRulesAndLists)
{
    struct Case
    {
        juce::String tag;
        juce::String message;
    };
    // Unlike preset names, tags are limited by characters: 24 two-byte letters take 48 bytes and
    // still pass. The rows with 25 and 27 characters cover the singular and plural forms of the
    // message.
    const Case tags[] = {
        { " warm ", "" },
        { "  ", "a tag cannot be empty." },
        { "a,b", "a tag cannot contain a comma - the comma is what separates one tag from the next." },
        { "a\nb", "a tag cannot contain control characters." },
        { "#warm", "a tag cannot start with # - typing #warm in the search box means \"the tag warm\", "
                   "so a tag that started with one could never be searched for." },
        { repeated ("t", 24), "" },
        { repeated ("t", 25), "that tag is 1 character too long (the limit is 24)." },
        { repeated ("t", 27), "that tag is 3 characters too long (the limit is 24)." },
        { repeated (utf8 ("\xc3\xa9"), 24), "" }, // characters, not bytes
    };
    for (auto& c : tags)
        EXPECT_EQ (ps::validateTag (c.tag), c.message) << c.tag;

    // Here the tag field holds a whole comma-separated list. Blank pieces are ignored, so "a, , b"
    // is valid. The row of 13 tags also contains "#l" yet expects the count message, which fixes
    // the order: the number of tags is reported before a fault in a single tag.
    const Case lists[] = {
        { "warm, Warm", "\"Warm\" and \"warm\" are the same tag (case does not make two). Remove one." },
        { "a, , b", "" },
        { "", "" },
        { "a,b,c,d,e,f,g,h,i,j,k,#l,m", "that is 13 tags; the limit is 12." },
        { "a, #b", "a tag cannot start with # - typing #warm in the search box means \"the tag warm\", "
                   "so a tag that started with one could never be searched for." },
        { "a,b,c,d,e,f,g,h,i,j,k,l", "" },
    };
    for (auto& c : lists)
        EXPECT_EQ (ps::validateTagList (c.tag), c.message) << c.tag;

    // Splitting trims the pieces and drops empty ones but keeps the repeated "a", so duplicates
    // are still visible to whoever receives the list.
    EXPECT_EQ (ps::tagsFromString (" a ,, b,a ,"), juce::StringArray ({ "a", "b", "a" }));
    EXPECT_EQ (ps::tagsFromString (""), juce::StringArray());
    // A comma inside a tag acts as a separator when joining, so "a,b" comes out as two tags, and
    // the empty entry adds no stray comma.
    EXPECT_EQ (ps::joinTags ({ "a,b", " c ", "" }), "a, b, c");
}

TEST (PresetBankNames, DescriptionLength)
{
    EXPECT_EQ (ps::validateDescription (repeated ("n", 200)), "");
    // The string is 206 characters long, but the outer spaces are not counted, which leaves
    // exactly 200.
    EXPECT_EQ (ps::validateDescription ("   " + repeated ("n", 200) + "   "), "");
    EXPECT_EQ (ps::validateDescription (repeated ("n", 201)), "description is 1 character over; the strip shows 200.");
    EXPECT_EQ (ps::validateDescription (repeated ("n", 205)), "description is 5 characters over; the strip shows 200.");
}

TEST (PresetBankNames, SanitiseText)
{
    // The literals are split before "c" and "d" because both are hex digits and would otherwise be
    // read as part of the preceding \x escape. A direction override, a byte order mark and two
    // control characters disappear, while the inner space and the accented letter stay.
    EXPECT_EQ (ps::sanitiseText (utf8 ("  ab\xe2\x80\xae"
                                       "c\xef\xbb\xbf"
                                       "d\x01\x7f \xc3\xa9  ")),
               utf8 ("abcd \xc3\xa9"));
    EXPECT_EQ (ps::sanitiseText (utf8 ("\xe2\x81\xa6x\xe2\x80\x8e\xd8\x9c\xc2\x85y")), "xy");

    const auto threeByte = repeated (utf8 ("\xe2\x82\xac"), 500); // 1500 bytes
    const auto cut = ps::sanitiseText (threeByte);
    // The limit is 1024 bytes, but a character is not cut in half: 341 three-byte signs make 1023
    // bytes, and one more would make 1026.
    EXPECT_EQ ((int) cut.getNumBytesAsUTF8(), 1023);
    EXPECT_EQ (cut, repeated (utf8 ("\xe2\x82\xac"), 341));
    EXPECT_EQ (ps::sanitiseText (repeated ("a", 1024)).length(), 1024);
}

TEST (PresetBankNames, ChannelModeMarkers)
{
    const auto dash = utf8 ("\xe2\x80\x94");
    struct Case
    {
        juce::String in, out;
    };
    // A marker is a space, a long dash, a space and the mode word at the end of the name. Stacked
    // markers all go, so the first row loses both L and MID. A missing space after the dash, or a
    // plain hyphen, makes the text part of the name.
    const Case names[] = {
        { "Pad " + dash + " L " + dash + " MID", "Pad" },
        { "Pad " + dash + " MID  ", "Pad" },
        { "Pad " + dash + "MID", "Pad " + dash + "MID" },
        { "  Pad " + dash + " SIDE", "Pad" },
        { "Pad - MID", "Pad - MID" },
    };
    for (auto& c : names)
    {
        // With 0 as the last argument both values of the flag only strip old markers and add no
        // new one.
        EXPECT_EQ (ps::nameWithMode (c.in, true, 0), c.out) << c.in;
        EXPECT_EQ (ps::nameWithMode (c.in, false, 0), c.out) << c.in;
    }

    // Mode sentences are removed only from the start of the note, repeatedly and with exact case.
    // The same sentence after "Warm." is kept as the user's text.
    const Case notes[] = {
        { "Saved in SIDE mode. Saved in L mode.  Warm pad", "Warm pad" },
        { "saved in SIDE mode. x", "saved in SIDE mode. x" },
        { "  Saved in R mode.", "" },
        { "Warm. Saved in MID mode.", "Warm. Saved in MID mode." },
    };
    for (auto& c : notes)
        EXPECT_EQ (ps::noteWithMode (c.in, true, 0), c.out) << c.in;
}
