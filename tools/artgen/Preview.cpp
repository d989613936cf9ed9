// A picture of the whole panel as it will look: the faceplate with every
// control's artwork laid on at its place and a typical setting. Only for the
// contact sheet: it shows at a glance whether legends sit by their controls.

#include "tools/artgen/Art.h"
#include "tools/artgen/PanelLayout.h"

namespace Art
{
namespace
{
using namespace Layout;

// Frame i of n, or the upper (0) or lower (1) half of a two-state image.
juce::Image frameOf (const juce::Image& strip, int frames, int index)
{
    // Frames are stacked from top to bottom with equal heights, and the division is integral, so
    // the strip's height should be a multiple of the frame count. A strip 200 high with 2 frames
    // gives h = 100, and index 1 starts at y = 100.
    const int h = strip.getHeight() / frames;
    return strip.getClippedImage ({ 0, index * h, strip.getWidth(), h });
}

// Proportion 0 gives the first frame and 1 the last, hence frames - 1. With 151 frames, 0.62 gives
// 150 x 0.62 = 93, so frame 93. The limit keeps proportions outside 0..1 on the strip.
int frameAt (int frames, float proportion)
{
    return juce::jlimit (0, frames - 1, static_cast<int> (std::lround (static_cast<float> (frames - 1) * proportion)));
}
} // namespace

juce::Image panelPreview (const std::map<juce::String, juce::Image>& images)
{
    // The map is const, so the lookup goes through find; a name it lacks yields a null image. The
    // background has to be present, because the Graphics below draws on it.
    auto get = [&images] (const char* file) {
        const auto found = images.find (file);
        return found != images.end() ? found->second : juce::Image();
    };
    // A juce::Image is a shared handle to its pixels. Without the copy, the controls would be
    // painted into the caller's background image too.
    auto panel = get ("_Q57_background.png").createCopy();
    juce::Graphics g (panel);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    auto at = [&g] (const juce::Image& image, float x, float y) {
        g.drawImageAt (image, juce::roundToInt (x), juce::roundToInt (y));
    };

    // Knobs at a spread of settings.
    struct Knob
    {
        const char* file;
        int frames;
        R bounds;
        // Position in the strip as a proportion from 0 to 1, turned into a frame number by
        // frameAt.
        float value;
    };
    // Drawn in this order, so where bounds overlap the later entry covers the earlier one. The
    // last strip has 4 frames: 3 x 1/3 = 1 selects its second frame.
    const Knob knobs[] = {
        { "Q57_knob_BIG_R.png", 151, delayA, 0.62f },
        { "Q57_knob_BIG_Y.png", 151, delayB, 0.35f },
        { "Q57_knob_MED.png", 151, delayAdjust, 0.5f },
        { "Q57_knob_DBL_btm.png", 151, { rate.getX() + 10, rate.getY() + 10, 115, 115 }, 0.3f },
        { "Q57_knob_DBL_top.png", 151, depth, 0.7f },
        { "Q57_knob_SML_B.png", 111, padGain, 0.5f },
        { "Q57_knob_SML_B.png", 111, tune, 0.5f },
        { "Q57_knob_SML_R.png", 111, panA, 0.0f },
        { "Q57_knob_SML_Y.png", 111, panB, 1.0f },
        { "Q57_knob_BIG_B.png", 4, multiply, 1.0f / 3.0f },
    };
    for (const auto& k : knobs)
        at (frameOf (get (k.file), k.frames, frameAt (k.frames, k.value)), k.bounds.getX(), k.bounds.getY());

    // Fader caps on their travel.
    const char* inputCaps[] = { "Q57_slider_V_G.png", "Q57_slider_V_W.png", "Q57_slider_V_R.png", "Q57_slider_V_Y.png", "Q57_slider_V_B.png" };
    const float inputValues[] = { 0.75f, 0.0f, 0.4f, 0.55f, 0.75f };
    const float outputValues[] = { 0.6f, 0.6f, 0.8f, 0.6f, 1.0f };
    for (int i = 0; i < 5; ++i)
    {
        // A value of 1 puts the cap at the top and 0 a full faderTravel lower, so 0.75 lies a
        // quarter of the travel down.
        at (get (inputCaps[i]), inputFaders[i].getX(), inputFaders[i].getY() + faderTravelTop + (1.0f - inputValues[i]) * faderTravel - faderTravelTop);
        at (get (inputCaps[i]), outputFaders[i].getX(), outputFaders[i].getY() + faderTravelTop + (1.0f - outputValues[i]) * faderTravel - faderTravelTop);
    }
    // Three equal steps make four stops; the cap below is drawn one step down, at the second stop.
    const float shapeStep = (shape.getHeight() - 81.0f) / 3.0f;
    at (get ("Q57_slider_V_B.png"), shape.getX(), shape.getY() + 1.0f * shapeStep);
    at (get ("Q57_slider_SP1K2.png"), pitch.getX(), pitch.getY() + pitchTravelTop + 0.5f * pitchTravel - 44.5f);
    // p runs from 0 at the left end of the travel to 1 at the right. The constant subtracted turns
    // that point into the picture's left edge, which is what at() expects.
    auto band = [&] (const char* file, const R& b, float p) {
        at (get (file), b.getX() + bandTravelLeft + p * bandTravel - 48.5f, b.getY());
    };
    band ("Q57_slider_H_R.png", bandA, 0.25f);
    band ("Q57_slider_H_R.png", bandA, 0.85f);
    band ("Q57_slider_H_Y.png", bandB, 0.1f);
    band ("Q57_slider_H_Y.png", bandB, 0.7f);

    // Keys, lamps, switches.
    const auto key = get ("Q57_button.png");
    for (const auto* k : { &repeatHold, &mute, &reverse, &delaySync, &vcoSync })
        at (frameOf (key, 2, 0), k->getX(), k->getY());
    const auto lamp = get ("Q57_LED.png");
    // Counts through the lamps so that the frames alternate 0, 1, 0, 1, 0 and both states appear
    // on the sheet.
    int lit = 0;
    for (const auto* l : { &repeatHoldLamp, &muteLamp, &reverseLamp, &delaySyncLamp, &vcoSyncLamp })
        at (frameOf (lamp, 2, (lit++ % 2)), l->getX(), l->getY());
    at (frameOf (get ("Q57_button_PWR.png"), 2, 1), power.getX(), power.getY());
    at (frameOf (get ("Q57_button_M.png"), 2, 0), muteA.getX(), muteA.getY());
    at (frameOf (get ("Q57_button_M.png"), 2, 1), muteB.getX(), muteB.getY());
    at (frameOf (get ("Q57_button_TRIG.png"), 2, 0), trigger.getX(), trigger.getY());
    const float ledY[] = { 0, 58, 115, 173, 231 };
    // The first two lamps show the upper half of the image and the remaining three the lower half.
    for (int i = 0; i < 5; ++i)
        at (frameOf (lamp, 2, i >= 2 ? 1 : 0), headroomLeds.getX(), headroomLeds.getY() + ledY[i]);
    at (frameOf (lamp, 2, 0), overloadLed.getX(), overloadLed.getY());
    struct Switch
    {
        const char* file;
        R bounds;
        int state;
    };
    const Switch switches[] = {
        { "Q57_switch_B.png", fx, 1 },
        { "Q57_switch_B.png", snapMode, 1 },
        { "Q57_switch_G.png", phaseIn, 0 },
        { "Q57_switch_Y.png", phaseA, 1 },
        { "Q57_switch_R.png", phaseB, 0 },
        { "Q57_switch_B.png", delayBypass, 0 },
        { "Q57_switch_B.png", echoOut, 1 },
    };
    for (const auto& s : switches)
        at (frameOf (get (s.file), 2, s.state), s.bounds.getX(), s.bounds.getY());

    // Algorithm grid (Classic selected), chart with its tap glows, marks.
    for (int i = 0; i < 6; ++i)
        at (frameOf (key, 2, i == 0 ? 1 : 0), algorithmTable.getX() + 148.0f * static_cast<float> (i / 3),
            algorithmTable.getY() + 43.0f * static_cast<float> (i % 3));
    {
        // Restores the origin and the fill at the end of the block; the marks drawn afterwards use
        // panel coordinates again.
        juce::Graphics::ScopedSaveState save (g);
        g.setOrigin (algorithmChart.getPosition().toInt());
        for (const auto& spot : { R (80, 55, 32, 22), R (80, 87, 32, 22) })
            for (int k = 0; k < 5; ++k)
            {
                // Five rectangles, each 2 pixels larger per side than the last, overlap into a
                // soft edge. Their alpha starts at 16 x 0.35 / 20 = 0.28 and falls by a fifth of
                // that each time, to 0.056.
                const float grow = 2.0f * static_cast<float> (k);
                g.setColour (juce::Colour (0xffff4500).withAlpha (16.0f * 0.35f / 20.0f * (1.0f - 0.2f * static_cast<float> (k))));
                g.fillRoundedRectangle (spot.expanded (grow), grow + 3.0f);
            }
        // Images are drawn with the opacity of the current fill, so the chart would otherwise come
        // out as faint as the last glow.
        g.setOpacity (1.0f);
        g.drawImageAt (get ("Q57_LCD_rout1_CLASSIC.png"), 0, 0);
    }
    const auto mark = get ("Q57_LCD_mark.png");
    at (frameOf (mark, 2, 1), ledDisplay.getX() + 709, ledDisplay.getY() + 19);
    at (frameOf (mark, 2, 0), ledDisplay.getX() + 709, ledDisplay.getY() + 39);
    at (frameOf (mark, 2, 1), ledDisplay.getX() + 709, ledDisplay.getY() + 57);
    return panel;
}
} // namespace Art
