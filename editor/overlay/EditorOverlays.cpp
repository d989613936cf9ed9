#include "editor/overlay/EditorOverlays.h"

#include <cmath>
#include <vector>

namespace q57::overlays
{
std::array<float, blurTaps> blurKernel()
{
    std::array<float, blurTaps> kernel {};
    const int centre = blurTaps / 2;
    const double factor = -1.0 / (2.0 * blurRadius * blurRadius);
    double sum = 0.0;
    for (int i = 0; i < blurTaps; ++i)
    {
        const int d = i - centre;
        kernel[(size_t) i] = (float) std::exp (factor * d * d);
        sum += kernel[(size_t) i];
    }
    for (auto& k : kernel)
        k = (float) (k / sum);
    return kernel;
}

juce::Image blurredCopy (const juce::Image& source)
{
    if (! source.isValid())
        return {};

    const auto image = source.convertedToFormat (juce::Image::ARGB);
    const int w = image.getWidth(), h = image.getHeight();
    const auto kernel = blurKernel();
    const int centre = blurTaps / 2;

    // Horizontal pass into floats, then the vertical pass back to bytes;
    // both skip the taps outside the image.
    std::vector<float> rows ((size_t) w * (size_t) h * 4, 0.0f);
    {
        const juce::Image::BitmapData in (image, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < h; ++y)
        {
            const auto* line = in.getLinePointer (y);
            auto* out = rows.data() + (size_t) y * (size_t) w * 4;
            for (int x = 0; x < w; ++x)
            {
                float c[4] {};
                const int first = juce::jmax (0, x - centre), last = juce::jmin (w - 1, x + centre);
                for (int sx = first; sx <= last; ++sx)
                {
                    const float k = kernel[(size_t) (sx - x + centre)];
                    const auto* px = line + sx * in.pixelStride;
                    for (int ch = 0; ch < 4; ++ch)
                        c[ch] += k * (float) px[ch];
                }
                for (int ch = 0; ch < 4; ++ch)
                    out[x * 4 + ch] = c[ch];
            }
        }
    }

    juce::Image result (juce::Image::ARGB, w, h, false);
    const juce::Image::BitmapData outData (result, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < h; ++y)
    {
        auto* dest = outData.getLinePointer (y);
        const int first = juce::jmax (0, y - centre), last = juce::jmin (h - 1, y + centre);
        for (int x = 0; x < w; ++x)
        {
            float c[4] {};
            for (int sy = first; sy <= last; ++sy)
            {
                const float k = kernel[(size_t) (sy - y + centre)];
                const auto* px = rows.data() + ((size_t) sy * (size_t) w + (size_t) x) * 4;
                for (int ch = 0; ch < 4; ++ch)
                    c[ch] += k * px[ch];
            }
            auto* px = dest + x * outData.pixelStride;
            for (int ch = 0; ch < 4; ++ch)
                px[ch] = (juce::uint8) juce::jmin (0xff, juce::roundToInt (c[ch]));
        }
    }
    return result;
}

void hideChildrenExcept (juce::Component& parent, std::initializer_list<const juce::Component*> keep,
                         juce::Array<juce::Component*>& hidden)
{
    for (auto* child : parent.getChildren())
    {
        if (! child->isVisible() || dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr)
            continue;
        if (std::find (keep.begin(), keep.end(), child) != keep.end())
            continue;
        hidden.add (child);
        child->setVisible (false);
    }
}

void showHiddenChildren (juce::Array<juce::Component*>& hidden)
{
    for (auto* child : hidden)
        child->setVisible (true);
    hidden.clear();
    hidden.minimiseStorageOverheads();
}

juce::AffineTransform shrinkToFit (juce::Rectangle<int> bounds, juce::Rectangle<int> area, int margin) noexcept
{
    if (bounds.isEmpty())
        return {};
    const float room = (float) juce::jmax (1, area.getWidth() - margin), roomY = (float) juce::jmax (1, area.getHeight() - margin);
    const float s = juce::jmin (1.0f, room / (float) bounds.getWidth(), roomY / (float) bounds.getHeight());
    if (s >= 1.0f)
        return {};
    const auto centre = area.toFloat().getCentre();
    return juce::AffineTransform::scale (s, s, centre.x, centre.y);
}

int widthToStore (float width) noexcept
{
    return (int) std::nearbyint (width);
}
} // namespace q57::overlays
