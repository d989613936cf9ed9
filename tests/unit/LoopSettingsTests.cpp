// The loop-settings tag: its exact text, the lookup rule, the readers'
// defaults and clamps, and the pre-read of a file.

#include "LoopTestHelpers.h"

#include "engine/loopfiles/LoopFiles.h"
#include "engine/loopfiles/LoopSettings.h"

#include <locale>

// Comparing the whole string pins the key order, the decimals of each field and the missing
// semicolon at the end, so a change to a default or to the formatting fails here first.
TEST (LoopSettingsTag, DefaultRecordWritesTheDocumentedLine)
{
    EXPECT_EQ (buildLoopSettingsTag (LoopSettings {}),
               "Q57SK;v=1;mult=1;ram=1;algo=0;recA=0.0000;recB=0.0000;rolA=15000.0;rolB=15000.0;"
               "lcA=20.0;lcB=20.0;dep=0.0000;rate=1.000;shape=1;adj=0.00;lsync=0;ts=0.000000000;te=1.000000000");
}

namespace
{
// A decimal comma and digit grouping, as some hosts' locales have.
struct CommaDecimals : std::numpunct<char>
{
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The string holds one character of value 3, which means groups of three digits. Together with
    // the two separators above, this facet would print 12345.5 as 12.345,5.
    std::string do_grouping() const override { return "\3"; }
};
} // namespace

TEST (LoopSettingsTag, NumbersIgnoreTheProcessLocale)
{
    LoopSettings s;
    s.recA = 0.75f;
    s.rolA = 12345.5f;
    s.adj = -12.5f;
    // Built before the global locale changes, so it serves as the reference for the text built
    // under the comma locale.
    const auto expected = buildLoopSettingsTag (s);

    // The new locale owns the facet and deletes it with its last reference, so there is no delete
    // here. The call returns the locale it replaces, which is needed to undo the change.
    const std::locale previous = std::locale::global (std::locale (std::locale::classic(), new CommaDecimals));
    const auto underLocale = buildLoopSettingsTag (s);
    const auto lowered = loopfiles::fixedText (6.0206, 1);
    // The global locale is shared by the whole process, so it is put back before the checks run
    // and before other tests format numbers.
    std::locale::global (previous);

    EXPECT_EQ (underLocale, expected);
    EXPECT_EQ (lowered, "6.0");
    // Equality alone would also hold if both texts were wrong in the same way, so these checks fix
    // the literal text. The five digits of rolA are enough for grouping to show.
    EXPECT_TRUE (expected.contains (";recA=0.7500;")) << expected;
    EXPECT_TRUE (expected.contains (";rolA=12345.5;")) << expected;
    EXPECT_TRUE (expected.contains (";adj=-12.50;")) << expected;
}

TEST (LoopSettingsTag, EveryFieldRoundTrips)
{
    // Every field written to the tag gets a value that is in range and differs from its default,
    // and the A and B fields differ from each other. A dropped key or a swapped pair therefore
    // fails.
    LoopSettings s;
    // The tag text has no key for this flag; the reader sets it itself when it accepts a tag.
    s.valid = true;
    s.mult = 4;
    s.ram = 0;
    s.algo = 5;
    s.recA = 0.1234f;
    s.recB = 0.9876f;
    s.rolA = 812.5f;
    s.rolB = 14999.9f;
    s.lcA = 33.3f;
    s.lcB = 1999.0f;
    s.dep = 0.5f;
    s.rate = 123.456f;
    s.shape = 3;
    s.adj = -49.75f;
    s.lsync = true;
    s.ts = 0.125f;
    s.te = 0.875f;

    const auto r = readLoopSettingsTag (buildLoopSettingsTag (s));
    EXPECT_TRUE (r.valid);
    EXPECT_EQ (r.mult, 4);
    EXPECT_EQ (r.ram, 0);
    EXPECT_EQ (r.algo, 5);
    EXPECT_FLOAT_EQ (r.recA, 0.1234f);
    EXPECT_FLOAT_EQ (r.recB, 0.9876f);
    EXPECT_FLOAT_EQ (r.rolA, 812.5f);
    // 14999.9 has no exact float form, and neighbouring floats are about 0.001 apart at this size,
    // so the tolerance allows roughly one step.
    EXPECT_NEAR (r.rolB, 14999.9f, 1e-3f);
    EXPECT_NEAR (r.lcA, 33.3f, 1e-4f);
    EXPECT_FLOAT_EQ (r.lcB, 1999.0f);
    EXPECT_FLOAT_EQ (r.dep, 0.5f);
    EXPECT_NEAR (r.rate, 123.456f, 1e-4f);
    EXPECT_EQ (r.shape, 3);
    EXPECT_FLOAT_EQ (r.adj, -49.75f);
    EXPECT_TRUE (r.lsync);
    EXPECT_EQ (r.ts, 0.125f); // nine decimals keep a float trim exactly
    EXPECT_EQ (r.te, 0.875f);

    // The default record read back gives the default record.
    const LoopSettings d;
    const auto rd = readLoopSettingsTag (buildLoopSettingsTag (d));
    // The records are compared through their text, which covers every written field at its printed
    // precision.
    EXPECT_EQ (buildLoopSettingsTag (rd), buildLoopSettingsTag (d));
}

TEST (LoopSettingsTag, OnlyTheExactPrefixIsATag)
{
    EXPECT_TRUE (isLoopSettingsTag ("Q57SK;v=1;mult=4"));
    // The semicolon belongs to the prefix, and no field has to follow it. The match is
    // case-sensitive and starts at the first character.
    EXPECT_TRUE (isLoopSettingsTag ("Q57SK;"));
    EXPECT_FALSE (isLoopSettingsTag ("q57sk;v=1;mult=4"));
    EXPECT_FALSE (isLoopSettingsTag (" Q57SK;v=1;mult=4"));
    EXPECT_FALSE (isLoopSettingsTag ("Q57SK"));
    EXPECT_FALSE (isLoopSettingsTag (""));
}

TEST (LoopSettingsTag, LookupRule)
{
    // Each key present here is looked up with a fallback that differs from the expected value, so
    // returning the fallback by mistake would fail. The fallback applies only when the key is
    // absent; a key without a readable number gives 0.
    const juce::String tag ("Q57SK;v=1;rolA=900Hz;lcA=;rate= 2.5;dep=abc;te=0.3;te=0.9");
    EXPECT_EQ (loopTagValue (tag, "rolA", 15000.0), 900.0); // letters after the number
    EXPECT_EQ (loopTagValue (tag, "lcA", 20.0), 0.0);       // "=" then ";" reads 0, not the default
    EXPECT_EQ (loopTagValue (tag, "rate", 1.0), 2.5);       // leading blank skipped
    EXPECT_EQ (loopTagValue (tag, "dep", 7.0), 0.0);        // no number
    EXPECT_EQ (loopTagValue (tag, "te", 1.0), 0.3);         // the first occurrence
    EXPECT_EQ (loopTagValue (tag, "missing", 42.0), 42.0);
    EXPECT_EQ (loopTagValue (tag, "v", 0.0), 1.0);
}

TEST (LoopSettingsTag, ReadersApplyDefaultsAndClamps)
{
    // Only mult given: every other field at its default.
    const auto only = readLoopSettingsTag ("Q57SK;v=1;mult=4");
    EXPECT_EQ (only.mult, 4);
    // Comparing the full text checks all the other fields at once, without listing them.
    EXPECT_EQ (buildLoopSettingsTag (only),
               buildLoopSettingsTag ([] { LoopSettings s; s.mult = 4; return s; }()));

    struct Case
    {
        const char* tag;
        int mult;
        int ram;
        int algo;
        int shape;
        bool lsync;
        float ts;
        float te;
    };
    // Whole-number fields drop their fraction and are held to mult 1 to 8, ram 0 to 1, algo 0 to 5
    // and shape 0 to 3, so mult=2.9 gives 2 and shape=4.7 gives 3. lsync is on only above 0.5. ts
    // is held to 0 to 1, and te to ts to 1, so ts=0.6 with te=0.4 gives 0.6 for both.
    const Case cases[] {
        { "Q57SK;mult=3", 3, 1, 0, 1, false, 0.0f, 1.0f }, // 3 is only clamped
        { "Q57SK;mult=0", 1, 1, 0, 1, false, 0.0f, 1.0f },
        { "Q57SK;mult=12", 8, 1, 0, 1, false, 0.0f, 1.0f },
        { "Q57SK;mult=2.9", 2, 1, 0, 1, false, 0.0f, 1.0f },
        { "Q57SK;mult=-2.9;ram=7", 1, 1, 0, 1, false, 0.0f, 1.0f },
        { "Q57SK;ram=-1;algo=9", 1, 0, 5, 1, false, 0.0f, 1.0f },
        { "Q57SK;algo=-3;shape=4.7", 1, 1, 0, 3, false, 0.0f, 1.0f },
        { "Q57SK;shape=-1", 1, 1, 0, 0, false, 0.0f, 1.0f },
        { "Q57SK;lsync=0.5", 1, 1, 0, 1, false, 0.0f, 1.0f },
        { "Q57SK;lsync=0.51", 1, 1, 0, 1, true, 0.0f, 1.0f },
        { "Q57SK;ts=1.5", 1, 1, 0, 1, false, 1.0f, 1.0f },
        { "Q57SK;ts=0.6;te=0.4", 1, 1, 0, 1, false, 0.6f, 0.6f },
        { "Q57SK;te=2", 1, 1, 0, 1, false, 0.0f, 1.0f },
        { "Q57SK;ts=-1;te=-1", 1, 1, 0, 1, false, 0.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        // All rows share the same expectation lines, so the trace adds the tag text to a failure
        // to show which row it came from.
        SCOPED_TRACE (c.tag);
        const auto s = readLoopSettingsTag (c.tag);
        EXPECT_TRUE (s.valid);
        EXPECT_EQ (s.mult, c.mult);
        EXPECT_EQ (s.ram, c.ram);
        EXPECT_EQ (s.algo, c.algo);
        EXPECT_EQ (s.shape, c.shape);
        EXPECT_EQ (s.lsync, c.lsync);
        EXPECT_FLOAT_EQ (s.ts, c.ts);
        EXPECT_FLOAT_EQ (s.te, c.te);
    }

    // Continuous fields are not clamped.
    const auto wide = readLoopSettingsTag ("Q57SK;recA=3;rolB=-5;rate=1000;adj=-80");
    EXPECT_FLOAT_EQ (wide.recA, 3.0f);
    EXPECT_FLOAT_EQ (wide.rolB, -5.0f);
    EXPECT_FLOAT_EQ (wide.rate, 1000.0f);
    EXPECT_FLOAT_EQ (wide.adj, -80.0f);
}

TEST (LoopSettingsTag, PreReadReportsTagAndLength)
{
    const auto folder = q57test::freshFolder ("loop-preread");

    // A tagged loop written by the loop writer: 48000 samples at 32 kHz = 1500 ms.
    std::vector<float> audio (48000, 0.25f);
    juce::MemoryBlock bytes;
    // An empty result means success. This is an assertion because the steps below need the
    // rendered bytes.
    ASSERT_TRUE (loopfiles::renderLoopWav (bytes, audio.data(), (int) audio.size(), LoopSettings {},
                                           nullptr, 0)
                     .isEmpty());
    const auto tagged = folder.getChildFile ("tagged.wav");
    ASSERT_TRUE (tagged.replaceWithData (bytes.getData(), bytes.getSize()));
    const auto t = parseLoopSettingsTag (tagged);
    EXPECT_TRUE (t.ok);
    // The loop was rendered with default settings, so this also shows that the tag is written when
    // nothing was changed.
    EXPECT_TRUE (t.tagged);
    EXPECT_DOUBLE_EQ (t.lengthMs, 1500.0);
    EXPECT_TRUE (t.message.isEmpty());

    // Plain audio with some other comment.
    juce::StringPairArray comment;
    comment.set ("CMNT", "recorded on Tuesday");
    const auto plain = folder.getChildFile ("plain.wav");
    ASSERT_TRUE (looptest::writeFixture (plain, looptest::Format::wav, 44100.0,
                                         { std::vector<float> (4410, 0.1f) }, 16, comment));
    const auto p = parseLoopSettingsTag (plain);
    // ok reports that the audio could be read and is independent of the tag: a comment without the
    // prefix leaves tagged false, while the length is still 4410 / 44100 s = 100 ms.
    EXPECT_TRUE (p.ok);
    EXPECT_FALSE (p.tagged);
    EXPECT_DOUBLE_EQ (p.lengthMs, 100.0);

    // Not audio at all.
    const auto junk = folder.getChildFile ("notes.wav");
    // The name ends in .wav, so the rejection has to come from the content and not from the
    // extension.
    ASSERT_TRUE (junk.replaceWithText ("just some text, long enough to be looked at"));
    const auto j = parseLoopSettingsTag (junk);
    EXPECT_FALSE (j.ok);
    EXPECT_FALSE (j.tagged);
    EXPECT_EQ (j.lengthMs, 0.0);
    // The message gives the file name without its folder.
    EXPECT_EQ (j.message, "Could not read notes.wav");
}
