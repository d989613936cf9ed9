#pragma once

// Every colour of the program as a plain ARGB value, each value once under
// the name of what it looks like. The GUI layers build juce::Colour from
// these (panel/Colours.h) under the names their drawing code uses, so a
// colour changed here changes everywhere it appears; the core itself pulls
// in no graphics code.

#include <cstdint>

// clang-format off: the tables below are aligned by hand.

namespace q57::palette
{
using Argb = std::uint32_t;

// Front panel: keys, lamps, legends and scales.
inline constexpr Argb orangeLight = 0xffff7847;
inline constexpr Argb orangeDark = 0xffa02e10;
inline constexpr Argb yellowLight = 0xffffe070;
inline constexpr Argb yellowDark = 0xffa88708;
inline constexpr Argb greenLight = 0xff7fe082;
inline constexpr Argb greenDark = 0xff2f8f32;
inline constexpr Argb creamLight = 0xfff5efd7;
inline constexpr Argb creamDark = 0xffb5a985;
inline constexpr Argb blueLight = 0xff6fb4e8;
inline constexpr Argb blueDark = 0xff1a5f94;
inline constexpr Argb blueMid = 0xff3a8fd8;
inline constexpr Argb grey55 = 0xff555555;
inline constexpr Argb greyAA = 0xffaaaaaa;
inline constexpr Argb greyBC = 0xffbcbec0;
inline constexpr Argb white = 0xffffffff;
inline constexpr Argb black = 0xff000000;
inline constexpr Argb transparent = 0x00000000;
inline constexpr Argb grey22 = 0xff222222;
inline constexpr Argb nearBlack = 0xff1a1a1a;
inline constexpr Argb ledGreen = 0xff4ade80;
inline constexpr Argb ledAmber = 0xffffa500;
inline constexpr Argb ledRed = 0xffe32f2f;
inline constexpr Argb lampYellow = 0xfff5c918;
inline constexpr Argb lampDeepOrange = 0xffe64a19;
inline constexpr Argb lampGreen = 0xff4fbf52;
inline constexpr Argb displayOrange = 0xffff4500;

// Button and knob drawing: frames, slate faces, key and knob shading.
inline constexpr Argb slate = 0xff374353;
inline constexpr Argb slateRim = 0xff61676f;
inline constexpr Argb grey2E = 0xff2e2e2e;
inline constexpr Argb grey44 = 0xff444444;
inline constexpr Argb grey3C = 0xff3c3c3c;
inline constexpr Argb grey15 = 0xff151515;
inline constexpr Argb keyRimTop = 0xff2b3038;
inline constexpr Argb keyRimBottom = 0xff07090c;
inline constexpr Argb keyRimEdge = 0xff020304;
inline constexpr Argb keyCapLight = 0xff5a93f0;
inline constexpr Argb keyCapDark = 0xff1240a6;
inline constexpr Argb keyCapLitLight = 0xff457fdc;
inline constexpr Argb keyCapLitDark = 0xff0c3080;
inline constexpr Argb keyCapEdge = 0xff0a2468;
inline constexpr Argb ringKnobLight = 0xff96a6b8;
inline constexpr Argb ringKnobDark = 0xff343e4a;
inline constexpr Argb pitchTick = 0xff9aa3b2;
inline constexpr Argb pitchSlot = 0xff040509;
inline constexpr Argb pitchThumbTop = 0xff26252d;
inline constexpr Argb pitchThumbBottom = 0xff0f0e13;
inline constexpr Argb pitchThumbEdge = 0xff050509;
inline constexpr Argb pitchThumbGloss = 0xff4a4955;
inline constexpr Argb pitchIndicator = 0xfff0eef4;

// The editor theme: its base and the blue brightness ramp.
inline constexpr Argb themeBase = 0xff0a0800;
inline constexpr Argb rampDeep = 0xff14384f;
inline constexpr Argb rampMid = 0xff2b77b6;
inline constexpr Argb rampPale = 0xff9fd0f2;
inline constexpr Argb rampBrightest = 0xffc8e4fa;

// Overlay windows: menus, cards, the bank browser.
inline constexpr Argb grey2A = 0xff2a2a2a;
inline constexpr Argb grey25 = 0xff252525;
inline constexpr Argb grey32 = 0xff323232;
inline constexpr Argb grey3A = 0xff3a3a3a;
inline constexpr Argb grey0A = 0xff0a0a0a;
inline constexpr Argb greyE8 = 0xffe8e8e8;
inline constexpr Argb grey88 = 0xff888888;

// The MIDI mapping panel.
inline constexpr Argb slate20 = 0xff202225;
inline constexpr Argb slate2B = 0xff2b2e33;
inline constexpr Argb greyE6 = 0xffe6e6e6;
inline constexpr Argb slate8A = 0xff8a8f98;
inline constexpr Argb cyan = 0xff34c6eb;
inline constexpr Argb warningRed = 0xffe05050;
} // namespace q57::palette
// clang-format on
