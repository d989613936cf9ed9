#pragma once

// The pieces of the editor's overlay mechanism that need no editor: the
// frosted backdrop behind a card, hiding and restoring the window's other
// children, and the small rules of the help-strip click.

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <initializer_list>

namespace q57::overlays
{
// Radius and tap count of the backdrop's Gaussian blur.
constexpr float blurRadius = 3.0f;
constexpr int blurTaps = 7;

// Veil laid over the whole window while a card is shown.
inline juce::Colour veilColour() { return juce::Colour (35, 35, 35).withAlpha (0.2f); }

// A click on the help strip counts only this long after the last one.
constexpr juce::uint32 helpToggleDebounceMs = 60;

// The one-dimensional kernel whose outer product is the framework's 7 x 7
// Gaussian of radius 3 (weights exp(-(dx^2 + dy^2) / 18), summing to 1).
std::array<float, blurTaps> blurKernel();

// The image blurred with the 7 x 7 Gaussian in two separable passes. Taps
// falling outside the image are skipped without renormalising, as the
// framework's convolution does, so the result matches it within rounding;
// the cost is 14 instead of 49 taps a pixel. An invalid image gives an
// invalid image.
juce::Image blurredCopy (const juce::Image& source);

// Hides every visible child of parent except the ones listed and any corner
// resizer, appending each to hidden in child order.
void hideChildrenExcept (juce::Component& parent, std::initializer_list<const juce::Component*> keep,
                         juce::Array<juce::Component*>& hidden);

// Shows everything hidden lists again and empties it, freeing its storage.
void showHiddenChildren (juce::Array<juce::Component*>& hidden);

// Whether a click at now counts after the last counted one at last: the
// unsigned difference, so the counter's wrap changes nothing.
constexpr bool helpToggleIsDue (juce::uint32 now, juce::uint32 last) noexcept
{
    return (juce::uint32) (now - last) > helpToggleDebounceMs;
}

// A scaling about the area's centre that brings bounds inside the area less
// margin on each axis; the identity when they already fit. The modifier-keys
// card measured with the terminal face is wider than the overlay space even
// at its smallest font size, and would otherwise be cut at both sides.
juce::AffineTransform shrinkToFit (juce::Rectangle<int> bounds, juce::Rectangle<int> area, int margin) noexcept;

// The nearest integer of a width, halves to even.
int widthToStore (float width) noexcept;
} // namespace q57::overlays
