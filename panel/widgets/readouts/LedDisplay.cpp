/*
 * Turns the processor's state into three segment-style numbers, two OVR labels and three marks.
 * Data flows one way: readInputs samples the processor into a snapshot, and compute turns that
 * snapshot into a Shown value without touching the component. The timer compares the result with
 * the stored copy and asks for a repaint when they differ. Painting works the value out afresh
 * instead of drawing the stored copy, so the picture reflects the state at paint time.
 */
#include "panel/widgets/readouts/LedDisplay.h"

#include "core/PluginProcessor.h"
#include "core/Vocabulary.h"
#include "panel/FontHelper.h"
#include "panel/looks/PanelFont.h"
#include "resources/Assets.h"

#include <cmath>

namespace q57panel
{
namespace
{
const juce::Colour segmentColour (0xffff4500);

// The 19 note divisions, longest first: denominator and suffix.
const int denominators[19] = { 1, 1, 2, 1, 2, 4, 2, 4, 8, 4, 8, 16, 8, 16, 32, 16, 32, 32, 64 };
const char* const suffixes[19] = { "d", "", "d", "t", "", "d", "t", "", "d", "t", "", "d", "t", "", "d", "t", "", "t", "" };

juce::Typeface::Ptr segmentTypeface()
{
    // A function-level static: the font data is parsed on first use and the one typeface is then
    // shared by later calls.
    static const juce::Typeface::Ptr face =
        q57::typefaceFromData (EmbeddedAssets::Segment74Gml_otf, EmbeddedAssets::Segment74Gml_otfSize);
    return face;
}

// Steps count from 1 and the table from 0, hence step - 1, clamped to its 67 entries. A table
// entry of 10 ms with ram2048 and choice 2 gives 10 * 8 * 4 = 320. The choice is shifted unclamped
// here, so the caller must keep it in 0..3, as compute does.
int tapMilliseconds (int step, bool ram2048, int multiplyChoice)
{
    const int ms = q57::kDelayStepsMsTable[(size_t) juce::jlimit (0, 66, step - 1)];
    return ms * (ram2048 ? 8 : 1) * (1 << multiplyChoice);
}

// One bevelled segment of the drawn slash, from a to b.
void addSlashSegment (juce::Path& path, juce::Point<float> a, juce::Point<float> b)
{
    // Unit vector from a to b; the points must differ, or this divides by zero.
    const auto along = (b - a) / a.getDistanceFrom (b);
    const juce::Point<float> across (-along.y, along.x);
    const float bevel = 2.3f;
    // The long edges start and stop one bevel short of the ends and lie one bevel to each side, so
    // the outline is a hexagon with 45-degree points at a and b.
    const auto nearA = a + along * bevel, nearB = b - along * bevel;
    path.startNewSubPath (a);
    path.lineTo (nearA + across * bevel);
    path.lineTo (nearB + across * bevel);
    path.lineTo (b);
    path.lineTo (nearB - across * bevel);
    path.lineTo (nearA - across * bevel);
    path.closeSubPath();
}

void addSlash (juce::Path& path, float gx)
{
    // The slash rises from lower left to upper right, as y grows downwards. It is split at its
    // middle, each half stopping 0.8 short, which leaves a gap of 1.6 like the one between two
    // segments.
    const juce::Point<float> from (gx + 6.0f, 64.6f), to (gx + 28.6f, 24.0f);
    const auto mid = (from + to) * 0.5f;
    const auto along = (to - from) / from.getDistanceFrom (to);
    addSlashSegment (path, from, mid - along * 0.8f);
    addSlashSegment (path, mid + along * 0.8f, to);
}

void paintNumber (juce::Graphics& g, const juce::String& text, float x)
{
    const auto font = q57::fontWithHeight (segmentTypeface(), 57.0f);
    const float baseline = 67.0f;

    // The unlit digits are drawn first, at a tenth of full strength and from the same x and
    // baseline, so the lit text lands on top of them.
    juce::GlyphArrangement ghost;
    ghost.addLineOfText (font, "88888", x, baseline);
    juce::Path ghostPath;
    ghost.createPath (ghostPath);
    g.setColour (segmentColour.withAlpha (0.1f));
    g.fillPath (ghostPath);

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, x, baseline);
    juce::Path lit;
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
    {
        auto& glyph = glyphs.getGlyph (i);
        // The font's own slash is replaced by the drawn one, placed at the left edge the layout
        // gave that glyph; the other glyphs keep their outlines.
        if (glyph.getCharacter() == '/')
        {
            addSlash (lit, glyph.getLeft());
            continue;
        }
        juce::Path outline;
        glyph.createPath (outline);
        lit.addPath (outline);
    }
    // A shadow without offset acts as a glow around the lit path. It has to come before the solid
    // fill, which would otherwise be tinted by it.
    juce::DropShadow (segmentColour.withAlpha (0.4f), 16, {}).drawForPath (g, lit);
    g.setColour (segmentColour);
    g.fillPath (lit);
}
} // namespace

LedDisplay::LedDisplay (PluginProcessor& p)
    : processor (p)
{
    std::tie (markOff, markOn) = embeddedImageHalves ("Q57_LCD_mark_png");
    startTimerHz (8);
}

bool LedDisplay::isPrime (int n)
{
    if (n < 2)
        return false;
    // Trial division up to the square root is enough, since a larger factor would come with a
    // smaller one already tried.
    for (int d = 2; d * d <= n; ++d)
        if (n % d == 0)
            return false;
    return true;
}

juce::String LedDisplay::syncText (int step, int multiplyChoice, bool& forced)
{
    // Spreads steps 1..67 evenly over the 19 divisions, then turns the index round because the
    // table starts with the longest. Step 1 gives index 18 (1/64), step 34 index 9 (1/4t) and step
    // 67 index 0 (1/1d).
    const int k = (int) std::lround ((double) (step - 1) * 18.0 / 66.0);
    const int i = juce::jlimit (0, 18, 18 - k);
    const int mult = 1 << juce::jlimit (0, 3, multiplyChoice);
    // Multiplying the delay by 2, 4 or 8 divides the denominator, which works only if it divides
    // evenly. 1/4t at choice 2 becomes 1/1t; at choice 3, 4 is not a multiple of 8 and the tap is
    // forced.
    forced = ! (denominators[i] % mult == 0 && denominators[i] / mult > 0);
    if (forced)
        return "1/1d";
    return "1/" + juce::String (denominators[i] / mult) + suffixes[i];
}

LedDisplay::Shown LedDisplay::compute (const Inputs& in)
{
    Shown s;
    // Clamped here as well as in readInputs, because compute can be handed Inputs from elsewhere
    // and m is used as a shift count below.
    const int m = juce::jlimit (0, 3, in.multiplyChoice);
    bool forcedA = false, forcedB = false;
    if (in.delaySync)
    {
        s.textA = syncText (in.stepA, m, forcedA);
        s.textB = syncText (in.stepB, m, forcedB);
    }
    else
    {
        const int msA = tapMilliseconds (in.stepA, in.ram2048, m), msB = tapMilliseconds (in.stepB, in.ram2048, m);
        s.textA = juce::String (msA);
        s.textB = juce::String (msB);
        s.primeMark = isPrime (msA) || isPrime (msB);
    }
    // The loop length is the memory window, doubled per multiply step, times the trimmed fraction:
    // 2048 * 4 * 0.5 reads 4096. If trimEnd lies before trimStart the fraction is held at 0.
    const float window = (in.ram2048 ? 2048.0f : 256.0f) * (float) (1 << m);
    s.textLoop = juce::String (std::lround (window * juce::jmax (in.trimEnd - in.trimStart, 0.0f)));
    // A missing note value shows OVR even when idle, as it follows from the settings alone; the
    // engine's too-long flag counts only while the panel is not idle.
    s.ovrA = forcedA || (! in.idle && in.tooLongA);
    s.ovrB = forcedB || (! in.idle && in.tooLongB);
    s.holdMark = in.hold;
    s.adjustMark = std::abs (in.adjust) > 0.01f;
    return s;
}

LedDisplay::Inputs LedDisplay::readInputs (uint32_t nowMs) const
{
    const auto& mirrors = processor.getMirrors();
    Inputs in;
    in.delaySync = mirrors.delaySync.get() > 0.5f;
    in.multiplyChoice = juce::jlimit (0, 3, (int) std::lround (mirrors.multiply.get()));
    in.stepA = (int) std::lround (mirrors.delayA.get());
    in.stepB = (int) std::lround (mirrors.delayB.get());
    in.ram2048 = mirrors.ram.get() > 0.5f;
    in.trimStart = mirrors.trimStart.get();
    in.trimEnd = mirrors.trimEnd.get();
    in.hold = mirrors.hold.get() > 0.5f;
    in.adjust = mirrors.adjust.get();
    in.idle = panelIsIdle (processor, nowMs);
    in.tooLongA = processor.engine.delayTimes().tooLongA.load();
    in.tooLongB = processor.engine.delayTimes().tooLongB.load();
    return in;
}

void LedDisplay::paint (juce::Graphics& g)
{
    const auto s = current();
    paintNumber (g, s.textA, 31.0f);
    paintNumber (g, s.textB, 255.0f);
    paintNumber (g, s.textLoop, 479.0f);

    g.setColour (segmentColour);
    g.setFont (panelFont (12.0f));
    if (s.ovrA)
        g.drawText ("OVR", juce::Rectangle<int> (202, 48, 50, 20), juce::Justification::centredLeft, true);
    if (s.ovrB)
        g.drawText ("OVR", juce::Rectangle<int> (426, 48, 50, 20), juce::Justification::centredLeft, true);

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.setOpacity (1.0f);
    const std::pair<int, bool> marks[] = { { 19, s.holdMark }, { 39, s.primeMark }, { 57, s.adjustMark } };
    for (const auto& [y, on] : marks)
        if (const auto& image = on ? markOn : markOff; image.isValid())
            g.drawImageAt (image, 709, y);
}

void LedDisplay::timerCallback()
{
    if (widgetsArePaused (*this))
        return;
    const auto now = current();
    // The stored copy starts with empty texts, so the first unpaused tick always repaints. It is
    // left alone during a pause, so a change made meanwhile is found on the first tick afterwards.
    if (now != shown)
    {
        shown = now;
        repaints.note (*this);
    }
}
} // namespace q57panel
