// Where the panel places its controls on the 2284 x 744 canvas (the panel's
// own layout), as far as the faceplate needs them to print legends, scales,
// slots and windows in the right places.

#pragma once

#include <juce_graphics/juce_graphics.h>

namespace Art::Layout
{
using R = juce::Rectangle<float>;

inline const R canvas { 0, 0, 2284, 744 };
inline const R helpStrip { 109, 697, 2057, 42 };

inline const R gainIn { 997, 16, 52, 36 };
inline const R gainAux { 1062, 16, 52, 36 };
inline const R emulation { 1345, 16, 250, 36 };
inline const R ram { 1705, 16, 207, 36 };
inline const R sideChain { 2051, 14, 84, 41 };
inline const R midiLearn { 2152, 11, 48, 48 };
inline const R gear { 2214, 11, 48, 48 };

inline const R power { 58, 81, 140, 122 };
inline const R repeatHold { 444, 189, 78, 72 };
inline const R mute { 525, 189, 78, 72 };
inline const R repeatHoldLamp { 466, 94, 62, 62 };
inline const R muteLamp { 547, 94, 62, 62 };
inline const R ledDisplay { 690, 112, 740, 88 };
inline const R loopDisplay { 649, 185, 917, 56 };
inline const R algorithmTable { 1573, 109, 332, 158 };
inline const R algorithmChart { 1939, 104, 219, 140 };
inline const R reverse { 67, 268, 78, 72 };
inline const R reverseLamp { 175, 262, 62, 62 };
inline const R strobe { 274, 278, 42, 42 };
inline const R pitch { 55, 297, 164, 295 };
inline const R fx { 220, 346, 120, 80 };
inline const R snapMode { 220, 440, 120, 80 };
inline const R triggerPad { 59, 512, 161, 146 };
inline const R padGain { 240, 541, 45, 71 };
inline const R tune { 304, 541, 45, 71 };
inline const R delaySync { 395, 268, 78, 72 };
inline const R delaySyncLamp { 513, 262, 62, 62 };
inline const R delayA { 438, 330, 124, 151 };
inline const R delayB { 438, 480, 124, 151 };
inline const R vcoSync { 663, 268, 78, 72 };
inline const R vcoSyncLamp { 780, 262, 62, 62 };
inline const R shape { 626, 303, 76, 246 };
inline const R delayAdjust { 723, 345, 87, 114 };
inline const R rate { 702, 485, 135, 161 };
inline const R depth { 730, 513, 78, 78 };
inline const R scale15X { 697, 425, 46, 24 };
inline const R scaleCal { 732, 317, 70, 24 };
inline const R scale05X { 792, 425, 40, 24 };
inline const R scale01Hz { 690, 609, 56, 24 };
inline const R scale256Hz { 802, 609, 56, 24 };
inline const R inputFaders[5] { { 882, 312, 76, 251 }, { 949, 312, 76, 251 }, { 1016, 312, 76, 251 }, { 1084, 312, 76, 251 }, { 1150, 312, 76, 251 } };
inline const R recircZones { 1063, 344, 76, 146 };
inline const R headroomLeds { 1236, 305, 62, 293 };
inline const R bandA { 1322, 296, 246, 78 };
inline const R bandB { 1322, 364, 246, 78 };
inline const R multiply { 1401, 450, 105, 149 };
inline const R multiplyScale[4] { { 1366, 432, 36, 24 }, { 1404, 407, 36, 24 }, { 1468, 407, 36, 24 }, { 1508, 432, 36, 24 } };
inline const R outputFaders[5] { { 1601, 312, 76, 251 }, { 1668, 312, 76, 251 }, { 1735, 312, 76, 251 }, { 1803, 312, 76, 251 }, { 1869, 312, 76, 251 } };
inline const R panA { 1763, 272, 45, 45 };
inline const R panB { 1831, 272, 45, 45 };
inline const R muteA { 1740, 535, 81, 78 };
inline const R muteB { 1807, 535, 81, 78 };
inline const R overloadLed { 1994, 262, 62, 62 };
inline const R phaseIn { 1950, 345, 120, 80 };
inline const R phaseA { 1950, 399, 120, 80 };
inline const R phaseB { 1950, 453, 120, 80 };
inline const R delayBypass { 1950, 508, 120, 80 };
inline const R echoOut { 1950, 563, 120, 80 };

// Points of the artwork inside those bounds.
// The mix faders' and SHAPE's slot runs at x + 51 (the caps' index point);
// their travel is the slider area less a value row of 26 and the cap.
constexpr float faderSlotX = 51.0f;
constexpr float faderTravelTop = 32.0f;
constexpr float faderTravel = 144.0f;
// PITCH: slot at x + 108; travel from y + 44 over 149.
constexpr float pitchSlotX = 108.0f;
constexpr float pitchTravelTop = 44.0f;
constexpr float pitchTravel = 149.0f;
// Band sliders: slot at y + 29.5, travel from x + 49 over 173.
constexpr float bandSlotY = 29.5f;
constexpr float bandTravelLeft = 49.0f;
constexpr float bandTravel = 173.0f;
// Keys: the round key's centre inside its 78 x 72 bounds.
inline const juce::Point<float> keyCentre { 53.0f, 23.5f };
// Lever switches: the nut inside the 120 x 80 bounds.
inline const juce::Point<float> switchNut { 75.0f, 30.0f };
} // namespace Art::Layout
