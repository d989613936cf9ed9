// The routing charts: LCD pictures of the six algorithms, drawn in the
// display's orange-red. Each tap is a translucent window in the picture: the
// chart lays its level glow beneath, so the glow shows through there only.

#include "tools/artgen/Art.h"

namespace Art
{
namespace
{
using R = juce::Rectangle<float>;
using P = juce::Point<float>;

// Opaque base tint. Arrowheads use it as it is; the other strokes, dots and text thin it with
// withAlpha, from 0.045 for the grid to 0.9 for lettering.
const juce::Colour segment (0xffff4500);

// Windows of tap A and tap B in chart pixels. The wiring takes its end points from these
// rectangles and the final cut uses the same ones, so moving a window moves its connections too.
struct Taps
{
    R a, b;
};

// The tap spots of each algorithm, where the chart draws its glow.
Taps tapsOf (int algorithm)
{
    switch (algorithm)
    {
        case 0: return { { 80, 55, 32, 22 }, { 80, 87, 32, 22 } };
        case 1: return { { 70, 55, 32, 22 }, { 70, 87, 32, 22 } };
        case 2: return { { 88, 55, 33, 22 }, { 88, 87, 33, 22 } };
        // In series the windows sit side by side: 71 plus half of 22 puts both centres on y 82,
        // the line that IN and OUT share.
        case 3: return { { 67, 71, 33, 22 }, { 121, 71, 33, 22 } };
        case 4: return { { 86, 55, 33, 22 }, { 86, 89, 33, 22 } };
        default: return { { 87, 55, 33, 22 }, { 87, 89, 33, 22 } };
    }
}

// Drawing kit over a borrowed Graphics, which must outlive it. Each primitive sets its own colour,
// so calls need no set-up, but later shapes paint over earlier ones.
class Chart
{
public:
    explicit Chart (juce::Graphics& graphics)
        : g (graphics)
    {}

    // Draws one polyline through the points in order. The arrow takes its direction from the last
    // two, so the final point must differ from the one before it for a head to show.
    void wire (std::initializer_list<P> points, bool arrow = true)
    {
        juce::Path p;
        bool first = true;
        for (auto pt : points)
        {
            if (first)
                p.startNewSubPath (pt);
            else
                p.lineTo (pt);
            first = false;
        }
        g.setColour (segment.withAlpha (0.85f));
        g.strokePath (p, juce::PathStrokeType (1.7f, juce::PathStrokeType::mitered, juce::PathStrokeType::square));
        // The size test guards the step back to end() - 2, which needs two points.
        if (arrow && points.size() >= 2)
        {
            const auto* end = points.end() - 1;
            const auto* before = points.end() - 2;
            head (*before, *end);
        }
    }

    // Filled triangle with its tip on the end point, 6 long and 3.2 to each side. From (150, 82)
    // to (178, 82), u is (1, 0) and n is (0, 1), so the base corners are (172, 85.2) and (172,
    // 78.8).
    void head (P from, P to)
    {
        const auto d = (to - from);
        // The floor avoids dividing by zero when both points coincide; u is then zero and the
        // triangle collapses to nothing.
        const float len = std::max (0.001f, d.getDistanceFromOrigin());
        const P u (d.x / len, d.y / len);
        const P n (-u.y, u.x);
        juce::Path tri;
        tri.addTriangle (to, to - u * 6.0f + n * 3.2f, to - u * 6.0f - n * 3.2f);
        g.setColour (segment);
        g.fillPath (tri);
    }

    // The circle has radius 6 and no fill, so callers end their wires 6 from the centre. Change
    // the radius and those offsets of 6 must follow.
    void sum (P c)
    {
        g.setColour (segment.withAlpha (0.85f));
        g.drawEllipse (c.x - 6.0f, c.y - 6.0f, 12.0f, 12.0f, 1.6f);
        g.drawLine (c.x - 3.0f, c.y, c.x + 3.0f, c.y, 1.5f);
        g.drawLine (c.x, c.y - 3.0f, c.x, c.y + 3.0f, 1.5f);
    }

    void label (const juce::String& text, R box, juce::Justification j = juce::Justification::centred, float size = 11.0f)
    {
        drawText (g, text, box, j, legendFont (size), segment.withAlpha (0.9f));
    }

    // The input into a summing node before each tap, both taps to the output.
    void splitToBoth (P in, P nodeA, P nodeB, P aIn, P bIn, P aOut, P bOut, P outNode)
    {
        wire ({ in, P (40, in.y) }, false);
        wire ({ P (40, in.y), P (40, aIn.y), nodeA - P (6, 0) });
        wire ({ P (40, in.y), P (40, bIn.y), nodeB - P (6, 0) });
        sum (nodeA);
        sum (nodeB);
        wire ({ nodeA + P (6, 0), aIn });
        wire ({ nodeB + P (6, 0), bIn });
        // A's wire carries the last stretch and the arrowhead into the output node. B's wire stops
        // at the junction on x 160, so the translucent stretch is not painted twice.
        wire ({ aOut, P (160, aOut.y), P (160, outNode.y), outNode - P (6, 0) });
        wire ({ bOut, P (160, bOut.y), P (160, outNode.y) }, false);
    }

    // The limiter of the REVERB loop: a small box with a flat-topped curve.
    void limiter (P c)
    {
        // Filled in the chart's ground colour to hide the loop wire behind the box, so the wire
        // has to be drawn first.
        g.setColour (juce::Colour (0xff0d0807));
        g.fillRect (c.x - 8.0f, c.y - 6.0f, 16.0f, 12.0f);
        g.setColour (segment.withAlpha (0.85f));
        g.drawRect (c.x - 8.0f, c.y - 6.0f, 16.0f, 12.0f, 1.3f);
        juce::Path curve;
        // y grows downwards: the curve starts low on the left, climbs, and levels off near the
        // top.
        curve.startNewSubPath (c.x - 6.0f, c.y + 4.0f);
        curve.quadraticTo (c.x - 2.0f, c.y - 4.0f, c.x + 6.0f, c.y - 3.0f);
        g.strokePath (curve, juce::PathStrokeType (1.2f));
    }

    juce::Graphics& g;
};

void drawRouting (Chart& c, int algorithm, const Taps& t)
{
    const P inPoint (30, 82);
    const float outX = 196.0f;
    // Wires enter at the middle of a window's left edge and leave at the middle of its right. For
    // algorithm 0, A gives (80, 66) and (112, 66).
    const P aIn (t.a.getX(), t.a.getCentreY()), aOut (t.a.getRight(), t.a.getCentreY());
    const P bIn (t.b.getX(), t.b.getCentreY()), bOut (t.b.getRight(), t.b.getCentreY());
    c.label ("IN", { 4, 74, 24, 16 });
    c.label ("OUT", { 190, 74, 28, 16 });
    const P outNode (184, 82);
    c.sum (outNode);
    c.wire ({ outNode + P (6, 0), P (outX - 4.0f, 82) }, false);

    switch (algorithm)
    {
        case 0:
        case 1:
        {
            // One memory fed by the input and both taps.
            const P node (46, 82);
            c.wire ({ inPoint, node - P (6, 0) });
            c.sum (node);
            const float bus = 62.0f;
            c.wire ({ node + P (6, 0), P (bus, 82) }, false);
            c.wire ({ P (bus, 82), P (bus, aIn.y), aIn });
            c.wire ({ P (bus, 82), P (bus, bIn.y), bIn });
            c.wire ({ aOut, P (150, aOut.y), P (150, 82), outNode - P (6, 0) }, true);
            c.wire ({ bOut, P (150, bOut.y), P (150, 82) }, false);
            // Recirculation back to the input node, over and under.
            c.wire ({ P (128, aOut.y), P (128, 28), P (46, 28), node - P (0, 6) });
            c.wire ({ P (128, bOut.y), P (128, 128), P (46, 128), node + P (0, 6) });
            if (algorithm == 1)
            {
                c.limiter ({ 88, 28 });
                c.limiter ({ 88, 128 });
            }
            break;
        }
        case 2:
        {
            // Two delays side by side, each with its own loop.
            const P nodeA (56, aIn.y), nodeB (56, bIn.y);
            c.splitToBoth (inPoint, nodeA, nodeB, aIn, bIn, aOut, bOut, outNode);
            c.wire ({ P (136, aOut.y), P (136, 30), P (56, 30), nodeA - P (0, 6) });
            c.wire ({ P (136, bOut.y), P (136, 128), P (56, 128), nodeB + P (0, 6) });
            break;
        }
        case 3:
        {
            // A feeds B; each loops on itself.
            const P nodeA (50, aIn.y), nodeB (111, bIn.y);
            c.wire ({ inPoint, nodeA - P (6, 0) });
            c.sum (nodeA);
            c.wire ({ nodeA + P (6, 0), aIn });
            c.wire ({ aOut, nodeB - P (6, 0) });
            c.sum (nodeB);
            c.wire ({ nodeB + P (6, 0), bIn });
            c.wire ({ bOut, outNode - P (6, 0) });
            // The loop starts at x 103, in the narrow gap between A's right edge at 100 and the
            // rim of node B at 105, so it picks up A's output ahead of the sum.
            c.wire ({ P (103, aOut.y), P (103, 44), P (50, 44), nodeA - P (0, 6) }, true);
            c.wire ({ P (166, bOut.y), P (166, 120), P (111, 120), nodeB + P (0, 6) }, true);
            break;
        }
        case 4:
        {
            // The repeat bounces: A into B, B back into A.
            const P node (56, aIn.y);
            c.wire ({ inPoint, P (40, 82), P (40, aIn.y), node - P (6, 0) });
            c.sum (node);
            c.wire ({ node + P (6, 0), aIn });
            // From A's output at (119, 66) the wire steps out to x 131, drops to y 82, runs back
            // to x 72, then goes down and into B at (86, 100). The return run fits between A's
            // bottom at 77 and B's top at 89.
            c.wire ({ P (aOut.x + 12.0f, aOut.y), P (aOut.x + 12.0f, 82), P (bIn.x - 14.0f, 82), P (bIn.x - 14.0f, bIn.y), bIn });
            c.wire ({ aOut, P (aOut.x + 12.0f, aOut.y) }, false);
            c.wire ({ bOut, P (150, bOut.y), P (150, 128), P (56, 128), node + P (0, 6) });
            c.wire ({ P (160, aOut.y), P (170, aOut.y), P (170, 82), outNode - P (6, 0) });
            c.wire ({ P (aOut.x + 12.0f, aOut.y), P (160, aOut.y) }, false);
            // B's output branches off where its feedback wire turns down, at x 150, and joins A's
            // at (170, 82) without a second arrowhead.
            c.wire ({ P (150, bOut.y), P (170, bOut.y), P (170, 82) }, false);
            break;
        }
        default:
        {
            // The input feeds both; A's repeats go to B and B's to A.
            const P nodeA (58, aIn.y), nodeB (58, bIn.y);
            c.splitToBoth (inPoint, nodeA, nodeB, aIn, bIn, aOut, bOut, outNode);
            // The cross: A's output down to B's node, B's up to A's.
            c.wire ({ P (140, aOut.y), P (140, 36), P (74, 36), P (74, 122), P (58, 122), nodeB + P (0, 6) });
            // This loop runs outside the other: y 130 against 122 below, x 30 against 74 on the
            // left. Keep them apart, or the two crossed paths read as one.
            c.wire ({ P (148, bOut.y), P (148, 130), P (30, 130), P (30, 40), P (58, 40), nodeA - P (0, 6) });
            break;
        }
    }
}
} // namespace

// Builds the 219 by 140 picture in a fixed order: ground, wiring, name, then the windows, whose
// cut replaces whatever was drawn there. algorithm must be 0 to 5, because it indexes the six
// names directly.
juce::Image routingChart (int algorithm)
{
    static const char* names[] = { "CLASSIC", "REVERB", "PARALLEL", "SERIES", "PING-PONG", "CRISS-X" };
    const auto taps = tapsOf (algorithm);
    auto image = makeImage (219, 140);
    juce::Graphics g (image);

    // The dark LCD ground with a faint dot grid.
    g.fillAll (juce::Colour (0xff0d0807));
    for (int y = 4; y < 140; y += 6)
        for (int x = 4; x < 219; x += 6)
        {
            g.setColour (segment.withAlpha (0.045f));
            g.fillRect (x, y, 1, 1);
        }

    Chart chart (g);
    drawRouting (chart, algorithm, taps);
    chart.label (names[algorithm], { 6, 4, 120, 14 }, juce::Justification::centredLeft, 11.5f);

    // The tap windows: cut to a translucent tint so the glow below shows.
    for (int tap = 0; tap < 2; ++tap)
    {
        const auto r = tap == 0 ? taps.a : taps.b;
        // Soften the window's edge: partly see-through for a few pixels.
        for (int k = 1; k <= 3; ++k)
        {
            // Each k handles a one-pixel ring with alpha factors 0.70, 0.85 and 1.00, going
            // outwards.
            const auto ring = r.expanded (static_cast<float> (k));
            juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
            for (int y = juce::roundToInt (ring.getY()); y < juce::roundToInt (ring.getBottom()); ++y)
                for (int x = juce::roundToInt (ring.getX()); x < juce::roundToInt (ring.getRight()); ++x)
                {
                    // Tests pixel centres and skips the window and the rings already done, so no
                    // pixel is dimmed twice. With a left edge at 80, pixel 79 belongs to ring 1
                    // and pixel 78 to ring 2.
                    if (r.contains (static_cast<float> (x) + 0.5f, static_cast<float> (y) + 0.5f)
                        || r.expanded (static_cast<float> (k - 1)).contains (static_cast<float> (x) + 0.5f, static_cast<float> (y) + 0.5f))
                        continue;
                    const auto c = data.getPixelColour (x, y);
                    data.setPixelColour (x, y, c.withMultipliedAlpha (0.55f + 0.15f * static_cast<float> (k)));
                }
        }
        {
            // Writes pixels directly, because filling through g would blend over the opaque ground
            // and leave it opaque. The block ends the bitmap access before g draws on the image
            // again.
            juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
            for (int y = juce::roundToInt (r.getY()); y < juce::roundToInt (r.getBottom()); ++y)
                for (int x = juce::roundToInt (r.getX()); x < juce::roundToInt (r.getRight()); ++x)
                    data.setPixelColour (x, y, juce::Colour (0xff0d0807).withAlpha (0.35f));
        }
        // Frame and letter come after the cut, which would otherwise erase them. The half-pixel
        // inset centres the outline just inside the window's edge.
        g.setColour (segment.withAlpha (0.9f));
        g.drawRoundedRectangle (r.reduced (0.5f), 2.5f, 1.3f);
        chart.label (tap == 0 ? "A" : "B", r, juce::Justification::centred, 13.0f);
    }
    return image;
}
} // namespace Art
