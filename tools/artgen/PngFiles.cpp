// RGBA and palette PNG writers. The palette is found by median cut over the
// image's colours (alpha included), each pixel taking its nearest entry.

#include "tools/artgen/PngFiles.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace Art
{
namespace
{
// Straight (not premultiplied) RGBA bytes of the image, row after row.
std::vector<juce::uint8> straightRgba (const juce::Image& image)
{
    // Rows are packed without padding, four bytes a pixel, which is what the writer below relies
    // on. An image without an alpha channel gives alpha 255 throughout.
    const int w = image.getWidth();
    const int h = image.getHeight();
    std::vector<juce::uint8> bytes (static_cast<size_t> (w) * static_cast<size_t> (h) * 4);
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    size_t i = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const auto c = data.getPixelColour (x, y);
            bytes[i++] = c.getRed();
            bytes[i++] = c.getGreen();
            bytes[i++] = c.getBlue();
            bytes[i++] = c.getAlpha();
        }
    return bytes;
}

// Shared last step of both writers. The zero after the path asks libpng for no conversion to 8
// bits, the one after the pixels says that rows are tightly packed. The colour map is null for
// plain RGBA. A folder that could not be made shows up as a failed write.
bool write (png_image& header, const juce::File& file, const void* pixels, const void* colourMap)
{
    file.getParentDirectory().createDirectory();
    const int ok = png_image_write_to_file (&header, file.getFullPathName().toRawUTF8(), 0, pixels, 0, colourMap);
    png_image_free (&header);
    return ok != 0;
}

// One distinct reduced colour and the number of pixels that have it. The channels are ints so that
// differences can go negative.
struct Entry
{
    std::array<int, 4> rgba;
    juce::uint32 count;
};

// Splits the entries [begin, end) into boxes until there are `wanted`.
std::vector<std::array<int, 4>> medianCut (std::vector<Entry>& entries, int wanted)
{
    // A half-open range of the entries. The boxes together cover the vector without overlap, so
    // sorting inside one leaves the others untouched.
    struct Box
    {
        size_t begin, end;
    };
    // Returns the widest channel spread of a box and passes back which channel it is. Alpha counts
    // double: a red spread of 80 loses to an alpha spread of 50, which scores 100. On a tie the
    // earlier channel wins.
    auto range = [&entries] (const Box& box, int& channel) {
        std::array<int, 4> lo { 255, 255, 255, 255 }, hi { 0, 0, 0, 0 };
        for (size_t i = box.begin; i < box.end; ++i)
            for (int c = 0; c < 4; ++c)
            {
                lo[static_cast<size_t> (c)] = std::min (lo[static_cast<size_t> (c)], entries[i].rgba[static_cast<size_t> (c)]);
                hi[static_cast<size_t> (c)] = std::max (hi[static_cast<size_t> (c)], entries[i].rgba[static_cast<size_t> (c)]);
            }
        int best = -1;
        channel = 0;
        for (int c = 0; c < 4; ++c)
        {
            // Alpha differences weigh more: edges must stay smooth.
            const int spread = (hi[static_cast<size_t> (c)] - lo[static_cast<size_t> (c)]) * (c == 3 ? 2 : 1);
            if (spread > best)
            {
                best = spread;
                channel = c;
            }
        }
        return best;
    };

    // Starts with everything in one box. With no entries that box is empty, is never split, and
    // ends up as a single all-zero colour.
    std::vector<Box> boxes { { 0, entries.size() } };
    while (static_cast<int> (boxes.size()) < wanted)
    {
        // The box with the widest spread, weighted by how many pixels it holds.
        double bestScore = 0.0;
        int bestBox = -1, bestChannel = 0;
        for (size_t b = 0; b < boxes.size(); ++b)
        {
            // A box with a single colour cannot be split.
            if (boxes[b].end - boxes[b].begin < 2)
                continue;
            int channel = 0;
            const int spread = range (boxes[b], channel);
            double population = 0.0;
            for (size_t i = boxes[b].begin; i < boxes[b].end; ++i)
                population += entries[i].count;
            // The square root keeps large flat areas from taking all the splits: a spread of 40
            // over 10000 pixels scores 4000, a spread of 100 over 400 pixels scores 2000.
            const double score = spread * std::sqrt (population);
            if (spread > 0 && score > bestScore)
            {
                bestScore = score;
                bestBox = static_cast<int> (b);
                bestChannel = channel;
            }
        }
        // Each box is down to one colour, so the palette comes out smaller than wanted and no
        // reduced colours were merged.
        if (bestBox < 0)
            break;
        // A copy, because the push_back below may move the boxes.
        auto box = boxes[static_cast<size_t> (bestBox)];
        const auto first = entries.begin() + static_cast<std::ptrdiff_t> (box.begin);
        const auto last = entries.begin() + static_cast<std::ptrdiff_t> (box.end);
        std::sort (first, last, [bestChannel] (const Entry& a, const Entry& b) {
            return a.rgba[static_cast<size_t> (bestChannel)] < b.rgba[static_cast<size_t> (bestChannel)];
        });
        double total = 0.0;
        for (auto i = first; i != last; ++i)
            total += i->count;
        double seen = 0.0;
        // Cuts where half of the pixels, not half of the colours, have been passed. Counts 5, 1,
        // 1, 1 split after the first. Counts 1, 1, 1, 5 never reach half before the loop ends, and
        // split before the last. Either way both parts hold at least one entry.
        size_t split = box.begin + 1;
        for (size_t i = box.begin; i < box.end - 1; ++i)
        {
            seen += entries[i].count;
            split = i + 1;
            if (seen >= total / 2.0)
                break;
        }
        boxes[static_cast<size_t> (bestBox)] = { box.begin, split };
        boxes.push_back ({ split, box.end });
    }

    std::vector<std::array<int, 4>> palette;
    for (const auto& box : boxes)
    {
        // The box's colour is the mean weighted by pixels: three pixels at 10 and one at 50 give
        // 20.
        std::array<double, 4> sum {};
        double weight = 0.0;
        for (size_t i = box.begin; i < box.end; ++i)
        {
            for (size_t c = 0; c < 4; ++c)
                sum[c] += entries[i].rgba[c] * static_cast<double> (entries[i].count);
            weight += entries[i].count;
        }
        std::array<int, 4> colour {};
        // The floor of 1 on the weight avoids dividing by zero for an empty box.
        for (size_t c = 0; c < 4; ++c)
            colour[c] = juce::jlimit (0, 255, static_cast<int> (std::lround (sum[c] / std::max (1.0, weight))));
        palette.push_back (colour);
    }
    return palette;
}

// Index of the closest palette entry from start onwards; start lets the caller pass over the
// transparent entry. On a tie the lower index wins.
int nearest (const std::vector<std::array<int, 4>>& palette, size_t start, const std::array<int, 4>& c)
{
    int best = static_cast<int> (start);
    long bestDistance = -1;
    for (size_t i = start; i < palette.size(); ++i)
    {
        const auto& p = palette[i];
        const long dr = p[0] - c[0], dg = p[1] - c[1], db = p[2] - c[2], da = p[3] - c[3];
        // Runs from 1 to 256 and scales the colour part of the distance by the more opaque of the
        // two, so colour hardly matters where both are faint: at alpha 15 it counts a sixteenth.
        // The alpha part is not scaled.
        const long visible = std::max (p[3], c[3]) + 1;
        const long distance = (3 * dr * dr + 4 * dg * dg + 2 * db * db) * visible / 256 + 8 * da * da;
        if (bestDistance < 0 || distance < bestDistance)
        {
            bestDistance = distance;
            best = static_cast<int> (i);
        }
    }
    return best;
}
} // namespace

bool writeRgbaPng (const juce::Image& image, const juce::File& file)
{
    const auto bytes = straightRgba (image);
    png_image header;
    // libpng expects the fields not set below to be zero.
    std::memset (&header, 0, sizeof (header));
    header.version = PNG_IMAGE_VERSION;
    header.width = static_cast<png_uint_32> (image.getWidth());
    header.height = static_cast<png_uint_32> (image.getHeight());
    header.format = PNG_FORMAT_RGBA;
    return write (header, file, bytes.data(), nullptr);
}

// Counts the reduced colours, cuts them to a palette, then maps each pixel to an entry. When
// asWritten is given it is filled before the file is written, so it can hold a picture even if
// this returns false.
bool writePalettePng (const juce::Image& image, const juce::File& file, juce::Image* asWritten)
{
    const auto bytes = straightRgba (image);
    const size_t pixels = bytes.size() / 4;

    // Colours at 6 bits (alpha 4), fully transparent ones all alike.
    auto keyOf = [&bytes] (size_t i) -> juce::uint32 {
        // The key packs red from bit 16, green from bit 10, blue from bit 4 and alpha in the low
        // four bits. For 200, 100, 50, 255 the parts are 50, 25, 12 and 15. Near-black pixels with
        // alpha below 16 also come out as key 0 and are treated as transparent.
        const juce::uint32 a = bytes[i * 4 + 3];
        if (a == 0)
            return 0;
        return (juce::uint32 (bytes[i * 4] >> 2) << 16) | (juce::uint32 (bytes[i * 4 + 1] >> 2) << 10)
               | (juce::uint32 (bytes[i * 4 + 2] >> 2) << 4) | (a >> 4);
    };
    std::unordered_map<juce::uint32, juce::uint32> counts;
    bool anyTransparent = false;
    for (size_t i = 0; i < pixels; ++i)
    {
        const auto key = keyOf (i);
        if (key == 0)
            anyTransparent = true;
        else
            ++counts[key];
    }

    std::vector<Entry> entries;
    entries.reserve (counts.size());
    for (const auto& [key, count] : counts)
    {
        // Turns a key back into the middle of its step: red part 50 becomes 202. Alpha 15 becomes
        // exactly 255 so that solid colours stay solid.
        const int a4 = static_cast<int> (key & 15u);
        entries.push_back ({ { static_cast<int> ((key >> 16) & 63u) * 4 + 2, static_cast<int> ((key >> 10) & 63u) * 4 + 2,
                               static_cast<int> ((key >> 4) & 63u) * 4 + 2, a4 == 15 ? 255 : a4 * 16 + 8 },
                             count });
    }
    // Keys first, so the palette does not depend on the hash map's order.
    std::sort (entries.begin(), entries.end(), [] (const Entry& a, const Entry& b) { return a.rgba < b.rgba; });

    // Indices are one byte, so 256 entries at most; one is kept back for transparent when the
    // image needs it. That entry goes in front, at index 0.
    auto palette = medianCut (entries, anyTransparent ? 255 : 256);
    if (anyTransparent)
        palette.insert (palette.begin(), { 0, 0, 0, 0 });
    // True only if no entry needs alpha, in which case the map is stored as plain RGB.
    bool opaque = ! anyTransparent;
    for (const auto& p : palette)
        opaque = opaque && p[3] == 255;

    // Remembers the entry chosen for each key, so the palette is searched once per reduced colour
    // and not once per pixel. The first pixel with a key, in row order, decides for all pixels
    // sharing it.
    std::unordered_map<juce::uint32, juce::uint8> indexOf;
    std::vector<juce::uint8> indices (pixels);
    for (size_t i = 0; i < pixels; ++i)
    {
        const auto key = keyOf (i);
        if (key == 0)
        {
            // Index 0 is the transparent entry here, since the counting loop saw the same key 0
            // and had it inserted.
            indices[i] = 0;
            continue;
        }
        auto found = indexOf.find (key);
        if (found == indexOf.end())
        {
            const std::array<int, 4> c { bytes[i * 4], bytes[i * 4 + 1], bytes[i * 4 + 2], bytes[i * 4 + 3] };
            const auto index = nearest (palette, anyTransparent ? 1u : 0u, c);
            found = indexOf.emplace (key, static_cast<juce::uint8> (index)).first;
        }
        indices[i] = found->second;
    }

    if (asWritten != nullptr)
    {
        // The picture the file holds: every pixel its palette entry.
        *asWritten = juce::Image (juce::Image::ARGB, image.getWidth(), image.getHeight(), false, juce::SoftwareImageType());
        juce::Image::BitmapData data (*asWritten, juce::Image::BitmapData::writeOnly);
        for (size_t i = 0; i < pixels; ++i)
        {
            // The running index gives column and row: pixel 5 of an image 4 wide is at x 1, y 1.
            const auto& p = palette[indices[i]];
            data.setPixelColour (static_cast<int> (i % static_cast<size_t> (image.getWidth())), static_cast<int> (i / static_cast<size_t> (image.getWidth())),
                                 juce::Colour (static_cast<juce::uint8> (p[0]), static_cast<juce::uint8> (p[1]), static_cast<juce::uint8> (p[2]), static_cast<juce::uint8> (p[3])));
        }
    }

    // Three or four bytes an entry, which must agree with the format chosen in the header below.
    std::vector<juce::uint8> map;
    for (const auto& p : palette)
        for (size_t c = 0; c < (opaque ? 3u : 4u); ++c)
            map.push_back (static_cast<juce::uint8> (p[c]));

    png_image header;
    std::memset (&header, 0, sizeof (header));
    header.version = PNG_IMAGE_VERSION;
    header.width = static_cast<png_uint_32> (image.getWidth());
    header.height = static_cast<png_uint_32> (image.getHeight());
    header.format = opaque ? PNG_FORMAT_RGB_COLORMAP : PNG_FORMAT_RGBA_COLORMAP;
    header.colormap_entries = static_cast<png_uint_32> (palette.size());
    return write (header, file, indices.data(), map.data());
}
} // namespace Art
