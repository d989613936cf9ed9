// The editor window's geometry rules as tables: the content rectangle and
// its one-pixel rule, the size limits at several transform scales, the
// widest fitting width, the initial size, the transform scale, and host
// detection from the executable's name.

#include "editor/EditorGeometry.h"
#include "platform/HostDetection.h"

#include <gtest/gtest.h>

namespace
{
namespace g = q57::editorGeometry;
using R = juce::Rectangle<int>;

TEST (EditorGeometry, ContentRectangleKeepsTheAspectAndCentres)
{
    struct Case
    {
        R window, content;
    };
    const Case cases[] = {
        { { 0, 0, 1142, 372 }, { 0, 0, 1142, 372 } },     // exactly the shape
        { { 0, 0, 1143, 372 }, { 0, 0, 1143, 372 } },     // one pixel wider: whole window
        { { 0, 0, 1142, 373 }, { 0, 0, 1142, 373 } },     // one pixel taller: whole window
        { { 0, 0, 1144, 372 }, { 0, 0, 1144, 372 } },     // the height for this width is 373: whole window
        { { 0, 0, 1148, 372 }, { 3, 0, 1142, 372 } },     // off by two both ways: bands
        { { 0, 0, 1200, 372 }, { 29, 0, 1142, 372 } },    // wide: bands left and right
        { { 0, 0, 1142, 500 }, { 0, 64, 1142, 372 } },    // tall: bands above and below
        { { 10, 20, 1200, 372 }, { 39, 20, 1142, 372 } }, // the window's origin is kept
        { { 0, 0, 571, 186 }, { 0, 0, 571, 186 } },       // the minimum
        { { 0, 0, 1728, 972 }, { 0, 205, 1728, 563 } },   // the largest on 1920 x 1080
        { { 0, 0, 0, 0 }, { 0, 0, 0, 0 } },               // no size
        { { 0, 0, 300, -5 }, { 0, 0, 300, -5 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (g::contentBounds (c.window), c.content) << c.window.toString();
}

TEST (EditorGeometry, SizeLimitsFollowTheDisplayAndTheTransformScale)
{
    const R screen { 0, 0, 1920, 1080 };
    const juce::Point<float> plain { 571.0f, 186.0f };
    struct Case
    {
        juce::Point<float> minimum;
        R area;
        float scale;
        int minW, minH, maxW, maxH;
    };
    const Case cases[] = {
        { plain, screen, 1.0f, 571, 186, 1728, 972 },
        { plain, screen, 1.5f, 571, 186, 1152, 648 },
        { plain, screen, 2.0f, 571, 186, 864, 486 },
        { g::minimumFor (2.0), screen, 2.0f, 286, 93, 864, 486 }, // REAPER at scale 2
        { g::minimumFor (1.5), screen, 1.5f, 381, 124, 1152, 648 },
        { plain, {}, 1.0f, 571, 186, 2284, 744 }, // no display known
        { plain, {}, 2.0f, 571, 186, 2284, 744 },
        { plain, { 0, 0, 400, 100 }, 1.0f, 360, 90, 360, 90 }, // a minimum above the maximum is lowered
    };
    for (const auto& c : cases)
    {
        const auto l = g::sizeLimits (c.minimum, c.area, c.scale);
        EXPECT_EQ (l.minWidth, c.minW) << c.scale << " " << c.area.toString();
        EXPECT_EQ (l.minHeight, c.minH) << c.scale;
        EXPECT_EQ (l.maxWidth, c.maxW) << c.scale;
        EXPECT_EQ (l.maxHeight, c.maxH) << c.scale;
    }
}

TEST (EditorGeometry, ReaperMinimumRoundsHalvesToEven)
{
    EXPECT_EQ (g::minimumFor (1.0), juce::Point<float> (571.0f, 186.0f));
    EXPECT_EQ (g::minimumFor (2.0), juce::Point<float> (286.0f, 93.0f)); // 285.5 goes to 286
    EXPECT_EQ (g::minimumFor (4.0), juce::Point<float> (143.0f, 46.0f)); // 142.75, 46.5 goes to 46
}

TEST (EditorGeometry, WindowsOutsideNewLimitsAreBroughtInside)
{
    const auto l = g::sizeLimits ({ 571.0f, 186.0f }, { 0, 0, 1920, 1080 }, 1.0f);
    struct Case
    {
        juce::Point<int> size, expected;
    };
    const Case cases[] = {
        { { 1142, 372 }, { 1142, 372 } },  // fits
        { { 2000, 651 }, { 1728, 562 } },  // too wide
        { { 1000, 1000 }, { 1728, 562 } }, // too tall: never wider than the maximum
        { { 0, 0 }, { 0, 0 } },            // no size yet
    };
    for (const auto& c : cases)
        EXPECT_EQ (g::sizeWithinLimits (c.size, l), c.expected) << c.size.toString();

    // A tall window on a display where the aspect allows the width.
    const auto narrow = g::sizeLimits ({ 571.0f, 186.0f }, { 0, 0, 4000, 400 }, 1.0f);
    EXPECT_EQ (g::sizeWithinLimits ({ 1000, 500 }, narrow), juce::Point<int> (1105, 360));
}

TEST (EditorGeometry, WidestFittingWidth)
{
    const R screen { 0, 0, 1920, 1080 };
    EXPECT_EQ (g::maxFittingWidth (screen, 1.0f), 1728);
    EXPECT_EQ (g::maxFittingWidth (screen, 2.0f), 864);
    EXPECT_EQ (g::maxFittingWidth ({ 0, 0, 3840, 600 }, 1.0f), 1658); // the height decides
    EXPECT_EQ (g::maxFittingWidth ({}, 1.0f), 2284);
}

TEST (EditorGeometry, InitialSizeFromHostStateElseDefaultPresetElseDesign)
{
    const R screen { 0, 0, 1920, 1080 };
    struct Case
    {
        int stored, fromDefault;
        R area;
        juce::Point<int> size;
    };
    const Case cases[] = {
        { 0, 0, screen, { 1142, 372 } },
        { 300, 0, screen, { 571, 186 } },
        { 900, 1200, screen, { 900, 293 } }, // the host's width wins
        { 0, 1200, screen, { 1200, 391 } },
        { 2000, 0, screen, { 1728, 562 } },
        { 3000, 0, {}, { 2284, 744 } },
        { 0, 0, { 0, 0, 800, 600 }, { 720, 234 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (g::initialSize (c.stored, c.fromDefault, c.area), c.size) << c.stored << " " << c.fromDefault;
}

TEST (EditorGeometry, TransformScaleIsTheRootOfTheDeterminant)
{
    EXPECT_FLOAT_EQ (g::transformScale ({}), 1.0f);
    EXPECT_FLOAT_EQ (g::transformScale (juce::AffineTransform::scale (2.0f)), 2.0f);
    EXPECT_FLOAT_EQ (g::transformScale (juce::AffineTransform::scale (1.5f).translated (40.0f, 7.0f)), 1.5f);
    // Unequal axes: the area's factor, not the average of the axes (1.5).
    EXPECT_NEAR (g::transformScale (juce::AffineTransform::scale (2.0f, 1.0f)), std::sqrt (2.0f), 1e-6f);
    EXPECT_NEAR (g::transformScale (juce::AffineTransform::rotation (1.2f).scaled (1.25f)), 1.25f, 1e-5f);
    EXPECT_FLOAT_EQ (g::transformScale (juce::AffineTransform::scale (0.01f)), 0.1f);
    EXPECT_FLOAT_EQ (g::transformScale (juce::AffineTransform::scale (-2.0f, 2.0f)), 2.0f);
}

TEST (EditorGeometry, MidiPanelSitsCentredInTheContent)
{
    EXPECT_EQ (g::midiPanelBounds ({ 0, 0, 1142, 372 }), R (257, 36, 628, 300));
    EXPECT_EQ (g::midiPanelBounds ({ 29, 0, 571, 186 }), R (157, 18, 314, 150));
}

TEST (HostDetection, FromTheExecutablesName)
{
    using K = q57linux::HostKind;
    const std::pair<const char*, K> cases[] = {
        { "reaper", K::reaper },
        { "reaper_host64", K::reaper },
        { "REAPER", K::reaper },
        { "ardour-8.12", K::ardourOrMixbus },
        { "Mixbus32C", K::ardourOrMixbus },
        { "bitwig-studio", K::other },
        { "", K::other },
        { "q57host", K::other },
    };
    for (const auto& [name, kind] : cases)
        EXPECT_EQ (q57linux::hostKindFromExecutableName (name), kind) << name;
}
} // namespace
