/*
 * Paints toggle buttons in one of two manners, chosen by the button type. Types above 35 are panel
 * keys: drawLegendButton works out whether the key looks lit, then uses the supplied pair of
 * images or, without both, hands over to drawVectorLook, which picks a drawing by type. Types up
 * to 35 get a plain look and release themselves: painting attaches this object as the button's
 * listener, a click that leaves the toggle on starts a timer, and its callback switches the toggle
 * off again. So a button must be painted once before its clicks count here.
 */
#include "panel/looks/ButtonLAF.h"

#include "panel/Colours.h"
#include "panel/looks/PanelFont.h"

#include <cmath>

namespace LAFs
{
namespace
{
namespace c = q57::colours;

using Rect = juce::Rectangle<float>;

// The base of most keys: the panel black, brightened while hovered.
void fillBackground (juce::Graphics& g, Rect b, float hi, float corner)
{
    g.setColour (c::kLookPanelBlack.brighter (hi));
    g.fillRoundedRectangle (b, corner);
}

void drawOutline (juce::Graphics& g, Rect b, juce::Colour colour, float thickness, float corner)
{
    g.setColour (colour);
    // The half pixel inset keeps a 1 px line, which is centred on its path, inside the bounds
    // instead of clipped at the edge.
    g.drawRoundedRectangle (b.reduced (0.5f), corner, thickness);
}

void drawCentred (juce::Graphics& g, const juce::String& text, Rect area, float size)
{
    g.setFont (panelFont (size));
    // Draws in the colour that is current, so callers set it first; text too long for the area
    // ends in an ellipsis.
    g.drawText (text, area, juce::Justification::centred, true);
}

void fillDisc (juce::Graphics& g, float cx, float cy, float radius)
{
    g.fillEllipse (cx - radius, cy - radius, 2.0f * radius, 2.0f * radius);
}

void strokeDisc (juce::Graphics& g, float cx, float cy, float radius, float thickness)
{
    g.drawEllipse (cx - radius, cy - radius, 2.0f * radius, 2.0f * radius, thickness);
}

// A point at radius q and angle a, clockwise from straight up.
juce::Point<float> polar (float cx, float cy, float q, float a)
{
    // Screen y grows downwards, so the cosine is subtracted: angle 0 lies at (cx, cy - q) and a
    // quarter turn at (cx + q, cy).
    return { cx + q * std::sin (a), cy - q * std::cos (a) };
}

// The lamp of DELAY BYPASS and ECHO OUT: a 14 px disc at the left, blue, or
// orange while the look's warning flag is set; dim while off.
void drawSwitchLamp (juce::Graphics& g, Rect b, bool warning, bool lit)
{
    g.setColour ((warning ? c::kLookOrange : c::kLookBlue).withAlpha (lit ? 1.0f : 0.25f));
    g.fillEllipse (b.getX() + 6.0f, b.getY() + 0.5f * b.getHeight() - 7.0f, 14.0f, 14.0f);
}

// Two halves of a selector, the selected one filled blue, each with its text.
void drawHalves (juce::Graphics& g, Rect b, bool rightSelected, const juce::String& left,
                 const juce::String& right, float textSize)
{
    auto inner = b.reduced (2.0f);
    // removeFromLeft also cuts the strip off inner, so inner is the right half afterwards: a width
    // of 100 leaves 96 inside the margin and 48 for each half.
    const auto leftHalf = inner.removeFromLeft (inner.getWidth() * 0.5f);
    const auto rightHalf = inner;
    g.setColour (c::kLookBlue);
    g.fillRoundedRectangle (rightSelected ? rightHalf : leftHalf, 2.0f);

    g.setColour (rightSelected ? c::kLookTextGrey : c::kWhite);
    drawCentred (g, left, leftHalf, textSize);
    g.setColour (rightSelected ? c::kWhite : c::kLookTextGrey);
    drawCentred (g, right, rightHalf, textSize);
}

// The round three-dimensional blue key of REPEAT HOLD.
void drawRoundKey (juce::Graphics& g, Rect b, bool lit, float hi)
{
    const float cx = b.getCentreX(), cy = b.getCentreY();
    // The 2 px kept free take the shadow: at 40 px r is 18, and the shadow is shifted by 1.26 to
    // the right and 1.71 down. Shadow, rim, cap and gloss are painted in that order, each over the
    // one before.
    const float r = juce::jmin (b.getWidth(), b.getHeight()) * 0.5f - 2.0f;

    g.setColour (c::kBlack.withAlpha (0.35f));
    g.fillEllipse (cx - r + 0.07f * r, cy - r + 0.095f * r, 2.0f * r, 2.0f * r);

    g.setGradientFill (juce::ColourGradient (c::kKeyRimTop, cx, cy - r, c::kKeyRimBottom, cx, cy + r, false));
    fillDisc (g, cx, cy, r);
    g.setColour (c::kKeyRimEdge);
    strokeDisc (g, cx, cy, r, 1.0f);

    const float r2 = 0.8f * r;
    const float ccx = cx - 0.04f * r;
    // A lit key looks pushed in: with r = 18 its cap sits 1.53 px below the centre instead of
    // 0.72, and the gloss painted last gets fainter.
    const float ccy = cy + (lit ? 0.085f : 0.04f) * r;
    const auto light = (lit ? c::kKeyCapLitLight : c::kKeyCapLight).brighter (hi);
    const auto dark = (lit ? c::kKeyCapLitDark : c::kKeyCapDark).brighter (hi);
    g.setGradientFill (juce::ColourGradient (light, ccx - 0.35f * r2, ccy - 0.45f * r2, dark, ccx + 0.8f * r2,
                                             ccy + 0.9f * r2, true));
    fillDisc (g, ccx, ccy, r2);
    g.setColour (c::kKeyCapEdge);
    strokeDisc (g, ccx, ccy, r2, 1.0f);

    g.setColour (c::kWhite.withAlpha (lit ? 0.18f : 0.32f));
    g.fillEllipse (ccx - 0.55f * r2, ccy - 0.78f * r2, 0.8f * r2, 0.42f * r2);
}

void drawMuteSpeaker (juce::Graphics& g, Rect b, bool lit)
{
    const float x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();
    drawOutline (g, b, lit ? c::kLookRed : c::kLookDarkGrey, lit ? 1.0f : 0.5f, 2.0f);

    // The margin comes from the width and is used for both axes. On a flat button it can exceed
    // half the height: 30 by 10 gives m = 6 and a height of -2, which jmax turns into 0.
    const float m = 0.2f * w;
    const float L = x + m, T = y + m;
    const float W = juce::jmax (0.0f, w - 2.0f * m), H = juce::jmax (0.0f, h - 2.0f * m);
    juce::Path speaker;
    speaker.startNewSubPath (L, T + 0.33f * H);
    speaker.lineTo (L + 0.33f * W, T + 0.33f * H);
    speaker.lineTo (L + 0.75f * W, T);
    speaker.lineTo (L + 0.75f * W, T + H);
    speaker.lineTo (L + 0.33f * W, T + 0.66f * H);
    speaker.lineTo (L, T + 0.66f * H);
    speaker.closeSubPath();
    g.setColour (lit ? c::kLookRed : c::kWhite);
    g.fillPath (speaker);

    if (lit)
    {
        const float s = 0.16f * w;
        const juce::Line<float> slash (x + s, y + s, x + w - s, y + h - s);
        // The wide black stroke goes first and leaves a dark rim on both sides of the white one;
        // at w = 20 they are 3.2 and 1.4 thick.
        g.setColour (c::kLookPanelBlack);
        g.drawLine (slash, juce::jmax (2.6f, s));
        g.setColour (c::kWhite);
        g.drawLine (slash, juce::jmax (1.2f, 0.07f * w));
    }
}

void drawSnapGlyph (juce::Graphics& g, Rect b, bool lit)
{
    const auto blue = c::kLookBlue.withAlpha (0.9f);
    drawOutline (g, b, blue, 0.8f, 3.0f);

    const float m = 0.2f * b.getWidth();
    const float L = b.getX() + m, T = b.getY() + m;
    const float W = juce::jmax (0.0f, b.getWidth() - 2.0f * m), H = juce::jmax (0.0f, b.getHeight() - 2.0f * m);
    juce::Path glyph;
    glyph.startNewSubPath (L, T + H);
    // Lit draws a staircase with two risers. Unlit skips these points, and the last lineTo then
    // makes one straight slope from the lower left to the upper right corner.
    if (lit)
    {
        glyph.lineTo (L + 0.33f * W, T + H);
        glyph.lineTo (L + 0.33f * W, T + 0.5f * H);
        glyph.lineTo (L + 0.66f * W, T + 0.5f * H);
        glyph.lineTo (L + 0.66f * W, T);
    }
    glyph.lineTo (L + W, T);
    g.setColour (blue);
    g.strokePath (glyph, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void drawGear (juce::Graphics& g, Rect b, bool highlighted)
{
    const float cx = b.getCentreX(), cy = b.getCentreY();
    const float R = 0.34f * juce::jmin (b.getWidth(), b.getHeight());
    g.setColour (c::kLookSlate);
    fillDisc (g, cx, cy, R);

    g.setColour (c::kWhite.withAlpha (highlighted ? 1.0f : 0.85f));
    strokeDisc (g, cx, cy, R, 3.0f);
    strokeDisc (g, cx, cy, 0.35f * R, 3.0f);
    for (int k = 0; k < 8; ++k)
    {
        const float a = juce::MathConstants<float>::pi * 0.25f * (float) k;
        g.drawLine (juce::Line<float> (polar (cx, cy, 0.9f * R, a), polar (cx, cy, 1.3f * R, a)), 3.0f);
    }
}

void drawPower (juce::Graphics& g, Rect b, bool lit, bool highlighted)
{
    const float cx = b.getCentreX(), cy = b.getCentreY();
    const float r = 0.3f * juce::jmin (b.getWidth(), b.getHeight());
    // Here the blue face marks the unlit state, the reverse of inputGain.
    g.setColour (lit ? c::kLookPowerOff : c::kLookBlue);
    fillDisc (g, cx, cy, r);
    g.setColour (lit ? c::kLookDarkGrey : c::kLookLightBlue);
    fillDisc (g, cx, cy, 0.5f * r);

    if (highlighted)
    {
        g.setColour (c::kWhite.withAlpha (0.6f));
        g.drawEllipse (Rect (cx - r, cy - r, 2.0f * r, 2.0f * r).expanded (2.0f), 1.0f);
    }
}

void drawMidiSocket (juce::Graphics& g, Rect b, bool lit, bool highlighted)
{
    const float cx = b.getCentreX(), cy = b.getCentreY();
    const float R = 0.42f * juce::jmin (b.getWidth(), b.getHeight());
    g.setColour (c::kLookSlate);
    fillDisc (g, cx, cy, R);

    g.setColour (lit ? c::kLookBlue : c::kWhite.withAlpha (highlighted ? 0.95f : 0.65f));
    strokeDisc (g, cx, cy, R, 2.0f);
    // Five pins on an arc over the upper half, from straight left through the top to straight
    // right.
    for (const float degrees : { -90.0f, -45.0f, 0.0f, 45.0f, 90.0f })
    {
        const auto pin = polar (cx, cy, 0.55f * R, juce::degreesToRadians (degrees));
        fillDisc (g, pin.x, pin.y, 2.4f);
    }
    g.fillRect (cx - 3.0f, cy + R - 6.0f, 6.0f, 4.4f);
}

void drawCopyArrow (juce::Graphics& g, Rect b, bool lit, bool highlighted, bool down, float hi)
{
    const float x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();
    g.setColour (c::kLookPanelBlack.brighter (hi + (down ? 0.1f : 0.0f)));
    g.fillRoundedRectangle (b, 6.0f);
    drawOutline (g, b, c::kLookFrame, 1.0f, 6.0f);

    const float ym = y + 0.5f * h;
    // The arrow points from the current slot's letter towards the other.
    const float tail = x + (lit ? 0.78f : 0.22f) * w;
    // At w = 100 an unlit arrow runs from 22 to 60 towards the B, whose area starts at 62, a lit
    // one from 78 to 40 towards the A, whose area ends at 38. back has the opposite sign to the
    // direction, so the barbs trail behind the tip.
    const float tip = x + (lit ? 0.4f : 0.6f) * w;
    const float back = lit ? 8.0f : -8.0f;
    g.setColour (c::kWhite.withAlpha (highlighted ? 1.0f : 0.85f));
    g.drawLine (tail, ym, tip, ym, 3.0f);
    g.drawLine (tip, ym, tip + back, ym - 7.0f, 3.0f);
    g.drawLine (tip, ym, tip + back, ym + 7.0f, 3.0f);
    drawCentred (g, lit ? "A" : "B", Rect (x + (lit ? 0.08f : 0.62f) * w, y, 0.3f * w, h), 0.42f * h);
}
} // namespace

ButtonLAF::ButtonLAF (int type, bool, bool)
    : buttonType (type)
{}

ButtonLAF::~ButtonLAF()
{
    stopTimer (flashTimerId);
    // Without this the button would keep a pointer to a listener that no longer exists.
    if (currentButton != nullptr)
        currentButton->removeListener (this);
}

void ButtonLAF::setGeometry (float newWidth, float newHeight, float newInnerWidth, float newInnerHeight,
                             float newCentreX, float newCentreY)
{
    width = newWidth;
    height = newHeight;
    // Zero or less stands for not given: the inner size then follows the outer one and the centre
    // moves to the middle, so 40 by 20 with zeros gives an inner 40 by 20 and a centre at 20, 10.
    innerWidth = newInnerWidth > 0.0f ? newInnerWidth : newWidth;
    innerHeight = newInnerHeight > 0.0f ? newInnerHeight : newHeight;
    centreX = newCentreX > 0.0f ? newCentreX : 0.5f * newWidth;
    centreY = newCentreY > 0.0f ? newCentreY : 0.5f * newHeight;
}

void ButtonLAF::attachTo (juce::Button& button)
{
    // Runs on each repaint, so the usual case returns at once. The look follows one button at a
    // time: when another is painted with it, the earlier one is left first and its clicks no
    // longer arrive.
    if (currentButton.getComponent() == &button)
        return;
    if (currentButton != nullptr)
        currentButton->removeListener (this);
    button.addListener (this);
    currentButton = &button;
}

void ButtonLAF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool shouldDrawButtonAsHighlighted,
                                  bool shouldDrawButtonAsDown)
{
    attachTo (button);
    if (buttonType > 35)
        drawLegendButton (g, button, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
    else
        drawGeneric (g, button, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
}

void ButtonLAF::drawLegendButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    const auto b = button.getLocalBounds().toFloat();
    const bool toggle = button.getToggleState();
    // A missing property reads as false. The flag counts while the toggle is off: with host bypass
    // a released key is lit and a pressed one is not, and without it the other way round.
    const bool hostBypass = ! toggle && static_cast<bool> (button.getProperties()["q57lv2HostBypass"]);
    // A press previews the change; host bypass makes a released key look on.
    const bool lit = toggle ? ! down : (down != hostBypass);

    if (offImage.isValid() && onImage.isValid())
    {
        // The third mode follows the press alone and ignores the toggle.
        const bool showOn = imageMode == onWhenLit ? lit : imageMode == onWhenOff ? ! lit
                                                                                  : down;
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.setOpacity (imageOpacity);
        g.drawImage (showOn ? onImage : offImage, b);

        // The artwork has no lamp of its own for these two warnings: without
        // it DELAY BYPASS would never show that it clears the repeats.
        if (buttonType == delayBypass && clearsRepeats)
            drawSwitchLamp (g, b, true, lit);
        else if (buttonType == echoOut && echoBusOff)
            drawSwitchLamp (g, b, true, lit);
        return;
    }

    drawVectorLook (g, button, b, lit, highlighted, down);
}

void ButtonLAF::drawVectorLook (juce::Graphics& g, juce::ToggleButton& button, juce::Rectangle<float> b, bool lit,
                                bool highlighted, bool down)
{
    const float x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();
    const float hi = highlighted ? 0.12f : 0.0f;

    // The cases paint from back to front, and the helpers change the current colour, so a separate
    // colour for text has to be set after them.
    switch (buttonType)
    {
        case syncKey:
        {
            fillBackground (g, b, hi, 3.0f);
            if (lit)
            {
                g.setColour (c::kLookBlue.withAlpha (0.35f));
                g.fillRoundedRectangle (b, 3.0f);
                drawOutline (g, b, c::kLookBlue, 1.4f, 3.0f);
            }
            else
            {
                drawOutline (g, b, c::kLookBlue, 0.8f, 3.0f);
            }
            g.setColour (c::kLookBlue);
            const auto text = button.getButtonText();
            drawCentred (g, text.isEmpty() ? juce::String ("SYNC") : text, b, 0.42f * h);
            break;
        }
        case phaseIn:
        case phaseDelayA:
        case phaseDelayB:
        {
            fillBackground (g, b, hi, 2.0f);
            drawOutline (g, b, c::kLookDarkGrey, 0.5f, 2.0f);
            const auto led = buttonType == phaseIn       ? c::kLookGreen
                             : buttonType == phaseDelayA ? c::kLookOrangeRed
                                                         : c::kLookYellow;
            // The lamp grows with the height but its left edge stays at 6 px: at h = 24 it ends
            // just short of 19, ahead of the text, which starts at 25.
            const float r = 0.27f * h;
            g.setColour (led.withAlpha (lit ? 1.0f : 0.25f));
            g.fillEllipse (x + 6.0f, y + 0.5f * h - r, 2.0f * r, 2.0f * r);
            g.setColour (c::kWhite);
            g.setFont (panelFont (0.30f * h));
            g.drawText (button.getButtonText(), b.withTrimmedLeft (24.0f).reduced (1.0f),
                        juce::Justification::centredLeft, true);
            break;
        }
        case repeatHold:
            drawRoundKey (g, b, lit, hi);
            break;
        case mute:
            fillBackground (g, b, hi, 2.0f);
            drawMuteSpeaker (g, b, lit);
            break;
        case muteOut:
            if (lit)
            {
                g.setColour (c::kLookRed);
                g.fillRoundedRectangle (b, 2.0f);
                drawOutline (g, b, c::kLookRed, 1.0f, 2.0f);
                // Set after drawOutline, which leaves its own colour behind; the letter below uses
                // whichever colour the branch set last.
                g.setColour (c::kWhite);
            }
            else
            {
                fillBackground (g, b, hi, 2.0f);
                drawOutline (g, b, c::kLookDarkGrey, 0.6f, 2.0f);
                g.setColour (c::kLookTextGrey);
            }
            drawCentred (g, "M", b, 0.62f * h);
            break;
        case delayBypass:
        case echoOut:
        {
            fillBackground (g, b, hi, 2.0f);
            drawOutline (g, b, c::kLookDarkGrey, 0.5f, 2.0f);
            drawSwitchLamp (g, b, buttonType == delayBypass ? clearsRepeats : echoBusOff, lit);
            g.setColour (c::kWhite);
            g.setFont (panelFont (7.5f));
            g.drawFittedText (buttonType == delayBypass ? "DELAY\nBYPASS" : "ECHO\nOUT 3-4",
                              b.withTrimmedLeft (25.0f).toNearestInt(), juce::Justification::centredLeft, 2);
            break;
        }
        case sidechain:
        {
            // Inset by 1 because the rim is 2 px thick and half of it lies outside its path.
            const auto face = b.reduced (1.0f);
            g.setColour (c::kLookSlate.brighter (hi));
            g.fillRoundedRectangle (face, 4.0f);
            g.setColour (c::kLookSlateRim);
            g.drawRoundedRectangle (face, 4.0f, 2.0f);
            g.setColour (c::kWhite);
            drawCentred (g, "S/C", b.withWidth (0.65f * w), 0.45f * h);
            g.setColour (lit ? c::kLookOrange : c::kLookDotOff);
            fillDisc (g, x + 0.75f * w, y + 0.5f * h, 0.16f * h);
            break;
        }
        case snapMode:
            drawSnapGlyph (g, b, lit);
            break;
        case triggerSend:
            if (lit)
            {
                g.setColour (c::kLookBlue);
                g.fillRoundedRectangle (b, 3.0f);
                g.setColour (c::kWhite);
            }
            else
            {
                // No colour is set after this, so the letters take the same slightly translucent
                // blue as the outline. The unlit key also has no base, and what lies behind it
                // shows through.
                drawOutline (g, b, c::kLookBlue.withAlpha (0.9f), 0.8f, 3.0f);
            }
            drawCentred (g, "FX", b, 0.42f * h);
            break;
        case ram:
        case emulation:
            fillBackground (g, b, hi, 4.0f);
            drawOutline (g, b, c::kLookFrame, 1.0f, 4.0f);
            // Lit selects the right half, so 2048 ms or MODERN.
            if (buttonType == ram)
                drawHalves (g, b, lit, "256 ms", "2048 ms", 0.445f * h);
            else
                drawHalves (g, b, lit, "HARDWARE", "MODERN", 0.445f * h);
            break;
        case gear:
            drawGear (g, b, highlighted);
            break;
        case power:
            drawPower (g, b, lit, highlighted);
            break;
        case midiLearn:
            drawMidiSocket (g, b, lit, highlighted);
            break;
        case abSlot:
            fillBackground (g, b, hi, 6.0f);
            drawOutline (g, b, c::kLookFrame, 1.0f, 6.0f);
            drawHalves (g, b, lit, "A", "B", 0.46f * h);
            break;
        case abCopy:
            drawCopyArrow (g, b, lit, highlighted, down, hi);
            break;
        case inputGain:
            fillBackground (g, b, hi, 4.0f);
            drawOutline (g, b, c::kLookFrame, 1.0f, 4.0f);
            if (lit)
            {
                g.setColour (c::kLookBlue);
                g.fillRoundedRectangle (b.reduced (2.0f), 2.0f);
            }
            g.setColour (lit ? c::kWhite : c::kLookTextGrey);
            drawCentred (g, button.getButtonText(), b, 0.42f * h);
            break;
        default:
            break;
    }
}

void ButtonLAF::drawGeneric (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    const auto r = button.getLocalBounds().toFloat().reduced (1.0f);
    // Taken from the height given to setGeometry and not from the button's bounds; a height of 50
    // gives a corner of 6.
    const float corner = 0.12f * height;
    const float a = button.isEnabled() ? 1.0f : 0.4f;
    // Holding the mouse shows the state the click will lead to, so a toggle that is on looks off
    // while pressed.
    const bool on = down != button.getToggleState();

    if (on || highlighted)
    {
        // The factor a dims the whole look of a disabled button: a hover fill then has 0.4 * 0.3 =
        // 0.12 opacity.
        g.setColour (c::kWhite.withAlpha (a * (on ? 0.85f : 0.3f)));
        g.fillRoundedRectangle (r, corner);
    }
    g.setColour (c::kWhite.withAlpha (a));
    g.drawRoundedRectangle (r, corner, 1.0f);

    // Black on the white fill, white otherwise, so the dot stays visible; its radius never drops
    // below 1 px.
    g.setColour ((on ? c::kBlack : c::kWhite).withAlpha (a));
    fillDisc (g, r.getCentreX(), r.getCentreY(), juce::jmax (1.0f, 0.1f * juce::jmin (r.getWidth(), r.getHeight())));
}

void ButtonLAF::buttonClicked (juce::Button* button)
{
    // Panel keys keep their state, so they leave here; just the momentary types go on to the
    // timer.
    if (buttonType > 35 || button == nullptr || button != currentButton.getComponent())
        return;
    if (button->getToggleState())
    {
        stopTimer (flashTimerId);
        startTimer (flashTimerId, flashMs);
    }
}

void ButtonLAF::timerCallback (int timerId)
{
    if (timerId != flashTimerId)
        return;
    // The timer repeats until stopped, so this makes it fire once.
    stopTimer (flashTimerId);
    if (auto* button = currentButton.getComponent())
    {
        // Released without a notification: sending one would reach the button's listeners as if
        // the user had clicked again.
        button->setToggleState (false, juce::dontSendNotification);
        button->repaint();
    }
}
} // namespace LAFs
