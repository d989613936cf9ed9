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
enum class Kind
{
    rgba,
    palette,
    font
};

struct Resource
{
    const char* identifier;
    const char* file;
    const char* data;
    int size;
    Kind kind;
    int width, height, frames;
};

#define Q57_RESOURCE(id, file, kind, w, h, frames) \
  { \
#    id, file, EmbeddedAssets::id, EmbeddedAssets::id##Size, kind, w, h, frames \
  }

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

juce::Image decode (const char* identifier)
{
    int size = 0;
    const char* data = EmbeddedAssets::lookup (identifier, size);
    return data != nullptr ? juce::ImageFileFormat::loadFrom (data, static_cast<size_t> (size)) : juce::Image();
}

juce::uint32 be32 (const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*> (p);
    return (juce::uint32 (u[0]) << 24) | (juce::uint32 (u[1]) << 16) | (juce::uint32 (u[2]) << 8) | u[3];
}

// The number of palette entries of a PNG (its PLTE chunk), 0 without one.
int paletteEntries (const char* data, int size)
{
    int at = 8;
    while (at + 8 <= size)
    {
        const auto length = static_cast<int> (be32 (data + at));
        if (std::memcmp (data + at + 4, "PLTE", 4) == 0)
            return length / 3;
        at += 12 + length;
    }
    return 0;
}

} // namespace

TEST (EmbeddedAssets, EveryResourceDecodesAtItsSizeFormatAndFrames)
{
    ASSERT_EQ (EmbeddedAssets::namedResourceListSize, 38);
    for (int i = 0; i < 38; ++i)
    {
        const auto& r = table[i];
        SCOPED_TRACE (r.identifier);
        EXPECT_STREQ (EmbeddedAssets::namedResourceList[i], r.identifier);
        EXPECT_STREQ (EmbeddedAssets::originalFilenames[i], r.file);
        ASSERT_GT (r.size, 8);
        if (r.kind == Kind::font)
            continue;

        // 8-bit channels; RGBA (6) or palette (3) colour.
        ASSERT_EQ (std::memcmp (r.data, "\x89PNG\r\n\x1a\n", 8), 0);
        EXPECT_EQ (static_cast<int> (static_cast<unsigned char> (r.data[24])), 8);
        EXPECT_EQ (static_cast<int> (static_cast<unsigned char> (r.data[25])), r.kind == Kind::rgba ? 6 : 3);
        if (r.kind == Kind::palette)
        {
            const int entries = paletteEntries (r.data, r.size);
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
        for (int f = 0; f < r.frames; f += std::max (1, r.frames / 7))
        {
            const auto frame = image.getClippedImage ({ 0, f * frameHeight, r.width, frameHeight });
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
        EXPECT_EQ (image.getHeight() % c.frames, 0);
    }
}

TEST (EmbeddedAssets, LookupsByName)
{
    int size = 123;
    EXPECT_EQ (EmbeddedAssets::lookup ("", size), nullptr);
    EXPECT_EQ (size, 0);
    size = 123;
    EXPECT_EQ (EmbeddedAssets::lookup ("Q57_background_png", size), nullptr);
    EXPECT_EQ (size, 0);
    size = 123;
    EXPECT_EQ (EmbeddedAssets::lookup (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);

    EXPECT_STREQ (EmbeddedAssets::sourceFilename ("_Q57_background_png"), "_Q57_background.png");
    EXPECT_STREQ (EmbeddedAssets::sourceFilename ("Segment74Gml_otf"), "Segment7-4Gml.otf");
    EXPECT_EQ (EmbeddedAssets::sourceFilename ("_Q57_background.png"), nullptr);
    EXPECT_EQ (EmbeddedAssets::sourceFilename (""), nullptr);
    EXPECT_EQ (EmbeddedAssets::sourceFilename (nullptr), nullptr);

    // Every identifier finds its own bytes; the 38 hashes (h = 31 h + c) differ.
    std::set<juce::uint32> hashes;
    for (const auto& r : table)
    {
        SCOPED_TRACE (r.identifier);
        EXPECT_EQ (EmbeddedAssets::lookup (r.identifier, size), r.data);
        EXPECT_EQ (size, r.size);
        EXPECT_STREQ (EmbeddedAssets::sourceFilename (r.identifier), r.file);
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
        EXPECT_EQ (std::memcmp (data, c.signature, 4), 0);
        juce::MemoryBlock installed;
        ASSERT_TRUE (juce::File (c.installed).loadFileAsData (installed));
        EXPECT_EQ (static_cast<size_t> (size), installed.getSize());
        EXPECT_EQ (std::memcmp (data, installed.getData(), installed.getSize()), 0);
        // A face JUCE can make a typeface of.
        EXPECT_NE (juce::Typeface::createSystemTypefaceFor (data, static_cast<size_t> (size)), nullptr);
    }
}

//==============================================================================
// The artwork's geometry: what the panel's looks and widgets rely on.
namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

struct Arc
{
    float start, end;
};
// The arcs the panel gives its knobs: the slider's default, VCO RATE's and
// DELAY MULTIPLY's.
constexpr Arc defaultArc { 1.2f * pi, 2.8f * pi };
constexpr Arc rateArc { 3.665191650390625f, 8.901179313659668f };
constexpr Arc multiplyArc { 5.383185386657715f, 7.183185577392578f };

juce::Colour pixel (const juce::Image& image, juce::Point<float> c, float radius, float angle, int yOffset)
{
    const int x = juce::roundToInt (c.x + radius * std::sin (angle));
    const int y = juce::roundToInt (c.y - radius * std::cos (angle));
    return image.getPixelAt (x, y + yOffset);
}

int whiteness (juce::Colour c)
{
    return std::min ({ c.getRed(), c.getGreen(), c.getBlue() }) * c.getAlpha() / 255;
}

int bright (juce::Colour c)
{
    return std::max ({ c.getRed(), c.getGreen(), c.getBlue() }) * c.getAlpha() / 255;
}

// Pixels of the box brighter than the plate (printed legends).
int inkIn (const juce::Image& image, juce::Rectangle<int> box)
{
    int count = 0;
    for (int y = box.getY(); y < box.getBottom(); ++y)
        for (int x = box.getX(); x < box.getRight(); ++x)
            count += bright (image.getPixelAt (x, y)) > 150 ? 1 : 0;
    return count;
}
} // namespace

TEST (PanelArtwork, KnobFramesShowThePointerAtTheirFramesAngle)
{
    // Frame i of n sits at start + i / (n - 1) (end - start): the frame the
    // slider look picks for that position. A white pointer there, not on the
    // opposite side (DELAY ADJUST's pointer is dark on a bright cap).
    struct Case
    {
        const char* identifier;
        int frames;
        Arc arc;
        float radius;
        bool darkPointer;
    };
    const Case cases[] = {
        { "Q57_knob_BIG_R_png", 151, defaultArc, 22.0f, false },
        { "Q57_knob_BIG_Y_png", 151, defaultArc, 22.0f, false },
        { "Q57_knob_DBL_top_png", 151, defaultArc, 12.0f, false },
        { "Q57_knob_DBL_btm_png", 151, rateArc, 45.0f, false },
        { "Q57_knob_MED_png", 151, defaultArc, 15.0f, true },
        { "Q57_knob_SML_B_png", 111, defaultArc, 7.0f, false },
        { "Q57_knob_SML_R_png", 111, defaultArc, 7.0f, false },
        { "Q57_knob_SML_Y_png", 111, defaultArc, 7.0f, false },
        { "Q57_knob_BIG_B_png", 4, multiplyArc, 30.0f, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.identifier);
        const auto strip = decode (c.identifier);
        ASSERT_TRUE (strip.isValid());
        const int h = strip.getHeight() / c.frames;
        const juce::Point<float> centre (strip.getWidth() / 2.0f, h / 2.0f);
        for (int i : { 0, c.frames / 3, c.frames / 2, (2 * c.frames) / 3, c.frames - 1 })
        {
            SCOPED_TRACE (i);
            const float angle = c.arc.start + static_cast<float> (i) / static_cast<float> (c.frames - 1) * (c.arc.end - c.arc.start);
            const auto on = pixel (strip, centre, c.radius, angle, i * h);
            const auto opposite = pixel (strip, centre, c.radius, angle + pi, i * h);
            if (c.darkPointer)
            {
                EXPECT_LT (bright (on), 90);
                EXPECT_GT (bright (opposite), 110);
            }
            else
            {
                EXPECT_GT (whiteness (on), 200);
                EXPECT_LT (whiteness (opposite), 170);
            }
        }
    }
}

TEST (PanelArtwork, CapsHaveTheirIndexLineOnTheAnchor)
{
    struct Case
    {
        const char* identifier;
        int x, y;          // the anchor's pixel
        int across, along; // half the cap's width across the slot, a step along the line
        bool vertical;     // the slot runs up and down
    };
    const Case cases[] = {
        { "Q57_slider_V_B_png", 51, 32, 17, 12, true },
        { "Q57_slider_V_G_png", 51, 32, 17, 12, true },
        { "Q57_slider_V_R_png", 51, 32, 17, 12, true },
        { "Q57_slider_V_Y_png", 51, 32, 17, 12, true },
        { "Q57_slider_V_W_png", 51, 32, 17, 12, true },
        { "Q57_slider_SP1K2_png", 108, 44, 24, 18, true },
        { "Q57_slider_H_R_png", 48, 29, 12, 10, false },
        { "Q57_slider_H_Y_png", 48, 29, 12, 10, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.identifier);
        const auto cap = decode (c.identifier);
        ASSERT_TRUE (cap.isValid());
        // The white index line runs through the anchor, across the slot.
        EXPECT_GT (whiteness (cap.getPixelAt (c.x, c.y)), 200);
        const int dx = c.vertical ? c.along : 0, dy = c.vertical ? 0 : c.along;
        EXPECT_GT (whiteness (cap.getPixelAt (c.x - dx, c.y - dy)), 200);
        EXPECT_GT (whiteness (cap.getPixelAt (c.x + dx, c.y + dy)), 200);
        // The body is centred on the anchor: opaque on both sides of it.
        const int ax = c.vertical ? c.across : 0, ay = c.vertical ? 0 : c.across;
        EXPECT_EQ (cap.getPixelAt (c.x - ax, c.y - ay + (c.vertical ? 6 : 0)).getAlpha(), 255);
        EXPECT_EQ (cap.getPixelAt (c.x + ax, c.y + ay + (c.vertical ? 6 : 0)).getAlpha(), 255);
    }
}

TEST (PanelArtwork, TwoStateImagesKeepTheirPartsInPlace)
{
    const auto key = decode ("Q57_button_png");
    ASSERT_TRUE (key.isValid());
    for (int half = 0; half < 2; ++half)
    {
        SCOPED_TRACE (half);
        // The algorithm grid lays the key 43 rows apart: below row 46 of
        // each half nothing may be drawn, or one row paints over the next.
        for (int y = 47; y < 72; ++y)
            for (int x = 0; x < 78; ++x)
                ASSERT_LE (key.getPixelAt (x, half * 72 + y).getAlpha(), 8) << x << ", " << y;
        EXPECT_EQ (key.getPixelAt (53, half * 72 + 25).getAlpha(), 255);
    }
    // The pressed key (second half) is lit: brighter than the released one.
    EXPECT_GT (bright (key.getPixelAt (53, 72 + 25)), bright (key.getPixelAt (53, 25)));

    // Lever switches: the PHASE column overlaps them by 26 rows, so their
    // lower rows stay clear; the lever's tip moves between the halves.
    for (const char* id : { "Q57_switch_B_png", "Q57_switch_G_png", "Q57_switch_R_png", "Q57_switch_Y_png" })
    {
        SCOPED_TRACE (id);
        const auto sw = decode (id);
        ASSERT_TRUE (sw.isValid());
        for (int half = 0; half < 2; ++half)
        {
            for (int y = 60; y < 80; ++y)
                for (int x = 0; x < 120; ++x)
                    ASSERT_LE (sw.getPixelAt (x, half * 80 + y).getAlpha(), 8) << x << ", " << y;
            EXPECT_EQ (sw.getPixelAt (75, half * 80 + 30).getAlpha(), 255);
        }
        // Tip up in the second state, down in the first.
        EXPECT_GT (bright (sw.getPixelAt (75, 80 + 12)) - bright (sw.getPixelAt (75, 12)), 40);
        EXPECT_GT (bright (sw.getPixelAt (75, 48)) - bright (sw.getPixelAt (75, 80 + 48)), 40);
    }

    // Keys and the pad are opaque where the panel takes their clicks.
    struct Centre
    {
        const char* identifier;
        int x, y, halfHeight;
    };
    for (const auto& c : { Centre { "Q57_button_PWR_png", 80, 56, 122 }, Centre { "Q57_button_M_png", 45, 35, 78 },
                           Centre { "Q57_button_TRIG_png", 103, 57, 146 } })
    {
        SCOPED_TRACE (c.identifier);
        const auto image = decode (c.identifier);
        EXPECT_EQ (image.getPixelAt (c.x, c.y).getAlpha(), 255);
        EXPECT_EQ (image.getPixelAt (c.x, c.halfHeight + c.y).getAlpha(), 255);
    }
}

TEST (PanelArtwork, LampsAreRedSoTheirAmberCanBeDerived)
{
    const auto led = decode ("Q57_LED_png");
    ASSERT_TRUE (led.isValid());
    const auto lit = led.getPixelAt (31, 62 + 33);
    EXPECT_GT (lit.getRed(), 200);
    // The panel lifts green to 0.62 red for amber: only a red lamp changes.
    EXPECT_LT (lit.getGreen(), static_cast<int> (lit.getRed() * 0.62f));
    EXPECT_LT (lit.getBlue(), lit.getRed() / 2);
    EXPECT_LT (bright (led.getPixelAt (31, 33)), bright (lit) / 2);

    const auto mark = decode ("Q57_LCD_mark_png");
    ASSERT_TRUE (mark.isValid());
    EXPECT_GT (bright (mark.getPixelAt (5, 12 + 6)), bright (mark.getPixelAt (5, 6)) + 100);
}

TEST (PanelArtwork, RoutingChartsLetTheGlowThroughTheirTapWindowsOnly)
{
    struct Case
    {
        const char* identifier;
        juce::Rectangle<int> a, b;
    };
    const Case cases[] = {
        { "Q57_LCD_rout1_CLASSIC_png", { 80, 55, 32, 22 }, { 80, 87, 32, 22 } },
        { "Q57_LCD_rout2_REVERB_png", { 70, 55, 32, 22 }, { 70, 87, 32, 22 } },
        { "Q57_LCD_rout3_PARALLEL_png", { 88, 55, 33, 22 }, { 88, 87, 33, 22 } },
        { "Q57_LCD_rout4_SERIES_png", { 67, 71, 33, 22 }, { 121, 71, 33, 22 } },
        { "Q57_LCD_rout5_PINGPONG_png", { 86, 55, 33, 22 }, { 86, 89, 33, 22 } },
        { "Q57_LCD_rout6_CRISSX_png", { 87, 55, 33, 22 }, { 87, 89, 33, 22 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.identifier);
        const auto chart = decode (c.identifier);
        ASSERT_TRUE (chart.isValid());
        for (const auto& window : { c.a, c.b })
        {
            const auto inside = chart.getPixelAt (window.getX() + 4, window.getY() + 4).getAlpha();
            EXPECT_GT (inside, 20);
            EXPECT_LT (inside, 200);
        }
        for (const auto& p : { juce::Point<int> (2, 2), juce::Point<int> (216, 137), juce::Point<int> (110, 130) })
            EXPECT_EQ (chart.getPixelAt (p.x, p.y).getAlpha(), 255);
    }
}

TEST (PanelArtwork, TheFaceplateCarriesTheLegendsAndLeavesThePanelsOwnPlacesClear)
{
    const auto face = decode ("_Q57_background_png");
    ASSERT_TRUE (face.isValid());
    for (int y = 0; y < 744; y += 31)
        for (int x = 0; x < 2284; x += 37)
            ASSERT_EQ (face.getPixelAt (x, y).getAlpha(), 255);

    // Printed: the value rows of the labelled knobs carry their names, the
    // nine scale legends sit in their boxes, the marks' legends beside them.
    const juce::Rectangle<int> printed[] = {
        { 438, 455, 124, 26 },  // DELAY A
        { 438, 605, 124, 26 },  // DELAY B
        { 1401, 573, 105, 26 }, // DELAY MULTIPLY
        { 697, 425, 46, 24 },
        { 732, 317, 70, 24 },
        { 792, 425, 40, 24 }, // ADJUST scale
        { 690, 609, 56, 24 },
        { 802, 609, 56, 24 }, // RATE scale
        { 1366, 432, 36, 24 },
        { 1404, 407, 36, 24 },
        { 1468, 407, 36, 24 },
        { 1508, 432, 36, 24 }, // 1X .. 8X
        { 1412, 128, 60, 56 }, // HOLD PRIME UNCAL
        { 1651, 122, 70, 24 },
        { 1799, 208, 100, 24 }, // CLASSIC, CRISS-X
    };
    for (const auto& box : printed)
        EXPECT_GT (inkIn (face, box), 12) << box.toString();

    // Clear: the three legends the panel paints itself, and the help strip.
    const juce::Rectangle<int> clear[] = {
        { 850, 21, 136, 28 },
        { 1180, 21, 151, 28 },
        { 1600, 21, 96, 28 },
        { 109, 697, 2057, 42 },
    };
    for (const auto& box : clear)
        EXPECT_EQ (inkIn (face, box), 0) << box.toString();
}
