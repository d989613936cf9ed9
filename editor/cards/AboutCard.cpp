/*
 * Draws a card with a hexagonal emblem and a block of centred text lines, and hides it on a click.
 * paint asks emblemArea and textArea for the layout at the current size, so a resize needs no
 * handling of its own. Colours and fonts are fetched from the theme while painting, which is why a
 * theme change needs only a repaint. The card is registered with the theme from constructor to
 * destructor, so the theme has to outlive it.
 */
#include "editor/cards/AboutCard.h"

#include "core/Vocabulary.h"

#include <cmath>

namespace
{
int nearestEven (float x)
{
    // nearbyint follows the current rounding mode; in the default mode halves go to the even
    // neighbour, so 2.5 gives 2 and 3.5 gives 4.
    return (int) std::nearbyint (x);
}
} // namespace

VersionWindowGui::VersionWindowGui (PluginProcessor& p, CathodexTheme& t)
    : processor (p),
      theme (t)
{
    setSize (480, 250);
    setWantsKeyboardFocus (true);
    theme.addListener (this);
}

VersionWindowGui::~VersionWindowGui()
{
    theme.removeListener (this);
}

void VersionWindowGui::mouseDown (const juce::MouseEvent&)
{
    // The flag and the visibility change together, so code that reads isOpen agrees with what is
    // on screen.
    isOpen = 0;
    setVisible (false);
}

void VersionWindowGui::themeChanged()
{
    repaint();
}

juce::StringArray VersionWindowGui::textLines() const
{
    // Only the first seven characters of the system name are kept: "Windows 11" becomes "Windows",
    // and a shorter name stays whole.
    return { q57::kProductName, "Version " + version, "Built " + buildDate,
             processor.formatName + " on " + processor.systemName.substring (0, 7),
             juce::String (juce::CharPointer_UTF8 ("\xc2\xa9 ")) + buildYear + " " + q57::kCompanyName };
}

juce::Rectangle<float> VersionWindowGui::emblemArea() const
{
    const float w = (float) getWidth(), h = (float) getHeight();
    // The side follows the width alone. At 480 x 250 it is 144, which puts the emblem at x = 120 -
    // 72 = 48 and y = 125 - 72 = 53.
    const float l = 0.3f * w;
    if (w > h)
        return { 0.25f * w - l / 2, 0.5f * h - l / 2, l, l };
    // Portrait and square cards put the emblem near the top, centred across the width.
    return { 0.5f * w - l / 2, 0.15f * h - l / 2, l, l };
}

juce::Rectangle<int> VersionWindowGui::textArea() const
{
    auto area = getLocalBounds();
    // This has to be the same test as in emblemArea, or text and emblem would be laid out for
    // different orientations. At 480 x 250 the text gets the right-hand 240 pixels.
    if (getWidth() > getHeight())
        return area.removeFromRight (juce::jmin ((int) (0.5f * (float) getWidth()), getWidth()));
    return area.removeFromBottom (juce::jmin ((int) (0.8f * (float) getHeight()), getHeight()));
}

void VersionWindowGui::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float corner = 0.02f * w;
    g.setColour (theme.getBaseColour());
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, corner);
    g.setColour (theme.levelColour (0.18f));
    g.drawRoundedRectangle (1.0f, 1.0f, w - 2.0f, h - 2.0f, corner, 1.0f);

    const auto emblem = emblemArea();
    drawEmblem (g, emblem.getPosition(), { emblem.getWidth(), emblem.getHeight() });

    // The lines are built anew on every paint, so they follow the processor.
    const auto font = theme.makeFont (h * 12.0f / (float) designHeight);
    const auto lines = textLines();
    const auto area = textArea();
    const int lineHeight = juce::roundToInt (font.getHeight() * 1.5f);
    // Centres the block vertically: five lines of 18 pixels make 90, so the first starts 45 above
    // the middle of the area.
    int y = area.getCentreY() - lineHeight * lines.size() / 2;
    g.setFont (font);
    for (int i = 0; i < lines.size(); ++i, y += lineHeight)
    {
        g.setColour (theme.levelColour (i == 0 ? 0.85f : 0.55f));
        g.drawText (lines[i], area.getX(), y, area.getWidth(), lineHeight, juce::Justification::centred, true);
    }
}

void VersionWindowGui::drawEmblem (juce::Graphics& g, juce::Point<float> topLeft, juce::Point<float> size) const
{
    const float cx = topLeft.x + 0.5f * size.x, cy = topLeft.y + 0.5f * size.y;
    // 0.45 instead of 0.5 leaves a margin for the stroke: a 144 pixel square gives a radius of
    // 64.8 and 7.2 pixels to spare.
    const float r = 0.45f * juce::jmin (size.x, size.y);

    auto hexagon = [cx, cy] (float radius) {
        juce::Path path;
        for (int i = 0; i < 6; ++i)
        {
            // The quarter turn back puts the first corner at the top, as y grows downwards; the
            // others follow in steps of 60 degrees.
            const float angle = (float) i / 6.0f * juce::MathConstants<float>::twoPi - juce::MathConstants<float>::halfPi;
            const juce::Point<float> p (cx + radius * std::cos (angle), cy + radius * std::sin (angle));
            if (i == 0)
                path.startNewSubPath (p);
            else
                path.lineTo (p);
        }
        path.closeSubPath();
        return path;
    };

    g.setColour (theme.levelColour (0.7f));
    g.strokePath (hexagon (r), juce::PathStrokeType (1.5f));
    g.setColour (theme.levelColour (0.4f));
    g.strokePath (hexagon (0.78f * r), juce::PathStrokeType (1.0f));

    const auto name = q57::kProductName.trim();
    // The first word goes large in the middle and the rest small below it: "A B C" gives "A" and
    // "B C". Without a blank the index is -1, the whole name is drawn large and rest stays empty.
    const int blank = name.indexOfChar (' ');
    const auto first = blank > 0 ? name.substring (0, blank) : name;
    const auto rest = blank > 0 ? name.substring (blank + 1).trim() : juce::String();

    g.setColour (theme.levelColour (0.85f));
    g.setFont (theme.makeFont (0.55f * r));
    g.drawText (first, nearestEven (cx - r), nearestEven (cy - 0.4f * r), nearestEven (2 * r), nearestEven (0.8f * r),
                juce::Justification::centred, false);
    if (rest.isNotEmpty())
    {
        g.setColour (theme.levelColour (0.3f));
        g.setFont (theme.makeFont (0.2f * r));
        // This box runs from 0.25 r to 0.55 r below the centre, in the lower part of the hexagon.
        g.drawText (rest, nearestEven (cx - r), nearestEven (cy + 0.25f * r), nearestEven (2 * r),
                    nearestEven (0.3f * r), juce::Justification::centred, false);
    }
}
