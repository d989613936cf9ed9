/*
 * Draws sliders as knobs, faders, bands or a four-cell shape selector, from a cap image or film
 * strip if the look holds one and with vectors otherwise. The first paint runs a setup that ties
 * the look to its slider, registers it as listener and sets the text box. Mouse events then drive
 * three timers that share the value label: one fades it in, one waits until the pointer has really
 * left, one fades it out. getSliderLayout shortens the track so caps stay inside, and the drawing
 * and the shape hit test use the same margins, so these must change together.
 */
#include "panel/looks/SliderLAF.h"

#include "panel/Colours.h"
#include "panel/FontHelper.h"
#include "panel/looks/PanelFont.h"

#include <cmath>

namespace LAFs
{
namespace
{
namespace c = q57::colours;

using Rect = juce::Rectangle<float>;

// The angle runs clockwise from twelve o'clock, as JUCE's rotary angles do: 0 gives the point
// straight above the centre, pi/2 the point to its right.
juce::Point<float> polar (float cx, float cy, float q, float a)
{
    return { cx + q * std::sin (a), cy - q * std::cos (a) };
}

void drawSpoke (juce::Graphics& g, float cx, float cy, float from, float to, float angle, float thickness)
{
    g.drawLine (juce::Line<float> (polar (cx, cy, from, angle), polar (cx, cy, to, angle)), thickness);
}

void fillDisc (juce::Graphics& g, float cx, float cy, float radius)
{
    g.fillEllipse (cx - radius, cy - radius, 2.0f * radius, 2.0f * radius);
}

// The frame of a strip that shows `proportion` of the range: frames are
// spread evenly from the first (minimum) to the last (maximum).
int frameIndexFor (int frameCount, float proportion)
{
    // With 151 frames a proportion of 0.5 gives 150 x 0.5 = frame 75, and 1.0 gives frame 150.
    const auto index = std::lroundf (static_cast<float> (frameCount - 1) * proportion);
    // Keeps a proportion outside 0 to 1 on the first or last frame. frameCount must be at least 1,
    // which both callers check first.
    return static_cast<int> (juce::jlimit (0L, static_cast<long> (frameCount - 1), index));
}

// A range test on the enum order: a type placed between mixIn and mixMaster would count as a mix
// fader and get its layout margin and opaque value box.
bool isMixFader (SliderLAF::SliderTypes type)
{
    return type >= SliderLAF::mixIn && type <= SliderLAF::mixMaster;
}

// Also relies on enum order: the rolloff and lowCut types have to stay together between rolloffA
// and lowCutB.
bool isBand (SliderLAF::SliderTypes type)
{
    return type >= SliderLAF::rolloffA && type <= SliderLAF::lowCutB;
}

bool isRolloff (SliderLAF::SliderTypes type)
{
    return type == SliderLAF::rolloffA || type == SliderLAF::rolloffB;
}

// The partner's cap position that a ROLLOFF slider carries, -1 when absent.
double otherCapOf (const juce::Slider& slider)
{
    // The number is a pixel position on the same axis as sliderPos, not a slider value; fillSpan
    // draws straight from one to the other.
    return static_cast<double> (slider.getProperties().getWithDefault ("otherCap", -1.0));
}

juce::Colour spanColourOf (SliderLAF::SliderTypes type)
{
    return SliderLAF::lightColourOf (type).interpolatedWith (SliderLAF::darkColourOf (type), 0.5f).withAlpha (0.6f);
}

void fillSpan (juce::Graphics& g, SliderLAF::SliderTypes type, float from, float to, float top, float thickness)
{
    g.setColour (spanColourOf (type));
    // Works with the two caps in either order: from 80 to 30 gives a bar that starts at 30 and is
    // 50 wide.
    g.fillRect (Rect (juce::jmin (from, to), top, std::abs (to - from), thickness));
}

// A 16 x 8 glyph of one modulation shape, top-left at the origin: ramp,
// triangle and square as polylines, the sine as three quadratic curves.
juce::Path shapeGlyph (int index)
{
    // Each row needs five points because the loop below draws them all; the ramp repeats its last
    // point to fill the row.
    static constexpr float polylines[3][5][2] = {
        { { 0.0f, 8.0f }, { 13.6f, 0.0f }, { 13.6f, 8.0f }, { 16.0f, 8.0f }, { 16.0f, 8.0f } },
        { { 0.0f, 8.0f }, { 4.0f, 0.0f }, { 8.0f, 8.0f }, { 12.0f, 0.0f }, { 16.0f, 8.0f } },
        { { 0.0f, 8.0f }, { 0.0f, 0.0f }, { 8.0f, 0.0f }, { 8.0f, 8.0f }, { 16.0f, 8.0f } },
    };
    juce::Path p;
    if (index >= 0 && index < 3)
    {
        p.startNewSubPath (polylines[index][0][0], polylines[index][0][1]);
        for (int i = 1; i < 5; ++i)
            p.lineTo (polylines[index][i][0], polylines[index][i][1]);
        return p;
    }
    p.startNewSubPath (0.0f, 4.0f);
    p.quadraticTo (2.6672f, -4.0f, 5.3328f, 4.0f);
    p.quadraticTo (8.0f, 12.0f, 10.6672f, 4.0f);
    p.quadraticTo (13.3328f, -4.0f, 16.0f, 4.0f);
    return p;
}
} // namespace

// The unnamed flag has no effect. The font set here serves until createSliderTextBox replaces it.
SliderLAF::SliderLAF (SliderTypes type, bool)
    : sliderType (type),
      valueFont (q57::fontWithHeight (17.0f))
{}

// The slider holds plain pointers to this object as its listener, so they have to be removed
// before the look is gone.
SliderLAF::~SliderLAF()
{
    stopTimer (fadeInTimer);
    stopTimer (fadeOutTimer);
    stopTimer (leaveCheckTimer);
    detach();
}

namespace
{
struct ColourPair
{
    juce::Colour light, dark;
};

// The A types share orange and the B types yellow across knob, fader and bands, which ties the
// controls of one tap together by colour. Types not listed fall back to blue.
ColourPair coloursOf (SliderLAF::SliderTypes type)
{
    switch (type)
    {
        case SliderLAF::delayA:
        case SliderLAF::mixA:
        case SliderLAF::rolloffA:
        case SliderLAF::lowCutA:
            return { c::kOrangeLight, c::kOrangeDark };
        case SliderLAF::delayB:
        case SliderLAF::mixB:
        case SliderLAF::rolloffB:
        case SliderLAF::lowCutB:
            return { c::kYellowLight, c::kYellowDark };
        case SliderLAF::mixIn:
            return { c::kGreenLight, c::kGreenDark };
        case SliderLAF::mixAux:
            return { c::kCreamLight, c::kCreamDark };
        default:
            return { c::kBlueLight, c::kBlueDark };
    }
}
} // namespace

juce::Colour SliderLAF::lightColourOf (SliderTypes type)
{
    return coloursOf (type).light;
}

juce::Colour SliderLAF::darkColourOf (SliderTypes type)
{
    return coloursOf (type).dark;
}

//==============================================================================
void SliderLAF::setShowValue (bool on)
{
    // Before the first paint no slider is known and applyTextBoxStyle does nothing, so needsSetup
    // makes the next paint apply the choice.
    showValue = on;
    needsSetup = true;
    applyTextBoxStyle (on);
}

// A changed style makes JUCE rebuild the slider's text box, which comes back through
// createSliderTextBox and gives a new valueLabel. The 26 px height matches the tallest value row
// in getSliderLayout.
void SliderLAF::applyTextBoxStyle (bool on)
{
    if (slider == nullptr)
        return;
    if (on)
        slider->setTextBoxStyle (juce::Slider::TextBoxBelow, false, slider->getWidth(), 26);
    else
        slider->setTextBoxStyle (juce::Slider::NoTextBox, true, 1, 1);
}

void SliderLAF::attachTo (juce::Slider& s)
{
    // Stops the same slider from being registered twice. A different slider first releases the old
    // one, so the look listens to one slider at a time.
    if (attachedSlider == &s)
        return;
    detach();
    s.addListener (this);
    // Nested children too, so the pointer over the value label counts.
    s.addMouseListener (this, true);
    s.addKeyListener (this);
    attachedSlider = &s;
}

// Removes the same three registrations that attachTo makes; a listener added there has to be
// removed here too. Does nothing when no slider is attached.
void SliderLAF::detach()
{
    if (auto* s = attachedSlider.getComponent())
    {
        s->removeListener (this);
        s->removeMouseListener (this);
        s->removeKeyListener (this);
    }
    attachedSlider = nullptr;
}

// Runs the setup ahead of the first paint. Calling it is optional, since both draw methods make
// the same check.
void SliderLAF::prepare (juce::Slider& s)
{
    if (needsSetup)
        runSetup (s);
}

// Binds the look to the slider being painted. Once needsSetup is cleared, painting another slider
// with this look does not attach it, so each slider needs a look of its own for its label and
// mouse handling.
void SliderLAF::runSetup (juce::Slider& s)
{
    // Has to come before applyTextBoxStyle, which returns at once while slider is null.
    slider = &s;
    attachTo (s);
    if (showValue)
    {
        applyTextBoxStyle (true);
        // Starts from a hidden label with no fade running; a timer left over from before would
        // change the new label's opacity.
        stopTimer (fadeInTimer);
        stopTimer (fadeOutTimer);
        stopTimer (leaveCheckTimer);
        if (valueLabel != nullptr)
            valueLabel->setAlpha (0.0f);
    }
    else
    {
        applyTextBoxStyle (false);
    }
    needsSetup = false;
}

//==============================================================================
void SliderLAF::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                                  float rotaryStartAngle, float rotaryEndAngle, juce::Slider& s)
{
    if (needsSetup)
        runSetup (s);

    // A strip replaces the vector knob entirely: the whole slider area is filled with one frame,
    // and the start and end angles are not used.
    if (frameCount > 0 && ! frames.isEmpty())
    {
        const int index = frameIndexFor (frameCount, sliderPosProportional);
        if (index < frames.size())
        {
            g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            g.drawImage (frames.getReference (index),
                         Rect ((float) x, (float) y, (float) width, (float) height));
        }
        return;
    }

    // The knob is the largest centred square with a 1 px margin for its rim: an area of 80 x 60
    // gives a side of 58, starting 11 px from the left and 1 px from the top.
    const float d = (float) juce::jmin (width, height);
    const float side = juce::jmax (0.0f, d - 2.0f);
    const Rect square ((float) x + ((float) width - d) * 0.5f + 1.0f, (float) y + ((float) height - d) * 0.5f + 1.0f,
                       side, side);
    // Straight interpolation: a proportion of 0 points at the start angle, 1 at the end angle.
    const float angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);

    if (sliderType == vcoRate)
        drawRingKnob (g, square, angle, s);
    else
        drawPlainKnob (g, square, angle, s);
}

// Sizes scale with the radius so one drawing serves all knob sizes. The lower limits on line
// widths keep small knobs readable: the pointer stays 1.5 px thick up to a radius of 15.
void SliderLAF::drawPlainKnob (juce::Graphics& g, Rect square, float angle, juce::Slider& s)
{
    const float r = square.getWidth() * 0.5f;
    const float cx = square.getCentreX(), cy = square.getCentreY();

    // The radial gradient starts up and left of the centre, so the light seems to fall from there
    // whatever the knob's angle.
    g.setGradientFill (juce::ColourGradient (lightColourOf (sliderType), cx - 0.3f * r, cy - 0.4f * r,
                                             darkColourOf (sliderType), cx + 0.7f * r, cy + 0.8f * r, true));
    g.fillEllipse (square);
    g.setColour (c::kKnobRim);
    g.drawEllipse (square, juce::jmax (0.8f, 0.04f * r));

    g.setColour (sliderType == delayB ? c::kKnobDarkPointer : c::kWhite);
    drawSpoke (g, cx, cy, 0.92f * r, 0.45f * r, angle, juce::jmax (1.5f, 0.1f * r));

    if (sliderType == multiply)
    {
        g.setColour (c::kWhite.withAlpha (0.8f));
        // Half a turn further on, so the multiply knob shows a shorter, thinner mark opposite its
        // main pointer.
        drawSpoke (g, cx, cy, 0.92f * r, 0.62f * r, angle + juce::MathConstants<float>::pi, juce::jmax (1.0f, 0.06f * r));
    }
    if (sliderType == adjust || sliderType == multiply)
    {
        g.setColour (c::kWhite);
        fillDisc (g, cx, cy, 0.07f * r);
    }
    if (sliderType == vcoDepth && s.isMouseOverOrDragging())
    {
        g.setColour (c::kLookLightBlue);
        g.drawEllipse (square.expanded (0.5f), 1.6f);
    }
}

void SliderLAF::drawRingKnob (juce::Graphics& g, Rect square, float angle, juce::Slider& s)
{
    const float r = square.getWidth() * 0.5f;
    const float cx = square.getCentreX(), cy = square.getCentreY();

    g.setGradientFill (juce::ColourGradient (c::kRingKnobLight, cx - 0.3f * r, cy - 0.4f * r, c::kRingKnobDark,
                                             cx + 0.7f * r, cy + 0.8f * r, true));
    g.fillEllipse (square);

    g.setColour (c::kBlack.withAlpha (0.22f));
    // Sixty marks, 6 degrees apart, close the full circle. They do not depend on the angle, so
    // only the pointer moves.
    for (int k = 0; k < 60; ++k)
        drawSpoke (g, cx, cy, r - 4.5f, r - 1.2f, juce::degreesToRadians (6.0f * (float) k), 0.8f);

    g.setColour (c::kKnobRim);
    g.drawEllipse (square, 1.0f);
    g.setColour (c::kWhite);
    drawSpoke (g, cx, cy, 0.69f * r, 0.93f * r, angle, 2.6f);
    g.setColour (c::kRingKnobCentre);
    // Covers the middle up to 0.61 of the radius; the pointer starts at 0.69 and so stays clear of
    // it.
    fillDisc (g, cx, cy, 0.61f * r);

    if (s.isMouseOverOrDragging())
    {
        g.setColour (c::kLookLightBlue);
        g.drawEllipse (square.expanded (0.5f), 2.0f);
        // The second highlight ring follows the edge of the centre disc, so its 0.61 has to change
        // with the disc's radius.
        g.drawEllipse (Rect (cx - 0.61f * r, cy - 0.61f * r, 1.22f * r, 1.22f * r), 1.4f);
    }
}

//==============================================================================
void SliderLAF::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float, float,
                                  juce::Slider::SliderStyle, juce::Slider& s)
{
    if (needsSetup)
        runSetup (s);

    // The cap image wins over a film strip, and both win over the vector looks. The cap is placed
    // against the slider's own left or top edge, not against x and y.
    if (capImage.isValid())
    {
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.setOpacity (1.0f);
        if (s.isHorizontal())
        {
            const double other = otherCapOf (s);
            // The bar is 4 px high and centred on the cap's anchor row, and is drawn first so the
            // cap lies over its end.
            if (isRolloff (sliderType) && other >= 0.0)
                fillSpan (g, sliderType, sliderPos, (float) other, capOffsetY - 2.0f, 4.0f);
            // fillSpan leaves a colour with an alpha of 0.6 behind, and JUCE draws images with the
            // current opacity; without this the cap would turn translucent whenever a span is
            // drawn.
            g.setOpacity (1.0f);
            // Puts the anchor pixel on the value: at sliderPos 100 with an anchor of 48.5 the
            // image starts at 51.5.
            g.drawImageTransformed (capImage, juce::AffineTransform::translation (sliderPos - capOffsetX, 0.0f));
        }
        else
        {
            g.drawImageTransformed (capImage, juce::AffineTransform::translation (0.0f, sliderPos - capOffsetY));
        }
        return;
    }

    if (frameCount > 0 && ! frames.isEmpty())
    {
        // Taken from the value, not from sliderPos, since a vertical slider's pixel position falls
        // as its value rises.
        const auto proportion = (float) s.valueToProportionOfLength (s.getValue());
        const int index = frameIndexFor (frameCount, proportion);
        if (index < frames.size())
            g.drawImage (frames.getReference (index), Rect ((float) x, (float) y, (float) width, (float) height));
        return;
    }

    if (sliderType == shape)
        drawShapeSelector (g, s);
    else if (s.isVertical())
        drawFader (g, (float) x, (float) y, (float) width, (float) height, sliderPos);
    else
        drawBand (g, (float) x, (float) y, (float) width, (float) height, sliderPos, s);
}

void SliderLAF::drawShapeSelector (juce::Graphics& g, juce::Slider& s)
{
    const auto bounds = s.getLocalBounds().toFloat();
    g.setColour (c::kLookPanelBlack);
    g.fillRoundedRectangle (bounds, 2.0f);
    g.setColour (c::kLookDarkGrey);
    g.drawRoundedRectangle (bounds.reduced (0.5f), 2.0f, 0.5f);

    const float cellWidth = juce::jmax (0.0f, bounds.getWidth() - 4.0f);
    // Four equal cells inside a 2 px border: a height of 44 gives cells of 10. shapePositionAt
    // repeats this sum to find the clicked cell.
    const float cell = 0.25f * juce::jmax (0.0f, bounds.getHeight() - 4.0f);
    const int selected = juce::roundToInt (s.getValue());
    // This is -1 when the pointer is elsewhere, which matches no cell.
    const int hovered = shapePositionUnderMouse (s);

    for (int i = 0; i < 4; ++i)
    {
        const Rect area (bounds.getX() + 2.0f, bounds.getY() + 2.0f + (float) i * cell, cellWidth, cell);
        if (i == selected || i == hovered)
        {
            // The selected colour wins when the pointer is over the selected cell.
            g.setColour (i == selected ? c::kLookBlue : c::kShapeCellHover);
            g.fillRoundedRectangle (area, 1.0f);
        }
        // Centres the 16 x 8 glyph in its cell.
        const float gx = area.getX() + (cellWidth - 16.0f) * 0.5f;
        const float gy = area.getY() + (cell - 8.0f) * 0.5f;
        g.setColour (i == selected || i == hovered ? c::kWhite : c::kShapeGlyphDim);
        g.strokePath (shapeGlyph (i),
                      juce::PathStrokeType (1.3f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
                      juce::AffineTransform::translation (gx, gy));
    }
}

void SliderLAF::drawFader (juce::Graphics& g, float x, float y, float width, float height, float sliderPos)
{
    const float cx = x + width * 0.5f;
    // The layout takes 11 px off each end of a mix fader's track for half the cap's height;
    // drawing the groove 11 px longer gives that length back.
    const float e = sliderType == pitch ? 0.0f : 11.0f;
    g.setColour (c::kLookPanelBlack);
    g.fillRoundedRectangle (cx - 1.0f, y - e, 2.0f, height + 2.0f * e, 1.0f);

    if (sliderType == pitch)
    {
        // Nine marks split the travel into eight parts. Every second one is stronger, including
        // both ends and the middle, and the gap at the centre leaves room for the slot.
        for (int i = 0; i <= 8; ++i)
        {
            const float ty = y + (float) i * height / 8.0f;
            g.setColour (c::kPitchTick.withAlpha (i % 2 == 0 ? 0.95f : 0.55f));
            g.drawLine (x, ty, cx - 1.0f, ty, 0.9f);
            g.drawLine (cx + 1.0f, ty, x + width, ty, 0.9f);
        }
        g.setColour (c::kPitchSlot);
        // Reaches 8 px past both ends, half the thumb's height, so the slot still meets the
        // thumb's outer edge at the extremes.
        g.fillRect (Rect (cx - 1.0f, y - 8.0f, 2.0f, height + 16.0f));

        const Rect thumb (cx - 10.0f, sliderPos - 8.0f, 20.0f, 16.0f);
        g.setColour (c::kBlack.withAlpha (0.35f));
        g.fillRoundedRectangle (thumb.translated (1.0f, 1.8f), 2.5f);
        g.setGradientFill (juce::ColourGradient (c::kPitchThumbTop, 0.0f, thumb.getY(), c::kPitchThumbBottom, 0.0f,
                                                 thumb.getBottom(), false));
        g.fillRoundedRectangle (thumb, 2.5f);
        g.setColour (c::kPitchThumbEdge);
        g.drawRoundedRectangle (thumb, 2.5f, 0.8f);
        g.setColour (c::kPitchThumbGloss.withAlpha (0.8f));
        g.drawLine (thumb.getX() + 3.0f, thumb.getY() + 1.0f, thumb.getX() + 17.0f, thumb.getY() + 1.0f, 1.0f);

        juce::Path indicator;
        // These points are relative to the thumb's top-left corner and are moved into place when
        // stroked, so the mark travels with the thumb.
        indicator.startNewSubPath (1.5f, 9.6f);
        indicator.lineTo (15.5f, 9.6f);
        indicator.lineTo (18.5f, 7.1f);
        g.setColour (c::kPitchIndicator);
        g.strokePath (indicator, juce::PathStrokeType (1.5f),
                      juce::AffineTransform::translation (thumb.getX(), thumb.getY()));
        return;
    }

    // Centred on sliderPos; half its height is the 11 px that the layout reserves at each end.
    const Rect cap (cx - 7.7f, sliderPos - 11.0f, 15.4f, 22.0f);
    g.setColour (c::kBlack.withAlpha (0.3f));
    g.fillEllipse (cap.translated (1.5f, 2.5f));
    g.setGradientFill (juce::ColourGradient (lightColourOf (sliderType), cap.getX() + 4.62f, cap.getY() + 5.5f,
                                             darkColourOf (sliderType), cap.getX() + 15.4f, cap.getY() + 22.0f, true));
    g.fillEllipse (cap);
    g.setColour (c::kKnobRim);
    g.drawEllipse (cap, 0.5f);
    g.setColour (c::kWhite.withAlpha (0.45f));
    g.fillEllipse (cap.getX() + 3.0f, cap.getY() + 3.5f, 3.5f, 6.0f);
}

void SliderLAF::drawBand (juce::Graphics& g, float x, float y, float width, float height, float sliderPos,
                          juce::Slider& s)
{
    const float cy = y + height * 0.5f;
    if (isRolloff (sliderType))
    {
        g.setColour (c::kLookPanelBlack);
        // The 8 px added at each side undo the margin from getSliderLayout, so the groove spans
        // the full slider. A lowCut band draws no groove, just its cap.
        g.fillRoundedRectangle (x - 8.0f, cy - 1.5f, width + 16.0f, 3.0f, 1.0f);
        const double other = otherCapOf (s);
        if (other >= 0.0)
            fillSpan (g, sliderType, sliderPos, (float) other, cy - 1.0f, 2.0f);
    }

    // The radius of 7.7 fits in the 8 px margin, so the cap is not cut off at either end.
    const Rect cap (sliderPos - 7.7f, cy - 7.7f, 15.4f, 15.4f);
    g.setGradientFill (juce::ColourGradient (lightColourOf (sliderType), cap.getX() + 4.62f, cap.getY() + 3.85f,
                                             darkColourOf (sliderType), cap.getX() + 15.4f, cap.getY() + 15.4f, true));
    g.fillEllipse (cap);
    g.setColour (c::kKnobRim);
    g.drawEllipse (cap, 0.5f);
}

//==============================================================================
juce::Label* SliderLAF::createSliderTextBox (juce::Slider& s)
{
    auto* label = LookAndFeel_V4::createSliderTextBox (s);
    // JUCE calls this again whenever it rebuilds the text box, so the pointer the timers fade is
    // refreshed here. The slider takes over the label; this look does not delete it.
    valueLabel = label;
    label->setJustificationType (juce::Justification::centred);
    // panelFont scales the height by 1.25, so the label text ends up 22.5 high.
    valueFont = panelFont (18.0f);
    label->setFont (valueFont);

    const auto transparent = c::kBlack.withAlpha (0.0f);
    label->setColour (juce::Label::textColourId, c::kWhite);
    label->setColour (juce::Label::textWhenEditingColourId, c::kWhite);
    label->setColour (juce::TextEditor::textColourId, c::kWhite);
    // Mix faders get a solid box, so a cap or track beneath does not show through the value; the
    // other types keep a little of the background visible.
    label->setColour (juce::Label::backgroundColourId, isMixFader (sliderType) ? c::kBlack : c::kBlack.withAlpha (0.65f));
    label->setColour (juce::Label::backgroundWhenEditingColourId, c::kBlack);
    label->setColour (juce::TextEditor::backgroundColourId, c::kBlack);
    label->setColour (juce::Label::outlineColourId, transparent);
    label->setColour (juce::Label::outlineWhenEditingColourId, transparent);
    label->setColour (juce::TextEditor::outlineColourId, transparent);
    label->setColour (juce::TextEditor::focusedOutlineColourId, transparent);
    label->setColour (juce::TextEditor::highlightColourId, c::kValueTextHighlight);
    // The label only shows through the fade timers.
    label->setAlpha (0.0f);
    return label;
}

void SliderLAF::fillTextEditorBackground (juce::Graphics&, int, int, juce::TextEditor& editor)
{
    // Only real changes are applied: each one repaints the editor.
    if (editor.getJustificationType() != juce::Justification::centred)
        editor.setJustification (juce::Justification::centred);
    // Computed afresh from valueFont, which stays unchanged, so repeated paints do not shrink the
    // text step by step: 22.5 always gives 21.375.
    const auto font = valueFont.withHeight (valueFont.getHeight() * 0.95f);
    if (editor.getFont() != font)
        editor.applyFontToAllText (font);
}

// Splits the slider into track and value box, then shortens the track for the cap in use. Sizes
// are held at 0 or above, so a very small slider gets an empty track instead of a negative one.
// Without a reserved row the text box keeps empty bounds.
juce::Slider::SliderLayout SliderLAF::getSliderLayout (juce::Slider& s)
{
    const auto bounds = s.getLocalBounds();
    const int x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();

    juce::Slider::SliderLayout layout;
    layout.sliderBounds = bounds;

    if (reserveValueRow)
    {
        // The row takes a third of the height, at most 26 px: a slider 90 high gets a 26 px row
        // starting at 64.
        const int d = juce::jmin (h / 3, 26);
        int boxWidth = w, boxTop = y + h - 2 * (d / 2);
        layout.sliderBounds = { x, y, w, juce::jmax (0, h - d) };
        if (const int inset = valueRowInset; inset > 0)
        {
            // With an inset of 10, a slider of 80 x 90 gets a knob area of 60 x 44 at (10, 10),
            // and the box moves up to sit right under it at 54, also 60 wide.
            layout.sliderBounds = { x + inset, y + inset, juce::jmax (0, w - 2 * inset),
                                    juce::jmax (0, h - d - 2 * inset) };
            boxWidth = juce::jmax (0, w - 2 * inset);
            boxTop = layout.sliderBounds.getBottom();
        }
        // A lift moves only the box, over the lower end of the track; the track keeps its length.
        layout.textBoxBounds = { x + (w - boxWidth) / 2, boxTop - valueBoxLift, boxWidth, d };
    }

    auto& area = layout.sliderBounds;
    if (capImage.isValid())
    {
        // The track is shortened so the whole cap stays inside the slider.
        if (s.isVertical())
        {
            // A cap 64 px high with its anchor at 32 takes 32 px off both ends, so a 200 px slider
            // has a track from 32 to 168. An anchor off the middle gives unequal margins.
            const int before = (int) std::lround (capOffsetY);
            const int after = (int) std::lround ((float) capImage.getHeight() - capOffsetY);
            area.setY (area.getY() + before);
            area.setHeight (juce::jmax (0, juce::jmax (0, area.getHeight() - before) - after));
        }
        else
        {
            const int before = (int) std::lround (capOffsetX);
            const int after = (int) std::lround ((float) capImage.getWidth() - capOffsetX);
            area.setX (area.getX() + before);
            area.setWidth (juce::jmax (0, juce::jmax (0, area.getWidth() - before) - after));
        }
    }
    else if (isBand (sliderType) && s.isHorizontal())
    {
        // The margins from here down belong to the vector caps and apply only without a cap image.
        area = { area.getX() + 8, area.getY(), juce::jmax (0, area.getWidth() - 16), area.getHeight() };
    }
    else if (isMixFader (sliderType) && s.isVertical())
    {
        area = { area.getX(), area.getY() + 11, area.getWidth(), juce::jmax (0, juce::jmax (0, area.getHeight() - 11) - 11) };
    }
    else if (sliderType == pitch)
    {
        // Leaves 10 px at each end for a thumb that reaches 8 px from its centre.
        area = { area.getX(), area.getY() + 10, area.getWidth(), juce::jmax (0, area.getHeight() - 20) };
    }
    else if (sliderType == shape)
    {
        // Puts the track's ends on the centres of the first and last cells. At a height of 44, e
        // is 40 / 8 + 2 = 7, and the track runs from 7 to 37, so the four values fall on the cell
        // centres 7, 17, 27 and 37.
        const int e = (int) std::lroundf ((float) (area.getHeight() - 4) * 0.125f + 2.0f);
        area = { area.getX(), area.getY() + e, area.getWidth(), juce::jmax (0, area.getHeight() - 2 * e) };
    }

    s.repaint();
    return layout;
}

//==============================================================================
void SliderLAF::showLabelSoon()
{
    // Refreshes the text first, so the label does not fade in with an old value.
    if (slider != nullptr)
        slider->updateText();
    // Cancels a fade-out or a pending leave check, which would otherwise work against the fade-in.
    // From fully hidden the fade takes five ticks of 25 ms.
    stopTimer (fadeOutTimer);
    stopTimer (leaveCheckTimer);
    startTimer (fadeInTimer, 25);
}

void SliderLAF::mouseEnter (const juce::MouseEvent&)
{
    if (isHoverType() && slider != nullptr)
        slider->repaint();
    showLabelSoon();
}

void SliderLAF::mouseMove (const juce::MouseEvent&)
{
    // The hovered cell can change while the pointer stays inside the slider, where no enter or
    // exit event would repaint it.
    if (sliderType == shape && slider != nullptr)
        slider->repaint();
    // Leaves a running fade-in alone, since restarting its timer on each move would keep putting
    // off the next tick.
    if (! isTimerRunning (fadeInTimer))
        showLabelSoon();
}

void SliderLAF::mouseExit (const juce::MouseEvent&)
{
    if (isHoverType() && slider != nullptr)
        slider->repaint();
    // An exit event alone does not prove that the pointer has left: it also comes when the pointer
    // passes between the slider and its value label. The timer looks again before any fade starts.
    startTimer (leaveCheckTimer, 50);
}

void SliderLAF::mouseDown (const juce::MouseEvent& e)
{
    if (slider == nullptr)
        return;
    // The chosen modifier swaps JUCE's normal dragging with velocity dragging. With the right
    // button down that button is the modifier, so a right drag swaps by itself; otherwise Ctrl
    // does it.
    const auto swap = e.mods.isRightButtonDown() ? juce::ModifierKeys::rightButtonModifier
                                                 : juce::ModifierKeys::ctrlModifier;
    slider->setVelocityModeParameters (0.01, 0, 0.1, true, swap);
}

void SliderLAF::timerCallback (int timerId)
{
    // Without a value label there is nothing to fade: the timer stops, or a
    // slider only once hovered would tick for as long as the editor is open.
    if (slider == nullptr || valueLabel == nullptr || ! showValue)
    {
        stopTimer (timerId);
        return;
    }

    auto& label = *valueLabel;
    // A single click opens the editor only once the label can be seen. This is read before the
    // tick's own fade step, so on the first fade-in tick the label is still locked.
    label.setEditable (label.getAlpha() >= 0.01f, false, false);

    switch (timerId)
    {
        case fadeInTimer:
            label.setAlpha (label.getAlpha() + 0.2f);
            if (label.getAlpha() >= 1.0f)
                stopTimer (fadeInTimer);
            break;
        case leaveCheckTimer:
            // Returning here leaves the timer running, so the check repeats every 50 ms until the
            // pointer is gone, the drag has ended and the text is no longer being edited.
            if (slider->isMouseOverOrDragging (true) || label.isMouseOverOrDragging (true) || label.isBeingEdited())
                return;
            stopTimer (leaveCheckTimer);
            startTimer (fadeOutTimer, 50);
            break;
        case fadeOutTimer:
            // Ten or so steps of 50 ms, about half a second and slower than the fade-in.
            label.setAlpha (label.getAlpha() - 0.1f);
            if (label.getAlpha() <= 0.0f)
            {
                stopTimer (fadeOutTimer);
                // An editor opened during the fade is closed with its text discarded, so no
                // invisible editor keeps the keyboard focus.
                label.hideEditor (true);
            }
            break;
        default:
            break;
    }
}

//==============================================================================
int shapePositionAt (juce::Slider& s, juce::Point<float> local)
{
    const auto bounds = s.getLocalBounds().toFloat();
    if (! bounds.contains (local))
        return -1;

    if (auto* look = dynamic_cast<SliderLAF*> (&s.getLookAndFeel()); look != nullptr && look->capImage.isValid())
    {
        // The track is the height less the cap's height, with three steps between four positions.
        // A height of 124 and a cap of 64 give steps of 20, so with the anchor at 32, y = 52 is
        // position 1. The minimum of 1 avoids dividing by zero.
        const float step = juce::jmax (1.0f, (float) (s.getHeight() - look->capImage.getHeight()) / 3.0f);
        return juce::jlimit (0, 3, (int) std::lround ((local.y - look->capOffsetY) / step));
    }

    const float cell = 0.25f * juce::jmax (0.0f, bounds.getHeight() - 4.0f);
    if (cell <= 0.0f)
        return 0;
    // At a height of 44 the cells are 10 high, so y = 25 gives 23 / 10, cell 2. The limit assigns
    // the 2 px border to the nearest cell: y = 43 would be 4 and becomes 3.
    return juce::jlimit (0, 3, (int) ((local.y - (bounds.getY() + 2.0f)) / cell));
}

int shapePositionUnderMouse (juce::Slider& s)
{
    // Child components count as part of the slider, so the pointer over a child still gives a
    // position.
    if (! s.isMouseOver (true))
        return -1;
    return shapePositionAt (s, s.getMouseXYRelative().toFloat());
}
} // namespace LAFs
