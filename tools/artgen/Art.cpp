// Fonts, glyph checks and drawing helpers shared by the artwork.

#include "tools/artgen/Art.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstdlib>
#include <map>

namespace Art
{
namespace
{
// Supplies the artwork with fonts, checked text, image strips and surface effects. Each font file
// is read once into memory, and the same bytes serve JUCE for drawing and FreeType for looking up
// glyphs. loadFonts must run before a font is requested or text is drawn. Both text functions
// check their glyphs first, and a failed check or load ends the program with status 1 instead of
// producing faulty artwork.
struct LoadedFace
{
    // FreeType does not copy a memory font, so these bytes must stay alive and in place as long as
    // face is used.
    juce::MemoryBlock bytes;
    juce::Typeface::Ptr typeface;
    FT_Face face = nullptr;
};

FT_Library freeType()
{
    // Started on first use and shared by both faces.
    static FT_Library library = [] {
        FT_Library made = nullptr;
        if (FT_Init_FreeType (&made) != 0)
        {
            std::fprintf (stderr, "artgen: FreeType does not start\n");
            std::exit (1);
        }
        return made;
    }();
    return library;
}

LoadedFace& regularFace()
{
    static LoadedFace face;
    return face;
}

LoadedFace& italicFace()
{
    static LoadedFace face;
    return face;
}

void load (LoadedFace& into, const juce::File& file)
{
    if (! file.loadFileAsData (into.bytes) || into.bytes.getSize() == 0)
    {
        std::fprintf (stderr, "artgen: cannot read %s\n", file.getFullPathName().toRawUTF8());
        std::exit (1);
    }
    into.typeface = juce::Typeface::createSystemTypefaceFor (into.bytes.getData(), into.bytes.getSize());
    if (FT_New_Memory_Face (freeType(), static_cast<const FT_Byte*> (into.bytes.getData()),
                            static_cast<FT_Long> (into.bytes.getSize()), 0, &into.face)
        != 0)
    {
        std::fprintf (stderr, "artgen: %s is no font FreeType reads\n", file.getFullPathName().toRawUTF8());
        std::exit (1);
    }
}
} // namespace

void loadFonts (const juce::File& regular, const juce::File& semiBoldItalic)
{
    load (regularFace(), regular);
    load (italicFace(), semiBoldItalic);
}

juce::Font legendFont (float height)
{
    return juce::Font (regularFace().typeface).withHeight (height);
}

juce::Font brandFont (float height)
{
    return juce::Font (italicFace().typeface).withHeight (height);
}

// Tells the faces apart by typeface pointer: the italic one is recognised and anything else is
// checked against the regular face, so pass only fonts from legendFont or brandFont.
void requireGlyphs (const juce::Font& font, const juce::String& text)
{
    FT_Face face = font.getTypefacePtr() == italicFace().typeface ? italicFace().face : regularFace().face;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        // Spaces and line breaks draw nothing, so a face may lack them.
        if (c == ' ' || c == '\n')
            continue;
        // Index 0 is FreeType's answer for a character without a glyph.
        if (FT_Get_Char_Index (face, static_cast<FT_ULong> (c)) == 0)
        {
            std::fprintf (stderr, "artgen: the legend \"%s\" needs U+%04X, which the face lacks\n",
                          text.toRawUTF8(), static_cast<unsigned> (c));
            std::exit (1);
        }
    }
}

void drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box,
               juce::Justification justification, const juce::Font& font, juce::Colour colour)
{
    requireGlyphs (font, text);
    g.setFont (font);
    g.setColour (colour);
    // The final false turns off the ellipsis for text wider than its box.
    g.drawText (text, box, justification, false);
}

void drawSpaced (juce::Graphics& g, const juce::String& text, juce::Point<float> centre,
                 const juce::Font& font, float tracking, juce::Colour colour)
{
    requireGlyphs (font, text);
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    // Open the letters up by tracking (a fraction of the height) each.
    const float step = tracking * font.getHeight();
    // Glyph i moves by i steps, so the gaps grow evenly. At height 20 and tracking 0.1 the step is
    // 2, and the third glyph moves by 4.
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        glyphs.moveRangeOfGlyphs (i, 1, step * static_cast<float> (i), 0.0f);
    // Measured after the spreading and from edge to edge, so no gap trails the last letter and the
    // centring stays true.
    const float width = glyphs.getNumGlyphs() > 0
                            ? glyphs.getGlyph (glyphs.getNumGlyphs() - 1).getRight() - glyphs.getGlyph (0).getLeft()
                            : 0.0f;
    // Takes 0.72 of the ascent as the height of a capital. The baseline then sits half of that
    // below the centre, as y grows downwards.
    const float capHeight = font.getAscent() * 0.72f;
    glyphs.moveRangeOfGlyphs (0, -1, centre.x - width / 2.0f - glyphs.getGlyph (0).getLeft(),
                              centre.y + capHeight / 2.0f);
    g.setColour (colour);
    glyphs.draw (g);
}

// The angle is in radians, clockwise from straight up: 0 gives the point above the centre, and a
// quarter turn the point to its right.
juce::Point<float> polar (juce::Point<float> centre, float radius, float angle)
{
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}

float frameAngle (Arc arc, int frame, int frames)
{
    // Both ends are included: of five frames, frame 0 is at the start, frame 2 halfway and frame 4
    // at the end. A single frame gets the start, which avoids dividing by zero.
    const float p = frames > 1 ? static_cast<float> (frame) / static_cast<float> (frames - 1) : 0.0f;
    return arc.start + p * (arc.end - arc.start);
}

juce::Image makeImage (int width, int height)
{
    // Cleared to transparent and kept as a software image, independent of the platform's native
    // image type.
    return juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
}

// Places the frames top to bottom in one strip. The first frame sets the cell size, so the others
// must match it: three of 64 by 64 give 64 by 192. No frames give a null image.
juce::Image stack (const std::vector<juce::Image>& frames)
{
    if (frames.empty())
        return {};
    const int w = frames.front().getWidth();
    const int h = frames.front().getHeight();
    auto strip = makeImage (w, h * static_cast<int> (frames.size()));
    juce::Graphics g (strip);
    for (size_t i = 0; i < frames.size(); ++i)
        g.drawImageAt (frames[i], 0, h * static_cast<int> (i));
    return strip;
}

void shadow (juce::Graphics& g, const juce::Path& path, juce::Colour colour, int radius, juce::Point<int> offset)
{
    juce::DropShadow (colour, radius, offset).drawForPath (g, path);
}

void grain (juce::Graphics& g, juce::Rectangle<int> area, float amount, juce::uint32 seed, bool brushed)
{
    // The same seed repeats the same pattern, provided the order of the random draws below is
    // kept.
    juce::Random random (static_cast<juce::int64> (seed));
    if (brushed)
    {
        // Horizontal strokes of slightly different brightness.
        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            const float v = random.nextFloat() * 2.0f - 1.0f;
            // The sign picks white or black and the magnitude the opacity: with amount 0.1, a
            // value of -0.5 gives black at 0.05.
            g.setColour ((v > 0 ? juce::Colours::white : juce::Colours::black).withAlpha (std::abs (v) * amount));
            g.fillRect (area.getX(), y, area.getWidth(), 1);
        }
        return;
    }
    // One speck for every six pixels, though specks may overlap. An empty area gives zero, so
    // nextInt is not asked for a number from an empty range.
    const int count = area.getWidth() * area.getHeight() / 6;
    for (int i = 0; i < count; ++i)
    {
        const int x = area.getX() + random.nextInt (area.getWidth());
        const int y = area.getY() + random.nextInt (area.getHeight());
        const float v = random.nextFloat() * 2.0f - 1.0f;
        g.setColour ((v > 0 ? juce::Colours::white : juce::Colours::black).withAlpha (std::abs (v) * amount));
        g.fillRect (x, y, 1, 1);
    }
}

// Each scheme lists its three opaque colours from lightest to darkest.
Scheme red() { return { juce::Colour (0xffff6a45), juce::Colour (0xffd93a1c), juce::Colour (0xff7a1707) }; }
Scheme yellow() { return { juce::Colour (0xffffe27a), juce::Colour (0xfff0bf1e), juce::Colour (0xff8a6a04) }; }
Scheme blue() { return { juce::Colour (0xff7cbcf0), juce::Colour (0xff2f7fcc), juce::Colour (0xff0f3f78) }; }
Scheme green() { return { juce::Colour (0xff8fe892), juce::Colour (0xff3fae44), juce::Colour (0xff17601b) }; }
Scheme white() { return { juce::Colour (0xfffbf8ee), juce::Colour (0xffe4dcc4), juce::Colour (0xff9c927a) }; }
Scheme black() { return { juce::Colour (0xff55565c), juce::Colour (0xff2a2b30), juce::Colour (0xff0b0b0e) }; }
} // namespace Art
