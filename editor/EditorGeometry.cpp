/*
 * Computes window and panel sizes around a content area of fixed 1142 : 372 aspect, without
 * keeping any state. The values from sizeLimits are meant to be handed to sizeWithinLimits, which
 * brings an existing size inside them, while initialSize does its own limiting for a window about
 * to open. Display limits are a 0.9 share of the user area, and an empty area means the display is
 * unknown and selects fixed fallbacks.
 */
#include "editor/EditorGeometry.h"

#include <cmath>

namespace q57::editorGeometry
{
int nearest (double x) noexcept
{
    return juce::roundToInt (x);
}

juce::Rectangle<int> contentBounds (juce::Rectangle<int> local) noexcept
{
    const int w = local.getWidth();
    const int h = local.getHeight();
    if (w <= 0 || h <= 0)
        return local;

    const int widthForHeight = nearest (h * contentAspect);
    // Whole-pixel sizes rarely hit the aspect exactly, so one pixel of error still counts as a
    // full fit.
    if (std::abs (w - widthForHeight) <= 1)
        return local;
    // One pixel of height is worth about three of width, so this test accepts windows the first
    // rejects: 1144 x 372 is 2 off in width, but its ideal height of 373 is only 1 off.
    const int heightForWidthHere = nearest (w / contentAspect);
    if (std::abs (h - heightForWidthHere) <= 1)
        return local;

    // The side with room to spare is cut: 1400 x 372 gives 1142 x 372 at x offset 129, and 1142 x
    // 600 gives 1142 x 372 at y offset 114.
    const int cw = w > widthForHeight ? widthForHeight : w;
    const int ch = w > widthForHeight ? h : juce::jmin (h, heightForWidthHere);
    return { local.getX() + w / 2 - cw / 2, local.getY() + h / 2 - ch / 2, cw, ch };
}

float transformScale (const juce::AffineTransform& t) noexcept
{
    // The magnitude is taken because a mirroring transform has a negative determinant.
    const double det = (double) t.mat00 * t.mat11 - (double) t.mat01 * t.mat10;
    return juce::jmax (0.1f, (float) std::sqrt (std::abs (det)));
}

juce::Point<float> minimumFor (double hostScale) noexcept
{
    // A zero, negative or NaN scale counts as 1. At scale 2 the minimum is 286 x 93.
    const double s = hostScale > 0.0 ? hostScale : 1.0;
    return { (float) nearest (minimumWidth / s), (float) nearest (minimumHeight / s) };
}

SizeLimits sizeLimits (juce::Point<float> minimum, juce::Rectangle<int> userArea, float scale) noexcept
{
    SizeLimits l;
    const float t = juce::jmax (0.1f, scale);
    if (userArea.getWidth() > 0 && userArea.getHeight() > 0)
    {
        l.maxWidthF = (float) (displayShare * userArea.getWidth() / t);
        l.maxHeightF = (float) (displayShare * userArea.getHeight() / t);
    }
    else
    {
        l.maxWidthF = (float) panelWidth;
        l.maxHeightF = (float) panelHeight;
    }
    // Truncated so the whole-number limits never exceed the exact ones, which are kept for the
    // aspect arithmetic in sizeWithinLimits.
    l.maxWidth = (int) l.maxWidthF;
    l.maxHeight = (int) l.maxHeightF;
    // On a small display the minimum gives way: a user area 600 wide allows 540, so the minimum
    // width is 540 and not 571.
    l.minWidth = (int) juce::jmin (minimum.x, l.maxWidthF);
    l.minHeight = (int) juce::jmin (minimum.y, l.maxHeightF);
    return l;
}

juce::Point<int> sizeWithinLimits (juce::Point<int> size, const SizeLimits& l) noexcept
{
    if (size.x <= 0)
        return size;
    const auto widthAtMaxHeight = (int) (l.maxHeightF * (float) overlayWidth / (float) overlayHeight);
    // With limits of 1728 x 972, a 2000 x 651 window becomes 1728 x 562. If that height were over
    // the limit, the height would decide the width instead.
    if (size.x > l.maxWidth)
    {
        const auto h = (int) (l.maxWidthF * (float) overlayHeight / (float) overlayWidth);
        if (h <= l.maxHeight)
            return { l.maxWidth, h };
        return { widthAtMaxHeight, l.maxHeight };
    }
    if (size.y > l.maxHeight)
    {
        // A window taller than the aspect allows: never made wider than the
        // maximum by keeping the maximum height.
        if (widthAtMaxHeight > l.maxWidth)
            return { l.maxWidth, (int) (l.maxWidthF * (float) overlayHeight / (float) overlayWidth) };
        return { widthAtMaxHeight, l.maxHeight };
    }
    return size;
}

int maxFittingWidth (juce::Rectangle<int> userArea, float scale) noexcept
{
    if (userArea.getWidth() <= 0 || userArea.getHeight() <= 0)
        return panelWidth;
    const double t = juce::jmax (0.1f, scale);
    return juce::jmin (nearest (userArea.getHeight() * displayShare * overlayWidth / overlayHeight / t),
                       nearest (userArea.getWidth() * displayShare / t));
}

int heightForWidth (int width) noexcept
{
    // The cast keeps the division from being done in integers.
    return nearest ((double) width * overlayHeight / overlayWidth);
}

juce::Point<int> initialSize (int storedWidth, int defaultPresetWidth, juce::Rectangle<int> userArea) noexcept
{
    int width = overlayWidth;
    int height = overlayHeight;
    if (storedWidth > 0 || defaultPresetWidth > 0)
    {
        width = juce::jmax (storedWidth > 0 ? storedWidth : defaultPresetWidth, minimumWidth);
        height = heightForWidth (width);
    }

    const bool known = userArea.getWidth() > 0 && userArea.getHeight() > 0;
    const double widthLimit = known ? displayShare * userArea.getWidth() : 2284.2;
    const double heightLimit = known ? displayShare * userArea.getHeight() : 744.3;
    // Width is limited first, then the height that results. A stored width of 2284 on a 1366 x 768
    // area becomes 1229 x 400. The display wins over minimumWidth, which is not applied again.
    if (width > widthLimit)
    {
        width = (int) widthLimit;
        height = (int) (widthLimit * overlayHeight / overlayWidth);
    }
    if (height > heightLimit)
    {
        height = (int) heightLimit;
        width = (int) (heightLimit * overlayWidth / overlayHeight);
    }
    return { width, height };
}

juce::Rectangle<int> midiPanelBounds (juce::Rectangle<int> content) noexcept
{
    const int cw = content.getWidth();
    const int ch = content.getHeight();
    // Capped at 1, so the margin and minimum sizes shrink with small content but do not grow with
    // large content.
    const double k = juce::jmin ((double) ch / overlayHeight, 1.0);

    const int margin = nearest (40.0 * k);
    const int minW = nearest (420.0 * k);
    const int w0 = nearest (0.55 * cw);
    // For 1142 x 372 content the width is 55 percent, 628, while 60 percent of the height, 223, is
    // raised to the minimum of 300; the panel lands at offset 257, 36.
    const int width = w0 < minW ? minW : juce::jmin (w0, juce::jmax (cw - margin, minW));

    const int minH = nearest (300.0 * k);
    const int h0 = nearest (0.6 * ch);
    const int height = h0 < minH ? minH : juce::jmin (h0, juce::jmax (ch - margin, minH));

    return { content.getX() + (cw - width) / 2, content.getY() + (ch - height) / 2, width, height };
}
} // namespace q57::editorGeometry
