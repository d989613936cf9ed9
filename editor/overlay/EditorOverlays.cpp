/*
 * Helpers for showing something over an editor: a blurred copy of an image, hiding and restoring
 * sibling components, a transform that shrinks a rectangle into an area, and rounding a width to
 * an integer. They keep no state of their own. The list of hidden components belongs to the
 * caller, who passes the same array to hideChildrenExcept and later to showHiddenChildren.
 */
#include "editor/overlay/EditorOverlays.h"

#include <cmath>
#include <vector>

namespace q57::overlays
{
// Samples a Gaussian at whole distances from the middle tap and divides by the sum, so the weights
// add up to one and flat areas keep their brightness.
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

// Blurs rows and then columns, which costs 7 + 7 taps per pixel instead of 49. An invalid source
// gives an invalid image. All four channels are treated alike, so their byte order does not
// matter.
juce::Image blurredCopy (const juce::Image& source)
{
    if (! source.isValid())
        return {};

    const auto image = source.convertedToFormat (juce::Image::ARGB);
    const int w = image.getWidth(), h = image.getHeight();
    const auto kernel = blurKernel();
    constexpr int centre = blurTaps / 2;
    static_assert (blurTaps == 7, "the single passes below are written out for seven taps");
    // Counts floats per row, one for each channel, not bytes.
    const size_t stride = (size_t) w * 4;

    // The horizontal pass keeps only the rows the vertical pass still needs,
    // in a ring, so the work stays in the cache. Each pass runs one tap at a
    // time over whole rows (contiguous loops) and skips the taps outside.
    std::vector<float> ring (stride * blurTaps), line (stride), sum (stride);
    const juce::Image::BitmapData in (image, juce::Image::BitmapData::readOnly);
    auto horizontal = [&] (int y) {
        const auto* pixels = in.getLinePointer (y);
        float* const values = line.data();
        const size_t count = stride;
        if (in.pixelStride == 4)
            for (size_t i = 0; i < count; ++i)
                values[i] = (float) pixels[i];
        else
            for (int x = 0; x < w; ++x)
                for (int ch = 0; ch < 4; ++ch)
                    line[(size_t) x * 4 + (size_t) ch] = (float) pixels[x * in.pixelStride + ch];

        // Row y lives in slot y % 7, so a new row replaces the one seven above it.
        float* const out = ring.data() + (size_t) (y % blurTaps) * stride;
        const float* const l = values;
        // Pixels near the ends skip the taps outside the row.
        for (int x = 0; x < w; ++x)
        {
            // Jumps from the left edge to the right one. With w = 10 this loop handles pixels 0 to
            // 2 and 7 to 9, and the pass below 3 to 6. In rows of six pixels or fewer there is no
            // middle, and this loop does them all.
            if (x == centre && w - centre > centre)
                x = w - centre;
            for (int ch = 0; ch < 4; ++ch)
            {
                float c = 0.0f;
                // The weights of skipped taps are not made up for, so colour and alpha fade
                // together towards the borders.
                for (int sx = juce::jmax (0, x - centre); sx <= juce::jmin (w - 1, x + centre); ++sx)
                    c += kernel[(size_t) (sx - x + centre)] * l[(size_t) sx * 4 + (size_t) ch];
                out[(size_t) x * 4 + (size_t) ch] = c;
            }
        }
        // The rest in one contiguous pass.
        const float k0 = kernel[0], k1 = kernel[1], k2 = kernel[2], k3 = kernel[3], k4 = kernel[4], k5 = kernel[5],
                    k6 = kernel[6];
        // One pixel is four floats, so the offsets of 4, 8 and 12 reach one, two and three pixels
        // away within the same channel.
        for (size_t i = (size_t) centre * 4; i + (size_t) centre * 4 < count; ++i)
            out[i] = k0 * l[i - 12] + k1 * l[i - 8] + k2 * l[i - 4] + k3 * l[i] + k4 * l[i + 4] + k5 * l[i + 8]
                     + k6 * l[i + 12];
    };

    // Left uncleared because the loop below writes every pixel.
    juce::Image result (juce::Image::ARGB, w, h, false);
    const juce::Image::BitmapData outData (result, juce::Image::BitmapData::writeOnly);
    // Fills the rows above the first lookahead; after that each output row adds just one.
    for (int y = 0; y < juce::jmin (centre, h); ++y)
        horizontal (y);
    for (int y = 0; y < h; ++y)
    {
        // Must run before the sum. For y = 10 it stores row 13 in slot 6, over row 6, while rows 7
        // to 13 are the ones needed.
        if (y + centre < h)
            horizontal (y + centre);

        const int first = juce::jmax (0, y - centre), last = juce::jmin (h - 1, y + centre);
        float* const total = sum.data();
        auto row = [&] (int sy) { return ring.data() + (size_t) (sy % blurTaps) * stride; };
        if (last - first + 1 == blurTaps)
        {
            const float *r0 = row (first), *r1 = row (first + 1), *r2 = row (first + 2), *r3 = row (first + 3),
                        *r4 = row (first + 4), *r5 = row (first + 5), *r6 = row (first + 6);
            const float k0 = kernel[0], k1 = kernel[1], k2 = kernel[2], k3 = kernel[3], k4 = kernel[4],
                        k5 = kernel[5], k6 = kernel[6];
            for (size_t i = 0; i < stride; ++i)
                total[i] = k0 * r0[i] + k1 * r1[i] + k2 * r2[i] + k3 * r3[i] + k4 * r4[i] + k5 * r5[i] + k6 * r6[i];
        }
        else
        {
            // Rows near the top and bottom skip the rows outside the image.
            std::fill (sum.begin(), sum.end(), 0.0f);
            for (int sy = first; sy <= last; ++sy)
            {
                const float k = kernel[(size_t) (sy - y + centre)];
                const float* r = row (sy);
                for (size_t i = 0; i < stride; ++i)
                    total[i] += k * r[i];
            }
        }
        // Byte stores may alias anything: the loop reads through locals only.
        auto* dest = outData.getLinePointer (y);
        const float* const sums = sum.data();
        const size_t count = stride;
        if (outData.pixelStride == 4)
            for (size_t i = 0; i < count; ++i)
                dest[i] = (juce::uint8) juce::jmin (255.0f, sums[i] + 0.5f);
        else
            for (int x = 0; x < w; ++x)
                for (int ch = 0; ch < 4; ++ch)
                    dest[x * outData.pixelStride + ch] =
                        (juce::uint8) juce::jmin (255.0f, sum[(size_t) x * 4 + (size_t) ch] + 0.5f);
    }
    return result;
}

// Appends only children that were visible, so restoring does not reveal ones that were hidden
// before. A second call adds no duplicates. Window resize corners stay visible. The array holds
// plain pointers, so the children must outlive it or be removed from it.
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
    // Emptying the list makes a repeated call do nothing.
    hidden.clear();
    hidden.minimiseStorageOverheads();
}

// Returns the identity when the bounds are empty or already fit, so it never enlarges. Bounds of
// 1000 x 500 in an area of 800 x 600 with margin 20 give min(1, 0.78, 1.16) = 0.78.
juce::AffineTransform shrinkToFit (juce::Rectangle<int> bounds, juce::Rectangle<int> area, int margin) noexcept
{
    if (bounds.isEmpty())
        return {};
    // At least one pixel of room keeps the scale above zero when the area is smaller than the
    // margin.
    const float room = (float) juce::jmax (1, area.getWidth() - margin), roomY = (float) juce::jmax (1, area.getHeight() - margin);
    const float s = juce::jmin (1.0f, room / (float) bounds.getWidth(), roomY / (float) bounds.getHeight());
    if (s >= 1.0f)
        return {};
    const auto centre = area.toFloat().getCentre();
    // The area's centre is the fixed point, so bounds centred there stay centred.
    return juce::AffineTransform::scale (s, s, centre.x, centre.y);
}

// In the default rounding mode halves go to the even neighbour: 640.5 gives 640 and 641.5 gives
// 642.
int widthToStore (float width) noexcept
{
    return (int) std::nearbyint (width);
}
} // namespace q57::overlays
