/*
 * Maps brightness levels to colours and nominal heights to fonts. A level is placed between two
 * stops of a fixed table and blended channel by channel; levelColour adds one special level and a
 * brightness floor on top of that plain ramp. The colour lookups use no object state, while
 * makeFont relies on the typeface fetched once in the constructor.
 */
#include "panel/theme/CathodexTheme.h"

#include "core/Palette.h"
#include "panel/Colours.h"
#include "panel/FontHelper.h"

#if __has_include("resources/Assets.h")
#  include "resources/Assets.h"
#  define Q57_HAVE_EMBEDDED_ASSETS 1
#endif

#include <array>
#include <cmath>
#include <limits>

namespace
{
namespace argb = q57::palette;

struct Stop
{
    float level;
    argb::Argb colour;
};

// The levels must rise strictly: rampColour searches upwards and divides by the gap between
// neighbours, so equal levels would divide by zero.
constexpr std::array<Stop, 6> ramp { {
    { 0.18f, argb::rampDeep },
    { 0.30f, argb::blueDark },
    { 0.40f, argb::rampMid },
    { 0.55f, argb::blueMid },
    { 0.70f, argb::blueLight },
    { 0.85f, argb::rampPale },
} };

// Equal within float rounding, near zero as well as elsewhere.
bool nearlyEqual (float a, float b)
{
    const float difference = std::abs (a - b);
    return difference <= std::numeric_limits<float>::min()
           || difference <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
}

// Expects t within 0 to 1, so the rounded result fits the byte. From 10 to 20 at t = 0.25 gives
// 12.5, which rounds to 13.
juce::uint8 channelBetween (juce::uint8 from, juce::uint8 to, float t)
{
    return static_cast<juce::uint8> (std::lround (static_cast<float> (from) + (static_cast<float> (to) - from) * t));
}

juce::Typeface::Ptr embeddedTerminalFace()
{
#if Q57_HAVE_EMBEDDED_ASSETS
    return q57::typefaceFromData (EmbeddedAssets::VT323Regular_ttf, EmbeddedAssets::VT323Regular_ttfSize);
#else
    return nullptr;
#endif
}
} // namespace

CathodexTheme::CathodexTheme()
    : baseColour (q57::colours::kThemeBase),
      typeface (embeddedTerminalFace())
{}

juce::Colour CathodexTheme::rampColour (float level) const
{
    if (level <= ramp.front().level)
        return juce::Colour (ramp.front().colour);
    if (level >= ramp.back().level)
        return juce::Colour (ramp.back().colour);

    // The early returns leave only levels inside the table, so the search stops before its end.
    // Level 0.475 stops at 0.55, with 0.40 below it, and t is 0.5.
    size_t upper = 1;
    while (ramp[upper].level < level)
        ++upper;
    const auto& lo = ramp[upper - 1];
    const auto& hi = ramp[upper];
    const float t = juce::jlimit (0.0f, 1.0f, (level - lo.level) / (hi.level - lo.level));
    const juce::Colour a (lo.colour), b (hi.colour);
    return juce::Colour (channelBetween (a.getRed(), b.getRed(), t), channelBetween (a.getGreen(), b.getGreen(), t),
                         channelBetween (a.getBlue(), b.getBlue(), t), channelBetween (a.getAlpha(), b.getAlpha(), t));
}

juce::Colour CathodexTheme::levelColour (float level) const
{
    if (nearlyEqual (level, 0.95f))
        return juce::Colour (argb::rampBrightest);

    const auto colour = rampColour (level);
    const float brightest =
        static_cast<float> (std::max ({ colour.getRed(), colour.getGreen(), colour.getBlue() })) / 255.0f;
    // A strongest channel of 0.03 is doubled to reach 0.06. Pure black is left alone, as it would
    // divide by zero.
    if (brightest > 0.0f && brightest < 0.06f)
        return colour.withMultipliedBrightness (0.06f / brightest);
    return colour;
}

juce::Font CathodexTheme::makeFont (float height) const
{
    return q57::fontWithHeight (typeface, (height * 1.15f) * 1.18f);
}

void CathodexTheme::addListener (Listener* listener)
{
    listeners.add (listener);
}

void CathodexTheme::removeListener (Listener* listener)
{
    listeners.remove (listener);
}
