// The button look-and-feel: every type code's vector look at the points that
// tell its states apart, the image pair and its modes, the host-bypass
// preview, the DELAY BYPASS warning lamp over the artwork, and the flash-off
// of the generic code.

#include "LookTestSupport.h"
#include "panel/Colours.h"
#include "panel/looks/ButtonLAF.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
namespace c = q57::colours;
using LAFs::ButtonLAF;
using looktest::near;
using looktest::over;

// Holds a finished drawing for sampling. Coordinates are cut to whole pixels, and a point outside
// the image reads as transparent, so a mistyped point would still pass where transparent is
// expected.
struct Drawn
{
    juce::Image image;
    juce::Colour at (float x, float y) const { return image.getPixelAt ((int) x, (int) y); }
};

// Calls the look's draw method directly, with no window or mouse. Highlight and press are
// therefore plain arguments, while the toggle state, text and size come from the button. The
// returned Image shares its pixels with the one drawn into, so nothing is copied.
Drawn drawButton (ButtonLAF& laf, juce::ToggleButton& button, bool highlighted = false, bool down = false)
{
    auto image = looktest::blankImage (button.getWidth(), button.getHeight());
    juce::Graphics g (image);
    laf.drawToggleButton (g, button, highlighted, down);
    return { image };
}

// One row of the table below: a type code, a button set up in one state, and the colour expected
// at one pixel. The point is chosen where the states differ, for instance (45, 45) for MUTE, which
// is white when lit and panel black when off.
struct VectorCase
{
    // Printed when the check fails, which is the quickest way to find the row.
    const char* what;
    int code;
    int width, height;
    // Empty in rows where the button itself carries no text.
    const char* text;
    bool toggle;
    float x, y;
    // A default juce::Colour() is transparent and stands for a spot the look must leave unpainted.
    juce::Colour expected;
    // Handed to near as the permitted deviation; the rows use values from 2 to 30.
    int tolerance;
};

// clang-format off: one case a line.
const VectorCase vectorCases[] = {
    { "sync key lit: blue wash", 36, 100, 40, "SYNC", true, 5, 20, over (c::kLookPanelBlack, c::kLookBlue, 0.35f), 4 },
    { "sync key off: plain base", 36, 100, 40, "SYNC", false, 5, 20, c::kLookPanelBlack, 2 },
    { "PHASE IN lamp lit: green", 37, 100, 40, "IN", true, 16, 20, c::kLookGreen, 3 },
    { "PHASE IN lamp off: dim green", 37, 100, 40, "IN", false, 16, 20, over (c::kLookPanelBlack, c::kLookGreen, 0.25f), 4 },
    { "PHASE DLY A lamp: orange-red", 38, 100, 40, "DLY A", true, 16, 20, c::kLookOrangeRed, 3 },
    { "PHASE DLY B lamp: yellow", 39, 100, 40, "DLY B", true, 16, 20, c::kLookYellow, 3 },
    { "REPEAT HOLD cap off: light blue", 40, 60, 60, "", false, 29, 31, juce::Colour (67, 120, 216), 14 },
    { "REPEAT HOLD cap lit: deeper blue", 40, 60, 60, "", true, 29, 32, juce::Colour (51, 102, 190), 14 },
    { "MUTE off: white speaker", 41, 60, 60, "", false, 17, 30, c::kWhite, 3 },
    { "MUTE lit: red speaker", 41, 60, 60, "", true, 17, 30, c::kLookRed, 3 },
    { "MUTE lit: white slash", 41, 60, 60, "", true, 45, 45, c::kWhite, 8 },
    { "MUTE off: no slash", 41, 60, 60, "", false, 45, 45, c::kLookPanelBlack, 2 },
    { "MUTE OUT lit: red key", 44, 46, 46, "", true, 4, 23, c::kLookRed, 2 },
    { "MUTE OUT off: dark key", 44, 46, 46, "", false, 4, 23, c::kLookPanelBlack, 2 },
    { "DELAY BYPASS lamp lit: blue", 45, 100, 40, "", true, 13, 20, c::kLookBlue, 3 },
    { "DELAY BYPASS lamp off: dim blue", 45, 100, 40, "", false, 13, 20, over (c::kLookPanelBlack, c::kLookBlue, 0.25f), 4 },
    { "ECHO OUT lamp lit: blue", 56, 100, 40, "", true, 13, 20, c::kLookBlue, 3 },
    { "S/C dot off: grey", 46, 80, 30, "", false, 60, 15, c::kLookDotOff, 3 },
    { "S/C dot lit: orange", 46, 80, 30, "", true, 60, 15, c::kLookOrange, 3 },
    { "S/C face: slate", 46, 80, 30, "", false, 5, 15, c::kLookSlate, 3 },
    { "SNAP lit: bottom step", 47, 60, 60, "", true, 18, 48, c::kLookBlue.withAlpha (0.68f), 12 },
    { "SNAP off: no step", 47, 60, 60, "", false, 18, 48, juce::Colour(), 2 },
    { "FX lit: blue fill", 48, 60, 30, "", true, 4, 15, c::kLookBlue, 2 },
    { "FX off: open face", 48, 60, 30, "", false, 4, 15, juce::Colour(), 2 },
    { "RAM off: left half blue", 49, 120, 30, "", false, 4, 15, c::kLookBlue, 2 },
    { "RAM off: right half dark", 49, 120, 30, "", false, 116, 15, c::kLookPanelBlack, 2 },
    { "RAM lit: right half blue", 49, 120, 30, "", true, 116, 15, c::kLookBlue, 2 },
    { "EMULATION lit: left half dark", 50, 120, 30, "", true, 4, 4, c::kLookPanelBlack, 2 },
    { "gear: slate disc", 51, 60, 60, "", false, 35, 18, c::kLookSlate, 3 },
    { "gear: tooth at the top", 51, 60, 60, "", false, 30, 6, c::kWhite.withAlpha (0.85f), 10 },
    { "POWER running: light blue centre", 52, 60, 60, "", false, 30, 30, c::kLookLightBlue, 2 },
    { "POWER running: blue disc", 52, 60, 60, "", false, 43, 30, c::kLookBlue, 2 },
    { "POWER bypassed: grey centre", 52, 60, 60, "", true, 30, 30, c::kLookDarkGrey, 2 },
    { "POWER bypassed: dark disc", 52, 60, 60, "", true, 43, 30, c::kLookPowerOff, 2 },
    { "MIDI LEARN lit: blue ring", 53, 60, 60, "", true, 5, 30, c::kLookBlue, 30 },
    { "MIDI LEARN lit: blue pin", 53, 60, 60, "", true, 16, 30, c::kLookBlue, 3 },
    { "MIDI LEARN: slate socket", 53, 60, 60, "", false, 30, 30, c::kLookSlate, 2 },
    { "A/B off: A selected", 54, 80, 30, "", false, 4, 15, c::kLookBlue, 2 },
    { "A/B lit: B selected", 54, 80, 30, "", true, 76, 15, c::kLookBlue, 2 },
    { "A/B copy off: shaft left", 55, 80, 30, "", false, 24, 15, over (c::kLookPanelBlack, c::kWhite, 0.85f), 4 },
    { "A/B copy lit: shaft right", 55, 80, 30, "", true, 56, 15, over (c::kLookPanelBlack, c::kWhite, 0.85f), 4 },
    { "GAIN 20dB lit: blue", 57, 80, 30, "IN", true, 4, 15, c::kLookBlue, 2 },
    { "GAIN 20dB off: dark", 57, 80, 30, "IN", false, 4, 15, c::kLookPanelBlack, 2 },
    { "generic on: white face", 0, 30, 30, "", true, 6, 15, c::kWhite.withAlpha (0.85f), 4 },
    { "generic on: black dot", 0, 30, 30, "", true, 15, 15, c::kBlack, 4 },
    { "generic off: white dot", 0, 30, 30, "", false, 15, 15, c::kWhite, 4 },
    { "generic off: open face", 0, 30, 30, "", false, 6, 15, juce::Colour(), 2 },
};
// clang-format on

class ButtonVectorLook : public ::testing::TestWithParam<VectorCase>
{
};

// Draws each row neither highlighted nor pressed, so only the code and the toggle state decide the
// colour.
TEST_P (ButtonVectorLook, DrawsTheStateAtItsPoint)
{
    const auto& k = GetParam();
    q57test::onMessageThread ([&] {
        ButtonLAF laf (k.code, false, false);
        // The look keeps its own geometry apart from the button's bounds, so the row's size is
        // given to both.
        laf.setGeometry ((float) k.width, (float) k.height);
        juce::ToggleButton button (k.text);
        button.setSize (k.width, k.height);
        button.setToggleState (k.toggle, juce::dontSendNotification);
        const auto drawn = drawButton (laf, button);
        EXPECT_PRED3 (near, drawn.at (k.x, k.y), k.expected, k.tolerance) << k.what;
    });
}

// The generated tests are numbered by position in the table, so a row inserted in the middle
// renumbers those after it.
INSTANTIATE_TEST_SUITE_P (Codes, ButtonVectorLook, ::testing::ValuesIn (vectorCases));

// Draws lit and highlighted, so a face or a highlight painted for one of these codes would show
// up.
TEST (ButtonLook, UnusedCodesDrawNothing)
{
    q57test::onMessageThread ([] {
        for (const int code : { 42, 43, 58 })
        {
            ButtonLAF laf (code, false, false);
            juce::ToggleButton button;
            button.setSize (40, 40);
            button.setToggleState (true, juce::dontSendNotification);
            const auto drawn = drawButton (laf, button, true, false);
            // Every third pixel each way is sampled, 14 by 14 points for a 40 by 40 button. A mark
            // thinner than three pixels could slip between them.
            for (int y = 0; y < 40; y += 3)
                for (int x = 0; x < 40; x += 3)
                    ASSERT_EQ (drawn.at ((float) x, (float) y).getAlpha(), 0) << code;
        }
    });
}

// Each lamp has its own flag: clearsRepeats for DELAY BYPASS, echoBusOff for ECHO OUT. The lit
// lamp turns from blue to orange at (13, 20), the same point the table samples.
TEST (ButtonLook, WarningLampsTurnOrange)
{
    q57test::onMessageThread ([] {
        ButtonLAF bypass (ButtonLAF::delayBypass, false, false);
        ButtonLAF echo (ButtonLAF::echoOut, false, false);
        bypass.clearsRepeats = true;
        echo.echoBusOff = true;
        juce::ToggleButton button;
        button.setSize (100, 40);
        button.setToggleState (true, juce::dontSendNotification);
        EXPECT_PRED3 (near, drawButton (bypass, button).at (13, 20), c::kLookOrange, 3);
        EXPECT_PRED3 (near, drawButton (echo, button).at (13, 20), c::kLookOrange, 3);
        // The wrong flag changes nothing.
        ButtonLAF other (ButtonLAF::delayBypass, false, false);
        other.echoBusOff = true;
        EXPECT_PRED3 (near, drawButton (other, button).at (13, 20), c::kLookBlue, 3);
    });
}

// While pressed, a button is drawn as if its toggle state were already reversed. The state itself
// doesn't change, so the same button can be drawn again in another state.
TEST (ButtonLook, PressPreviewsAndHighlightBrightens)
{
    q57test::onMessageThread ([] {
        ButtonLAF laf (ButtonLAF::ram, false, false);
        juce::ToggleButton button;
        button.setSize (120, 30);
        // A press on an off RAM switch already shows the right half selected.
        EXPECT_PRED3 (near, drawButton (laf, button, false, true).at (116, 15), c::kLookBlue, 2);
        // A press on a lit one previews it off.
        button.setToggleState (true, juce::dontSendNotification);
        // The left half is blue when RAM is off, so blue at x = 4 on a lit button shows the
        // preview.
        EXPECT_PRED3 (near, drawButton (laf, button, false, true).at (4, 15), c::kLookBlue, 2);

        ButtonLAF gain (ButtonLAF::inputGain, false, false);
        button.setToggleState (false, juce::dontSendNotification);
        // The button is off and not pressed here, so the highlight alone accounts for the brighter
        // dark face.
        EXPECT_PRED3 (near, drawButton (gain, button, true, false).at (4, 15), c::kLookPanelBlack.brighter (0.12f), 2);
    });
}

// The button is given no text, so the label found here is supplied by the look for this code.
TEST (ButtonLook, CodeFortyFiveTextFitsRightOfTheLamp)
{
    q57test::onMessageThread ([] {
        ButtonLAF laf (ButtonLAF::delayBypass, false, false);
        juce::ToggleButton button;
        button.setSize (100, 40);
        const auto drawn = drawButton (laf, button);
        // White text pixels only in the 75 px right of the lamp.
        int textPixels = 0;
        // The scan leaves out a two-pixel border all round. A pixel counts as text when it is
        // bright and nearly colourless, which keeps the blue of the lamp out.
        for (int y = 2; y < 38; ++y)
            for (int x = 2; x < 98; ++x)
                if (const auto p = drawn.at ((float) x, (float) y); p.getBrightness() > 0.6f && p.getSaturation() < 0.2f)
                {
                    ++textPixels;
                    // The button is 100 wide and the text area 75, so the first column allowed is
                    // 100 - 75 = 25.
                    EXPECT_GE (x, 25);
                }
        // Guards against an empty pass: with no text drawn, the position check above would never
        // run.
        EXPECT_GT (textPixels, 20);
    });
}

//==============================================================================
class ButtonImages : public ::testing::Test
{
protected:
    // The images are 10 by 8 on a 100 by 40 button. Sampling at (60, 30) thus finds their colour
    // only if they are scaled up to the button.
    void SetUp() override
    {
        laf.offImage = looktest::solidImage (10, 8, offColour);
        laf.onImage = looktest::solidImage (10, 8, onColour);
        button.setSize (100, 40);
    }

    // Draws one state and returns the colour at (60, 30), well away from the lamp at (13, 20). The
    // result tells which image of the pair was chosen.
    juce::Colour shown (bool toggle, bool down, bool hostBypass = false)
    {
        button.setToggleState (toggle, juce::dontSendNotification);
        // Written on every call, so a bypass set by an earlier call on the same button doesn't
        // carry over.
        button.getProperties().set ("q57lv2HostBypass", hostBypass);
        return drawButton (laf, button, false, down).at (60, 30);
    }

    // Two plain opaque colours, unlike each other, so an exact comparison identifies the image
    // without a tolerance.
    const juce::Colour offColour { 0xff102030 }, onColour { 0xffc0d0e0 };
    ButtonLAF laf { ButtonLAF::triggerSend, false, false };
    juce::ToggleButton button;
};

// The first two modes follow the toggle state in opposite directions, and a press reverses that
// state for the drawing. The third mode looks at the press alone.
TEST_F (ButtonImages, ModeSelectsTheImage)
{
    q57test::onMessageThread ([&] {
        laf.imageMode = ButtonLAF::onWhenLit;
        EXPECT_EQ (shown (true, false), onColour);
        EXPECT_EQ (shown (false, false), offColour);
        EXPECT_EQ (shown (false, true), onColour) << "a press previews";

        laf.imageMode = ButtonLAF::onWhenOff;
        EXPECT_EQ (shown (true, false), offColour);
        EXPECT_EQ (shown (false, false), onColour);

        // A released key of mode 2 always shows the off image.
        laf.imageMode = ButtonLAF::onWhenPressed;
        EXPECT_EQ (shown (true, false), offColour);
        EXPECT_EQ (shown (false, false), offColour);
        // The toggle is on here as it was in the first check of this mode, so the press is what
        // changes the image.
        EXPECT_EQ (shown (true, true), onColour);
    });
}

// In this mode a key that is off shows the on image, meaning running. The host's bypass, read from
// the button's property, switches a released key to the off image although its toggle state hasn't
// changed.
TEST_F (ButtonImages, HostBypassLightsAReleasedPowerKey)
{
    q57test::onMessageThread ([&] {
        laf.buttonType = ButtonLAF::power;
        laf.imageMode = ButtonLAF::onWhenOff;
        EXPECT_EQ (shown (false, false, true), offColour) << "bypassed by the host: the key shows bypassed";
        EXPECT_EQ (shown (false, false, false), onColour);
        EXPECT_EQ (shown (false, true, true), onColour) << "a press previews the running state";
    });
}

TEST_F (ButtonImages, OpacityAndMissingImage)
{
    q57test::onMessageThread ([&] {
        laf.imageOpacity = 0.4f;
        // An opaque image at opacity 0.4 over a transparent background gives alpha 0.4 * 255 =
        // 102; the margin of 2 allows for rounding.
        EXPECT_NEAR (shown (false, false).getAlpha(), 102, 2);

        // Half a pair falls back to the vector look (FX off: an open face).
        laf.onImage = {};
        // The off image is still set, yet it isn't used: artwork needs both images. Alpha 0 is the
        // open face of the vector look, and the lit state is checked too, so that an empty drawing
        // can't pass.
        EXPECT_EQ (shown (false, false).getAlpha(), 0);
        EXPECT_PRED3 (near, shown (true, false), c::kLookBlue, 2);
    });
}

// With artwork present the lamp is drawn only when clearsRepeats is set, and then on top of the
// image. Point (13, 20) shows the lamp and (60, 30) the untouched artwork.
TEST_F (ButtonImages, DelayBypassShowsItsOrangeLampOverTheArtwork)
{
    q57test::onMessageThread ([&] {
        laf.buttonType = ButtonLAF::delayBypass;
        laf.imageMode = ButtonLAF::onWhenLit;
        button.setToggleState (true, juce::dontSendNotification);
        EXPECT_EQ (drawButton (laf, button).at (13, 20), onColour) << "no lamp while the repeats run on";

        laf.clearsRepeats = true;
        const auto drawn = drawButton (laf, button);
        EXPECT_PRED3 (near, drawn.at (13, 20), c::kLookOrange, 3);
        EXPECT_EQ (drawn.at (60, 30), onColour) << "the image elsewhere";
    });
}

//==============================================================================
TEST (ButtonLook, GenericButtonFlashesOffOnlyOnceDrawn)
{
    // The look and the button live outside the lambdas because they have to survive from one
    // message-thread call to the next.
    ButtonLAF laf (ButtonLAF::infoDump, false, false);
    juce::ToggleButton button ("vl_q57_infodump_b");
    q57test::onMessageThread ([&] {
        button.setSize (30, 30);
        button.setClickingTogglesState (true);
        // triggerClick only posts the click. It is handled after this lambda returns, which is why
        // the result is checked in a separate call.
        button.triggerClick();
    });
    q57test::onMessageThread ([&] {
        EXPECT_TRUE (button.getToggleState());
        EXPECT_FALSE (laf.isTimerRunning (ButtonLAF::flashTimerId)) << "never painted: not listening";

        // Switched off again so that the next click turns the button on; drawing it is what makes
        // the look start listening to it.
        button.setToggleState (false, juce::dontSendNotification);
        drawButton (laf, button);
        button.triggerClick();
    });
    q57test::onMessageThread ([&] {
        ASSERT_TRUE (button.getToggleState());
        EXPECT_TRUE (laf.isTimerRunning (ButtonLAF::flashTimerId));
        // Called by hand instead of waiting for the timer. It switches the button off and stops
        // the timer, so one click gives one flash.
        laf.timerCallback (ButtonLAF::flashTimerId);
        EXPECT_FALSE (button.getToggleState());
        EXPECT_FALSE (laf.isTimerRunning (ButtonLAF::flashTimerId));
    });
}

// Each drawing makes the look follow that button and drop the one before. Clicks are delivered by
// calling buttonClicked directly, which needs no message to be posted.
TEST (ButtonLook, FlashFollowsTheButtonLastDrawnAndOnlyGenericCodes)
{
    q57test::onMessageThread ([] {
        ButtonLAF laf (ButtonLAF::infoDump, false, false);
        juce::ToggleButton first, second;
        first.setSize (30, 30);
        second.setSize (30, 30);
        drawButton (laf, first);
        drawButton (laf, second);
        // The button is on when its click arrives, so the missing timer is due to the change of
        // button and not to an off state.
        first.setToggleState (true, juce::dontSendNotification);
        laf.buttonClicked (&first);
        EXPECT_FALSE (laf.isTimerRunning (ButtonLAF::flashTimerId)) << "moved to the second button";
        second.setToggleState (true, juce::dontSendNotification);
        laf.buttonClicked (&second);
        EXPECT_TRUE (laf.isTimerRunning (ButtonLAF::flashTimerId));
        laf.stopTimer (ButtonLAF::flashTimerId);

        // The first button is still on and was the last one drawn by this look, so only the type
        // code keeps the timer from starting.
        ButtonLAF legend (ButtonLAF::syncKey, false, false);
        drawButton (legend, first);
        legend.buttonClicked (&first);
        EXPECT_FALSE (legend.isTimerRunning (ButtonLAF::flashTimerId));
    });
}

// With two arguments the inner size equals the full size and the centre is half of it: 80 by 30
// gives (40, 15).
TEST (ButtonLook, GeometryDefaults)
{
    ButtonLAF laf (ButtonLAF::abSlot, false, false);
    EXPECT_EQ (laf.height, 90.0f);
    laf.setGeometry (80.0f, 30.0f);
    EXPECT_EQ (laf.width, 80.0f);
    EXPECT_EQ (laf.height, 30.0f);
    EXPECT_EQ (laf.innerWidth, 80.0f);
    EXPECT_EQ (laf.innerHeight, 30.0f);
    EXPECT_EQ (laf.centreX, 40.0f);
    EXPECT_EQ (laf.centreY, 15.0f);
    // The longer form sets the inner size and the centre separately: the third argument becomes
    // innerWidth, and the last one replaces the computed centreY of 15 with 12.
    laf.setGeometry (80.0f, 30.0f, 60.0f, 20.0f, 10.0f, 12.0f);
    EXPECT_EQ (laf.innerWidth, 60.0f);
    EXPECT_EQ (laf.centreY, 12.0f);
}
} // namespace
