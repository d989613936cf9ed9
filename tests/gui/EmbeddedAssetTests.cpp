// The embedded resources: the table of 38 images and fonts as the panel cuts
// and reads them, the by-name lookups, and the facts of the substitute fonts
// as Debian installs them.

#include "resources/Assets.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

namespace
{
// The tests compare the resources compiled into EmbeddedAssets with a table written out by hand.
// The table is in the same order as the generated name lists, so one index serves both. Images are
// decoded with JUCE and, for colour type and palette size, also read byte by byte, because a
// decoded image no longer shows how its file was stored. Fonts are compared with files on the
// machine, so that test depends on the installed font packages.
enum class Kind
{
    rgba,
    palette,
    font
};

// One expected resource. Width and height are those of the whole sheet, with its frames stacked
// vertically, so a single frame is height / frames tall: 18875 / 151 = 125 for the big knobs.
// Fonts have 0 in all three numbers.
struct Resource
{
    const char* identifier;
    const char* file;
    // Points into the compiled-in array; nothing here owns or frees it.
    const char* data;
    int size;
    Kind kind;
    int width, height, frames;
};

// Builds a row from one identifier: Q57_LED_png gives the text "Q57_LED_png", the data
// EmbeddedAssets::Q57_LED_png and the length EmbeddedAssets::Q57_LED_pngSize. A resource that is
// renamed or removed therefore stops the build instead of failing a test.
#define Q57_RESOURCE(id, file, kind, w, h, frames) \
  { \
#    id, file, EmbeddedAssets::id, EmbeddedAssets::id##Size, kind, w, h, frames \
  }

// The order must match EmbeddedAssets::namedResourceList, as rows are compared by index. Adding a
// resource means adding its row at the same position and raising the count of 38 in the tests
// below.
const Resource table[] = {
    Q57_RESOURCE (Q57_LCD_mark_png, "Q57_LCD_mark.png", Kind::rgba, 12, 24, 2),
    Q57_RESOURCE (Q57_LCD_rout1_CLASSIC_png, "Q57_LCD_rout1_CLASSIC.png", Kind::rgba, 219, 140, 1),
    Q57_RESOURCE (Q57_LCD_rout2_REVERB_png, "Q57_LCD_rout2_REVERB.png", Kind::rgba, 219, 140, 1),
    Q57_RESOURCE (Q57_LCD_rout3_PARALLEL_png, "Q57_LCD_rout3_PARALLEL.png", Kind::rgba, 219, 140, 1),
    Q57_RESOURCE (Q57_LCD_rout4_SERIES_png, "Q57_LCD_rout4_SERIES.png", Kind::rgba, 219, 140, 1),
    Q57_RESOURCE (Q57_LCD_rout5_PINGPONG_png, "Q57_LCD_rout5_PINGPONG.png", Kind::rgba, 219, 140, 1),
    Q57_RESOURCE (Q57_LCD_rout6_CRISSX_png, "Q57_LCD_rout6_CRISSX.png", Kind::rgba, 219, 140, 1),
    Q57_RESOURCE (Q57_LED_png, "Q57_LED.png", Kind::rgba, 62, 124, 2),
    Q57_RESOURCE (Q57_button_png, "Q57_button.png", Kind::rgba, 78, 144, 2),
    Q57_RESOURCE (Q57_button_M_png, "Q57_button_M.png", Kind::rgba, 81, 156, 2),
    Q57_RESOURCE (Q57_button_PWR_png, "Q57_button_PWR.png", Kind::rgba, 140, 244, 2),
    Q57_RESOURCE (Q57_button_TRIG_png, "Q57_button_TRIG.png", Kind::rgba, 161, 292, 2),
    Q57_RESOURCE (Q57_knob_BIG_B_png, "Q57_knob_BIG_B.png", Kind::rgba, 105, 492, 4),
    Q57_RESOURCE (Q57_knob_BIG_R_png, "Q57_knob_BIG_R.png", Kind::rgba, 124, 18875, 151),
    Q57_RESOURCE (Q57_knob_BIG_Y_png, "Q57_knob_BIG_Y.png", Kind::rgba, 124, 18875, 151),
    Q57_RESOURCE (Q57_knob_DBL_btm_png, "Q57_knob_DBL_btm.png", Kind::palette, 115, 17365, 151),
    Q57_RESOURCE (Q57_knob_DBL_top_png, "Q57_knob_DBL_top.png", Kind::rgba, 78, 11778, 151),
    Q57_RESOURCE (Q57_knob_MED_png, "Q57_knob_MED.png", Kind::rgba, 87, 13288, 151),
    Q57_RESOURCE (Q57_knob_SML_B_png, "Q57_knob_SML_B.png", Kind::rgba, 45, 4995, 111),
    Q57_RESOURCE (Q57_knob_SML_R_png, "Q57_knob_SML_R.png", Kind::rgba, 45, 4995, 111),
    Q57_RESOURCE (Q57_knob_SML_Y_png, "Q57_knob_SML_Y.png", Kind::rgba, 45, 4995, 111),
    Q57_RESOURCE (Q57_slider_H_R_png, "Q57_slider_H_R.png", Kind::rgba, 72, 78, 1),
    Q57_RESOURCE (Q57_slider_H_Y_png, "Q57_slider_H_Y.png", Kind::rgba, 72, 78, 1),
    Q57_RESOURCE (Q57_slider_SP1K2_png, "Q57_slider_SP1K2.png", Kind::rgba, 164, 147, 1),
    Q57_RESOURCE (Q57_slider_V_B_png, "Q57_slider_V_B.png", Kind::rgba, 76, 81, 1),
    Q57_RESOURCE (Q57_slider_V_G_png, "Q57_slider_V_G.png", Kind::rgba, 76, 81, 1),
    Q57_RESOURCE (Q57_slider_V_R_png, "Q57_slider_V_R.png", Kind::rgba, 76, 81, 1),
    Q57_RESOURCE (Q57_slider_V_W_png, "Q57_slider_V_W.png", Kind::rgba, 76, 81, 1),
    Q57_RESOURCE (Q57_slider_V_Y_png, "Q57_slider_V_Y.png", Kind::rgba, 76, 81, 1),
    Q57_RESOURCE (Q57_switch_B_png, "Q57_switch_B.png", Kind::rgba, 120, 160, 2),
    Q57_RESOURCE (Q57_switch_G_png, "Q57_switch_G.png", Kind::rgba, 120, 160, 2),
    Q57_RESOURCE (Q57_switch_R_png, "Q57_switch_R.png", Kind::rgba, 120, 160, 2),
    Q57_RESOURCE (Q57_switch_Y_png, "Q57_switch_Y.png", Kind::rgba, 120, 160, 2),
    Q57_RESOURCE (_Q57_background_png, "_Q57_background.png", Kind::palette, 2284, 744, 1),
    Q57_RESOURCE (InterRegular_ttf, "Inter-Regular.ttf", Kind::font, 0, 0, 0),
    Q57_RESOURCE (InterSemiBoldItalic_ttf, "Inter-SemiBoldItalic.ttf", Kind::font, 0, 0, 0),
    Q57_RESOURCE (Segment74Gml_otf, "Segment7-4Gml.otf", Kind::font, 0, 0, 0),
    Q57_RESOURCE (VT323Regular_ttf, "VT323-Regular.ttf", Kind::font, 0, 0, 0),
};
#undef Q57_RESOURCE

juce::Image decode (const Resource& r)
{
    return juce::ImageFileFormat::loadFrom (r.data, static_cast<size_t> (r.size));
}

// Goes through the lookup by name instead of the table's pointer. An unknown name gives an invalid
// image, which the caller's isValid check reports.
juce::Image decode (const char* identifier)
{
    int size = 0;
    const char* data = EmbeddedAssets::lookup (identifier, size);
    return data != nullptr ? juce::ImageFileFormat::loadFrom (data, static_cast<size_t> (size)) : juce::Image();
}

juce::uint32 be32 (const char* p)
{
    // Read as unsigned: a plain char of 0x80 or more could be negative and would spread its sign
    // over the higher bytes.
    const auto* u = reinterpret_cast<const unsigned char*> (p);
    // The most significant byte comes first, as in PNG lengths: 00 00 01 2c gives 300.
    return (juce::uint32 (u[0]) << 24) | (juce::uint32 (u[1]) << 16) | (juce::uint32 (u[2]) << 8) | u[3];
}

// The number of palette entries of a PNG (its PLTE chunk), 0 without one.
int paletteEntries (const char* data, int size)
{
    // Chunks begin after the eight signature bytes.
    int at = 8;
    // A chunk's length and type take eight bytes, so the walk stops when fewer are left.
    while (at + 8 <= size)
    {
        const auto length = static_cast<int> (be32 (data + at));
        // An entry is three bytes, red, green and blue: a chunk of 768 bytes holds 256 entries.
        if (std::memcmp (data + at + 4, "PLTE", 4) == 0)
            return length / 3;
        // Besides its data a chunk has four bytes each of length, type and checksum. The 13-byte
        // header chunk at 8 thus leads to the next one at 8 + 12 + 13 = 33.
        at += 12 + length;
    }
    return 0;
}

} // namespace

TEST (EmbeddedAssets, EveryResourceDecodesAtItsSizeFormatAndFrames)
{
    // Stops the test on a different count, because the loop indexes the table and both name lists
    // up to 37.
    ASSERT_EQ (EmbeddedAssets::namedResourceListSize, 38);
    for (int i = 0; i < 38; ++i)
    {
        const auto& r = table[i];
        SCOPED_TRACE (r.identifier);
        EXPECT_STREQ (EmbeddedAssets::namedResourceList[i], r.identifier);
        EXPECT_STREQ (EmbeddedAssets::originalFilenames[i], r.file);
        ASSERT_GT (r.size, 8);
        // Fonts must leave here: they aren't PNGs, and their frame count of 0 would be a division
        // by zero below.
        if (r.kind == Kind::font)
            continue;

        // 8-bit channels; RGBA (6) or palette (3) colour.
        ASSERT_EQ (std::memcmp (r.data, "\x89PNG\r\n\x1a\n", 8), 0);
        // The bit depth is at 24, after the signature (8), the header chunk's length and type (8),
        // the width (4) and the height (4). The colour type is the byte after it.
        EXPECT_EQ (static_cast<int> (static_cast<unsigned char> (r.data[24])), 8);
        EXPECT_EQ (static_cast<int> (static_cast<unsigned char> (r.data[25])), r.kind == Kind::rgba ? 6 : 3);
        if (r.kind == Kind::palette)
        {
            const int entries = paletteEntries (r.data, r.size);
            // Up to 16 colours would fit 4-bit indices; an 8-bit index reaches at most 256.
            EXPECT_GT (entries, 16);
            EXPECT_LE (entries, 256);
        }

        const auto image = decode (r);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), r.width);
        EXPECT_EQ (image.getHeight(), r.height);
        // Frames stacked top to bottom, dividing the height exactly, each
        // with something drawn in it.
        ASSERT_EQ (r.height % r.frames, 0);
        const int frameHeight = r.height / r.frames;
        // Long strips are sampled: 151 frames give a step of 21 and so frames 0, 21, up to 147.
        // With fewer than seven frames the division gives 0, and max keeps the step at 1 so that
        // the loop advances.
        for (int f = 0; f < r.frames; f += std::max (1, r.frames / 7))
        {
            const auto frame = image.getClippedImage ({ 0, f * frameHeight, r.width, frameHeight });
            // Every second pixel in both directions is tried until one has an alpha above 24;
            // fainter traces don't count as drawn.
            bool drawn = false;
            for (int y = 0; y < frameHeight && ! drawn; y += 2)
                for (int x = 0; x < r.width && ! drawn; x += 2)
                    drawn = frame.getPixelAt (x, y).getAlpha() > 24;
            EXPECT_TRUE (drawn) << "frame " << f;
        }
    }
}

TEST (EmbeddedAssets, FrameSizesAreThoseThePanelCutsBy)
{
    struct Case
    {
        const char* identifier;
        int frames, frameWidth, frameHeight;
    };
    const Case cases[] = {
        { "Q57_knob_BIG_R_png", 151, 124, 125 },
        { "Q57_knob_BIG_Y_png", 151, 124, 125 },
        { "Q57_knob_MED_png", 151, 87, 88 },
        { "Q57_knob_DBL_btm_png", 151, 115, 115 },
        { "Q57_knob_DBL_top_png", 151, 78, 78 },
        { "Q57_knob_SML_B_png", 111, 45, 45 },
        { "Q57_knob_SML_R_png", 111, 45, 45 },
        { "Q57_knob_SML_Y_png", 111, 45, 45 },
        { "Q57_knob_BIG_B_png", 4, 105, 123 },
        { "Q57_button_png", 2, 78, 72 },
        { "Q57_button_PWR_png", 2, 140, 122 },
        { "Q57_button_M_png", 2, 81, 78 },
        { "Q57_switch_B_png", 2, 120, 80 },
        { "Q57_button_TRIG_png", 2, 161, 146 },
        { "Q57_LED_png", 2, 62, 62 },
        { "Q57_LCD_mark_png", 2, 12, 12 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.identifier);
        const auto image = decode (c.identifier);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), c.frameWidth);
        EXPECT_EQ (image.getHeight() / c.frames, c.frameHeight);
        // The integer division above drops a remainder: a height of 18876 would also give 125 for
        // 151 frames. Only this check would notice the extra row.
        EXPECT_EQ (image.getHeight() % c.frames, 0);
    }
}

TEST (EmbeddedAssets, LookupsByName)
{
    // A value no failed lookup should leave behind: it shows that the lookup writes 0 itself. It
    // is set again before each call, since the previous one has already cleared it.
    int size = 123;
    EXPECT_EQ (EmbeddedAssets::lookup ("", size), nullptr);
    EXPECT_EQ (size, 0);
    size = 123;
    // The real identifier starts with an underscore, so this near miss shows that names must match
    // in full.
    EXPECT_EQ (EmbeddedAssets::lookup ("Q57_background_png", size), nullptr);
    EXPECT_EQ (size, 0);
    size = 123;
    EXPECT_EQ (EmbeddedAssets::lookup (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);

    EXPECT_STREQ (EmbeddedAssets::sourceFilename ("_Q57_background_png"), "_Q57_background.png");
    EXPECT_STREQ (EmbeddedAssets::sourceFilename ("Segment74Gml_otf"), "Segment7-4Gml.otf");
    // The search goes by identifier only; the file name, with its dot, isn't accepted.
    EXPECT_EQ (EmbeddedAssets::sourceFilename ("_Q57_background.png"), nullptr);
    EXPECT_EQ (EmbeddedAssets::sourceFilename (""), nullptr);
    EXPECT_EQ (EmbeddedAssets::sourceFilename (nullptr), nullptr);

    // Every identifier finds its own bytes; the 38 hashes (h = 31 h + c) differ.
    std::set<juce::uint32> hashes;
    for (const auto& r : table)
    {
        SCOPED_TRACE (r.identifier);
        // Compares addresses, not contents, so two resources with equal bytes couldn't be mistaken
        // for each other.
        EXPECT_EQ (EmbeddedAssets::lookup (r.identifier, size), r.data);
        EXPECT_EQ (size, r.size);
        EXPECT_STREQ (EmbeddedAssets::sourceFilename (r.identifier), r.file);
        // Unsigned arithmetic wraps at 32 bits without harm: "ab" gives 31 * 97 + 98 = 3105, and
        // long names simply overflow. The set drops duplicates, so a collision would leave fewer
        // than 38 entries.
        juce::uint32 h = 0;
        for (const char* p = r.identifier; *p != 0; ++p)
            h = 31u * h + static_cast<juce::uint32> (*p);
        hashes.insert (h);
    }
    EXPECT_EQ (hashes.size(), 38u);
}

TEST (EmbeddedAssets, SubstituteFontsAreTheInstalledFiles)
{
    struct Case
    {
        const char* identifier;
        const char* installed;
        const char* signature;
    };
    // The signature tells the real format, which the identifier's ending does not: both Inter
    // faces start with OTTO, the mark of OpenType with CFF outlines, although they are named _ttf,
    // while Segment74Gml_otf holds a TrueType file.
    const Case cases[] = {
        { "InterRegular_ttf", "/usr/share/fonts/opentype/inter/Inter-Regular.otf", "OTTO" },
        { "InterSemiBoldItalic_ttf", "/usr/share/fonts/opentype/inter/Inter-SemiBoldItalic.otf", "OTTO" },
        { "Segment74Gml_otf", "/usr/share/fonts/truetype/dseg/DSEG7Classic-Regular.ttf", "\x00\x01\x00\x00" },
        { "VT323Regular_ttf", "/usr/share/fonts/truetype/3270/3270-Regular.ttf", "\x00\x01\x00\x00" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.identifier);
        int size = 0;
        const char* data = EmbeddedAssets::lookup (c.identifier, size);
        ASSERT_NE (data, nullptr);
        // Compared as four raw bytes, because the TrueType signature begins with a zero byte and a
        // string comparison would end there.
        EXPECT_EQ (std::memcmp (data, c.signature, 4), 0);
        juce::MemoryBlock installed;
        // A font that isn't installed at this path fails the test here, before its empty block is
        // compared.
        ASSERT_TRUE (juce::File (c.installed).loadFileAsData (installed));
        EXPECT_EQ (static_cast<size_t> (size), installed.getSize());
        EXPECT_EQ (std::memcmp (data, installed.getData(), installed.getSize()), 0);
        // A face JUCE can make a typeface of.
        EXPECT_NE (juce::Typeface::createSystemTypefaceFor (data, static_cast<size_t> (size)), nullptr);
    }
}
