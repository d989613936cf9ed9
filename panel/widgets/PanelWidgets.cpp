/*
 * Sorts pointer input for the panel's controls and draws the small ones. A press is offered to the
 * context or learn handlers first, and only what they leave over reaches the JUCE base class, with
 * the drag sensitivity already set for that press. Sliders report hovers and presses to a value
 * chip, which shows and hides itself through three timers. Paired band sliders read each other's
 * value and thumb position to limit drags, share out clicks and draw.
 */
#include "panel/widgets/PanelWidgets.h"

#include "core/PluginProcessor.h"
#include "panel/looks/LookArtwork.h"
#include "panel/looks/PanelFont.h"
#include "panel/looks/SliderLAF.h"
#include "resources/Assets.h"

#include <cmath>

namespace q57panel
{
namespace
{
// Alt together with Shift or Ctrl does not count, so neither fine drag in mouseDown starts on such
// combinations.
bool altAlone (const juce::ModifierKeys& m)
{
    return m.isAltDown() && ! m.isShiftDown() && ! m.isCtrlDown();
}

juce::Image embeddedImage (const char* name)
{
    int size = 0;
    const char* data = EmbeddedAssets::lookup (name, size);
    return data != nullptr ? juce::ImageCache::getFromMemory (data, size) : juce::Image();
}
} // namespace

int rotaryDragSensitivity (float basePixels, float dragScale, float displayScale)
{
    const float scale = (std::isfinite (displayScale) && displayScale > 0.0f) ? displayScale : 1.0f;
    // With base 250, drag scale 1 and a display scale of 2 this gives 125 local pixels, which
    // cover 250 on screen.
    const double pixels = std::round ((double) basePixels * (double) dragScale / (double) scale);
    if (! std::isfinite (pixels) || pixels < 1.0)
        return 1;
    // The cap keeps the cast within the range of int.
    return (int) juce::jmin (pixels, 1.0e7);
}

//==============================================================================
void MappableSlider::mouseDown (const juce::MouseEvent& e)
{
    // Cleared before any early return, so that mouseUp can tell a press that was consumed here
    // from one the slider received.
    rightPressPassedOn = false;

    if (onAnyMouseDown != nullptr)
        onAnyMouseDown (e);

    // A right press that the context handler declines goes on as an ordinary press, even in learn
    // mode. A left press in learn mode ends here and moves nothing.
    if (e.mods.isRightButtonDown())
    {
        if (onContextClick != nullptr && onContextClick())
            return;
    }
    else if (learnModeOn())
    {
        if (onLearnClick != nullptr)
            onLearnClick();
        return;
    }

    if (isRotary())
    {
        // Measures the zoom by mapping two points 100 units apart into the top-level component: if
        // they land 150 apart, the scale is 1.5.
        float displayScale = 1.0f;
        if (auto* top = getTopLevelComponent(); top != nullptr && top != this)
            displayScale = (top->getLocalPoint (this, juce::Point<float> (100.0f, 0.0f))
                            - top->getLocalPoint (this, juce::Point<float> (0.0f, 0.0f)))
                               .x
                           / 100.0f;
        // Alt makes the knob eight times finer.
        const float base = altAlone (e.mods) ? 2000.0f : 250.0f;
        setMouseDragSensitivity (rotaryDragSensitivity (base, dragScale, displayScale));
    }
    else if (fineDragWithAlt)
    {
        if (altAlone (e.mods) && ! e.mods.isRightButtonDown())
        {
            // Without snapping the drag is relative to the value at the press, and only then does
            // the sensitivity count. A track 200 pixels long needs 1600 pixels for the full range.
            setSliderSnapsToMousePosition (false);
            const auto track = getLookAndFeel().getSliderLayout (*this).sliderBounds;
            setMouseDragSensitivity (juce::jmax (1, 8 * (isHorizontal() ? track.getWidth() : track.getHeight())));
        }
        else
        {
            // Snapping is a lasting setting of the slider, so a plain press has to undo what an
            // earlier Alt press left behind.
            setSliderSnapsToMousePosition (true);
        }
    }

    // A press forces the chip to appear even when showValues is off; a mere hover in mouseEnter
    // does not.
    if (valueChip != nullptr && isEnabled())
        valueChip->showFor (this, paramId, chipBounds, true);

    rightPressPassedOn = e.mods.isRightButtonDown();
    juce::Slider::mouseDown (e);
}

void MappableSlider::holdVelocityModeOff()
{
    setVelocityModeParameters (0.01, 0, 0.1, false, juce::ModifierKeys::ctrlModifier);
}

void MappableSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (learnModeOn())
        return;
    // Applied before the base call, because the slider decides on velocity mode while it handles
    // the drag.
    if (noKeySwapOnDrag && ! e.mods.isRightButtonDown())
        holdVelocityModeOff();
    juce::Slider::mouseDrag (e);
}

void MappableSlider::mouseUp (const juce::MouseEvent& e)
{
    if (learnModeOn())
        return;
    // Reads and clears the flag in one step, so one press answers for one release. A right release
    // whose press was consumed opened no drag in the slider and is dropped below.
    const bool rightPress = std::exchange (rightPressPassedOn, false);
    if (e.mods.isRightButtonDown() && ! rightPress)
        return;
    juce::Slider::mouseUp (e);
}

void MappableSlider::mouseEnter (const juce::MouseEvent& e)
{
    juce::Slider::mouseEnter (e);
    if (valueChip != nullptr && isEnabled() && ! learnModeOn())
        valueChip->showFor (this, paramId, chipBounds, false);
}

void MappableSlider::mouseExit (const juce::MouseEvent& e)
{
    juce::Slider::mouseExit (e);
    if (valueChip != nullptr)
    {
        // The chip is not hidden at once: the hold timer first checks whether the pointer has
        // moved onto the chip itself.
        valueChip->stopTimer (ValueChip::fadeInTimer);
        valueChip->startTimer (ValueChip::holdTimer, 50);
    }
}

bool MappableSlider::hitTest (int x, int y)
{
    // Without an outer radius the slider keeps its normal hit area; otherwise the area is a ring
    // around the hit centre.
    if (hitOuterRadius <= 0.0f)
        return juce::Slider::hitTest (x, y);

    const float dx = (float) x - hitCentreX, dy = (float) y - hitCentreY;
    const float d = std::sqrt (dx * dx + dy * dy);
    // With dx first and y growing downwards, 0 degrees points straight down, 90 to the right and
    // 180 up. The ear radius therefore applies everywhere except within hitGapDegrees either side
    // of the bottom.
    const float a = juce::radiansToDegrees (std::atan2 (dx, dy));
    if (d >= hitInnerRadius && d <= hitOuterRadius)
        return true;
    if (d >= hitInnerRadius && d <= hitEarRadius && std::abs (a) > hitGapDegrees)
        return true;

    // The value label under the knob still takes the pointer while shown.
    for (auto* child : getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            if (label->isVisible() && label->getAlpha() > 0.01f && label->getBounds().contains (x, y))
                return true;
    return false;
}

//==============================================================================
namespace
{
// The two shares add up to 1 and meet at the knee, so the track has no jump at 800 Hz.
// trackValueAt must stay the exact inverse of trackProportionOf, or thumbs would drift from the
// pointer.
constexpr double trackLow = 20.0, trackKnee = 800.0, trackHigh = 15000.0;
constexpr double kneeProportion = 12.0 / 67.0, logProportion = 55.0 / 67.0;
} // namespace

double BandSlider::trackProportionOf (double hz)
{
    const double v = juce::jmax (hz, trackLow);
    // 410 Hz is halfway through the linear part and gives 6/67; 15000 Hz gives 1.
    const double p = v <= trackKnee ? (v - trackLow) / (trackKnee - trackLow) * kneeProportion
                                    : kneeProportion + std::log (v / trackKnee) / std::log (trackHigh / trackKnee) * logProportion;
    return juce::jlimit (0.0, 1.0, p);
}

double BandSlider::trackValueAt (double proportion)
{
    // Written as a negation so that NaN also ends up at the low end.
    if (! (proportion >= 0.0))
        return trackLow;
    const double p = juce::jmin (proportion, 1.0);
    if (p <= kneeProportion)
        return trackLow + (trackKnee - trackLow) * p / kneeProportion;
    // Halfway along the logarithmic part, at 39.5/67, this gives about 3464 Hz, the geometric mean
    // of 800 and 15000.
    return trackKnee * std::exp ((p - kneeProportion) / logProportion * std::log (trackHigh / trackKnee));
}

double BandSlider::valueToProportionOfLength (double value)
{
    // Only the drawn position is limited, not the stored value: a low cut of 1000 with its partner
    // at 1200 is shown at 600.
    if (isLowCut && partner != nullptr)
        value = juce::jmin (value, partner->getValue() / 2.0);
    return trackProportionOf (value);
}

double BandSlider::proportionOfLengthToValue (double proportion)
{
    const double v = trackValueAt (proportion);
    // A coupled drag skips the partner limits below; bandMapping, if set, decides the value
    // instead.
    if (coupledDrag)
        return bandMapping != nullptr ? bandMapping (v) : v;
    if (partner == nullptr)
        return v;
    if (isLowCut)
        return juce::jmin (v, partner->getValue() / 2.0);
    // Keeps this slider at twice the low cut or more, without pushing up a value that is already
    // lower. With a low cut of 500, dragging to 700 from 5000 stops at 1000, but from 800 it stays
    // at 800. Low cuts under 24 set no limit.
    if (const double lowCut = partner->getValue(); lowCut >= 24.0)
        return juce::jmax (v, juce::jmin (getValue(), 2.0 * lowCut));
    return v;
}

void BandSlider::valueChanged()
{
    // The partner's picture and limit depend on this value, so it must be redrawn too.
    if (partner != nullptr)
        partner->repaint();
}

double BandSlider::partnerThumbX() const
{
    // The partner draws its thumb with its own range and its own limit (a
    // LOW CUT above half its ROLLOFF sits at the half): measured by this
    // slider, a value outside this slider's range would sit at an end.
    // Both lie on one track of the panel; whole-pixel offsets keep the
    // comparison exact.
    return (double) partner->getPositionOfValue (partner->getValue()) + (double) (partner->getX() - getX());
}

void BandSlider::paint (juce::Graphics& g)
{
    // Stored before the base paint, so that the drawing code finds the partner's current thumb
    // position in the property.
    if (! isLowCut && partner != nullptr)
        getProperties().set ("otherCap", partnerThumbX());
    MappableSlider::paint (g);
}

bool BandSlider::hitTest (int x, int y)
{
    if (! MappableSlider::hitTest (x, y))
        return false;
    if (partner == nullptr)
        return true;
    // Where the two sliders overlap, the nearer thumb gets the click. With thumbs at 100 and 140,
    // a click at 115 goes to the first; on a tie the low cut gives way, so the other can still be
    // grabbed.
    const double own = std::abs ((double) x - (double) getPositionOfValue (getValue()));
    const double other = std::abs ((double) x - partnerThumbX());
    if (own < other)
        return true;
    if (own > other)
        return false;
    return ! isLowCut;
}

void BandSlider::mouseDrag (const juce::MouseEvent& e)
{
    // Either this flag or the base class's own noKeySwapOnDrag is enough to hold velocity mode
    // off.
    if (bandNoKeySwapOnDrag && ! e.mods.isRightButtonDown())
        holdVelocityModeOff();
    MappableSlider::mouseDrag (e);
}

//==============================================================================
ValueChip::ValueChip (PluginProcessor& p)
    : processor (p)
{
    setJustificationType (juce::Justification (36));
    setBorderSize (juce::BorderSize<int> (2, 4, 2, 4));
    setFont (juce::Font (interRegularTypeface()).withHeight (22.5f));
    setColour (juce::Label::textColourId, juce::Colour (0xffffffff));
    setColour (juce::Label::textWhenEditingColourId, juce::Colour (0xffffffff));
    setColour (juce::Label::backgroundColourId, juce::Colours::black.withAlpha (0.9f));
    setColour (juce::Label::backgroundWhenEditingColourId, juce::Colours::black);
    setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    setColour (juce::Label::outlineWhenEditingColourId, juce::Colours::transparentBlack);
    setColour (juce::TextEditor::highlightColourId, juce::Colour (0xff1a5f94));
    // One click opens the editor, and losing focus keeps the typed text rather than discarding it.
    setEditable (true, false, false);
    // The chip is its own listener, so a finished edit arrives in labelTextChanged.
    addListener (this);
    setVisible (false);
}

ValueChip::~ValueChip()
{
    stopAll();
    removeListener (this);
}

juce::String ValueChip::currentValueText() const
{
    if (auto* parameter = processor.getParameterTree().getParameter (paramId))
        return parameter->getCurrentValueAsText();
    return {};
}

void ValueChip::stopAll()
{
    stopTimer (fadeInTimer);
    stopTimer (holdTimer);
    stopTimer (fadeOutTimer);
}

void ValueChip::showFor (MappableSlider* slider, const juce::String& id, juce::Rectangle<int> bounds, bool force)
{
    // While a value is being typed, passing over another slider must not replace the text or move
    // the chip.
    if (! (showValues || force) || isBeingEdited())
        return;

    if (slider != shownSlider)
    {
        // When sliders share one chip position, a visible chip keeps its opacity and just changes
        // text. Anywhere else it restarts from transparent.
        const bool sameSpot = isVisible() && getBounds() == bounds;
        shownSlider = slider;
        paramId = id;
        if (! sameSpot)
        {
            setBounds (bounds);
            setAlpha (0.0f);
        }
    }

    // Sent without notification, since otherwise labelTextChanged would write the displayed text
    // back to the parameter.
    setText (currentValueText(), juce::dontSendNotification);
    setVisible (true);
    toFront (false);
    // Fade-out and hold are stopped first, so that they cannot work against the fade-in, which
    // takes four steps of 25 ms.
    stopTimer (fadeOutTimer);
    stopTimer (holdTimer);
    startTimer (fadeInTimer, 25);
}

void ValueChip::hideNow()
{
    stopAll();
    // Passing true discards a half-typed value instead of applying it.
    hideEditor (true);
    setVisible (false);
    // Forgetting the slider makes the next showFor set the bounds and start transparent, even for
    // the same slider.
    shownSlider = nullptr;
}

void ValueChip::timerCallback (int timerId)
{
    if (timerId == fadeInTimer)
    {
        setAlpha (juce::jmin (1.0f, getAlpha() + 0.25f));
        if (getAlpha() >= 1.0f)
        {
            stopTimer (fadeInTimer);
            startTimer (holdTimer, 50);
        }
    }
    else if (timerId == holdTimer)
    {
        // The timer keeps running during an edit, so the hover check resumes by itself afterwards.
        if (isBeingEdited())
            return;
        const bool overChip = isMouseOver (true);
        const bool overSlider = shownSlider != nullptr && shownSlider->isMouseOver (true);
        if (! overChip && ! overSlider)
        {
            stopTimer (holdTimer);
            startTimer (fadeOutTimer, 50);
        }
        else
        {
            // Refreshed every 50 ms while the pointer stays, so the text follows changes from a
            // drag or automation.
            setText (currentValueText(), juce::dontSendNotification);
        }
    }
    else if (timerId == fadeOutTimer)
    {
        // Ten steps of 50 ms, so about half a second to vanish.
        setAlpha (juce::jmax (0.0f, getAlpha() - 0.1f));
        if (getAlpha() <= 0.0f)
            hideNow();
    }
}

void ValueChip::mouseEnter (const juce::MouseEvent& e)
{
    juce::Label::mouseEnter (e);
    // Reaching the chip during its fade-out brings it back from its present opacity.
    stopTimer (fadeOutTimer);
    startTimer (fadeInTimer, 25);
}

void ValueChip::mouseExit (const juce::MouseEvent& e)
{
    juce::Label::mouseExit (e);
    stopTimer (fadeInTimer);
    startTimer (holdTimer, 50);
}

void ValueChip::labelTextChanged (juce::Label*)
{
    if (auto* parameter = processor.getParameterTree().getParameter (paramId))
    {
        const float v = juce::jlimit (0.0f, 1.0f, parameter->getValueForText (getText()));
        // The begin and end calls let the host record the typed value as one complete gesture.
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (v);
        parameter->endChangeGesture();
    }
    // Reads the text back, so the chip shows the parameter's own formatting of the value it
    // accepted, not what was typed.
    setText (currentValueText(), juce::dontSendNotification);
}

//==============================================================================
void RightClickButton::mouseDown (const juce::MouseEvent& e)
{
    // Right presses stay away from the base class, so they cannot toggle the button. onRightClick
    // runs only if the context handler is absent or declines.
    if (e.mods.isRightButtonDown())
    {
        if (onContextClick != nullptr && onContextClick (e))
            return;
        if (onRightClick != nullptr)
            onRightClick();
        return;
    }
    if (learnModeOn())
    {
        if (onLearnClick != nullptr)
            onLearnClick();
        return;
    }
    juce::ToggleButton::mouseDown (e);
}

void RightClickButton::mouseUp (const juce::MouseEvent& e)
{
    if (learnModeOn() || e.mods.isRightButtonDown())
        return;
    // The base mouseUp performs the click, so onBeforeClick sees the old toggle state and
    // onAfterClick the new one. If the pointer was dragged off the button, isDown is false and
    // neither hook runs.
    if (isDown())
    {
        if (onBeforeClick != nullptr)
            onBeforeClick (e);
        juce::ToggleButton::mouseUp (e);
        if (onAfterClick != nullptr)
            onAfterClick();
        return;
    }
    juce::ToggleButton::mouseUp (e);
}

bool RightClickButton::hitTest (int x, int y)
{
    if (hitArea.getWidth() > 0 && hitArea.getHeight() > 0)
        return hitArea.contains (x, y);
    return juce::ToggleButton::hitTest (x, y);
}

//==============================================================================
void ScaleLabel::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void ScaleLabel::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void ScaleLabel::mouseDown (const juce::MouseEvent& e)
{
    // The label acts for its target slider, with the same order of context click, learn mode and
    // plain press. Learn mode is tested before isEnabled, so a disabled slider can still be picked
    // for learning.
    if (target == nullptr)
        return;
    if (e.mods.isRightButtonDown())
    {
        if (target->onContextClick != nullptr)
            target->onContextClick();
        return;
    }
    if (target->learnModeOn())
    {
        if (target->onLearnClick != nullptr)
            target->onLearnClick();
        return;
    }
    if (! target->isEnabled())
        return;
    // Opens and closes a drag around the change, so listeners see a full gesture as with a real
    // drag.
    const juce::Slider::ScopedDragNotification gesture (*target);
    target->setValue (value, juce::sendNotificationSync);
}

void ScaleLabel::paint (juce::Graphics& g)
{
    if (hovered)
    {
        g.setColour (juce::Colours::white.withAlpha (0.08f));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);
    }
}

//==============================================================================
void ShapePress::mouseDown (const juce::MouseEvent& e)
{
    if (auto* slider = dynamic_cast<juce::Slider*> (e.eventComponent))
    {
        // Taken once at the press and kept after release, so pressedIndex means something current
        // only while pressed is true.
        pressedIndex = LAFs::shapePositionUnderMouse (*slider);
        pressed = true;
    }
}

void ShapePress::mouseUp (const juce::MouseEvent&)
{
    pressed = false;
}

//==============================================================================
Lamp::Lamp (juce::ToggleButton& ownButton)
    : button (ownButton)
{
    // The lamp lets clicks through to whatever lies beneath it.
    setInterceptsMouseClicks (false, false);
    const auto halves = LAFs::cutStrip (embeddedImage ("Q57_LED_png"), 2);
    // The first half is the dark lamp, the second the lit one. With any other count both images
    // stay invalid and paint draws nothing.
    if (halves.size() == 2)
    {
        offImage = halves[0];
        onImage = halves[1];
    }
}

void Lamp::paint (juce::Graphics& g)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    const auto& image = lit ? onImage : offImage;
    if (image.isValid())
        g.drawImage (image, getLocalBounds().toFloat());
}
} // namespace q57panel
