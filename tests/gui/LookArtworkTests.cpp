// The looks with their artwork: strips cut into frames that share pixels,
// the embedded strips, caps and key images handed to the looks with their
// sizes and modes, the right frame drawn for a value (its pointer at the
// value's angle), caps drawn at their anchors.

#include "LookTestSupport.h"
#include "panel/Colours.h"
#include "panel/looks/LookArtwork.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
namespace c = q57::colours;
using LAFs::ButtonLAF;
using LAFs::KeyArt;
using LAFs::KnobArt;
using LAFs::SliderLAF;

TEST (LookArtwork, StripsAreCutTopDownIntoSharedFrames)
{
    q57test::onMessageThread ([] {
        // Five frames of 7 rows plus 3 spare rows: 38 / 5 rounds down to 7, and the remainder must
        // not end up in a frame.
        auto strip = looktest::blankImage (10, 5 * 7 + 3);
        for (int i = 0; i < 5; ++i)
            strip.clear ({ 0, i * 7, 10, 7 }, juce::Colour ((juce::uint8) (i * 40), 0, 0));

        const auto frames = LAFs::cutStrip (strip, 5);
        ASSERT_EQ (frames.size(), 5);
        for (int i = 0; i < 5; ++i)
        {
            EXPECT_EQ (frames[i].getBounds(), juce::Rectangle<int> (0, 0, 10, 7));
            // Red is i * 40 throughout frame i, so the colour tells which frame a pixel came from.
            // Checking rows 0 and 6, the first and last, catches a cut that is off by one row.
            EXPECT_EQ (frames[i].getPixelAt (3, 0).getRed(), i * 40);
            EXPECT_EQ (frames[i].getPixelAt (3, 6).getRed(), i * 40);
        }
        // No copies: a change to the strip shows in its frame.
        strip.setPixelAt (2, 2 * 7 + 3, c::kWhite);
        // Row 17 of the strip is row 3 of frame 2, since 17 = 2 * 7 + 3.
        EXPECT_EQ (frames[2].getPixelAt (2, 3), c::kWhite);

        // A null image or a frame count of zero gives an empty array, so callers can test for
        // missing artwork by the array's size.
        EXPECT_TRUE (LAFs::cutStrip ({}, 5).isEmpty());
        EXPECT_TRUE (LAFs::cutStrip (strip, 0).isEmpty());

        ButtonLAF key (ButtonLAF::repeatHold, false, false);
        // The pair is the same strip cut into two halves of 38 / 2 = 19 rows, the off image on
        // top. Row 19 therefore becomes row 0 of the on image; it lies in the third colour band,
        // with red at 80, which sets it apart from the off image's 0.
        LAFs::setImagePair (key, strip, ButtonLAF::onWhenPressed);
        EXPECT_EQ (key.offImage.getHeight(), 19);
        EXPECT_EQ (key.offImage.getPixelAt (0, 0).getRed(), 0);
        EXPECT_EQ (key.onImage.getPixelAt (0, 0).getRed(), strip.getPixelAt (0, 19).getRed());
        EXPECT_EQ (key.imageMode, ButtonLAF::onWhenPressed);
    });
}

struct KnobArtCase
{
    // The artwork and the slider type are separate fields because they do not map one to one:
    // padGain, tune and delayAdjust all use the adjust type with different strips or sizes.
    KnobArt knob;
    SliderLAF::SliderTypes type;
    int frames, width, height;
};

class EmbeddedKnobs : public ::testing::TestWithParam<KnobArtCase>
{
};

TEST_P (EmbeddedKnobs, StripHasItsFramesAndSize)
{
    const auto k = GetParam();
    q57test::onMessageThread ([&] {
        SliderLAF look (k.type, false);
        LAFs::loadKnobArtwork (look, k.knob);
        // The count is kept in a field beside the array, so both are checked; they have to agree
        // for a frame index worked out from one to be valid in the other. The ASSERTs stop the
        // case before the first and last frames are looked at.
        ASSERT_EQ (look.frameCount, k.frames);
        ASSERT_EQ (look.frames.size(), k.frames);
        EXPECT_EQ (look.frames.getFirst().getBounds(), juce::Rectangle<int> (0, 0, k.width, k.height));
        EXPECT_EQ (look.frames.getLast().getBounds(), juce::Rectangle<int> (0, 0, k.width, k.height));
        // Of the knobs in the table, rate alone sets an inset for its value row; the others must
        // leave it at 0.
        EXPECT_EQ (look.valueRowInset, k.knob == KnobArt::rate ? 10 : 0);
    });
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Table, EmbeddedKnobs, ::testing::Values (
    KnobArtCase { KnobArt::delayA, SliderLAF::delayA, 151, 124, 125 },
    KnobArtCase { KnobArt::delayB, SliderLAF::delayB, 151, 124, 125 },
    KnobArtCase { KnobArt::delayAdjust, SliderLAF::adjust, 151, 87, 88 },
    KnobArtCase { KnobArt::rate, SliderLAF::vcoRate, 151, 115, 115 },
    KnobArtCase { KnobArt::depth, SliderLAF::vcoDepth, 151, 78, 78 },
    KnobArtCase { KnobArt::padGain, SliderLAF::adjust, 111, 45, 45 },
    KnobArtCase { KnobArt::tune, SliderLAF::adjust, 111, 45, 45 },
    KnobArtCase { KnobArt::panA, SliderLAF::delayA, 111, 45, 45 },
    KnobArtCase { KnobArt::panB, SliderLAF::delayB, 111, 45, 45 },
    KnobArtCase { KnobArt::delayMultiply, SliderLAF::multiply, 4, 105, 123 }));
// clang-format on

// The mean direction (clockwise from straight up) of the pointer's near-white
// pixels between two radii about the centre, or NaN when there are none.
float pointerAngle (const juce::Image& image, juce::Point<float> centre, float from, float to)
{
    // Sums unit vectors instead of averaging angles, which would fail where angles wrap: 179 and
    // -179 degrees average to 0, while their vectors add up to point at 180.
    double sx = 0.0, sy = 0.0;
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            // Measures from the middle of the pixel, hence the added half.
            const float dx = (float) x + 0.5f - centre.x, dy = (float) y + 0.5f - centre.y;
            const float r = std::hypot (dx, dy);
            // Keeps opaque, bright and almost colourless pixels inside the ring. With a lower
            // radius above zero, as the caller passes, the centre is left out and the division by
            // r below is sound.
            if (r < from || r > to || p.getAlpha() < 250 || p.getBrightness() < 0.93f || p.getSaturation() > 0.08f)
                continue;
            sx += dx / r;
            sy += dy / r;
            ++count;
        }
    // Fewer than five matching pixels count as no pointer, so a few stray highlights do not pass
    // for a direction.
    if (count < 5)
        return std::nanf ("");
    // Image y grows downwards, so it is negated, and x goes first to measure clockwise from the
    // top: a pointer to the right has sx > 0 and sy = 0, which gives pi / 2.
    return std::atan2 ((float) sx, (float) -sy);
}

// Brings the difference into -pi to pi. atan2 stays within that range while a slider's arc can run
// past pi, so equal directions may differ by a full turn: 6.2 and 0.1 come out about 0.18 apart,
// not 6.1.
float angleDifference (float a, float b)
{
    return std::remainder (a - b, juce::MathConstants<float>::twoPi);
}

struct PointerCase
{
    double value;
    int frame;
};

class DelayKnobArtwork : public ::testing::TestWithParam<PointerCase>
{
};

TEST_P (DelayKnobArtwork, ValueDrawsTheFrameWhosePointerIsAtItsAngle)
{
    const auto k = GetParam();
    q57test::onMessageThread ([&] {
        // The slider has the size of one frame, 124 by 125, so the frame is drawn unscaled and
        // pixels can be compared one to one.
        looktest::SliderRig rig (SliderLAF::delayA, juce::Slider::RotaryHorizontalVerticalDrag, 124, 125);
        LAFs::loadKnobArtwork (*rig.laf, KnobArt::delayA);
        const auto image = rig.paintAt (k.value);
        const auto* look = rig.laf.get();
        auto& slider = rig.slider;

        // The frame drawn is the one the value chooses, pixel for pixel.
        const auto& frame = look->frames.getReference (k.frame);
        for (const auto p : { juce::Point<int> (62, 40), juce::Point<int> (40, 80), juce::Point<int> (90, 62) })
            EXPECT_EQ (image.getPixelAt (p.x, p.y), frame.getPixelAt (p.x, p.y)) << p.toString();

        // Its pointer lies at the angle of the value on the slider's arc.
        const auto params = slider.getRotaryParameters();
        // Works from the frame, not the value, so rounding to a frame does not count as an error:
        // 0.25 picks frame 38, which stands at 38 / 150, about 0.253 of the arc.
        const float expected = params.startAngleRadians
                               + (float) k.frame / 150.0f * (params.endAngleRadians - params.startAngleRadians);
        // The centre is half of 124 by 125, and the ring from 12 to 30 pixels limits the search to
        // the part of the knob face where the pointer is expected.
        const float found = pointerAngle (image, { 62.0f, 62.5f }, 12.0f, 30.0f);
        ASSERT_FALSE (std::isnan (found));
        EXPECT_NEAR (angleDifference (found, expected), 0.0f, juce::degreesToRadians (4.0f)) << k.value;
    });
}

// With 151 frames the last index is 150, so the frame is the value times 150, rounded: 0.8 gives
// 120, and 0.25 gives 37.5, which goes to 38.
INSTANTIATE_TEST_SUITE_P (Values, DelayKnobArtwork,
                          ::testing::Values (PointerCase { 0.0, 0 }, PointerCase { 0.25, 38 }, PointerCase { 0.5, 75 },
                                             PointerCase { 0.8, 120 }, PointerCase { 1.0, 150 }));

//==============================================================================
struct CapCase
{
    SliderLAF::SliderTypes type;
    int width, height;
    // The anchor is a point in the cap image's own pixels that is placed on the slider's value
    // position. It may fall between two pixels, as 44.5 does.
    float anchorX, anchorY;
};

class EmbeddedCaps : public ::testing::TestWithParam<CapCase>
{
};

TEST_P (EmbeddedCaps, CapAndAnchorOfTheType)
{
    const auto k = GetParam();
    q57test::onMessageThread ([&] {
        SliderLAF look (k.type, false);
        ASSERT_TRUE (LAFs::loadCapArtwork (look));
        EXPECT_EQ (look.capImage.getBounds(), juce::Rectangle<int> (0, 0, k.width, k.height));
        // Exact comparison works because whole and half numbers are stored in a float without
        // rounding.
        EXPECT_EQ (look.capOffsetX, k.anchorX);
        EXPECT_EQ (look.capOffsetY, k.anchorY);
        EXPECT_EQ (look.valueBoxLift, 0);
        // The anchor lies on the cap's painted part.
        EXPECT_GT (look.capImage.getPixelAt ((int) k.anchorX, (int) k.anchorY).getAlpha(), 200);
    });
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Table, EmbeddedCaps, ::testing::Values (
    CapCase { SliderLAF::mixIn, 76, 81, 51.0f, 32.0f },
    CapCase { SliderLAF::mixAux, 76, 81, 51.0f, 32.0f },
    CapCase { SliderLAF::mixA, 76, 81, 51.0f, 32.0f },
    CapCase { SliderLAF::mixB, 76, 81, 51.0f, 32.0f },
    CapCase { SliderLAF::mixMaster, 76, 81, 51.0f, 32.0f },
    CapCase { SliderLAF::shape, 76, 81, 51.0f, 32.0f },
    CapCase { SliderLAF::pitch, 164, 147, 108.0f, 44.5f },
    CapCase { SliderLAF::rolloffA, 72, 78, 48.5f, 29.5f },
    CapCase { SliderLAF::lowCutA, 72, 78, 48.5f, 29.5f },
    CapCase { SliderLAF::rolloffB, 72, 78, 48.5f, 29.5f },
    CapCase { SliderLAF::lowCutB, 72, 78, 48.5f, 29.5f }));
// clang-format on

TEST (LookArtwork, OutputMixLiftAndKnobsWithoutCaps)
{
    q57test::onMessageThread ([] {
        SliderLAF out (SliderLAF::mixMaster, false);
        ASSERT_TRUE (LAFs::loadCapArtwork (out, true));
        // The second argument asks for the lifted value box; without it the same type keeps a lift
        // of 0, as the table cases above check.
        EXPECT_EQ (out.valueBoxLift, 16);

        SliderLAF knob (SliderLAF::delayA, false);
        // A type without a cap makes the loader return false and leaves the image null, so the
        // result tells the caller whether there is a cap to draw.
        EXPECT_FALSE (LAFs::loadCapArtwork (knob));
        EXPECT_FALSE (knob.capImage.isValid());
    });
}

TEST (LookArtwork, EmbeddedFaderCapFollowsTheValue)
{
    q57test::onMessageThread ([] {
        // The slider is as wide as the cap, 76 pixels, so column 51 of the cap is also column 51
        // of the painted image.
        looktest::SliderRig rig (SliderLAF::mixIn, juce::Slider::LinearVertical, 76, 300);
        LAFs::loadCapArtwork (*rig.laf);
        // The cap was loaded after the slider got its size. Calling resized() makes the slider ask
        // the look for its layout again, now with the cap in place.
        rig.slider.resized();
        auto& slider = rig.slider;
        // The track is 219 px long: these values fall on whole pixels.
        for (const double value : { 0.0, 100.0 / 219.0, 1.0 })
        {
            const auto image = rig.paintAt (value);
            // Row 32 of the cap, its anchor, should land on this row. The probes 6 pixels above
            // and below then match cap rows 26 and 38, which also shows that the cap is drawn
            // unscaled.
            const int y = juce::roundToInt (slider.getPositionOfValue (value));
            // The cap's own pixels around its anchor land around the value.
            for (const int dy : { -6, 0, 6 })
                EXPECT_EQ (image.getPixelAt (51, y + dy), rig.laf->capImage.getPixelAt (51, 32 + dy)) << value;
        }
    });
}

//==============================================================================
struct KeyCase
{
    KeyArt key;
    int code;
    int width, height;
    int imageMode;
    // Given in the pixels of the key image, and expected back unchanged from loadKeyArtwork.
    juce::Rectangle<int> hitArea;
};

class EmbeddedKeys : public ::testing::TestWithParam<KeyCase>
{
};

TEST_P (EmbeddedKeys, PairModeAndHitArea)
{
    const auto k = GetParam();
    q57test::onMessageThread ([&] {
        ButtonLAF look (k.code, false, false);
        EXPECT_EQ (LAFs::loadKeyArtwork (look, k.key), k.hitArea);
        EXPECT_EQ (look.imageMode, k.imageMode);
        EXPECT_EQ (look.offImage.getBounds(), juce::Rectangle<int> (0, 0, k.width, k.height));
        EXPECT_EQ (look.onImage.getBounds(), juce::Rectangle<int> (0, 0, k.width, k.height));

        // The two states differ where the button takes clicks.
        int differing = 0;
        // Every second pixel each way is enough: the smallest area, 46 by 46, still gives 529
        // samples, of which more than 20 must differ.
        for (int y = k.hitArea.getY(); y < k.hitArea.getBottom(); y += 2)
            for (int x = k.hitArea.getX(); x < k.hitArea.getRight(); x += 2)
                differing += look.offImage.getPixelAt (x, y) != look.onImage.getPixelAt (x, y) ? 1 : 0;
        EXPECT_GT (differing, 20);

        // Drawn at its own size, a button shows exactly its image.
        juce::ToggleButton button;
        // A new ToggleButton is switched off, and it is drawn below as neither hovered nor
        // pressed, so the expected image follows from the mode alone.
        button.setSize (k.width, k.height);
        auto image = looktest::blankImage (k.width, k.height);
        {
            juce::Graphics g (image);
            look.drawToggleButton (g, button, false, false);
        }
        // With the button off and not pressed, onWhenOff is the one mode in the table that shows
        // the on image; onWhenPressed and onWhenLit both show the off image.
        const auto& shown = k.imageMode == ButtonLAF::onWhenOff ? look.onImage : look.offImage;
        const auto centre = k.hitArea.getCentre();
        EXPECT_EQ (image.getPixelAt (centre.x, centre.y), shown.getPixelAt (centre.x, centre.y));
    });
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Table, EmbeddedKeys, ::testing::Values (
    KeyCase { KeyArt::roundKey, ButtonLAF::repeatHold, 78, 72, ButtonLAF::onWhenPressed, { 30, 2, 46, 46 } },
    KeyCase { KeyArt::power, ButtonLAF::power, 140, 122, ButtonLAF::onWhenOff, { 44, 20, 72, 72 } },
    KeyCase { KeyArt::muteOut, ButtonLAF::muteOut, 81, 78, ButtonLAF::onWhenLit, { 22, 12, 46, 46 } },
    KeyCase { KeyArt::triggerSend, ButtonLAF::triggerSend, 120, 80, ButtonLAF::onWhenLit, { 40, 6, 70, 48 } },
    KeyCase { KeyArt::snapMode, ButtonLAF::snapMode, 120, 80, ButtonLAF::onWhenOff, { 40, 6, 70, 48 } },
    KeyCase { KeyArt::phaseIn, ButtonLAF::phaseIn, 120, 80, ButtonLAF::onWhenLit, { 40, 6, 70, 48 } },
    KeyCase { KeyArt::phaseDelayA, ButtonLAF::phaseDelayA, 120, 80, ButtonLAF::onWhenLit, { 40, 6, 70, 48 } },
    KeyCase { KeyArt::phaseDelayB, ButtonLAF::phaseDelayB, 120, 80, ButtonLAF::onWhenLit, { 40, 6, 70, 48 } },
    KeyCase { KeyArt::delayBypass, ButtonLAF::delayBypass, 120, 80, ButtonLAF::onWhenLit, { 40, 6, 70, 48 } },
    KeyCase { KeyArt::echoOut, ButtonLAF::echoOut, 120, 80, ButtonLAF::onWhenLit, { 40, 6, 70, 48 } }));
// clang-format on

TEST (LookArtwork, PhaseSwitchesTakeTheirSidesColours)
{
    q57test::onMessageThread ([] {
        // The lever's coloured tip: DLY A yellow, DLY B red.
        auto tipHue = [] (KeyArt key, int code) {
            ButtonLAF look (code, false, false);
            LAFs::loadKeyArtwork (look, key);
            // Starting below zero makes the first pixel count whatever its colour, so hue is
            // always taken from the image.
            float best = -1.0f, hue = 0.0f;
            // Covers the same rectangle as the switches' hit area, x 40 to 109 and y 6 to 53.
            for (int y = 6; y < 54; ++y)
                for (int x = 40; x < 110; ++x)
                    if (const auto p = look.offImage.getPixelAt (x, y); p.getSaturation() * p.getBrightness() > best)
                    {
                        // Saturation times brightness favours vivid paint over grey metal and dark
                        // shadow: a pixel with 0.8 and 0.9 scores 0.72, a fully saturated but dark
                        // one with 1.0 and 0.1 just 0.1.
                        best = p.getSaturation() * p.getBrightness();
                        hue = p.getHue();
                    }
            return hue;
        };
        const float a = tipHue (KeyArt::phaseDelayA, ButtonLAF::phaseDelayA);
        const float b = tipHue (KeyArt::phaseDelayB, ButtonLAF::phaseDelayB);
        // JUCE hues run from 0 to 1 and pure yellow is 1/6, about 0.167, inside this range.
        EXPECT_GT (a, 0.10f);
        EXPECT_LT (a, 0.20f) << "yellow";
        // Red sits where the hue scale wraps round, so values just above 0 and just below 1 both
        // count.
        EXPECT_TRUE (b < 0.08f || b > 0.95f) << "red-orange, hue " << b;
    });
}
} // namespace
