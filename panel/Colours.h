#pragma once

// The front panel's fixed colours as juce::Colour, under the names the
// drawing code uses. Several names share one value of the palette on
// purpose (a knob's pointer and a light key are the same blue today, but
// each can change alone).

#include "core/Palette.h"

#include <juce_graphics/juce_graphics.h>

// clang-format off: the tables below are aligned by hand.

namespace q57::colours
{
namespace argb = q57::palette;

inline const juce::Colour kOrangeLight { argb::orangeLight };
inline const juce::Colour kOrangeDark { argb::orangeDark };
inline const juce::Colour kYellowLight { argb::yellowLight };
inline const juce::Colour kYellowDark { argb::yellowDark };
inline const juce::Colour kGreenLight { argb::greenLight };
inline const juce::Colour kGreenDark { argb::greenDark };
inline const juce::Colour kCreamLight { argb::creamLight };
inline const juce::Colour kCreamDark { argb::creamDark };
inline const juce::Colour kBlueLight { argb::blueLight };
inline const juce::Colour kBlueDark { argb::blueDark };
inline const juce::Colour kLegendGrey { argb::grey55 };
inline const juce::Colour kScaleGrey { argb::greyAA };
inline const juce::Colour kWhite { argb::white };
inline const juce::Colour kTrackGrey { argb::grey22 };
inline const juce::Colour kNearBlack { argb::nearBlack };
inline const juce::Colour kLedGreen { argb::ledGreen };
inline const juce::Colour kLedAmber { argb::ledAmber };
inline const juce::Colour kLedRed { argb::ledRed };
inline const juce::Colour kAccentBlue { argb::blueLight };
inline const juce::Colour kSelectionBlue { argb::blueDark };
inline const juce::Colour kLegendBlue { argb::blueMid };
inline const juce::Colour kLampYellow { argb::lampYellow };
inline const juce::Colour kLampDeepOrange { argb::lampDeepOrange };
inline const juce::Colour kLampGreen { argb::lampGreen };

// Lit segments of the LED readout, strobe tuner, loop overview and
// algorithm display.
inline const juce::Colour kDisplayOrange { argb::displayOrange };
// Range mark drawn on a slider's track.
inline const juce::Colour kFaderMarkGrey { argb::greyBC };

// The button and slider looks: legends, frames, keys, knobs and caps.
inline const juce::Colour kLookBlue { argb::blueMid };
inline const juce::Colour kLookLightBlue { argb::blueLight };
inline const juce::Colour kLookTextGrey { argb::greyAA };
inline const juce::Colour kLookDarkGrey { argb::grey55 };
inline const juce::Colour kLookPanelBlack { argb::grey22 };
inline const juce::Colour kLookRed { argb::ledRed };
inline const juce::Colour kLookOrange { argb::ledAmber };
inline const juce::Colour kLookGreen { argb::lampGreen };
inline const juce::Colour kLookOrangeRed { argb::lampDeepOrange };
inline const juce::Colour kLookYellow { argb::lampYellow };
inline const juce::Colour kLookSlate { argb::slate };
inline const juce::Colour kLookSlateRim { argb::slateRim };
inline const juce::Colour kLookFrame { argb::grey2E };
inline const juce::Colour kLookDotOff { argb::grey44 };
inline const juce::Colour kLookPowerOff { argb::grey3A };
inline const juce::Colour kKeyRimTop { argb::keyRimTop };
inline const juce::Colour kKeyRimBottom { argb::keyRimBottom };
inline const juce::Colour kKeyRimEdge { argb::keyRimEdge };
inline const juce::Colour kKeyCapLight { argb::keyCapLight };
inline const juce::Colour kKeyCapDark { argb::keyCapDark };
inline const juce::Colour kKeyCapLitLight { argb::keyCapLitLight };
inline const juce::Colour kKeyCapLitDark { argb::keyCapLitDark };
inline const juce::Colour kKeyCapEdge { argb::keyCapEdge };
inline const juce::Colour kKnobRim { argb::nearBlack };
inline const juce::Colour kKnobDarkPointer { argb::grey2A };
inline const juce::Colour kRingKnobLight { argb::ringKnobLight };
inline const juce::Colour kRingKnobDark { argb::ringKnobDark };
inline const juce::Colour kRingKnobCentre { argb::grey15 };
inline const juce::Colour kShapeCellHover { argb::grey3C };
inline const juce::Colour kShapeGlyphDim { argb::grey88 };
inline const juce::Colour kPitchTick { argb::pitchTick };
inline const juce::Colour kPitchSlot { argb::pitchSlot };
inline const juce::Colour kPitchThumbTop { argb::pitchThumbTop };
inline const juce::Colour kPitchThumbBottom { argb::pitchThumbBottom };
inline const juce::Colour kPitchThumbEdge { argb::pitchThumbEdge };
inline const juce::Colour kPitchThumbGloss { argb::pitchThumbGloss };
inline const juce::Colour kPitchIndicator { argb::pitchIndicator };
inline const juce::Colour kValueTextHighlight { argb::blueDark };
inline const juce::Colour kBlack { argb::black };

// The editor theme.
inline const juce::Colour kThemeBase { argb::themeBase };

// The MIDI mapping panel and its confirmation overlay.
inline const juce::Colour kMapBackground { argb::slate20 };
inline const juce::Colour kMapSurface { argb::slate2B };
inline const juce::Colour kMapText { argb::greyE6 };
inline const juce::Colour kMapTextDim { argb::slate8A };
inline const juce::Colour kMapAccent { argb::cyan };
inline const juce::Colour kMapWarning { argb::warningRed };
} // namespace q57::colours
// clang-format on
