// The slider look-and-feel: frame choice of film strips, caps at their
// anchors, the vector fallbacks at the points that show them right, the
// layout rules with a reserved value row, the value label's text box and
// fade timers, and the SHAPE position under the pointer.

#include "LookTestSupport.h"
#include "panel/Colours.h"
#include "panel/looks/SliderLAF.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
namespace c = q57::colours;
using LAFs::SliderLAF;
using looktest::near;
using looktest::over;

// One slider with its own look, sized and ready to paint.
struct Rig
{
    // Builds the look before the slider uses it and sets the bounds last, so the slider's layout
    // is worked out by this look.
    Rig (SliderLAF::SliderTypes type, juce::Slider::SliderStyle style, int width, int height)
        : laf (std::make_unique<SliderLAF> (type, false))
    {
        slider.setSliderStyle (style);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        slider.setLookAndFeel (laf.get());
        slider.setRange (0.0, 1.0);
        slider.setBounds (0, 0, width, height);
    }

    // Detaches the look first, because JUCE expects no component to refer to a LookAndFeel that is
    // being destroyed.
    ~Rig() { slider.setLookAndFeel (nullptr); }

    // A transparent cap image with a white 3 x 3 mark about its anchor.
    void giveMarkedCap (int width, int height, float anchorX, float anchorY)
    {
        // The mark is centred on the anchor's whole pixel: an anchor of 48.5 becomes 48, so
        // columns 47 to 49 turn white. The rest stays transparent and cannot hide what is drawn
        // beneath.
        auto cap = looktest::blankImage (width, height);
        cap.clear ({ (int) anchorX - 1, (int) anchorY - 1, 3, 3 }, juce::Colours::white);
        laf->capImage = cap;
        laf->capOffsetX = anchorX;
        laf->capOffsetY = anchorY;
        // The cap's size shortens the track, so the layout has to be worked out again. Without
        // this call, getPositionOfValue would still answer for a slider without a cap.
        slider.resized();
    }

    juce::Image paintAt (double value)
    {
        // No notification is needed, since the picture is rendered directly afterwards and nothing
        // listens to the slider.
        slider.setValue (value, juce::dontSendNotification);
        return looktest::render (slider);
    }

    // Declared before the slider, so it is destroyed after it.
    std::unique_ptr<SliderLAF> laf;
    juce::Slider slider;
};

// Frames whose red channel is their index.
juce::Array<juce::Image> numberedFrames (int count, int width, int height)
{
    // The index is stored in one 8-bit channel, so frames can be told apart up to 256 of them. The
    // longest strip used here has 151.
    juce::Array<juce::Image> frames;
    for (int i = 0; i < count; ++i)
        frames.add (looktest::solidImage (width, height, juce::Colour ((juce::uint8) i, 0x40, 0x80)));
    return frames;
}

// The event sits at the component's origin, with no button held unless the caller passes one, so
// it serves for hovering as well as for presses.
juce::MouseEvent eventOn (juce::Component& component, juce::ModifierKeys mods = {})
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now, {}, now, 1, false);
}

//==============================================================================
struct FrameCase
{
    // The expected frame is the value times the last index, rounded: 0.5 of 151 frames gives 75,
    // 0.2 of 111 gives 22, and 0.5 of 4 gives 1.5, rounded up to 2.
    int frameCount;
    double value;
    int expectedFrame;
};

class KnobFrames : public ::testing::TestWithParam<FrameCase>
{
};

TEST_P (KnobFrames, ValueChoosesTheFrame)
{
    const auto k = GetParam();
    q57test::onMessageThread ([&] {
        // The strip of four belongs to the multiply knob; the longer ones are tried on a delay
        // knob.
        Rig rig (k.frameCount == 4 ? SliderLAF::multiply : SliderLAF::delayA,
                 juce::Slider::RotaryHorizontalVerticalDrag, 62, 62);
        // The frames are half the slider's size, so they have to be scaled up. Each is one flat
        // colour, which scaling leaves unchanged.
        rig.laf->frames = numberedFrames (k.frameCount, 31, 31);
        rig.laf->frameCount = k.frameCount;
        const auto image = rig.paintAt (k.value);
        EXPECT_EQ (image.getPixelAt (31, 31).getRed(), k.expectedFrame);
        // A pixel near the lower left corner shows that the scaled frame covers the square and is
        // not just centred in it.
        EXPECT_EQ (image.getPixelAt (1, 60).getRed(), k.expectedFrame) << "the frame fills the area";
    });
}

INSTANTIATE_TEST_SUITE_P (Strips, KnobFrames,
                          ::testing::Values (FrameCase { 151, 0.0, 0 }, FrameCase { 151, 0.5, 75 },
                                             FrameCase { 151, 1.0, 150 }, FrameCase { 111, 0.5, 55 },
                                             FrameCase { 111, 0.2, 22 }, FrameCase { 4, 0.5, 2 },
                                             FrameCase { 4, 0.0, 0 }, FrameCase { 4, 1.0, 3 }));

TEST (SliderLook, FrameBeyondTheStripDrawsNothing)
{
    q57test::onMessageThread ([] {
        Rig rig (SliderLAF::delayA, juce::Slider::RotaryHorizontalVerticalDrag, 40, 40);
        // Ten images are loaded while the look is told there are 151, so most values point beyond
        // the end of the array.
        rig.laf->frames = numberedFrames (10, 40, 40);
        rig.laf->frameCount = 151;
        // 0.05 x 150 = 7.5, rounded to frame 8, which is still loaded. The full value asks for
        // frame 150, which is not, and must leave the picture empty.
        EXPECT_EQ (rig.paintAt (0.05).getPixelAt (20, 20).getRed(), 8);
        EXPECT_EQ (rig.paintAt (1.0).getPixelAt (20, 20).getAlpha(), 0);
    });
}

TEST (SliderLook, LinearFramesFollowTheValueProportion)
{
    q57test::onMessageThread ([] {
        Rig rig (SliderLAF::mixIn, juce::Slider::LinearVertical, 30, 120);
        // With a range of 0 to 10, the value 7 has the proportion 0.7, and 0.7 x 10 gives frame 7.
        // Using the raw value as a proportion would run past the strip.
        rig.slider.setRange (0.0, 10.0);
        rig.laf->frames = numberedFrames (11, 30, 30);
        rig.laf->frameCount = 11;
        EXPECT_EQ (rig.paintAt (7.0).getPixelAt (15, 60).getRed(), 7);
    });
}

//==============================================================================
TEST (SliderLook, VerticalCapSitsWithItsAnchorOnTheValue)
{
    q57test::onMessageThread ([] {
        Rig rig (SliderLAF::mixA, juce::Slider::LinearVertical, 76, 300);
        // The anchor is 32 rows below the cap's top and 49 above its bottom, well away from its
        // middle, so centring the cap on the value would miss the mark.
        rig.giveMarkedCap (76, 81, 51.0f, 32.0f);

        for (const double value : { 0.0, 0.5, 1.0 })
        {
            const auto image = rig.paintAt (value);
            // The slider itself says where the value lies, so drawing and mouse handling are held
            // to the same position.
            const int y = juce::roundToInt (rig.slider.getPositionOfValue (value));
            EXPECT_EQ (image.getPixelAt (51, y), c::kWhite) << value;
            // The mark ends one row below the value, so four rows down must be clear; a smeared or
            // misplaced cap would show here.
            EXPECT_EQ (image.getPixelAt (51, y + 4).getAlpha(), 0) << value;
        }
        // The whole cap stays inside: top at the anchor, bottom 49 rows above the end.
        EXPECT_EQ (juce::roundToInt (rig.slider.getPositionOfValue (1.0)), 32);
        // 32 + 300 - 81 = 251, which leaves 49 rows for the part of the cap below its anchor.
        EXPECT_EQ (juce::roundToInt (rig.slider.getPositionOfValue (0.0)), 32 + 300 - 81);
    });
}

TEST (SliderLook, RolloffCapJoinsItsPartnerWithASpan)
{
    q57test::onMessageThread ([] {
        Rig rig (SliderLAF::rolloffA, juce::Slider::LinearHorizontal, 300, 78);
        rig.giveMarkedCap (72, 78, 48.5f, 29.5f);
        // The partner's position reaches the look as a slider property in pixels, so the span can
        // be drawn without a second slider.
        rig.slider.getProperties().set ("otherCap", 250.0);

        const auto image = rig.paintAt (0.0);
        const float x = (float) rig.slider.getPositionOfValue (0.0);
        EXPECT_EQ (image.getPixelAt (juce::roundToInt (x - 0.5f), 29), c::kWhite);
        // The span blends the side's light and dark colours half and half at 0.6 opacity. Nothing
        // lies beneath it here, so the pixel keeps that alpha.
        const auto span = c::kOrangeLight.interpolatedWith (c::kOrangeDark, 0.5f).withAlpha (0.6f);
        EXPECT_PRED3 (near, image.getPixelAt (200, 29), span, 3);
        // The anchor is at 29.5, so four rows about it end near 31.5 and row 35 is clear.
        EXPECT_EQ (image.getPixelAt (200, 35).getAlpha(), 0) << "4 rows high about the anchor";
        EXPECT_EQ (image.getPixelAt (270, 29).getAlpha(), 0) << "ends at the partner";

        // LOW CUT never draws a span.
        rig.laf->sliderType = SliderLAF::lowCutA;
        // The property is still set and the cap is the same, so the type alone decides that no
        // span appears.
        EXPECT_EQ (rig.paintAt (0.0).getPixelAt (200, 29).getAlpha(), 0);
    });
}

//==============================================================================
// The point at radius q and angle a of a knob drawn in a size x size area.
juce::Point<int> knobPoint (int size, float proportion, float q)
{
    // The knob leaves a margin of one pixel: at size 82 the radius is 40 and the centre lies at
    // 41.
    const float r = (float) (size - 2) * 0.5f;
    const float cx = 1.0f + r, cy = 1.0f + r;
    // A default slider supplies the rotary angles, so the helper follows JUCE's range as long as
    // the rigs do not change theirs.
    const auto params = juce::Slider().getRotaryParameters();
    const float a = params.startAngleRadians + proportion * (params.endAngleRadians - params.startAngleRadians);
    // JUCE measures rotary angles clockwise from the top, hence the sine for x and the negative
    // cosine for y. Proportion 0.5 points straight up, so q = 0.7 at size 82 lies at (41, 13).
    // Taking off 0.5 turns the coordinate into the index of the pixel around it.
    return { juce::roundToInt (cx + q * r * std::sin (a) - 0.5f), juce::roundToInt (cy - q * r * std::cos (a) - 0.5f) };
}

struct KnobCase
{
    const char* what;
    SliderLAF::SliderTypes type;
    // Serves as the proportion too when the point is worked out, which holds because the rig's
    // range is 0 to 1.
    double value;
    float radius; // fraction of the knob's radius
    float turn;   // added to the value's proportion (0.5: the opposite side)
    juce::Colour expected;
    int tolerance;
};

// clang-format off
const KnobCase knobCases[] = {
    { "DELAY A pointer at the minimum",  SliderLAF::delayA,   0.0,  0.7f, 0.0f, c::kWhite, 10 },
    { "DELAY A pointer at the middle",   SliderLAF::delayA,   0.5,  0.7f, 0.0f, c::kWhite, 10 },
    { "DELAY A pointer at the maximum",  SliderLAF::delayA,   1.0,  0.7f, 0.0f, c::kWhite, 10 },
    { "DELAY B dark pointer",            SliderLAF::delayB,   0.3,  0.7f, 0.0f, c::kKnobDarkPointer, 10 },
    { "DELAY ADJUST centre dot",         SliderLAF::adjust,   0.3,  0.0f, 0.0f, c::kWhite, 10 },
    { "DELAY MULTIPLY tail",             SliderLAF::multiply, 0.25, 0.8f, 0.0f, c::kWhite, 10 },
    { "VCO RATE ring pointer",           SliderLAF::vcoRate,  0.6,  0.81f, 0.0f, c::kWhite, 10 },
    { "VCO RATE inner knob seat",        SliderLAF::vcoRate,  0.6,  0.3f, 0.0f, c::kRingKnobCentre, 2 },
};
// clang-format on

class FallbackKnob : public ::testing::TestWithParam<KnobCase>
{
};

TEST_P (FallbackKnob, PointerAtTheValuesAngle)
{
    const auto& k = GetParam();
    // The lambda borrows k, so it must have finished before onMessageThread returns.
    q57test::onMessageThread ([&] {
        constexpr int size = 82;
        Rig rig (k.type, juce::Slider::RotaryHorizontalVerticalDrag, size, size);
        // No frames and no cap are given to this rig, so the look falls back to drawing the knob
        // itself.
        const auto image = rig.paintAt (k.value);
        const auto p = knobPoint (size, (float) k.value + k.turn, k.radius);
        EXPECT_PRED3 (near, image.getPixelAt (p.x, p.y), k.expected, k.tolerance) << k.what;

        // The centre dot and the inner seat look the same at any angle, so only points in the
        // outer half can be compared with a turned one. The tail of the multiply knob has a test
        // of its own.
        if (k.radius > 0.5f && k.type != SliderLAF::multiply)
        {
            // A quarter turn away there is only the knob's face.
            const auto q = knobPoint (size, (float) k.value + 0.25f, k.radius);
            EXPECT_FALSE (near (image.getPixelAt (q.x, q.y), k.expected, k.tolerance)) << k.what;
        }
    });
}

INSTANTIATE_TEST_SUITE_P (Types, FallbackKnob, ::testing::ValuesIn (knobCases));

TEST (SliderLook, MultiplyTailPointsAway)
{
    q57test::onMessageThread ([] {
        constexpr int size = 82;
        Rig rig (SliderLAF::multiply, juce::Slider::RotaryHorizontalVerticalDrag, size, size);
        const auto image = rig.paintAt (0.0);
        // The rotary range spans 1.6 pi, so a half turn is 0.625 of it.
        const auto tail = knobPoint (size, 0.625f, 0.8f);
        const auto pixel = image.getPixelAt (tail.x, tail.y);
        // Bright and nearly colourless is enough here: it tells the white tail from a coloured
        // face without fixing the exact shade.
        EXPECT_GT (pixel.getBrightness(), 0.85f);
        EXPECT_LT (pixel.getSaturation(), 0.25f);
    });
}

TEST (SliderLook, KnobFaceTakesTheTypesColours)
{
    q57test::onMessageThread ([] {
        for (const auto type : { SliderLAF::delayA, SliderLAF::delayB, SliderLAF::adjust })
        {
            Rig rig (type, juce::Slider::RotaryHorizontalVerticalDrag, 82, 82);
            // The pixel is at the upper right, about 0.6 of the radius out, while the pointer at
            // value 0 is at the lower left, so only the face is sampled.
            const auto face = rig.paintAt (0.0).getPixelAt (60, 25);
            const auto light = SliderLAF::lightColourOf (type), dark = SliderLAF::darkColourOf (type);
            // Hue is compared rather than the full colour, because shading changes the brightness
            // across the face but hardly its hue.
            EXPECT_NEAR (face.getHue(), light.interpolatedWith (dark, 0.5f).getHue(), 0.05f) << (int) type;
        }
    });
}

//==============================================================================
TEST (SliderLook, FallbackFaderDrawsSlotAndCap)
{
    q57test::onMessageThread ([] {
        Rig rig (SliderLAF::mixIn, juce::Slider::LinearVertical, 40, 200);
        const auto image = rig.paintAt (0.5);
        // The expected rows are counted from the value's own position, so the checks do not depend
        // on how long the track is.
        const int y = juce::roundToInt (rig.slider.getPositionOfValue (0.5));
        const auto cap = image.getPixelAt (22, y + 2);
        EXPECT_GT (cap.getGreen(), cap.getRed() + 40) << "the IN fader's green";
        // Forty rows above the value is clear of the cap. At x = 20 the slot shows, while x = 10
        // is beside it and has to stay transparent.
        EXPECT_EQ (image.getPixelAt (20, y - 40), c::kLookPanelBlack) << "the slot";
        EXPECT_EQ (image.getPixelAt (10, y - 40).getAlpha(), 0);
    });
}

TEST (SliderLook, FallbackPitchThumbAndTicks)
{
    q57test::onMessageThread ([] {
        Rig rig (SliderLAF::pitch, juce::Slider::LinearVertical, 40, 180);
        // Zero is the middle of this range, so the thumb sits halfway down the track, which runs
        // from row 10 to row 170: at row 90.
        rig.slider.setRange (-12.0, 12.0);
        const auto image = rig.paintAt (0.0);
        const float y = (float) rig.slider.getPositionOfValue (0.0);
        // Four rows above the value is inside the thumb's dark body, which has to be fully opaque
        // to cover the slot and ticks.
        const auto body = image.getPixelAt (15, juce::roundToInt (y - 4.0f));
        EXPECT_EQ (body.getAlpha(), 255);
        EXPECT_LT (body.getBrightness(), 0.2f);
        // -8 + 9.6 puts the light indicator 1.6 rows below the value's position, in row 91 when
        // the value is at 90.
        const auto indicator = image.getPixelAt (18, (int) std::floor (y - 8.0f + 9.6f));
        EXPECT_GT (indicator.getBrightness(), 0.6f);
        // The top tick (track top 10) reaches the left edge.
        EXPECT_GT (image.getPixelAt (2, 10).getAlpha(), 100);
        // Four rows below the top tick the left edge is empty, so the tick is a thin line and not
        // a filled block.
        EXPECT_EQ (image.getPixelAt (2, 14).getAlpha(), 0);
    });
}

TEST (SliderLook, FallbackBandSlotSpanAndCap)
{
    q57test::onMessageThread ([] {
        Rig rig (SliderLAF::rolloffB, juce::Slider::LinearHorizontal, 200, 40);
        rig.slider.getProperties().set ("otherCap", 150.0);
        const auto image = rig.paintAt (0.0);
        // At value 0 the cap stands at the start of the track, x = 8, so the pixels at 100 and 170
        // are well clear of it.
        const int x = juce::roundToInt (rig.slider.getPositionOfValue (0.0));
        const auto cap = image.getPixelAt (x, 20);
        EXPECT_GT (cap.getRed(), cap.getBlue() + 60) << "the B side's yellow";
        const auto span = c::kYellowLight.interpolatedWith (c::kYellowDark, 0.5f);
        // Without a cap image there is a slot under the span, so the expected colour is the span
        // at 0.6 opacity laid over the slot's black. x = 100 lies between the cap at 8 and the
        // partner at 150.
        EXPECT_PRED3 (near, image.getPixelAt (100, 19), over (c::kLookPanelBlack, span, 0.6f), 3);
        EXPECT_EQ (image.getPixelAt (170, 19), c::kLookPanelBlack) << "slot beyond the partner";

        Rig lowCut (SliderLAF::lowCutB, juce::Slider::LinearHorizontal, 200, 40);
        EXPECT_EQ (lowCut.paintAt (0.0).getPixelAt (100, 19).getAlpha(), 0) << "LOW CUT has no slot";
    });
}

TEST (SliderLook, FallbackShapeSelectorMarksTheValue)
{
    q57test::onMessageThread ([] {
        Rig rig (SliderLAF::shape, juce::Slider::LinearVertical, 40, 100);
        // Four positions in whole steps, one for each cell of the selector.
        rig.slider.setRange (0.0, 3.0, 1.0);
        const auto image = rig.paintAt (2.0);
        // Cells of 24 rows from y = 2.
        EXPECT_EQ (image.getPixelAt (4, 52), c::kLookBlue);
        // Cell 2 begins at 2 + 2 x 24 = 50, so row 52 is inside it. Row 28 is just inside cell 1,
        // which is not selected and stays black.
        EXPECT_EQ (image.getPixelAt (4, 28), c::kLookPanelBlack);
        // The square wave of cell 2 is white, the ramp of cell 0 grey.
        const auto glyph2 = image.getPixelAt (12, 58), glyph0 = image.getPixelAt (12, 18);
        EXPECT_GT (glyph2.getBrightness(), 0.8f);
        EXPECT_LT (glyph0.getBrightness(), 0.6f);
        // The lower bound matters as well: an unselected glyph is dimmed but must still be drawn.
        EXPECT_GT (glyph0.getBrightness(), 0.2f);
    });
}

//==============================================================================
struct LayoutCase
{
    const char* what;
    SliderLAF::SliderTypes type;
    juce::Slider::SliderStyle style;
    int width, height;
    // Whether a row for the value is kept free, how far it is drawn in from the edges, and how far
    // the box alone is raised.
    bool reserve;
    int inset, lift;
    juce::Rectangle<int> sliderArea, textBox;
};

// clang-format off
const LayoutCase layoutCases[] = {
    { "knob, row in 60",       SliderLAF::delayA,  juce::Slider::RotaryHorizontalVerticalDrag, 60, 60, true,  0,  0, { 0, 0, 60, 40 }, { 0, 40, 60, 20 } },
    { "knob, row in 90",       SliderLAF::delayA,  juce::Slider::RotaryHorizontalVerticalDrag, 90, 90, true,  0,  0, { 0, 0, 90, 64 }, { 0, 64, 90, 26 } },
    { "knob, no row",          SliderLAF::delayA,  juce::Slider::RotaryHorizontalVerticalDrag, 90, 90, false, 0,  0, { 0, 0, 90, 90 }, {} },
    { "VCO RATE inset 10",     SliderLAF::vcoRate, juce::Slider::RotaryHorizontalVerticalDrag, 100, 100, true, 10, 0, { 10, 10, 80, 54 }, { 10, 64, 80, 26 } },
    { "mix fader, no cap",     SliderLAF::mixB,    juce::Slider::LinearVertical, 40, 200, false, 0, 0, { 0, 11, 40, 178 }, {} },
    { "output mix lifted",     SliderLAF::mixB,    juce::Slider::LinearVertical, 40, 200, true, 0, 16, { 0, 11, 40, 152 }, { 0, 158, 40, 26 } },
    { "band, no cap",          SliderLAF::lowCutA, juce::Slider::LinearHorizontal, 200, 40, false, 0, 0, { 8, 0, 184, 40 }, {} },
    { "PITCH, no cap",         SliderLAF::pitch,   juce::Slider::LinearVertical, 40, 180, false, 0, 0, { 0, 10, 40, 160 }, {} },
    { "SHAPE, no cap",         SliderLAF::shape,   juce::Slider::LinearVertical, 40, 100, false, 0, 0, { 0, 14, 40, 72 }, {} },
};
// clang-format on

class SliderLayout : public ::testing::TestWithParam<LayoutCase>
{
};

// The row for the value is 20 high in a 60 slider and 26 in a 90 one. The inset applies first: 100
// less 10 on each side leaves 80, of which 26 go to the row and 54 to the knob. The lift moves
// only the box, not the track: 200 - 26 - 16 = 158, while the track still ends at 163, so the two
// overlap by 5 rows.
TEST_P (SliderLayout, AreasFollowTheRules)
{
    const auto& k = GetParam();
    q57test::onMessageThread ([&] {
        Rig rig (k.type, k.style, k.width, k.height);
        rig.laf->reserveValueRow = k.reserve;
        rig.laf->valueRowInset = k.inset;
        rig.laf->valueBoxLift = k.lift;
        // Asked for directly, so the settings above take effect without the slider having to be
        // resized.
        const auto layout = rig.laf->getSliderLayout (rig.slider);
        EXPECT_EQ (layout.sliderBounds, k.sliderArea) << k.what;
        EXPECT_EQ (layout.textBoxBounds, k.textBox) << k.what;
    });
}

INSTANTIATE_TEST_SUITE_P (Rules, SliderLayout, ::testing::ValuesIn (layoutCases));

TEST (SliderLook, CapShortensTheTrack)
{
    q57test::onMessageThread ([] {
        Rig fader (SliderLAF::mixIn, juce::Slider::LinearVertical, 76, 300);
        // The cap is 64 high with its anchor in the middle, so 32 rows are kept at each end: 300 -
        // 64 = 236.
        fader.laf->capImage = looktest::blankImage (76, 64);
        fader.laf->capOffsetY = 32.0f;
        EXPECT_EQ (fader.laf->getSliderLayout (fader.slider).sliderBounds, juce::Rectangle<int> (0, 32, 76, 236));

        Rig pitch (SliderLAF::pitch, juce::Slider::LinearVertical, 164, 400);
        pitch.laf->capImage = looktest::blankImage (164, 147);
        pitch.laf->capOffsetY = 44.5f;
        // round (44.5) = 45 above, round (102.5) = 103 below.
        EXPECT_EQ (pitch.laf->getSliderLayout (pitch.slider).sliderBounds, juce::Rectangle<int> (0, 45, 164, 252));

        // The same rule sideways: 48.5 rounds to 49 on the left, 72 - 48.5 = 23.5 rounds to 24 on
        // the right, and 300 - 49 - 24 = 227 remains.
        Rig band (SliderLAF::rolloffA, juce::Slider::LinearHorizontal, 300, 78);
        band.laf->capImage = looktest::blankImage (72, 78);
        band.laf->capOffsetX = 48.5f;
        EXPECT_EQ (band.laf->getSliderLayout (band.slider).sliderBounds, juce::Rectangle<int> (49, 0, 227, 78));
    });
}

//==============================================================================
class ValueLabel : public ::testing::Test
{
protected:
    // The rig is made on the message thread like the test bodies, and painted once here, because
    // the look finds and styles the text box only during a paint.
    void SetUp() override
    {
        q57test::onMessageThread ([this] {
            rig = std::make_unique<Rig> (SliderLAF::delayA, juce::Slider::RotaryHorizontalVerticalDrag, 90, 90);
            rig->laf->reserveValueRow = true;
            rig->laf->setShowValue (true);
            rig->paintAt (0.25); // the first paint sets the look up
        });
    }

    void TearDown() override
    {
        // The slider and its timers have to go on the message thread too, so the rig is released
        // here instead of in the fixture's destructor.
        q57test::onMessageThread ([this] { rig.reset(); });
    }

    // Calls the timer by hand. JUCE delivers timer callbacks on the message thread, which the test
    // body occupies meanwhile, so no real tick should come between these.
    void tick (int timerId, int times)
    {
        for (int i = 0; i < times; ++i)
            rig->laf->timerCallback (timerId);
    }

    std::unique_ptr<Rig> rig;
};

TEST_F (ValueLabel, TextBoxIsMadeTransparentWithThePanelFont)
{
    q57test::onMessageThread ([this] {
        auto& laf = *rig->laf;
        ASSERT_NE (laf.valueLabel.getComponent(), nullptr);
        // The label is the slider's own text box, not one the look created, so the slider decides
        // when it is deleted.
        EXPECT_EQ (laf.valueLabel->getParentComponent(), &rig->slider);
        EXPECT_EQ (laf.valueLabel->getAlpha(), 0.0f);
        // The same area the layout table gives for a value row in a slider of 90.
        EXPECT_EQ (laf.valueLabel->getBounds(), juce::Rectangle<int> (0, 64, 90, 26));
        EXPECT_FLOAT_EQ (laf.valueFont.getHeight(), 22.5f);
        EXPECT_EQ (laf.valueLabel->getJustificationType(), juce::Justification::centred);
        // Over a knob the box lets some of the picture through; the mix faders further down get
        // the same black without transparency.
        EXPECT_EQ (laf.valueLabel->findColour (juce::Label::backgroundColourId), c::kBlack.withAlpha (0.65f));
        EXPECT_EQ (laf.valueLabel->findColour (juce::Label::textColourId), c::kWhite);
        EXPECT_EQ (laf.valueLabel->findColour (juce::TextEditor::highlightColourId), c::kValueTextHighlight);
        // Cleared by the first paint, so later paints do not style the box again.
        EXPECT_FALSE (laf.needsSetup);
        EXPECT_EQ (laf.slider.getComponent(), &rig->slider);

        // A second rig of its own, since the background depends on the slider's type and the
        // fixture's is a delay knob.
        Rig fader (SliderLAF::mixMaster, juce::Slider::LinearVertical, 40, 200);
        fader.laf->reserveValueRow = true;
        fader.laf->setShowValue (true);
        fader.paintAt (0.5);
        ASSERT_NE (fader.laf->valueLabel.getComponent(), nullptr);
        EXPECT_EQ (fader.laf->valueLabel->findColour (juce::Label::backgroundColourId), c::kBlack)
            << "opaque under the mix faders";
    });
}

TEST_F (ValueLabel, FadesInOnEnterAndOutAfterLeaving)
{
    q57test::onMessageThread ([this] {
        auto& laf = *rig->laf;
        auto& label = *laf.valueLabel;
        // The look's mouse handlers are called directly; no real pointer is moved.
        laf.mouseEnter (eventOn (rig->slider));
        EXPECT_TRUE (laf.isTimerRunning (SliderLAF::fadeInTimer));
        EXPECT_EQ (laf.getTimerInterval (SliderLAF::fadeInTimer), 25);

        tick (SliderLAF::fadeInTimer, 1);
        // Each tick adds 0.2, so five ticks of 25 ms make the box opaque. JUCE keeps a component's
        // alpha in 8 bits, hence the tolerance.
        EXPECT_NEAR (label.getAlpha(), 0.2f, 0.01f);
        // Editing is allowed only by a tick that finds the box already visible, so a click cannot
        // open an editor in a box the user does not see yet.
        EXPECT_FALSE (label.isEditableOnSingleClick()) << "was transparent when the tick began";
        tick (SliderLAF::fadeInTimer, 3);
        EXPECT_TRUE (laf.isTimerRunning (SliderLAF::fadeInTimer));
        tick (SliderLAF::fadeInTimer, 1);
        EXPECT_EQ (label.getAlpha(), 1.0f) << "opaque after five ticks";
        // The timer has to stop itself once the box is opaque, or it would go on ticking for as
        // long as the pointer rests there.
        EXPECT_FALSE (laf.isTimerRunning (SliderLAF::fadeInTimer));
        EXPECT_TRUE (label.isEditableOnSingleClick());
        EXPECT_FALSE (label.isEditableOnDoubleClick());

        // Leaving does not start the fade at once. A check runs first and passes on to the fade
        // only when the pointer is gone and no text is being edited.
        laf.mouseExit (eventOn (rig->slider));
        EXPECT_TRUE (laf.isTimerRunning (SliderLAF::leaveCheckTimer));
        EXPECT_EQ (laf.getTimerInterval (SliderLAF::leaveCheckTimer), 50);
        // One check is enough here, as the pointer is not over the slider; it stops its own timer
        // and starts the fade.
        tick (SliderLAF::leaveCheckTimer, 1);
        EXPECT_FALSE (laf.isTimerRunning (SliderLAF::leaveCheckTimer));
        EXPECT_TRUE (laf.isTimerRunning (SliderLAF::fadeOutTimer));
        EXPECT_EQ (laf.getTimerInterval (SliderLAF::fadeOutTimer), 50);

        tick (SliderLAF::fadeOutTimer, 1);
        // Fading out is slower than fading in: 0.1 per tick of 50 ms, so ten ticks or half a
        // second in all.
        EXPECT_NEAR (label.getAlpha(), 0.9f, 0.01f);
        tick (SliderLAF::fadeOutTimer, 9);
        EXPECT_LE (label.getAlpha(), 0.0f);
        EXPECT_FALSE (laf.isTimerRunning (SliderLAF::fadeOutTimer));
    });
}

TEST_F (ValueLabel, ReturningStopsTheFadeOut)
{
    q57test::onMessageThread ([this] {
        auto& laf = *rig->laf;
        laf.mouseEnter (eventOn (rig->slider));
        tick (SliderLAF::fadeInTimer, 5);
        laf.mouseExit (eventOn (rig->slider));
        tick (SliderLAF::leaveCheckTimer, 1);
        // Two ticks leave the box at about 0.8, in the middle of its fade.
        tick (SliderLAF::fadeOutTimer, 2);

        // A move is enough to bring it back, without a new enter. The fade out has to stop first,
        // or both timers would pull the alpha in opposite directions.
        laf.mouseMove (eventOn (rig->slider));
        EXPECT_FALSE (laf.isTimerRunning (SliderLAF::fadeOutTimer));
        EXPECT_TRUE (laf.isTimerRunning (SliderLAF::fadeInTimer));
    });
}

TEST_F (ValueLabel, StaysWhileBeingEdited)
{
    q57test::onMessageThread ([this] {
        auto& laf = *rig->laf;
        laf.mouseEnter (eventOn (rig->slider));
        tick (SliderLAF::fadeInTimer, 5);
        laf.valueLabel->showEditor();
        ASSERT_TRUE (laf.valueLabel->isBeingEdited());
        laf.mouseExit (eventOn (rig->slider));
        // The check keeps repeating while the editor is open, so the box cannot fade away under
        // the text being typed.
        tick (SliderLAF::leaveCheckTimer, 3);
        EXPECT_TRUE (laf.isTimerRunning (SliderLAF::leaveCheckTimer));
        EXPECT_FALSE (laf.isTimerRunning (SliderLAF::fadeOutTimer));

        // The editor is closed and its text discarded. The check is still running, so its next
        // tick starts the fade without another mouse event.
        laf.valueLabel->hideEditor (true);
        tick (SliderLAF::leaveCheckTimer, 1);
        EXPECT_TRUE (laf.isTimerRunning (SliderLAF::fadeOutTimer));
        // The ticks that would end the fade are not run here, so the timer is stopped by hand.
        laf.stopTimer (SliderLAF::fadeOutTimer);
    });
}

TEST_F (ValueLabel, SwitchedOffTheTimersDoNothingAndTheBoxGoes)
{
    q57test::onMessageThread ([this] {
        auto& laf = *rig->laf;
        laf.setShowValue (false);
        // The next text box will be a new component, so the styling has to be done again.
        EXPECT_TRUE (laf.needsSetup);
        EXPECT_EQ (rig->slider.getTextBoxPosition(), juce::Slider::NoTextBox);
        // The look holds a pointer that clears itself when the label is deleted, which is why this
        // can be asked after the box is gone.
        EXPECT_EQ (laf.valueLabel.getComponent(), nullptr) << "the slider deleted its text box";
        // A tick may still come after the box has gone, so the fade has to cope with having no
        // label.
        tick (SliderLAF::fadeInTimer, 3);

        laf.setShowValue (true);
        EXPECT_EQ (rig->slider.getTextBoxPosition(), juce::Slider::TextBoxBelow);
        EXPECT_EQ (rig->slider.getTextBoxHeight(), 26);
        // The new box is found and styled at once, without waiting for a paint as in SetUp, and
        // starts out transparent again.
        ASSERT_NE (laf.valueLabel.getComponent(), nullptr);
        EXPECT_EQ (laf.valueLabel->getAlpha(), 0.0f);
    });
}

TEST_F (ValueLabel, PressSetsTheVelocityMode)
{
    q57test::onMessageThread ([this] {
        rig->laf->mouseDown (eventOn (rig->slider, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier)));
        // The press itself applies these settings, and the right button does so too. The threshold
        // of 0 lets even the slowest movement count, and the mode can be swapped with the modifier
        // keys.
        EXPECT_DOUBLE_EQ (rig->slider.getVelocitySensitivity(), 0.01);
        EXPECT_EQ (rig->slider.getVelocityThreshold(), 0);
        EXPECT_DOUBLE_EQ (rig->slider.getVelocityOffset(), 0.1);
        EXPECT_TRUE (rig->slider.getVelocityModeIsSwappable());
    });
}

TEST_F (ValueLabel, EditorTakesTheValueFontCentred)
{
    q57test::onMessageThread ([this] {
        juce::TextEditor editor;
        editor.setSize (90, 26);
        auto image = looktest::blankImage (90, 26);
        juce::Graphics g (image);
        // The look uses the background call to style the editor as well, so font and justification
        // are in place once it has been painted.
        rig->laf->fillTextEditorBackground (g, 90, 26, editor);
        EXPECT_EQ (editor.getJustificationType(), juce::Justification::centred);
        // The editor's font is 0.95 of the label's: 22.5 x 0.95 = 21.375.
        EXPECT_FLOAT_EQ (editor.getFont().getHeight(), 22.5f * 0.95f);
        EXPECT_EQ (image.getPixelAt (45, 13).getAlpha(), 0) << "paints nothing";
    });
}

//==============================================================================
TEST (SliderLook, ShapePositionFromThePointer)
{
    q57test::onMessageThread ([] {
        // The rig's range stays 0 to 1, so the positions 0 to 3 come from the geometry and not
        // from the slider's values.
        Rig plain (SliderLAF::shape, juce::Slider::LinearVertical, 40, 100);
        EXPECT_EQ (LAFs::shapePositionAt (plain.slider, { 20.0f, 3.0f }), 0);
        // Cells of 24 rows start at y = 2: (60 - 2) / 24 is about 2.4, so position 2.
        EXPECT_EQ (LAFs::shapePositionAt (plain.slider, { 20.0f, 60.0f }), 2);
        // 99 is below the last cell but still on the slider, so it counts as position 3; 120 is
        // off the slider and gives -1.
        EXPECT_EQ (LAFs::shapePositionAt (plain.slider, { 20.0f, 99.0f }), 3);
        EXPECT_EQ (LAFs::shapePositionAt (plain.slider, { 20.0f, 120.0f }), -1);
        EXPECT_EQ (LAFs::shapePositionUnderMouse (plain.slider), -1) << "no pointer over it";

        // The cap takes 32 rows above and 49 below, so 171 - 81 = 90 rows are left for three steps
        // of 30, and the positions lie at 32, 62, 92 and 122.
        Rig capped (SliderLAF::shape, juce::Slider::LinearVertical, 76, 171);
        capped.laf->capImage = looktest::blankImage (76, 81);
        capped.laf->capOffsetY = 32.0f;
        EXPECT_EQ (LAFs::shapePositionAt (capped.slider, { 30.0f, 32.0f }), 0);
        EXPECT_EQ (LAFs::shapePositionAt (capped.slider, { 30.0f, 32.0f + 2 * 30.0f }), 2);
        // Points beyond the track's ends but still on the slider are held to the nearest position:
        // 170 gives 3, and 2 gives 0.
        EXPECT_EQ (LAFs::shapePositionAt (capped.slider, { 30.0f, 170.0f }), 3);
        EXPECT_EQ (LAFs::shapePositionAt (capped.slider, { 30.0f, 2.0f }), 0);
    });
}

TEST (SliderLook, SliderMayGoBeforeItsLook)
{
    q57test::onMessageThread ([] {
        // The reverse of the rig's order: here the look outlives the slider it was attached to.
        auto laf = std::make_unique<SliderLAF> (SliderLAF::delayA, false);
        {
            juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
            slider.setLookAndFeel (laf.get());
            slider.setBounds (0, 0, 40, 40);
            // The first paint is what tells the look which slider it belongs to.
            looktest::render (slider);
            EXPECT_EQ (laf->attachedSlider.getComponent(), &slider);
            slider.setLookAndFeel (nullptr);
        }
        // The pointer clears itself when the slider is destroyed; a plain pointer would still hold
        // the old address.
        EXPECT_EQ (laf->attachedSlider.getComponent(), nullptr);
        laf->setShowValue (true); // must not touch the gone slider
        // There is no slider and no label left, so the tick has to return without using either.
        laf->timerCallback (SliderLAF::fadeInTimer);
    });
}
} // namespace
