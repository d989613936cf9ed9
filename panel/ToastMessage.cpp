/*
 * Runs a notice through fade-in, hold and fade-out, with one timer running per phase. show()
 * attaches the toast to its parent and enters the first phase, timerCallback() changes alpha and
 * hands over to the next timer, and paintOverChildren() draws with that alpha and records the box
 * that later ticks repaint.
 */
#include "panel/ToastMessage.h"

#include "panel/FontHelper.h"
#include "panel/TextMeasure.h"

namespace
{
constexpr float alphaStep = 0.2f;
constexpr float fadedOut = 0.1f;
constexpr float boxHeight = 25.0f;
constexpr float cornerRadius = 5.0f;
constexpr float backgroundOpacity = 0.8f;
constexpr float textHeight = 17.5f;
} // namespace

ToastMessage::ToastMessage()
{
    setInterceptsMouseClicks (false, true);
    setOpaque (false);
}

ToastMessage::~ToastMessage()
{
    stopTimer (fadeInTimer);
    stopTimer (holdTimer);
    stopTimer (fadeOutTimer);
}

void ToastMessage::show (const juce::String& newText, juce::Component& parent)
{
    if (getParentComponent() != &parent)
        parent.addChildComponent (this);
    else
        toFront (false);

    setBounds (parent.getLocalBounds());
    setVisible (true);

    active = true;
    text = newText;
    // Leaves any later phase, so a notice at full opacity clamps back to 1 on the next tick and
    // gets a fresh hold.
    stopTimer (holdTimer);
    stopTimer (fadeOutTimer);
    startTimer (fadeInTimer, fadeStepMs);
    repaint();
}

void ToastMessage::timerCallback (int timerId)
{
    if (timerId == fadeInTimer)
    {
        alpha += alphaStep;
        if (alpha >= 1.0f)
        {
            stopTimer (fadeInTimer);
            startTimer (holdTimer, holdMs);
            alpha = 1.0f;
        }
    }
    else if (timerId == holdTimer)
    {
        stopTimer (holdTimer);
        startTimer (fadeOutTimer, fadeStepMs);
    }
    else if (timerId == fadeOutTimer)
    {
        alpha -= alphaStep;
        // The limit is half a step, so 0.2 still shows and the next step ends the fade even if
        // rounding leaves a little above zero.
        if (alpha <= fadedOut)
        {
            stopTimer (fadeOutTimer);
            active = false;
            text.clear();
            alpha = 0.0f;
        }
    }
    else
    {
        return;
    }

    repaint (box);
}

void ToastMessage::paintOverChildren (juce::Graphics& g)
{
    if (! active)
        return;

    const float w = q57::text::singleLineTextWidth (text);
    const float middleX = (float) getWidth() * 0.5f;
    const float middleY = (float) getHeight() * 0.5f;
    // The box is twice the measured width and centred: a width of 100 in a parent 400 wide gives x
    // = 100 and width 200.
    box = { (int) (middleX - w), (int) (middleY - boxHeight * 0.5f), (int) (2.0f * w), (int) boxHeight };

    g.setColour (juce::Colours::black.withAlpha (backgroundOpacity * alpha));
    g.fillRoundedRectangle (box.toFloat(), cornerRadius);

    g.setColour (juce::Colours::white.withAlpha (alpha));
    g.setFont (q57::fontWithHeight (textHeight));
    g.drawText (text, box, juce::Justification::centred, true);
}
