/*
 * Polls meter values and parameter mirrors and turns them into lamp states, zone heights and a
 * disc angle. Each widget follows the same path: its tick leaves early while the panel is paused,
 * derives the next state, compares it with the stored one and notes a repaint, and paint then
 * draws from the stored state alone. Peaks and overloads arrive as counters, so an event between
 * two ticks shows up as a changed count; the widgets remember the last count and stretch the event
 * with a hold. The zones and the strobe also remember their inputs to skip repeated maths.
 */
#include "panel/widgets/readouts/Meters.h"

#include "core/ParameterText.h"
#include "core/PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace q57panel
{
//==============================================================================
HeadroomLeds::HeadroomLeds (PluginProcessor& p)
    : processor (p)
{
    setInterceptsMouseClicks (false, false);
    std::tie (offImage, onImage) = embeddedImageHalves ("Q57_LED_png");
    // Starting from the current count keeps peaks from before this widget existed from lighting
    // the top LED.
    lastPeakCount = processor.engine.meters().headroomFullScaleCount.load();
    startTimerHz (24);
}

void HeadroomLeds::tick (uint32_t now)
{
    if (widgetsArePaused (*this))
        return;
    const int c = processor.engine.meters().headroomFullScaleCount.load();
    // The old look is captured before anything changes, so that the loop at the end can repaint
    // just the LEDs that differ.
    bool wasLit[5];
    for (int k = 0; k < 5; ++k)
        wasLit[k] = isLit (k);
    // Tested before the idle check, so a peak counted while idle is used up then and does not wait
    // for the panel to wake.
    if (c != lastPeakCount)
    {
        lastPeakCount = c;
        holdStartMs = now;
        holdArmed = true;
    }
    if (panelIsIdle (processor, now))
    {
        holdLit = false;
        litCount = 0;
    }
    else
    {
        const float level = processor.engine.meters().headroomDb.load();
        litCount = 0;
        // Counts the thresholds reached: -15 dB passes -40, -30 and -20, so litCount is 3.
        for (const float threshold : { -40.0f, -30.0f, -20.0f, -10.0f, 0.0f })
            if (level >= threshold)
                ++litCount;
        // holdArmed tells "no peak yet" from a peak at time 0; without it the initial start time
        // could light the LED.
        holdLit = holdArmed && millisSince (holdStartMs, now) < holdMs;
    }
    for (int k = 0; k < 5; ++k)
        if (isLit (k) != wasLit[k])
            repaints.note (*this, ledBounds (k));
}

bool HeadroomLeds::isLit (int k) const
{
    // The column fills from the bottom: with litCount 3, LEDs 2, 3 and 4 are lit. LED 0 also obeys
    // the peak hold, so it can be lit above dark ones.
    return k == 0 ? topLit() : k >= 5 - litCount;
}

juce::Rectangle<int> HeadroomLeds::ledBounds (int k)
{
    // The spacing is 57 or 58 pixels but each LED is 62 high, so neighbouring areas overlap by 4
    // or 5 pixels. Painting goes through all five LEDs, which keeps the shared strip right when
    // one area is repainted.
    static const int ys[5] = { 0, 58, 115, 173, 231 };
    return { 0, ys[juce::jlimit (0, 4, k)], 62, 62 };
}

void HeadroomLeds::paint (juce::Graphics& g)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    for (int k = 0; k < 5; ++k)
        if (const auto& image = isLit (k) ? onImage : offImage; image.isValid())
            g.drawImageAt (image, 0, ledBounds (k).getY());
}

//==============================================================================
juce::Image OverloadLed::amberFrom (const juce::Image& redLed)
{
    if (! redLed.isValid())
        return {};
    // JUCE images share their pixels when assigned, so without the copy the edit below would also
    // change the red LED.
    auto amberLed = redLed.createCopy().convertedToFormat (juce::Image::ARGB);
    juce::Image::BitmapData pixels (amberLed, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
        {
            // Unpremultiplied, so the rule works on the visible colour.
            const auto c = pixels.getPixelColour (x, y);
            const auto r = c.getRed();
            // Green is raised but never lowered: red 200 with green 40 becomes green 124, while
            // green 150 stays. Taking it from red leaves dark pixels dark.
            const auto green = (juce::uint8) juce::jmax ((int) c.getGreen(), (int) ((float) r * 0.62f));
            pixels.setPixelColour (x, y, juce::Colour (r, green, c.getBlue(), c.getAlpha()));
        }
    return amberLed;
}

OverloadLed::OverloadLed (PluginProcessor& p)
    : processor (p)
{
    setInterceptsMouseClicks (false, false);
    std::tie (offImage, redImage) = embeddedImageHalves ("Q57_LED_png");
    amberImage = amberFrom (redImage);
    lastAmberCount = processor.engine.meters().overloadAmberCount.load();
    lastRedCount = processor.engine.meters().overloadRedCount.load();
    startTimerHz (24);
}

// Holds are counted in ticks, not milliseconds: a new count sets 4, and each later tick without a
// new one takes 1 off. The lamp thus stays on for four tick periods, about 167 ms at 24 Hz. The
// amber hold must be updated first, as the red branch reads it to choose what follows red.
void OverloadLed::timerCallback()
{
    if (widgetsArePaused (*this))
        return;
    const int a = processor.engine.meters().overloadAmberCount.load();
    const int r = processor.engine.meters().overloadRedCount.load();
    if (a != lastAmberCount)
    {
        lastAmberCount = a;
        amberHold = 4;
    }
    else if (amberHold > 0)
    {
        --amberHold;
    }

    // While the red hold runs down but has not reached 0, next keeps this value, which is red. The
    // amber hold goes on counting underneath, so red gives way to amber if that is still above 0.
    int next = state;
    if (r != lastRedCount)
    {
        lastRedCount = r;
        redHold = 4;
        next = red;
    }
    else if (redHold >= 1)
    {
        --redHold;
        if (redHold == 0)
            next = amberHold > 0 ? amber : off;
    }
    else
    {
        next = amberHold > 0 ? amber : off;
    }
    if (next != state)
    {
        state = next;
        repaints.note (*this);
    }
}

void OverloadLed::paint (juce::Graphics& g)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    const auto& image = state == red ? redImage : (state == amber ? amberImage : offImage);
    if (image.isValid())
        g.drawImageAt (image, 0, 0);
}

//==============================================================================
ScLed::ScLed (PluginProcessor& p)
    : processor (p)
{
    setInterceptsMouseClicks (false, false);
    startTimerHz (12);
}

void ScLed::tick (uint32_t now)
{
    if (widgetsArePaused (*this))
        return;
    const bool on = processor.getMirrors().sidechain.get() > 0.5f;
    int next = on ? 1 : 0;
    // Activity can only raise a switched-on lamp from 1 to 2. With the side chain off the state is
    // 0 whatever the meter says, and an idle panel ignores the meter because its last value may be
    // stale.
    if (! panelIsIdle (processor, now) && processor.engine.meters().sidechainActive.load() != 0)
        next = on ? 2 : 0;
    if (next != state)
    {
        state = next;
        repaints.note (*this);
    }
}

void ScLed::paint (juce::Graphics& g)
{
    // Sizes are in elevenths of the width: a lamp 7 units across, inside a glow of 10 when the
    // state is 2. The glow is filled first so the lamp covers its middle.
    const float e = (float) getWidth() / 11.0f;
    const juce::Rectangle<float> lamp (2.0f * e, 2.0f * e, 7.0f * e, 7.0f * e);
    if (state == 2)
    {
        g.setColour (juce::Colour (0xff4ade80).withAlpha (0.35f));
        g.fillEllipse (0.5f * e, 0.5f * e, 10.0f * e, 10.0f * e);
        g.setColour (juce::Colour (0xff4ade80));
    }
    else
    {
        g.setColour (juce::Colour (state == 1 ? 0xffffa500 : 0xff444444));
    }
    g.fillEllipse (lamp);
}

//==============================================================================
RecircZones::RecircZones (PluginProcessor& p)
    : processor (p)
{
    setInterceptsMouseClicks (false, false);
    startTimerHz (24);
}

// A loaded divider: the tapered value c splits 25000 into an upper and a lower part, and the lower
// part h is taken in parallel with 22000. At c = 0.5, h is about 7971 and the gain 7971 / 20471,
// or 0.39, below the unloaded 0.5; at c = 1 it is exactly 1.
double RecircZones::recirculationGain (double position)
{
    const double c = q57::faderTaper (juce::jlimit (0.0, 1.0, position));
    if (c <= 0.0)
        return 0.0;
    const double h = c * 25000.0 * 22000.0 / (c * 25000.0 + 22000.0);
    return h / ((1.0 - c) * 25000.0 + h);
}

// A negative master skips the taper and leaves just the fixed 680 part, about 0.062. A taper value
// of 1 gives 25680 * 2 / 22000, about 2.33.
double RecircZones::masterTerm (double master)
{
    if (master < 0.0)
        return 680.0 * 2.0 / 22000.0;
    return (q57::faderTaper (juce::jlimit (0.0, 1.0, master)) * 25000.0 + 680.0) * 2.0 / 22000.0;
}

// Finds the gain at which the loop reaches exactly 1, then the fader position that produces it.
// The result is 0..1, or 2 when even a full fader stays within the limit.
double RecircZones::computeZones (int algorithm, int multiplyChoice, double other, double g)
{
    static const double multiplyFactor[4] = { 1.0, 1.012, 1.016, 1.018 };
    // The floor of 0.001 keeps the reciprocal below finite.
    const double w = juce::jmax (0.001, g) * multiplyFactor[juce::jlimit (0, 3, multiplyChoice)];
    const double loopGain = 1.0 / w;
    const double otherGain = other < 0.0 ? 0.0 : recirculationGain (other);

    double target = loopGain;
    switch (algorithm)
    {
        case 0: // Classic
        case 1: // Reverb
            // Both taps feed one sum here, so the other tap uses up part of the limit: with w = 2
            // and otherGain 0.2, 0.3 is left. A result of 0 or less means the whole travel is in
            // the zone.
            target = loopGain - otherGain;
            break;
        case 4: // Ping-Pong
        case 5: // Criss-X
            // Here the loop passes through both taps and the gains multiply. With w = 2 the
            // product may reach 0.25, so otherGain 0.5 leaves 0.5 for this fader. At 0.25 or less
            // a gain of 1 cannot exceed the limit; this test also keeps otherGain above 0 for the
            // division.
            if (otherGain <= 1.0 / (w * w))
                return 2.0;
            target = 1.0 / (w * w * otherGain);
            break;
        default: // Parallel, Series: each tap on itself
            break;
    }
    if (target > 1.0)
        return 2.0;
    if (target <= 0.0)
        return 0.0;
    // Bisection in place of an inverse formula; it relies on the gain rising with the position.
    // Forty halvings narrow the travel to 2^-40.
    double lo = 0.0, hi = 1.0, mid = 0.5;
    for (int i = 0; i < 40; ++i)
    {
        mid = 0.5 * (lo + hi);
        if (recirculationGain (mid) < target)
            lo = mid;
        else
            hi = mid;
    }
    mid = 0.5 * (lo + hi);
    return juce::jmax (0.0, mid);
}

void RecircZones::timerCallback()
{
    if (widgetsArePaused (*this))
        return;
    const auto& m = processor.getMirrors();
    const float inputs[5] { m.algo.get(), m.multiply.get(), m.inMixMaster.get(), m.recircA.get(), m.recircB.get() };
    // Compared with ==, so a NaN is never taken for "unchanged".
    if (inputsKnown && std::equal (std::begin (inputs), std::end (inputs), std::begin (lastInputs)))
        return;
    std::copy (std::begin (inputs), std::end (inputs), std::begin (lastInputs));
    inputsKnown = true;
    const int algo = juce::jlimit (0, 5, (int) std::lround (inputs[0]));
    const int multiply = juce::jlimit (0, 3, (int) std::lround (inputs[1]));
    const double g = masterTerm (inputs[2]);
    // Row 0 is the top of the travel and -1 means no zone. A zone from 0.75 upwards gives 0.25 *
    // 144 = 36 rows.
    const auto rowOf = [] (double zone) { return zone > 1.0 ? -1 : (int) std::lround ((1.0 - zone) * travel); };
    // The indices are crossed on purpose: A's limit depends on B's fader (inputs[4]) and B's on
    // A's (inputs[3]).
    const int newA = rowOf (computeZones (algo, multiply, inputs[4], g));
    const int newB = rowOf (computeZones (algo, multiply, inputs[3], g));

    const bool algoChanged = algo != algorithm;
    const auto column = [this] (int x, int oldRow, int newRow) {
        if (oldRow < 0 && newRow < 0)
            return;
        // The area reaches down to the lower of the old and new edges, so a shrinking zone is
        // erased too. The minimum of 3 matches paint, which draws a visible zone at least 3 pixels
        // high.
        const int bottom = juce::jmax (oldRow >= 0 ? juce::jmax (oldRow, 3) : 0, newRow >= 0 ? juce::jmax (newRow, 3) : 0);
        repaints.note (*this, { x, 0, 7, bottom + 1 });
    };
    // A new algorithm repaints even with unchanged rows, because the colour depends on it. The
    // comparison needs the old rows, so they are stored afterwards.
    if (algoChanged || newA != rowA)
        column (1, rowA, newA);
    if (algoChanged || newB != rowB)
        column (69, rowB, newB);
    algorithm = algo;
    rowA = newA;
    rowB = newB;
}

void RecircZones::paint (juce::Graphics& g)
{
    g.setColour (algorithm == 1 ? juce::Colour (0xffffa500).withAlpha (0.5f) : juce::Colour (0xffe32f2f).withAlpha (0.6f));
    if (rowA >= 0)
        g.fillRect (2, 0, 4, juce::jmax (rowA, 3));
    if (rowB >= 0)
        g.fillRect (70, 0, 4, juce::jmax (rowB, 3));
}

//==============================================================================
Strobe::Strobe (PluginProcessor& p)
    : processor (p)
{
    lastMillis = clock();
    startTimerHz (60);
}

double Strobe::detune (double pitchSemitones, int multiplyChoice, double tuneCents)
{
    // Each multiply step lowers the pitch by a whole octave, 1200 cents, which leaves the distance
    // to the nearest semitone the same.
    const double ratio = std::pow (2.0, pitchSemitones / 12.0) / std::pow (2.0, juce::jlimit (0, 3, multiplyChoice))
                         * std::pow (2.0, tuneCents / 1200.0);
    const double cents = 1200.0 * std::log2 (juce::jmax (ratio, 1e-6));
    // Distance to the nearest semitone, with 1 standing for 50 cents: 30 cents gives 0.6, and 70
    // cents gives -0.6 because the next semitone is closer.
    const double d = (cents - 100.0 * std::round (cents / 100.0)) / 50.0;
    return juce::jmin (d, 1.0);
}

void Strobe::tick (double now)
{
    // Cleared before any early return, so a paused or still disc reports that it is not turning
    // and its callers can stop the fast timer.
    turning = false;
    if (widgetsArePaused (*this))
        return;
    const auto& m = processor.getMirrors();
    const double pitch = processor.engine.meters().pitch.load();
    const int multiply = (int) std::lround (m.multiply.get());
    const double tune = m.tune.get();
    // Compared with ==, so a NaN is never taken for "unchanged".
    if (! detuneKnown || pitch != detunePitch || multiply != detuneMultiply || tune != detuneTune)
    {
        detuneKnown = true;
        detunePitch = pitch;
        detuneMultiply = multiply;
        detuneTune = tune;
        lastDetune = detune (pitch, multiply, tune);
    }
    const double d = lastDetune;
    // The step is limited to one second, so a long gap, such as a pause, cannot make the disc
    // leap; a clock running backwards counts as no time.
    const double dt = juce::jlimit (0.0, 1.0, (now - lastMillis) / 1000.0);
    // Stored before the still-disc return, so time spent standing is not added to the first step
    // once it turns.
    lastMillis = now;
    if (std::abs (d) <= 0.0001 || ! std::isfinite (d))
        return;
    const double next = (double) phase + dt * d;
    // One full turn is 1.0, and a detune of 1 makes one turn a second. Subtracting the floor wraps
    // backwards too: 0.1 - 0.3 = -0.2 becomes 0.8. Narrowing to float can round a value just below
    // 1 up to 1, hence the reset below.
    phase = (float) (next - std::floor (next));
    if (phase >= 1.0f)
        phase = 0.0f;
    turning = true;
    repaints.note (*this);
}

void Strobe::panelTick()
{
    // While the disc's own timer runs, that timer does the stepping; this beat stays out so the
    // disc is not moved and repainted twice.
    if (isTimerRunning())
        return;
    tick (clock());
    if (turning)
        startTimerHz (60);
}

void Strobe::timerCallback()
{
    tick (clock());
    // Off a panel no beat would wake the disc again, so there the timer keeps running even when it
    // stands still.
    if (onPanel && ! turning)
        stopTimer();
}

void Strobe::parentHierarchyChanged()
{
    onPanel = joinPanelTick (*this, *this);
}

void Strobe::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto centre = bounds.getCentre();
    g.setColour (juce::Colour (0xff323334));
    g.fillEllipse (bounds);
    g.setColour (juce::Colour (0xff0a0a0a));
    g.fillEllipse (bounds.getX() + 1.0f, bounds.getY() + 1.0f, juce::jmax (0.0f, bounds.getWidth() - 2.0f),
                   juce::jmax (0.0f, bounds.getHeight() - 2.0f));
    const juce::Colour dot (0xffff4500);
    for (int i = 0; i < 8; ++i)
    {
        // Eight evenly spaced dots, with angles measured from the top. Sine for x and minus cosine
        // for y make a growing phase, a sharp echo, turn clockwise.
        const float a = juce::MathConstants<float>::twoPi * ((float) i / 8.0f + phase);
        const juce::Point<float> c (centre.x + 15.3f * std::sin (a), centre.y - 15.3f * std::cos (a));
        g.setColour (dot.withAlpha (0.18f));
        g.fillEllipse (c.x - 3.4f, c.y - 3.4f, 6.8f, 6.8f);
        g.setColour (dot);
        g.fillEllipse (c.x - 1.9f, c.y - 1.9f, 3.8f, 3.8f);
    }
    g.setColour (juce::Colour (0xff353535));
    g.fillEllipse (centre.x - 2.2f, centre.y - 2.2f, 4.4f, 4.4f);
}
} // namespace q57panel
