#pragma once

// The editor window's geometry as pure functions of sizes, scales and the
// display's user area, so the rules can be checked without a window: the
// content rectangle of fixed aspect inside any window, the size limits, the
// widest width that fits, the initial size and the transform scale.

#include <juce_graphics/juce_graphics.h>

namespace q57::editorGeometry
{
// The overlay space (bar, browser, overlays) and the panel space (front
// panel, help strip, A/B buttons), both drawn into one content rectangle.
inline constexpr int overlayWidth = 1142;
inline constexpr int overlayHeight = 372;
inline constexpr int panelWidth = 2284;
inline constexpr int panelHeight = 744;
inline constexpr double contentAspect = 1142.0 / 372.0;
inline constexpr int minimumWidth = 571;
inline constexpr int minimumHeight = 186;
inline constexpr double displayShare = 0.9;

// The nearest integer, halves to even (the framework's fast conversion).
int nearest (double x) noexcept;

// The part of a window of the given bounds the content fills: the whole
// window when within one pixel of the aspect, else centred at the aspect.
juce::Rectangle<int> contentBounds (juce::Rectangle<int> local) noexcept;

// The scale a transform applies to areas, as a length factor: the square
// root of its determinant's magnitude, never below 0.1.
float transformScale (const juce::AffineTransform&) noexcept;

struct SizeLimits
{
    int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
    float maxWidthF = 0.0f, maxHeightF = 0.0f;
    bool operator== (const SizeLimits& o) const noexcept
    {
        return minWidth == o.minWidth && minHeight == o.minHeight && maxWidth == o.maxWidth && maxHeight == o.maxHeight;
    }
};

// The host-specific minimum: 571 x 186 divided by the host scale, each
// taken to the nearest integer.
juce::Point<float> minimumFor (double hostScale) noexcept;

// The limits for a minimum, a display user area (empty when none is known)
// and the transform scale.
SizeLimits sizeLimits (juce::Point<float> minimum, juce::Rectangle<int> userArea, float scale) noexcept;

// The size a window of the given size is brought to by new limits; the same
// size when it already fits. A window without a width stays as it is.
juce::Point<int> sizeWithinLimits (juce::Point<int> size, const SizeLimits&) noexcept;

// The widest content width that fits the user area at the transform scale.
int maxFittingWidth (juce::Rectangle<int> userArea, float scale) noexcept;

// The window size to open at: the width stored with the host state, else
// the Default preset's, else the design size; kept inside the display.
juce::Point<int> initialSize (int storedWidth, int defaultPresetWidth, juce::Rectangle<int> userArea) noexcept;

// The height that keeps the aspect for a width.
int heightForWidth (int width) noexcept;

// Where the MIDI mapping panel sits inside the content rectangle.
juce::Rectangle<int> midiPanelBounds (juce::Rectangle<int> content) noexcept;
} // namespace q57::editorGeometry
