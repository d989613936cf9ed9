/*
 * Runs the six-cell algorithm selector and the chart that pictures the chosen routing. The table
 * stores its choice as the slider's own value, 0 to 5, so clicks and outside changes take the same
 * route. The chart listens to that slider for repaints and reads the value afresh when painting,
 * with the tap levels arriving separately through setLevels.
 */
#include "panel/widgets/readouts/Algorithm.h"

#include <cmath>

namespace q57panel
{
AlgorithmTable::AlgorithmTable()
{
    setSliderStyle (juce::Slider::LinearHorizontal);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    std::tie (cellOff, cellOn) = embeddedImageHalves ("Q57_button_png");
}

int AlgorithmTable::cellAt (juce::Point<int> p)
{
    // Rows are 43 pixels apart. The point (160, 50) falls in row 1 and column 1, so cell 4; points
    // above or below the grid take the nearest row.
    const int row = juce::jlimit (0, 2, (int) std::floor (((float) p.y - 3.5f) / 43.0f));
    const int column = p.x > 147 ? 1 : 0;
    return 3 * column + row;
}

int AlgorithmTable::selectedCell() const
{
    return juce::jlimit (0, 5, (int) std::lround (getValue()));
}

void AlgorithmTable::hoverAt (juce::Point<int> p)
{
    const int cell = cellAt (p);
    if (cell != hoverCell)
    {
        // Both the cell left and the cell entered need redrawing; repaintCell ignores the -1 that
        // stands for no hover.
        repaintCell (hoverCell);
        hoverCell = cell;
        repaintCell (hoverCell);
    }
}

juce::Rectangle<int> AlgorithmTable::cellBounds (int cell)
{
    // Cells are 72 high but only 43 apart, so vertical neighbours overlap by 29 pixels and the
    // drawing order in paint matters.
    return { 148 * (cell / 3), 43 * (cell % 3), 78, 72 };
}

void AlgorithmTable::repaintCell (int cell)
{
    if (cell >= 0 && cell < 6)
        repaints.note (*this, cellBounds (cell));
}

void AlgorithmTable::selectAt (juce::Point<int> p)
{
    const int cell = cellAt (p);
    // Stopping on the selected cell keeps a drag within one cell from sending a gesture for every
    // mouse movement.
    if (! isEnabled() || cell == selectedCell())
        return;
    // Must be read before setValue, because selectedCell is derived from the slider's value.
    const int before = selectedCell();
    const ScopedDragNotification gesture (*this);
    setValue ((double) cell, juce::sendNotificationSync);
    repaintCell (before);
    repaintCell (cell);
}

void AlgorithmTable::mouseMove (const juce::MouseEvent& e)
{
    hoverAt (e.getPosition());
}

void AlgorithmTable::mouseExit (const juce::MouseEvent& e)
{
    MappableSlider::mouseExit (e);
    repaintCell (hoverCell);
    hoverCell = -1;
}

void AlgorithmTable::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
    {
        if (onContextClick != nullptr)
            onContextClick();
        return;
    }
    if (learnModeOn())
    {
        if (onLearnClick != nullptr)
            onLearnClick();
        return;
    }
    // The base mouseDown is not called, so no slider drag begins. Each selection is a complete
    // gesture of its own, which is why mouseUp can be empty.
    selectAt (e.getPosition());
}

void AlgorithmTable::mouseDrag (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown() || learnModeOn())
        return;
    // No mouseMove arrives while a button is held, so the drag has to move the hover itself.
    hoverAt (e.getPosition());
    selectAt (e.getPosition());
}

void AlgorithmTable::paint (juce::Graphics& g)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    const int selected = selectedCell();
    for (int i = 0; i < 6; ++i)
    {
        const int x = cellBounds (i).getX(), y = cellBounds (i).getY();
        g.setOpacity (1.0f);
        if (i == selected)
        {
            if (cellOn.isValid())
                g.drawImageAt (cellOn, x, y);
            continue;
        }
        if (cellOff.isValid())
            g.drawImageAt (cellOff, x, y);
        // The hovered cell shows the lit image at 30 percent over the dark one, except in learn
        // mode, where a click would not select it.
        if (! learnModeOn() && i == hoverCell && cellOn.isValid())
        {
            g.setOpacity (0.3f);
            g.drawImageAt (cellOn, x, y);
        }
    }
}

//==============================================================================
AlgorithmChart::AlgorithmChart (AlgorithmTable& t)
    : table (t)
{
    const char* names[6] = { "Q57_LCD_rout1_CLASSIC_png", "Q57_LCD_rout2_REVERB_png", "Q57_LCD_rout3_PARALLEL_png",
                             "Q57_LCD_rout4_SERIES_png", "Q57_LCD_rout5_PINGPONG_png", "Q57_LCD_rout6_CRISSX_png" };
    for (int i = 0; i < 6; ++i)
        routingImages[i] = embeddedImageNamed (names[i]);
    // The table must outlive the chart, whose destructor uses it to unregister.
    table.addListener (this);
}

AlgorithmChart::~AlgorithmChart()
{
    table.removeListener (this);
}

int AlgorithmChart::segmentsFor (float amplitude)
{
    if (! std::isfinite (amplitude) || amplitude <= 0.001f)
        return 0;
    // The scale runs from -60 dB to -6 dB over 20 segments. An amplitude of 0.1 is -20 dB, giving
    // 14.8 and so 15 segments; the limit keeps every audible level at one or more.
    const double db = juce::jmax (20.0 * std::log10 ((double) amplitude), -100.0);
    // The margin keeps a float amplitude's rounding (-33 dB reads -32.9999996)
    // from lighting one more segment than its level.
    return juce::jlimit (1, segmentCount, (int) std::ceil (20.0 * (db + 60.0) / 54.0 - 1e-5));
}

juce::Rectangle<int> AlgorithmChart::tapSpot (int algorithm, int tap)
{
    static const juce::Rectangle<int> spots[6][2] = {
        { { 80, 55, 32, 22 }, { 80, 87, 32, 22 } },
        { { 70, 55, 32, 22 }, { 70, 87, 32, 22 } },
        { { 88, 55, 33, 22 }, { 88, 87, 33, 22 } },
        { { 67, 71, 33, 22 }, { 121, 71, 33, 22 } },
        { { 86, 55, 33, 22 }, { 86, 89, 33, 22 } },
        { { 87, 55, 33, 22 }, { 87, 89, 33, 22 } },
    };
    return spots[juce::jlimit (0, 5, algorithm)][tap == 0 ? 0 : 1];
}

void AlgorithmChart::setLevels (float a, float b)
{
    const int newA = segmentsFor (a), newB = segmentsFor (b);
    // Compares segments rather than amplitudes, so changes too small to show cost no repaint.
    if (newA == levelA && newB == levelB)
        return;
    levelA = newA;
    levelB = newB;
    repaints.note (*this);
}

void AlgorithmChart::sliderValueChanged (juce::Slider*)
{
    repaints.note (*this);
}

void AlgorithmChart::paint (juce::Graphics& g)
{
    const int algorithm = juce::jlimit (0, 5, (int) std::lround (table.getValue()));
    const juce::Colour glow (0xffff4500);
    for (int tap = 0; tap < 2; ++tap)
    {
        const int level = tap == 0 ? levelA : levelB;
        if (level < 1)
            continue;
        const auto r = tapSpot (algorithm, tap).toFloat();
        // Five stacked rectangles, each 2 pixels larger per side and fainter, form a soft glow. At
        // level 20 their opacity falls from 0.35 to 0.07.
        for (int k = 0; k < 5; ++k)
        {
            const float grow = 2.0f * (float) k;
            g.setColour (glow.withAlpha ((float) level * 0.35f / 20.0f * (1.0f - 0.2f * (float) k)));
            g.fillRoundedRectangle (r.getX() - grow, r.getY() - grow, juce::jmax (0.0f, r.getWidth() + 2.0f * grow),
                                    juce::jmax (0.0f, r.getHeight() + 2.0f * grow), grow + 3.0f);
        }
    }
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    // The glow left its own alpha in the graphics context, which would otherwise dim the picture
    // drawn over it.
    g.setOpacity (1.0f);
    if (routingImages[algorithm].isValid())
        g.drawImageAt (routingImages[algorithm], 0, 0);
}
} // namespace q57panel
