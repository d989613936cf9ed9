/*
 * Picks the embedded image for a knob, cap or key and hands it to a look object. The three load
 * functions share one path: a switch maps the kind to a resource with its frame count, anchor or
 * hit area, decode turns the bytes into an image, and a setter stores it in the look's public
 * fields. SliderLAF reads those fields when it paints and lays out. Nothing here repaints, so a
 * look already on screen needs a repaint or a new layout from its caller.
 */
#include "panel/looks/LookArtwork.h"

#include "resources/Assets.h"

namespace LAFs
{
namespace
{
struct Resource
{
    const char* data;
    int size;
};

// Decoded once per process through the image cache.
juce::Image decode (Resource resource)
{
    // Data that cannot be decoded gives an invalid image; cutStrip then returns no frames and a
    // slider look falls back to its vector drawing.
    return juce::ImageCache::getFromMemory (resource.data, resource.size);
}

// Pastes Size onto the name, so each asset must exist as a pair: Q57_button_png needs
// Q57_button_pngSize beside it.
#define Q57_RESOURCE(identifier) \
  Resource { EmbeddedAssets::identifier, EmbeddedAssets::identifier##Size }

struct KnobEntry
{
    Resource strip;
    // Has to equal the number of pictures stacked in the strip, because cutStrip divides the
    // height by it and a wrong count would cut through the pictures.
    int frames;
};

KnobEntry knobEntry (KnobArt knob)
{
    switch (knob)
    {
        case KnobArt::delayA:
            return { Q57_RESOURCE (Q57_knob_BIG_R_png), 151 };
        case KnobArt::delayB:
            return { Q57_RESOURCE (Q57_knob_BIG_Y_png), 151 };
        case KnobArt::delayAdjust:
            return { Q57_RESOURCE (Q57_knob_MED_png), 151 };
        case KnobArt::rate:
            return { Q57_RESOURCE (Q57_knob_DBL_btm_png), 151 };
        case KnobArt::depth:
            return { Q57_RESOURCE (Q57_knob_DBL_top_png), 151 };
        case KnobArt::padGain:
        case KnobArt::tune:
            return { Q57_RESOURCE (Q57_knob_SML_B_png), 111 };
        case KnobArt::panA:
            return { Q57_RESOURCE (Q57_knob_SML_R_png), 111 };
        case KnobArt::panB:
            return { Q57_RESOURCE (Q57_knob_SML_Y_png), 111 };
        case KnobArt::delayMultiply:
            break;
    }
    // delayMultiply lands here. With 4 frames the picture changes in steps: frameIndexFor rounds 3
    // x proportion, so frame 1 starts at 1/6 of the range, frame 2 at 1/2 and frame 3 at 5/6.
    return { Q57_RESOURCE (Q57_knob_BIG_B_png), 4 };
}

struct CapEntry
{
    Resource cap;
    float anchorX, anchorY;
};

// On false the entry is left as it was, so the caller must test the result before using it.
bool capEntry (SliderLAF::SliderTypes type, CapEntry& entry)
{
    // Anchors are in image pixels and may fall on a half pixel. Drawing uses just the one along
    // the slider's axis: Y for a vertical fader, X for a horizontal band.
    constexpr float faderX = 51.0f, faderY = 32.0f, bandX = 48.5f, bandY = 29.5f;
    switch (type)
    {
        case SliderLAF::mixIn:
            entry = { Q57_RESOURCE (Q57_slider_V_G_png), faderX, faderY };
            return true;
        case SliderLAF::mixAux:
            entry = { Q57_RESOURCE (Q57_slider_V_W_png), faderX, faderY };
            return true;
        case SliderLAF::mixA:
            entry = { Q57_RESOURCE (Q57_slider_V_R_png), faderX, faderY };
            return true;
        case SliderLAF::mixB:
            entry = { Q57_RESOURCE (Q57_slider_V_Y_png), faderX, faderY };
            return true;
        case SliderLAF::mixMaster:
        case SliderLAF::shape:
            entry = { Q57_RESOURCE (Q57_slider_V_B_png), faderX, faderY };
            return true;
        case SliderLAF::pitch:
            entry = { Q57_RESOURCE (Q57_slider_SP1K2_png), 108.0f, 44.5f };
            return true;
        case SliderLAF::rolloffA:
        case SliderLAF::lowCutA:
            entry = { Q57_RESOURCE (Q57_slider_H_R_png), bandX, bandY };
            return true;
        case SliderLAF::rolloffB:
        case SliderLAF::lowCutB:
            entry = { Q57_RESOURCE (Q57_slider_H_Y_png), bandX, bandY };
            return true;
        default:
            return false;
    }
}

struct KeyEntry
{
    Resource pair;
    int imageMode;
    juce::Rectangle<int> hitArea;
};

KeyEntry keyEntry (KeyArt key)
{
    // Shared by the lever switches: x from 40 to 110 and y from 6 to 54.
    const juce::Rectangle<int> switchHit (40, 6, 70, 48);
    switch (key)
    {
        case KeyArt::roundKey:
            return { Q57_RESOURCE (Q57_button_png), ButtonLAF::onWhenPressed, { 30, 2, 46, 46 } };
        case KeyArt::power:
            return { Q57_RESOURCE (Q57_button_PWR_png), ButtonLAF::onWhenOff, { 44, 20, 72, 72 } };
        case KeyArt::muteOut:
            return { Q57_RESOURCE (Q57_button_M_png), ButtonLAF::onWhenLit, { 22, 12, 46, 46 } };
        case KeyArt::snapMode:
            return { Q57_RESOURCE (Q57_switch_B_png), ButtonLAF::onWhenOff, switchHit };
        case KeyArt::phaseIn:
            return { Q57_RESOURCE (Q57_switch_G_png), ButtonLAF::onWhenLit, switchHit };
        // The phase levers of the taps are the other way round from the rest
        // of the face: A has the yellow tip, B the red one.
        case KeyArt::phaseDelayA:
            return { Q57_RESOURCE (Q57_switch_Y_png), ButtonLAF::onWhenLit, switchHit };
        case KeyArt::phaseDelayB:
            return { Q57_RESOURCE (Q57_switch_R_png), ButtonLAF::onWhenLit, switchHit };
        case KeyArt::triggerSend:
        case KeyArt::delayBypass:
        case KeyArt::echoOut:
            break;
    }
    return { Q57_RESOURCE (Q57_switch_B_png), ButtonLAF::onWhenLit, switchHit };
}

#undef Q57_RESOURCE
} // namespace

juce::Array<juce::Image> cutStrip (const juce::Image& strip, int count)
{
    juce::Array<juce::Image> frames;
    if (! strip.isValid() || count < 1)
        return frames;
    // Rows left over by the division stay unused at the bottom: 100 rows cut into 3 frames give 33
    // rows each and ignore the last one.
    const int frameHeight = strip.getHeight() / count;
    for (int i = 0; i < count; ++i)
        frames.add (strip.getClippedImage ({ 0, i * frameHeight, strip.getWidth(), frameHeight }));
    return frames;
}

void setFilmStrip (SliderLAF& look, const juce::Image& strip, int count)
{
    look.frames = cutStrip (strip, count);
    // Taken from the cut frames rather than from count, so a bad strip leaves 0 and the look draws
    // with vectors.
    look.frameCount = look.frames.size();
}

void setCap (SliderLAF& look, const juce::Image& cap, float anchorX, float anchorY)
{
    look.capImage = cap;
    look.capOffsetX = anchorX;
    look.capOffsetY = anchorY;
}

void setImagePair (ButtonLAF& look, const juce::Image& twoStates, int imageMode)
{
    // The result holds either no images or exactly two, so testing for empty is enough before
    // reading index 1.
    const auto halves = cutStrip (twoStates, 2);
    look.offImage = halves.isEmpty() ? juce::Image() : halves[0];
    look.onImage = halves.isEmpty() ? juce::Image() : halves[1];
    look.imageMode = imageMode;
}

void loadKnobArtwork (SliderLAF& look, KnobArt knob)
{
    const auto entry = knobEntry (knob);
    setFilmStrip (look, decode (entry.strip), entry.frames);
    // The other knobs keep the inset they have; the inset takes effect only while the look
    // reserves a value row.
    if (knob == KnobArt::rate)
        look.valueRowInset = rateValueRowInset;
}

bool loadCapArtwork (SliderLAF& look, bool isOutputMix)
{
    CapEntry entry {};
    // Depends on sliderType being set already. A type without a cap returns before the look is
    // touched.
    if (! capEntry (look.sliderType, entry))
        return false;
    setCap (look, decode (entry.cap), entry.anchorX, entry.anchorY);
    if (isOutputMix)
        look.valueBoxLift = outputMixValueBoxLift;
    return true;
}

juce::Rectangle<int> loadKeyArtwork (ButtonLAF& look, KeyArt key)
{
    const auto entry = keyEntry (key);
    setImagePair (look, decode (entry.pair), entry.imageMode);
    // The look does not store this area; the caller has to apply it to the button.
    return entry.hitArea;
}
} // namespace LAFs
