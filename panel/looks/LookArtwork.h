#pragma once

// The artwork the panel hands to its looks: film strips cut into frames,
// fader and band caps with their anchors, and the two-state key and switch
// images with the state that shows the second image.

#include "panel/looks/ButtonLAF.h"
#include "panel/looks/SliderLAF.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace LAFs
{
// `count` frames of equal height (the strip's height / count, rounded down)
// from the top down; each shares the strip's pixels. Empty for an invalid
// strip or a count below 1.
juce::Array<juce::Image> cutStrip (const juce::Image& strip, int count);

// The look draws the strip's frames (frameCount = count).
void setFilmStrip (SliderLAF&, const juce::Image& strip, int count);

// The look draws the cap with the anchor (image pixels) on the value.
void setCap (SliderLAF&, const juce::Image& cap, float anchorX, float anchorY);

// The look draws the upper half of the image as its first (off) image and
// the lower half as its second (on) image, chosen by imageMode.
void setImagePair (ButtonLAF&, const juce::Image& twoStates, int imageMode);

// How far the output mix faders lift their value box above its row.
inline constexpr int outputMixValueBoxLift = 16;
// The inset of VCO RATE's knob area when its value row is reserved.
inline constexpr int rateValueRowInset = 10;

// The knobs that have a film strip of their own.
enum class KnobArt
{
    delayA,
    delayB,
    delayAdjust,
    rate,
    depth,
    padGain,
    tune,
    panA,
    panB,
    delayMultiply,
};

// The keys and switches drawn from images.
enum class KeyArt
{
    roundKey, // REPEAT HOLD, MUTE, REVERSE, DELAY SYNC, VCO SYNC
    power,
    muteOut, // MUTE OUT A and B
    triggerSend,
    snapMode,
    phaseIn,
    phaseDelayA,
    phaseDelayB,
    delayBypass,
    echoOut,
};

// Gives the knob's look its strip from the embedded artwork (and VCO RATE
// its value-row inset).
void loadKnobArtwork (SliderLAF&, KnobArt);

// Gives a fader, band slider, SHAPE or PITCH look the cap of its type from
// the embedded artwork; an output mix fader also gets its value-box lift.
// Returns false for a type without a cap.
bool loadCapArtwork (SliderLAF&, bool isOutputMix = false);

// Gives the key's look its image pair and image mode from the embedded
// artwork, and returns the part of the button that takes clicks.
juce::Rectangle<int> loadKeyArtwork (ButtonLAF&, KeyArt);
} // namespace LAFs
