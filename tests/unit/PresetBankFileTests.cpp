// Preset files: the container bytes, reading and writing rules, the
// Default's window width, metadata rewriters, value texts and guards.

#include "PresetBankTestHelpers.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <locale>

using namespace bankTest;

namespace
{
using ValueMap = std::map<juce::String, float>;

// These numbers have the form a write without a value-text source gives: a whole number keeps its
// ".0", so 60 is stored as "60.0". Parameters come first, then name, note, tags and version code.
// The note holds an ampersand and double quotes so that the byte comparisons also cover attribute
// escaping.
const std::string sampleXmlDoubleForm =
    "<Q57 fmt=\"1\">"
    "<PARAM id=\"vl_q57_delaya_s\" value=\"60.0\"/>"
    "<PARAM id=\"vl_q57_inmixin_s\" value=\"0.75\"/>"
    "<EXTRA id=\"q57_presetname\" value=\"Warm\"/>"
    "<EXTRA id=\"q57_presetnote\" value=\"Soft &amp; &quot;round&quot;\"/>"
    "<EXTRA id=\"q57_presettags\" value=\"pad, warm\"/>"
    "<EXTRA id=\"vl_q57_versioncode\" value=\"65792\"/>"
    "</Q57>";

// A processor that only owns parameters, to serve as a value-text source.
class ParameterSource final : public juce::AudioProcessor
{
public:
    // A range's interval decides how many decimals a saved value gets, so the set mixes steps of 1
    // (no decimals) with steps of 0.001 (three decimals). An id that is not added here has no
    // range to go by, and the locale test uses one such id on purpose.
    ParameterSource()
    {
        addFloat (q57::ids::delayA, { 1.0f, 67.0f, 1.0f });
        addFloat (q57::ids::inMixIn, { 0.0f, 1.0f, 0.001f });
        addFloat (q57::ids::panA, { -1.0f, 1.0f, 0.001f });
        addFloat (q57::ids::rolloffA, { 800.0f, 15000.0f, 1.0f });
    }

    const juce::String getName() const override { return "source"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    void addFloat (const juce::String& id, juce::NormalisableRange<float> range)
    {
        // addParameter takes ownership of the raw pointer. The range start doubles as the default
        // value, which keeps the default inside the range for any range passed in.
        addParameter (new juce::AudioParameterFloat (juce::ParameterID { id, 1 }, id, range, range.start));
    }
};

// A C++ locale whose numbers use a decimal comma and digit grouping.
struct CommaNumbers final : std::numpunct<char>
{
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The string holds one byte of value 3, not the digit "3", and asks for groups of three. A
    // stream using this facet prints 15000 as "15.000" and 0.75 as "0,75", and either form would
    // spoil the number text of a preset.
    std::string do_grouping() const override { return "\3"; }
};

// The XML header goes inside the container, so the stored count includes it. Tests that need text
// without the usual header call container directly.
std::string presetBytes (const std::string& rootXml)
{
    return container (xmlHeader + rootXml);
}

// The root is level one, so depth - 1 inner elements are added: nested (3) is the root around two
// "n" elements. The tests of the 64-level limit depend on this counting. A depth of 1 or less
// gives the root alone.
std::string nested (int depth)
{
    std::string open, close;
    for (int i = 0; i < depth - 1; ++i)
    {
        open += "<n>";
        close = "</n>" + close;
    }
    return "<Q57 fmt=\"1\">" + open + close + "</Q57>";
}

// Test files go into a folder made anew for the fixture, but the Default has one fixed path in the
// bank root that all these tests share. Teardown therefore has to clear both places.
class PresetBankFile : public ::testing::Test
{
protected:
    void SetUp() override { folder = bankFolder ("FileTests"); }
    void TearDown() override
    {
        folder.deleteRecursively();
        // A Default left behind would be found by the next test, and the window width test asserts
        // that it starts without one. The recursive form also removes the path should it have
        // become a folder.
        ps::defaultPresetFile().deleteRecursively();
    }

    // Writes raw bytes past the preset writer, so a test can lay down content the writer would not
    // produce. A name used again is overwritten, which the refusal table relies on for
    // "Bad.Q57Preset".
    juce::File put (const juce::String& name, const std::string& bytes)
    {
        auto f = child (folder, name);
        writeBytes (f, bytes);
        return f;
    }

    juce::File folder;
};
} // namespace

TEST_F (PresetBankFile, WrittenBytesMatchTheHandWrittenContainer)
{
    const auto target = child (folder, "Warm.Q57Preset");
    ASSERT_TRUE (ps::writePresetFile (target, sampleSnapshot()));

    const auto bytes = readBytes (target);
    EXPECT_EQ (bytes, presetBytes (sampleXmlDoubleForm));
    // Ends the test on a short result: the size is unsigned, so subtracting 9 could wrap round,
    // and back() on an empty string is undefined.
    ASSERT_GT (bytes.size(), 9u);
    EXPECT_EQ (bytes.substr (0, 4), "VC2!");
    // The count covers the text alone: the total less four magic bytes, four count bytes and the
    // closing zero byte. A file of 109 bytes stores 100.
    EXPECT_EQ (bytes.substr (4, 4), littleEndian32 ((juce::uint32) bytes.size() - 9));
    EXPECT_EQ (bytes.back(), '\0');
    // The XML is written on a single line, so a formatter that breaks lines would change the
    // stored bytes even though the document means the same.
    EXPECT_EQ (bytes.find ('\n'), std::string::npos);
    EXPECT_TRUE (leftoverTempFiles (folder).isEmpty());
}

// The last argument of writePresetFile, when false, permits a new file but no replacement. The
// check has to hold at the moment of writing, since a file may appear under the name after a
// caller last looked.
TEST_F (PresetBankFile, ANewFileWriteNeverReplacesWhatHasTheNameMeanwhile)
{
    const auto target = child (folder, "Taken.Q57Preset");
    ASSERT_TRUE (ps::writePresetFile (target, sampleSnapshot(), nullptr, false)) << "a free name is written";
    EXPECT_EQ (readBytes (target), presetBytes (sampleXmlDoubleForm));

    // Neither content is a preset, and one is a single byte, so the refusal must come from the
    // name being taken and not from what the file holds. The bytes have to survive and no
    // temporary file may stay behind.
    for (const auto* other : { "someone else's", "x" })
    {
        writeBytes (target, other);
        EXPECT_FALSE (ps::writePresetFile (target, sampleSnapshot(), nullptr, false));
        EXPECT_EQ (readBytes (target), other);
        EXPECT_TRUE (leftoverTempFiles (folder).isEmpty());
    }
    EXPECT_TRUE (ps::writePresetFile (target, sampleSnapshot())) << "replacing stays the default";
}

TEST_F (PresetBankFile, ParameterSourceGivesRangeDecimalsInAnyLocale)
{
    ParameterSource source;
    q57::PresetSnapshot s;
    s.name = "Src";
    // The first value lies between two steps of its range, so "60" shows rounding to the
    // interval's decimals. The last id has no parameter in the source and is written as "0.25"
    // without padding. The map is sorted by id, which gives the order of the PARAM entries in the
    // expected text.
    s.values = { { q57::ids::delayA, 60.4f }, { q57::ids::inMixIn, 0.75f }, { q57::ids::panA, -1.0f }, { q57::ids::rolloffA, 15000.0f }, { "vl_q57_unknown_s", 0.25f } };

    const std::string expected = presetBytes (
        "<Q57 fmt=\"1\">"
        "<PARAM id=\"vl_q57_delaya_s\" value=\"60\"/>"
        "<PARAM id=\"vl_q57_inmixin_s\" value=\"0.750\"/>"
        "<PARAM id=\"vl_q57_pana_s\" value=\"-1.000\"/>"
        "<PARAM id=\"vl_q57_rolloffa_s\" value=\"15000\"/>"
        "<PARAM id=\"vl_q57_unknown_s\" value=\"0.25\"/>"
        "<EXTRA id=\"q57_presetname\" value=\"Src\"/>"
        "<EXTRA id=\"q57_presetnote\" value=\"\"/>"
        "<EXTRA id=\"q57_presettags\" value=\"\"/>"
        "<EXTRA id=\"vl_q57_versioncode\" value=\"65792\"/>"
        "</Q57>");

    const auto target = child (folder, "Src.Q57Preset");
    ASSERT_TRUE (ps::writePresetFile (target, s, &source));
    EXPECT_EQ (readBytes (target), expected);

    // The locale object owns the facet and deletes it, so the new needs no matching delete. The
    // call returns the former global locale, which is kept to be put back.
    const auto previous = std::locale::global (std::locale (std::locale::classic(), new CommaNumbers));
    // Results are kept in variables while the comma locale is installed. A failing ASSERT returns
    // from the test at once and would skip the restore, leaving later tests in this process to run
    // with comma numbers.
    const bool written = ps::writePresetFile (target, s, &source);
    const auto plain = child (folder, "Plain.Q57Preset");
    const bool plainWritten = ps::writePresetFile (plain, sampleSnapshot());
    q57::PresetSnapshot back;
    const bool read = ps::readPresetFile (plain, back);
    std::locale::global (previous);

    ASSERT_TRUE (written && plainWritten && read);
    EXPECT_EQ (readBytes (target), expected);
    EXPECT_EQ (readBytes (plain), presetBytes (sampleXmlDoubleForm));
    // A reader that took the comma as its decimal sign could not get 0.75 from the stored text
    // "0.75", so this checks the reading side under the changed locale too.
    EXPECT_FLOAT_EQ (back.values[q57::ids::inMixIn], 0.75f);
}

TEST (PresetBankValueText, RangeDecimalsTable)
{
    struct Case
    {
        float start, end, interval, value;
        const char* text;
    };
    // The interval sets the decimals: 0.1 gives one, so -7.26 becomes "-7.3", while 0.01 gives two
    // and 1 gives none. An interval of 0 means no fixed count: up to six decimals, with trailing
    // zeros dropped, so 0.1234567 becomes "0.123457" and 1 stays "1". A value that rounds to zero
    // loses its minus sign, and a value outside the range is clamped before it is written.
    const Case cases[] = {
        { 1.0f, 67.0f, 1.0f, 60.4f, "60" },       // Delay A
        { 0.0f, 1.0f, 0.001f, 0.75f, "0.750" },   // Input Mix In
        { -1.0f, 1.0f, 0.001f, -1.0f, "-1.000" }, // Pan A
        { -50.0f, 50.0f, 0.1f, -7.26f, "-7.3" },  // Adjust
        { 0.1f, 256.0f, 0.01f, 1.0f, "1.00" },    // LFO Rate
        { 800.0f, 15000.0f, 1.0f, 15000.0f, "15000" },
        { 0.0f, 1.0f, 0.0f, 1.0f, "1" }, // continuous
        { 0.0f, 1.0f, 0.0f, 0.1234567f, "0.123457" },
        { 0.0f, 1.0f, 1.0f, 1.0f, "1" },             // on/off
        { 0.0f, 18.0f, 1.0f, 13.0f, "13" },          // choice
        { -1.0f, 1.0f, 0.001f, -0.0001f, "0.000" },  // never "-0.000"
        { 0.0f, 100.0f, 0.001f, 200.0f, "100.000" }, // clamped to the range
    };

    for (auto& c : cases)
        EXPECT_EQ (ps::formatRangedValue ({ c.start, c.end, c.interval }, c.value), c.text)
            << c.start << ".." << c.end << " / " << c.interval << " : " << c.value;

    struct Trim
    {
        double value;
        const char* text;
    };
    // Six decimals are the limit: 1.0e-6 just survives as the last digit, written out without an
    // exponent, while -0.0000001 rounds to zero and loses its sign. Dropping zeros must stop at
    // the decimal point, or 15000 would shrink to "15".
    const Trim trims[] = { { 0.1234567, "0.123457" }, { 15000.0, "15000" }, { 0.0, "0" }, { -2.5, "-2.5" }, { -0.0000001, "0" }, { 1.0e-6, "0.000001" } };
    for (auto& t : trims)
        EXPECT_EQ (ps::formatTrimmedNumber (t.value), t.text) << t.value;
}

TEST (PresetBankValueText, LocaleFreeTextsEqualJuceTextsInTheClassicLocale)
{
    // The seed is fixed, so a failing value comes up again on the next run. The listed values add
    // cases that random numbers would hardly hit: both zeros, the neighbourhood of exponent
    // notation, a repeating fraction and a float widened to double.
    juce::Random random (1957);
    juce::Array<double> values { 0.0, -0.0, 0.75, 15000.0, 60.0, 1.0e-5, 1.0e-6, 1.0e6, 123456.789, -2.5,
                                 0.1, 1.0 / 3.0, 99999.99999, 1.0e300, -7.3e-12, (double) 0.3f };
    // The upper end of the range is exclusive, so the exponents run from -12 to 12 and the values
    // stay below 5e11 in size, with either sign.
    for (int i = 0; i < 2000; ++i)
        values.add ((random.nextDouble() - 0.5) * std::pow (10.0, random.nextInt ({ -12, 13 })));

    for (auto v : values)
    {
        juce::XmlElement e ("x");
        // JUCE's own attribute text serves as the reference, so files written through
        // xmlDoubleText keep the bytes that setAttribute would have stored.
        e.setAttribute ("v", v);
        EXPECT_EQ (ps::xmlDoubleText (v), e.getStringAttribute ("v")) << v;
        const int places = random.nextInt ({ 1, 8 }); // JUCE takes 0 places as "default notation"
        // Of the values here, the limit shuts out 1.0e300 alone. That value is still compared in
        // its attribute form above.
        if (std::abs (v) < 1.0e15)
        {
            EXPECT_EQ (ps::fixedNumberText (v, places), juce::String (v, places)) << v << " / " << places;
        }
    }
}

TEST_F (PresetBankFile, ReadingRules)
{
    // Tag names match in any letter case. Entries with an empty id, without a value, or whose
    // value is not finite as a float are dropped, but text that is not a number counts as 0. The
    // stored name differs from the file name on purpose, to show which of the two is used.
    const auto f = put ("File name wins.Q57Preset", presetBytes (
                                                        "<Q57 fmt=\"7\">"
                                                        "<PARAM id=\"a\" value=\"0.5\"/>"
                                                        "<param id=\"b\" value=\"2\"/>"
                                                        "<PARAM id=\"a\" value=\"0.25\"/>" // later wins
                                                        "<PARAM id=\"nan\" value=\"nan\"/>"
                                                        "<PARAM id=\"inf\" value=\"inf\"/>"
                                                        "<PARAM id=\"ninf\" value=\"-inf\"/>"
                                                        "<PARAM id=\"huge\" value=\"1e300\"/>" // infinite as a float
                                                        "<PARAM id=\"text\" value=\"abc\"/>"   // not a number: 0
                                                        "<PARAM id=\"novalue\"/>"
                                                        "<PARAM id=\"\" value=\"1\"/>"
                                                        "<EXTRA id=\"q57_presetname\" value=\"Stored name\"/>"
                                                        "<EXTRA id=\"q57_presetnote\" value=\"  A note  \"/>"
                                                        "<extra id=\"q57_presettags\" value=\" warm , ,pad,warm \"/>"
                                                        "<EXTRA id=\"other\" value=\"ignored\"/>"
                                                        "<EXTRA id=\"vl_q57_versioncode\" value=\"1\"/>"
                                                        "<Other/>"
                                                        "</Q57>"));

    q57::PresetSnapshot s;
    // Puts something into the snapshot before the read, so that the check for empty extras proves
    // a successful read replaces old content instead of adding to it. The unknown "other" entry
    // must not turn up there either.
    s.extras["left"] = "over";
    ASSERT_TRUE (ps::readPresetFile (f, s));

    EXPECT_EQ (s.name, "File name wins");
    EXPECT_EQ (s.note, "  A note  ");
    // Each tag is trimmed and empty ones are dropped, but duplicates and order stay: " warm ,
    // ,pad,warm " gives three tags. The note, by contrast, keeps its outer spaces.
    EXPECT_EQ (s.tags, juce::StringArray ({ "warm", "pad", "warm" }));
    EXPECT_EQ (s.formatNumber, 7);
    EXPECT_TRUE (s.extras.empty());

    // Comparing whole maps also proves that the ids "nan", "inf", "ninf", "huge" and "novalue" and
    // the empty id are absent, not stored as 0.
    const std::map<juce::String, float> expected { { "a", 0.25f }, { "b", 2.0f }, { "text", 0.0f } };
    EXPECT_EQ (s.values, expected);
}

TEST_F (PresetBankFile, RefusedFilesLeaveTheSnapshotUntouched)
{
    std::string longCount = presetBytes ("<Q57/>");
    longCount.replace (4, 4, littleEndian32 (100000));

    const std::string valid = presetBytes ("<Q57 fmt=\"1\"/>");
    std::string zeroCount = valid, hugeCount = valid, wrongMagic = valid;
    zeroCount.replace (4, 4, littleEndian32 (0));
    // 0x80000000 is the first count that no longer fits a signed 32-bit number; taken as signed it
    // would be negative.
    hugeCount.replace (4, 4, littleEndian32 (0x80000000u));
    wrongMagic[0] = 'X';

    struct Case
    {
        const char* what;
        std::string bytes;
    };
    // Every entry breaks one rule and has to be refused for it. The root name is matched with its
    // letter case here, whereas the window width and metadata functions accept "q57" as well. A
    // document type is refused even with a harmless entity in it. The last entry ends after two
    // bytes of a three-byte UTF-8 sequence, so checking the bytes one by one would not be enough.
    const Case cases[] = {
        { "empty", "" },
        { "header only", valid.substr (0, 8) },
        { "plain XML", xmlHeader + "<Q57 fmt=\"1\"/>" },
        { "wrong magic", wrongMagic },
        { "zero count", zeroCount },
        { "count above 2^31-1", hugeCount },
        { "root in lower case", presetBytes ("<q57 fmt=\"1\"/>") },
        { "other root", presetBytes ("<Preset/>") },
        { "not well formed", presetBytes ("<Q57><PARAM></Q57>") },
        { "65 levels", presetBytes (nested (65)) },
        { "document type", presetBytes ("<!DOCTYPE Q57 [<!ENTITY a \"x\">]><Q57/>") },
        { "invalid UTF-8", presetBytes ("<Q57 fmt=\"\xff\xfe\"/>") },
        { "cut-off UTF-8", container (xmlHeader + "<Q57/>\xe2\x82") },
    };

    for (auto& c : cases)
    {
        const auto f = put ("Bad.Q57Preset", c.bytes);
        q57::PresetSnapshot s;
        // These marks must survive the call: a caller may pass in a snapshot it still needs, so a
        // reader has to finish its checks before it changes anything.
        s.name = "untouched";
        s.values["x"] = 1.0f;
        EXPECT_FALSE (ps::readPresetFile (f, s)) << c.what;
        EXPECT_EQ (s.name, "untouched") << c.what;
        EXPECT_EQ (s.values.size(), 1u) << c.what;
    }

    q57::PresetSnapshot s;
    EXPECT_FALSE (ps::readPresetFile (child (folder, "Missing.Q57Preset"), s));
    child (folder, "Dir.Q57Preset").createDirectory();
    EXPECT_FALSE (ps::readPresetFile (child (folder, "Dir.Q57Preset"), s));
    // Opening a FIFO for reading waits until a writer turns up, and none does here. The reader has
    // to find out that the path is not a regular file before it opens it.
    ASSERT_EQ (::mkfifo (child (folder, "Fifo.Q57Preset").getFullPathName().toRawUTF8(), 0644), 0);
    EXPECT_FALSE (ps::readPresetFile (child (folder, "Fifo.Q57Preset"), s)); // would block if opened
}

TEST_F (PresetBankFile, AcceptedEdgesOfTheContainer)
{
    q57::PresetSnapshot s;

    // A count beyond the file's end reads the text up to the end.
    std::string longCount = presetBytes ("<Q57 fmt=\"1\"><PARAM id=\"a\" value=\"1\"/></Q57>");
    longCount.replace (4, 4, littleEndian32 (100000));
    EXPECT_TRUE (ps::readPresetFile (put ("Long.Q57Preset", longCount), s));
    EXPECT_EQ (s.values.size(), 1u);

    // 64 levels is the deepest document accepted; the refusal table holds the same document with
    // one level more.
    EXPECT_TRUE (ps::readPresetFile (put ("Deep.Q57Preset", presetBytes (nested (64))), s));
    EXPECT_TRUE (ps::readPresetFile (put ("NoFmt.Q57Preset", presetBytes ("<Q57/>")), s));
    EXPECT_EQ (s.formatNumber, 1);
    EXPECT_TRUE (ps::readPresetFile (put ("Accents.Q57Preset",
                                          presetBytes ("<Q57><EXTRA id=\"q57_presetnote\" value=\"\xc3\x86r\xc3\xb8\"/></Q57>")),
                                     s));
    // The bytes are two-byte UTF-8 sequences around a plain "r". They must go through
    // CharPointer_UTF8, because a juce::String made from a plain char pointer expects ASCII.
    EXPECT_EQ (s.note, juce::String (juce::CharPointer_UTF8 ("\xc3\x86r\xc3\xb8")));
}

TEST (PresetBankXmlGuard, NestingDepthOverRawBytes)
{
    struct Case
    {
        std::string text;
        int depth;
    };
    // The depth is the highest point of a running count, not the number of elements: two siblings
    // give 1. A tag opened inside a comment counts too, so the result may be too high for such
    // text. "<" before a digit opens nothing. Closing tags take the count below zero: two of them
    // and one opening tag end at -1, and the highest point stays 0. An element that closes itself
    // still counts as a level.
    const Case cases[] = {
        { "", 0 },
        { "<", 0 },
        { "<a>", 1 },
        { "<a><b/></a>", 2 },
        { "<a></a><b></b>", 1 },
        { "<?xml?><!-- <x --><a>", 2 },
        { "<1><2>", 0 },
        { "</a></a><b>", 0 },
        { nested (65), 65 },
    };
    for (auto& c : cases)
        EXPECT_EQ (q57::xmlNestingDepth (c.text.data(), c.text.size()), c.depth) << c.text;

    // The pointer and the length come from two separate temporaries with equal content. Both live
    // until the end of the full expression, so the call sees valid memory.
    EXPECT_TRUE (q57::xmlNestingWithin (nested (64).data(), nested (64).size()));
    EXPECT_FALSE (q57::xmlNestingWithin (nested (65).data(), nested (65).size()));
    EXPECT_EQ (ps::xmlNestingDepth ("<a><b>", 6), 2);

    // The declaration is in lower case to show that the search ignores letter case. The guarded
    // parser returns null for such text, so entities do not get as far as being expanded.
    const std::string doctype = "<?xml?><!doctype x><x/>";
    EXPECT_TRUE (q57::xmlDeclaresDocumentType (doctype.data(), doctype.size()));
    EXPECT_EQ (q57::parseGuardedXml (doctype.data(), doctype.size()), nullptr);
    const std::string plain = "<x a=\"1\"/>";
    EXPECT_NE (q57::parseGuardedXml (plain.data(), plain.size()), nullptr);
}

TEST_F (PresetBankFile, VersionCodeAndLegacyIds)
{
    // The code is read here from an attribute of the root, not from an EXTRA entry as in a preset
    // file. A missing or negative code counts as 0. The parsed document is a temporary that lives
    // until the call has returned.
    EXPECT_EQ (ps::readVersionCode (*juce::parseXML ("<Q57/>")), 0);
    EXPECT_EQ (ps::readVersionCode (*juce::parseXML ("<Q57 vl_q57_versioncode=\"-5\"/>")), 0);
    EXPECT_EQ (ps::readVersionCode (*juce::parseXML ("<Q57 vl_q57_versioncode=\"65792\"/>")), 65792);
    EXPECT_EQ (ps::mapLegacyParamId (q57::ids::delayA), q57::ids::delayA);
}

//==============================================================================
TEST_F (PresetBankFile, DefaultKeepsItsWindowWidthAndOnlyIt)
{
    const auto def = ps::defaultPresetFile();
    // What follows compares the bytes of a Default made from nothing, so a leftover file would
    // spoil it. Without the file the width reads as 0, which means that none is stored.
    ASSERT_FALSE (def.exists());
    EXPECT_EQ (ps::readDefaultWindowWidth(), 0);

    // A bank without a Default: the width alone, with its note.
    ASSERT_TRUE (ps::setDefaultWindowWidth (900));
    // A width stored before any sound gets a preset without PARAM entries, name or version code.
    // Its note tells the user why loading it changes no sound.
    EXPECT_EQ (readBytes (def), presetBytes (
                                    "<Q57 fmt=\"1\">"
                                    "<EXTRA id=\"q57_presetnote\" value=\"Window size only - no startup sound is stored here yet. "
                                    "Save over this preset to set one.\"/>"
                                    "<EXTRA id=\"vl_q57_wwidth\" value=\"900\"/>"
                                    "</Q57>"));
    q57::PresetSnapshot s;
    ASSERT_TRUE (ps::readPresetFile (def, s));
    EXPECT_TRUE (s.values.empty());
    EXPECT_EQ (s.note, ps::windowSizeOnlyNote());
    EXPECT_EQ (ps::readDefaultWindowWidth(), 900);

    // Saving over the Default keeps the width; other presets never get one.
    ASSERT_TRUE (ps::writePresetFile (def, sampleSnapshot()));
    // Cuts the six characters of the closing root tag so that the width entry can go in last. The
    // note about the window size is gone, replaced by the one from the saved snapshot.
    EXPECT_EQ (readBytes (def), presetBytes (sampleXmlDoubleForm.substr (0, sampleXmlDoubleForm.size() - 6)
                                             + "<EXTRA id=\"vl_q57_wwidth\" value=\"900\"/></Q57>"));
    const auto other = child (folder, "Other.Q57Preset");
    ASSERT_TRUE (ps::writePresetFile (other, sampleSnapshot()));
    EXPECT_EQ (readBytes (other), presetBytes (sampleXmlDoubleForm));

    ASSERT_TRUE (ps::storeDefaultWindowWidth (1200));
    EXPECT_EQ (ps::readDefaultWindowWidth(), 1200);
    ASSERT_TRUE (ps::readPresetFile (def, s));
    EXPECT_EQ (s.values.size(), 2u); // the sound stays
}

// Widths from 571 to 2284 are accepted, both ends included, and anything else reads as 0. Rounding
// comes first: 900.5 and 901.5 both go to the even neighbour, 900 and 902. With two entries the
// first one decides, so a first width of 100 gives 0 although a usable 900 follows.
TEST_F (PresetBankFile, DefaultWindowWidthReadingTable)
{
    struct Case
    {
        const char* extras;
        int width;
    };
    const Case cases[] = {
        { "<EXTRA id=\"vl_q57_wwidth\" value=\"571\"/>", 571 },
        { "<EXTRA id=\"vl_q57_wwidth\" value=\"2284\"/>", 2284 },
        { "<EXTRA id=\"vl_q57_wwidth\" value=\"570\"/>", 0 },
        { "<EXTRA id=\"vl_q57_wwidth\" value=\"2285\"/>", 0 },
        { "<EXTRA id=\"vl_q57_wwidth\" value=\"wide\"/>", 0 },
        { "<EXTRA id=\"vl_q57_wwidth\" value=\"900.5\"/>", 900 }, // half to even
        { "<EXTRA id=\"vl_q57_wwidth\" value=\"901.5\"/>", 902 },
        { "<EXTRA id=\"vl_q57_wwidth\" value=\"900.6\"/>", 901 },
        { "<EXTRA id=\"vl_q57_wwidth\" value=\"inf\"/>", 0 },
        { "<EXTRA id=\"vl_q57_wwidth\" value=\"100\"/><EXTRA id=\"vl_q57_wwidth\" value=\"900\"/>", 0 },
        { "<EXTRA id=\"vl_q57_wwidth\"/>", 0 },
    };

    for (auto& c : cases)
    {
        // The root is in lower case, which the width reader accepts although readPresetFile
        // refuses it.
        writeBytes (ps::defaultPresetFile(), presetBytes (std::string ("<q57>") + c.extras + "</q57>"));
        EXPECT_EQ (ps::readDefaultWindowWidth(), c.width) << c.extras;
    }
}

TEST_F (PresetBankFile, SetExtraEntryKeepsExactlyOne)
{
    auto doc = juce::parseXML ("<Q57><EXTRA id=\"x\" value=\"1\"/><PARAM id=\"p\" value=\"0\"/>"
                               "<EXTRA id=\"x\" value=\"2\"/><EXTRA id=\"x\" value=\"3\"/></Q57>");
    // The first match takes the new value in place and the later matches are removed, so the entry
    // keeps its position before the PARAM. An id that is not there yet is appended at the end,
    // here as child 2.
    ps::setExtraEntry (*doc, "x", "new");
    EXPECT_EQ (doc->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               "<Q57><EXTRA id=\"x\" value=\"new\"/><PARAM id=\"p\" value=\"0\"/></Q57>");

    ps::setExtraEntry (*doc, "y", "appended");
    EXPECT_EQ (doc->getChildElement (2)->getStringAttribute ("id"), "y");
}

TEST_F (PresetBankFile, MetadataRewritersChangeOnlyExtras)
{
    // The fixture holds what a careless rewrite would lose: a root in lower case, a value with
    // trailing zeros, an unknown element and a doubled note. All but the second note must come
    // through both rewrites.
    const auto f = put ("Meta.Q57Preset", presetBytes (
                                              "<q57 fmt=\"1\"><PARAM id=\"a\" value=\"0.125000\"/><Keep/>"
                                              "<EXTRA id=\"q57_presetnote\" value=\"old\"/><EXTRA id=\"q57_presetnote\" value=\"old2\"/></q57>"));

    // This call tidies its input: sentences naming a save mode are taken out of the note, the rest
    // is trimmed, and a tag holding a comma is split, so "a,b" and " c " become "a, b, c".
    ASSERT_TRUE (ps::editPresetMetadata (f, "  Saved in SIDE mode. Saved in L mode.  Warm pad ", { "a,b", " c " }));
    EXPECT_EQ (readBytes (f), presetBytes (
                                  "<q57 fmt=\"1\"><PARAM id=\"a\" value=\"0.125000\"/><Keep/>"
                                  "<EXTRA id=\"q57_presetnote\" value=\"Warm pad\"/>"
                                  "<EXTRA id=\"q57_presettags\" value=\"a, b, c\"/></q57>"));

    // The note is stored as passed in here, with its spaces and its mode sentence. Entries already
    // there keep their places, so the name, which was missing, comes last.
    ASSERT_TRUE (ps::rewritePresetNameNoteTags (f, "Renamed", " Saved in L mode. raw ", { "x" }));
    EXPECT_EQ (readBytes (f), presetBytes (
                                  "<q57 fmt=\"1\"><PARAM id=\"a\" value=\"0.125000\"/><Keep/>"
                                  "<EXTRA id=\"q57_presetnote\" value=\" Saved in L mode. raw \"/>"
                                  "<EXTRA id=\"q57_presettags\" value=\"x\"/>"
                                  "<EXTRA id=\"q57_presetname\" value=\"Renamed\"/></q57>"));

    // Something that is not a preset is never overwritten.
    const auto text = put ("Text.Q57Preset", "just text");
    EXPECT_FALSE (ps::editPresetMetadata (text, "n", {}));
    EXPECT_FALSE (ps::rewritePresetNameNoteTags (text, "n", "n", {}));
    EXPECT_EQ (readBytes (text), "just text");
    EXPECT_FALSE (ps::editPresetMetadata (child (folder, "Missing.Q57Preset"), "n", {}));
    EXPECT_FALSE (child (folder, "Missing.Q57Preset").exists());

    // The same rule holds for the Default: storing a width has to fail when the file cannot be
    // read as a preset, and must not put a fresh one in its place.
    writeBytes (ps::defaultPresetFile(), "not a preset");
    EXPECT_FALSE (ps::storeDefaultWindowWidth (900));
    EXPECT_EQ (readBytes (ps::defaultPresetFile()), "not a preset");
}

TEST_F (PresetBankFile, WriteGuardAndDefaultFailureTexts)
{
    const auto dir = child (folder, "Dir.Q57Preset");
    dir.createDirectory();
    // A folder can bear the name of a preset. Both the check and the write must refuse it and
    // leave it standing, while a free name and a writable file pass.
    EXPECT_FALSE (ps::checkSaveTarget (dir));
    EXPECT_FALSE (ps::writePresetFile (dir, sampleSnapshot()));
    EXPECT_TRUE (dir.isDirectory());
    EXPECT_TRUE (ps::checkSaveTarget (child (folder, "New.Q57Preset")));
    EXPECT_TRUE (ps::checkSaveTarget (put ("Writable.Q57Preset", "x")));

    EXPECT_EQ (ps::checkDefaultTarget (dir), "The Default is a folder. Remove it.");
    // The path does not exist and nothing is wrong with it as such, so the general message is what
    // remains once the folder and locked cases are ruled out.
    EXPECT_EQ (ps::checkDefaultTarget (child (folder, "Absent.Q57Preset")), "Cannot write the Default to the bank.");

    // Permissions bind only an unprivileged user.
    SharedScratch shared;
    const auto locked = child (shared.folder, "Default.Q57Preset");
    writeBytes (locked, "old");
    ::chmod (locked.getFullPathName().toRawUTF8(), 0444);
    // The returned number tells which check failed, from 1 to 3, and 0 means that all three held.
    // The checks run without privileges because root may write to a file of mode 0444.
    const int code = runUnprivileged ([&] {
        if (ps::checkSaveTarget (locked))
            return 1;
        if (ps::checkDefaultTarget (locked) != "The Default is locked. Unlock it.")
            return 2;
        // Replacing a file by a rename needs write permission for its folder, not for the file
        // itself. The read-only mode alone would not stop such a replacement, so the writer has to
        // respect it explicitly.
        if (ps::writeFileAtomically (locked, *juce::parseXML ("<Q57/>")))
            return 3;
        return 0;
    });
    EXPECT_EQ (code, 0);
    EXPECT_EQ (readBytes (locked), "old");
    EXPECT_TRUE (leftoverTempFiles (shared.folder).isEmpty());
}

TEST_F (PresetBankFile, WritingCreatesMissingFolders)
{
    const auto deep = child (folder, "New/Deeper/Deep.Q57Preset");
    ASSERT_TRUE (ps::writePresetFile (deep, sampleSnapshot()));
    q57::PresetSnapshot s;
    ASSERT_TRUE (ps::readPresetFile (deep, s));
    // The snapshot was stored under the name "Warm", but reading takes the name from the file. The
    // note comes back with its ampersand and quotes unescaped.
    EXPECT_EQ (s.name, "Deep");
    EXPECT_EQ (s.tags, juce::StringArray ({ "pad", "warm" }));
    EXPECT_EQ (s.note, "Soft & \"round\"");

    // A plain file stands where a folder would be needed, so the parent cannot be created and the
    // write must report failure.
    writeBytes (child (folder, "Blocker"), "file");
    EXPECT_FALSE (ps::writePresetFile (child (folder, "Blocker/x.Q57Preset"), sampleSnapshot()));
}

//==============================================================================
// Thousands of damaged files and XML bombs: each read ends promptly with a
// refusal or a filled snapshot, never a crash or a hang.
TEST_F (PresetBankFile, FuzzedAndHostileFilesAreRefusedCleanly)
{
    // All damaged inputs start from a valid preset, so many of them get past the first checks and
    // reach the deeper parts of the reader.
    const auto good = presetBytes (sampleXmlDoubleForm);
    const auto f = child (folder, "Fuzz.Q57Preset");
    // With a fixed seed the same damaged inputs come up in each run, so a failure can be repeated.
    juce::Random random (57);
    int refused = 0, accepted = 0;

    // Most go through the in-memory reader; every tenth, and every bomb,
    // through a file, and both must agree.
    int count = 0;
    auto readOnce = [&] (const std::string& bytes, bool throughFile = false) {
        // A refused read must leave the sentinel name alone, whatever the damage. The two counters
        // together record how many inputs were tried, which the last check compares with the
        // number expected.
        q57::PresetSnapshot s;
        s.name = "sentinel";
        const bool ok = ps::readPresetBytes (bytes.data(), bytes.size(), "Fuzz", s);
        if (ok)
            ++accepted;
        else
        {
            ++refused;
            EXPECT_EQ (s.name, "sentinel");
        }

        // With throughFile set, the short circuit skips the increment, so the bombs do not shift
        // the rhythm of every tenth input. The second snapshot starts empty and must stay so when
        // the bytes are refused.
        if (throughFile || ++count % 10 == 0)
        {
            writeBytes (f, bytes);
            q57::PresetSnapshot fromFile;
            EXPECT_EQ (ps::readPresetFile (f, fromFile), ok);
            EXPECT_EQ (fromFile.values, (ok ? s.values : ValueMap()));
        }
    };

    // Tries every proper prefix of the valid file, from no bytes up to all but the closing zero
    // byte.
    for (size_t cut = 0; cut < good.size(); ++cut)
        readOnce (good.substr (0, cut));

    for (int i = 0; i < 4000; ++i)
    {
        // Applies one to eight edits: overwrite a byte, erase up to 15 bytes, insert a piece of
        // markup, or write a new header with a random count. The header edit keeps the magic
        // intact, so odd counts are tested and not merely a wrong start.
        auto bytes = good;
        const int edits = 1 + random.nextInt (8);
        for (int e = 0; e < edits; ++e)
        {
            const auto at = (size_t) random.nextInt ((int) bytes.size());
            switch (random.nextInt (4))
            {
                case 0: bytes[at] = (char) random.nextInt (256); break;
                case 1: bytes.erase (at, (size_t) random.nextInt (16)); break;
                case 2: bytes.insert (at, random.nextBool() ? "<a>" : "</"); break;
                default:
                    bytes.replace (0, std::min<size_t> (8, bytes.size()),
                                   "VC2!" + littleEndian32 ((juce::uint32) random.nextInt()));
                    break;
            }
            // An erase can remove the last bytes, and nextInt needs a limit above zero, so no
            // further edit is possible. The empty input is still read below.
            if (bytes.empty())
                break;
        }
        readOnce (bytes);
    }

    // Bombs: very deep nesting, entity expansion, an unclosed element soup.
    std::string deep (200000, ' ');
    // Fills the string with 66666 opening tags and no closing ones; the two characters left over
    // at the end stay spaces.
    for (size_t i = 0; i + 3 <= deep.size(); i += 3)
        deep.replace (i, 3, "<a>");
    // Each entity repeats the one before it ten times, so 10 characters grow to 100000 by "e", and
    // the note asks for four of those. "self" refers to itself and would not end at all. The
    // document type has to be refused before anything is expanded.
    const std::string laughs =
        "<!DOCTYPE Q57 [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
        "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY self \"&self;&self;\">]>"
        "<Q57><EXTRA id=\"q57_presetnote\" value=\"&e;&e;&e;&e;&self;\"/></Q57>";
    const int refusedBefore = refused;
    readOnce (container (deep), true);
    readOnce (container (xmlHeader + laughs), true);
    readOnce (container (laughs), true);
    readOnce (container ("<Q57>" + std::string (100000, '<') + "</Q57>"), true);
    // All four bombs must be refused; a bomb accepted as a preset would otherwise be hidden among
    // the thousands of other results.
    EXPECT_EQ (refused - refusedBefore, 4);

    // A low count would mean that the edits hardly damage anything. The total below is one read
    // per prefix, 4000 edited inputs and four bombs.
    EXPECT_GT (refused, 1000);
    EXPECT_EQ (refused + accepted, (int) good.size() + 4004);
}
