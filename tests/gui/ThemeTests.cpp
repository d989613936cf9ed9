// The editor theme: its ramp and level colours, font sizes and listeners,
// and the look-and-feel built on it (colours, default face, slider drawing).

#include "LookTestSupport.h"
#include "panel/FontHelper.h"
#include "panel/theme/CathodexLookAndFeel.h"
#include "panel/theme/CathodexTheme.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using looktest::near;

// One row of the level table: an input level and the packed alpha, red, green, blue value expected
// for it. The test compares all 32 bits exactly, so the ff alpha of each row is part of the
// expectation.
struct LevelCase
{
    float level;
    juce::uint32 argb;
};

// Empty because the fixture only ties LevelCase to the parameterised test, which reads the current
// row through GetParam().
class ThemeLevel : public ::testing::TestWithParam<LevelCase>
{
};

TEST_P (ThemeLevel, ColourOfTheLevel)
{
    const CathodexTheme theme;
    // The rows hold levels below 0.18 to the lowest colour, and 0.9 and 1.0 to the colour of 0.85.
    // Level 0.95 lies between those two yet has its own colour, so a plain clamp at the top would
    // fail its row.
    EXPECT_EQ (theme.levelColour (GetParam().level).getARGB(), GetParam().argb) << GetParam().level;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Stops, ThemeLevel, ::testing::Values (
    LevelCase { 0.95f, 0xffc8e4fau },
    LevelCase { std::nextafter (0.95f, 1.0f), 0xffc8e4fau }, // within float rounding
    LevelCase { 0.9f, 0xff9fd0f2u },
    LevelCase { 1.0f, 0xff9fd0f2u },
    LevelCase { 0.0f, 0xff14384fu },
    LevelCase { -3.0f, 0xff14384fu },
    LevelCase { 0.18f, 0xff14384fu },
    LevelCase { 0.3f, 0xff1a5f94u },
    LevelCase { 0.4f, 0xff2b77b6u },
    LevelCase { 0.55f, 0xff3a8fd8u },
    LevelCase { 0.7f, 0xff6fb4e8u },
    LevelCase { 0.85f, 0xff9fd0f2u }));
// clang-format on

TEST (Theme, RampInterpolatesBetweenStops)
{
    const CathodexTheme theme;
    // 0.35 is midway between the stops 0.3 and 0.4. Red is then (26 + 43) / 2 = 34.5, and the
    // tolerance of 1 accepts rounding either way.
    const auto half = theme.levelColour (0.35f);
    EXPECT_NEAR (half.getRed(), (0x1a + 0x2b) / 2.0, 1.0);
    EXPECT_NEAR (half.getGreen(), (0x5f + 0x77) / 2.0, 1.0);
    EXPECT_NEAR (half.getBlue(), (0x94 + 0xb6) / 2.0, 1.0);
    EXPECT_EQ (half.getAlpha(), 255);

    // A quarter of the way from 0.55 to 0.70.
    const auto quarter = theme.rampColour (0.5875f);
    // 0.5875 is 0.55 + 0.25 x 0.15. Red becomes 58 + 53 x 0.25 = 71.25 and blue 216 + 16 x 0.25 =
    // 220.
    EXPECT_NEAR (quarter.getRed(), 0x3a + (0x6f - 0x3a) * 0.25, 1.0);
    EXPECT_NEAR (quarter.getBlue(), 0xd8 + (0xe8 - 0xd8) * 0.25, 1.0);
    // 0.95 is a level of its own only in levelColour.
    EXPECT_EQ (theme.rampColour (0.95f).getARGB(), 0xff9fd0f2u);
}

TEST (Theme, BaseFontsAndListeners)
{
    CathodexTheme theme;
    EXPECT_EQ (theme.getBaseColour().getARGB(), 0xff0a0800u);
    // The requested size is scaled twice: 12 x 1.15 x 1.18 = 16.284.
    EXPECT_NEAR (theme.makeFont (12.0f).getHeight(), 16.2840f, 1.0e-3);
    EXPECT_FLOAT_EQ (theme.makeFont (20.0f).getHeight(), (20.0f * 1.15f) * 1.18f);
    // The theme may have no typeface of its own, in which case the font's face is not checked.
    if (theme.getTypeface() != nullptr)
    {
        EXPECT_EQ (theme.makeFont (12.0f).getTypefacePtr(), theme.getTypeface());
    }

    struct Counter : CathodexTheme::Listener
    {
        void themeChanged() override { ++calls; }
        int calls = 0;
    } counter;
    theme.addListener (&counter);
    theme.addListener (&counter);
    theme.removeListener (&counter);
    // The listener must be unregistered by here, because it is declared after the theme and so is
    // destroyed first.
    theme.removeListener (&counter);
}

//==============================================================================
class ThemeLook : public ::testing::Test
{
protected:
    // Each test gets a fresh theme, which outlives the look built from it inside the test body.
    CathodexTheme theme;
};

TEST_F (ThemeLook, AppliesTheThemeColours)
{
    // JUCE components and looks belong to the message thread, so they are created, used and
    // destroyed within the lambda.
    q57test::onMessageThread ([this] {
        CathodexLookAndFeel look (theme);
        const auto base = theme.getBaseColour();
        EXPECT_EQ (look.findColour (juce::ResizableWindow::backgroundColourId), base);
        EXPECT_EQ (look.findColour (juce::DocumentWindow::textColourId), theme.levelColour (0.7f));
        EXPECT_EQ (look.findColour (juce::Label::textColourId), theme.levelColour (0.7f));
        // Zero means fully transparent, so a label lets whatever is behind it show through.
        EXPECT_EQ (look.findColour (juce::Label::backgroundColourId).getARGB(), 0u);
        EXPECT_EQ (look.findColour (juce::TextButton::buttonColourId), base);
        EXPECT_EQ (look.findColour (juce::TextButton::textColourOffId), theme.levelColour (0.7f));
        EXPECT_EQ (look.findColour (juce::TextButton::textColourOnId), theme.levelColour (0.85f));
        EXPECT_EQ (look.findColour (juce::Slider::textBoxTextColourId), theme.levelColour (0.7f));
        EXPECT_EQ (look.findColour (juce::Slider::textBoxBackgroundColourId), base);
        EXPECT_EQ (look.findColour (juce::Slider::textBoxOutlineColourId), theme.levelColour (0.3f));

        juce::TextButton tall, short_;
        EXPECT_FLOAT_EQ (look.getTextButtonFont (tall, 60).getHeight(), theme.makeFont (12.0f).getHeight());
        // The font height stays the same for a 10 px button as for a 60 px one.
        EXPECT_FLOAT_EQ (look.getTextButtonFont (short_, 10).getHeight(), theme.makeFont (12.0f).getHeight());

        if (theme.getTypeface() != nullptr)
        {
            // Asks for the default sans-serif by name, the case in which the look must substitute
            // the theme's face.
            const juce::Font sans (juce::Font::getDefaultSansSerifFontName(), 14.0f, juce::Font::plain);
            EXPECT_EQ (look.getTypefaceForFont (sans), theme.getTypeface());
        }
    });
}

TEST_F (ThemeLook, RotarySliderRingAndDot)
{
    q57test::onMessageThread ([this] {
        CathodexLookAndFeel look (theme);
        // 40 x 60: ring of radius 16 about (20, 30), dot of radius 2.4.
        auto image = looktest::blankImage (40, 60);
        {
            // The inner scope ends the drawing context before any pixel is read.
            juce::Graphics g (image);
            juce::Slider slider;
            // Position 0 puts the pointer at the start angle, 0, which JUCE measures clockwise
            // from twelve o'clock. The arc's range ends at a quarter turn, leaving the left side
            // as plain ring.
            look.drawRotarySlider (g, 0, 0, 40, 60, 0.0f, 0.0f, juce::MathConstants<float>::halfPi, slider);
        }
        const auto ring = theme.levelColour (0.18f);
        // The left side of the ring (outside the arc) in the ring colour.
        EXPECT_PRED3 (near, image.getPixelAt (4, 30).withAlpha (1.0f), ring, 20);
        // The colour check above forces full alpha and so ignores coverage; this one proves that
        // the ring was really painted there.
        EXPECT_GT (image.getPixelAt (4, 30).getAlpha(), 120);
        EXPECT_EQ (image.getPixelAt (1, 30).getAlpha(), 0) << "radius 16, not 20";
        // The pointer at angle 0 runs straight up in the brightest colour.
        EXPECT_PRED3 (near, image.getPixelAt (20, 22), theme.levelColour (0.85f), 12);
        // Dot of radius 2.4: solid at the centre, nothing 4 px to the side.
        EXPECT_PRED3 (near, image.getPixelAt (20, 30), theme.levelColour (0.85f), 4);
        EXPECT_EQ (image.getPixelAt (24, 31).getAlpha(), 0);
    });
}

TEST_F (ThemeLook, HorizontalSliderBarFromTheCentre)
{
    q57test::onMessageThread ([this] {
        CathodexLookAndFeel look (theme);
        juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
        auto draw = [&] (float position) {
            auto image = looktest::blankImage (200, 20);
            juce::Graphics g (image);
            // The position is in pixels along a range of 0 to 200, so the centre lies at 100.
            look.drawLinearSlider (g, 0, 0, 200, 20, position, 0.0f, 200.0f, juce::Slider::LinearHorizontal, slider);
            return image;
        };
        const auto track = theme.levelColour (0.3f), bar = theme.levelColour (0.7f);

        const auto centred = draw (100.0f);
        EXPECT_PRED3 (near, centred.getPixelAt (60, 10).withAlpha (1.0f), track, 12) << "no value bar at the centre";
        // At 160 the bar covers x from 100 to 160: 130 falls inside it, while 60 on the other side
        // of the centre still shows track.
        const auto right = draw (160.0f);
        EXPECT_PRED3 (near, right.getPixelAt (130, 10).withAlpha (1.0f), bar, 40) << "bar from the centre to the thumb";
        EXPECT_PRED3 (near, right.getPixelAt (60, 10).withAlpha (1.0f), track, 12) << "track beyond it";
        // The thumb: 5 px wide over the middle 8 rows, 1.5 px over the full height less 2.
        EXPECT_PRED3 (near, right.getPixelAt (159, 8), theme.levelColour (0.85f), 4);
        // x = 158 is within the 5 px part of the thumb, but row 3 is above its middle 8 rows and
        // the column is outside the 1.5 px line.
        EXPECT_EQ (right.getPixelAt (158, 3).getAlpha(), 0);
        // The thin line covers this pixel only partly, hence a lower bound on alpha instead of an
        // exact colour.
        EXPECT_GT (right.getPixelAt (160, 2).getAlpha(), 100);
    });
}

TEST_F (ThemeLook, VerticalSliderDrawnAsTheStandardLook)
{
    q57test::onMessageThread ([this] {
        CathodexLookAndFeel look (theme);
        juce::LookAndFeel_V4 standard;
        // The slider is attached to neither look, so colours it looks up itself are the same in
        // both drawings and the comparison is about the drawing code.
        juce::Slider slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
        slider.setBounds (0, 0, 30, 120);
        auto draw = [&] (juce::LookAndFeel& laf) {
            auto image = looktest::blankImage (30, 120);
            juce::Graphics g (image);
            laf.drawLinearSlider (g, 0, 0, 30, 120, 50.0f, 0.0f, 120.0f, juce::Slider::LinearVertical, slider);
            return image;
        };
        const auto ours = draw (look), theirs = draw (standard);
        // Samples a grid of 18 rows by 10 columns. ASSERT leaves the lambda at the first mismatch,
        // so one difference does not produce a flood of failures.
        for (int y = 0; y < 120; y += 7)
            for (int x = 0; x < 30; x += 3)
                ASSERT_EQ (ours.getPixelAt (x, y), theirs.getPixelAt (x, y)) << x << "," << y;
    });
}
} // namespace
