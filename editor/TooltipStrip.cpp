/*
 * Draws one line of help text on a rounded bar and cross-fades when the text changes. setText
 * records the wanted text in targetText, while shownText stays on screen until the fade-out
 * reaches zero; fadeTickAt then swaps them and fades in. Painting and the fit test share one
 * word-wrapping routine, so both break a text at the same word.
 */
#include "editor/TooltipStrip.h"

#include "core/GlobalSettings.h"
#include "panel/FontHelper.h"

namespace
{
float lineWidth (const juce::Font& font, const juce::String& line, float extraPerCharacter)
{
    // Trailing spaces count towards the width. The extra spacing goes between characters, so 5
    // characters get 4 gaps and an empty line gets none.
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, line, 0.0f, 0.0f);
    const auto box = glyphs.getBoundingBox (0, -1, true);
    return box.getWidth() + extraPerCharacter * (float) juce::jmax (line.length() - 1, 0);
}
} // namespace

namespace
{
// Fills line with words from index from on while they fit; the first word
// of a line always goes in. Returns the index of the first word left over.
int fillLine (const juce::StringArray& words, int from, juce::String& line, const juce::Font& font, float maxWidth,
              float extraPerCharacter)
{
    for (; from < words.size(); ++from)
    {
        if (line.isEmpty())
        {
            line = words[from];
            continue;
        }
        const auto candidate = line + " " + words[from];
        if (lineWidth (font, candidate, extraPerCharacter) > maxWidth)
            return from;
        line = candidate;
    }
    return from;
}
} // namespace

void fitTextWithEllipsis (const juce::Font& font, const juce::String& text, juce::String& firstLine,
                          juce::String& secondLine, float maxWidth, float extraPerCharacter)
{
    firstLine.clear();
    secondLine.clear();

    juce::StringArray words;
    words.addTokens (text, " ", "");
    words.removeEmptyStrings (true);

    const int next = fillLine (words, 0, firstLine, font, maxWidth, extraPerCharacter);
    // A return below words.size() means words remain after both lines. If the first line took
    // everything, this call adds nothing and secondLine stays empty, which callers read as "fits
    // on one line".
    if (fillLine (words, next, secondLine, font, maxWidth, extraPerCharacter) < words.size())
        secondLine << "...";
}

// Returns a reference to one process-wide function, so a caller can assign it. It starts empty,
// and calling it then throws std::bad_function_call.
std::function<bool()>& helpLinesQuery()
{
    static std::function<bool()> query;
    return query;
}

TooltipStrip::TooltipStrip (CathodexTheme& t)
    : theme (t)
{
    theme.addListener (this);
    // Clicks pass through to the component behind, so the editor's mouseDown can handle them.
    setInterceptsMouseClicks (false, false);
}

TooltipStrip::~TooltipStrip()
{
    // The theme is held by reference and must outlive the strip; PluginEditor declares it earlier
    // for that.
    theme.removeListener (this);
}

void TooltipStrip::setText (const juce::String& text, bool immediate)
{
    if (text == targetText)
        return;
    targetText = text;

    if (immediate || shownText.isEmpty() || text.isEmpty())
    {
        showAtOnce (text);
        return;
    }

    // A change during fade-in turns around from the current alpha. During fade-out the new target
    // simply replaces the old one, and going back to the shown text fades it in again without a
    // swap.
    if (! fadingOut)
    {
        fadingOut = true;
        lastTickMs = juce::Time::getMillisecondCounterHiRes();
        startTimer (fadeTimer, fadeIntervalMs);
    }
    else if (text == shownText)
    {
        fadingOut = false;
    }
}

void TooltipStrip::showAtOnce (const juce::String& text)
{
    stopTimer (fadeTimer);
    targetText = text;
    shownText = text;
    fadingOut = false;
    alpha = 1.0f;
    repaint();
}

void TooltipStrip::timerCallback (int timerID)
{
    if (timerID == fadeTimer)
        fadeTickAt (juce::Time::getMillisecondCounterHiRes());
}

void TooltipStrip::fadeTickAt (double nowMs)
{
    // Steps follow elapsed time, so a tick three intervals late takes three steps, and the swap
    // and part of the fade-in can share one tick.
    int steps = juce::jlimit (1, 20, juce::roundToInt ((nowMs - lastTickMs) / fadeIntervalMs));
    lastTickMs = nowMs;

    while (isTimerRunning (fadeTimer) && steps > 0)
    {
        if (fadingOut)
        {
            alpha -= fadeOutStep;
            if (alpha <= 0.0f)
            {
                alpha = 0.0f;
                shownText = targetText;
                fadingOut = false;
            }
        }
        else
        {
            alpha += fadeInStep;
            if (alpha >= 1.0f)
            {
                alpha = 1.0f;
                stopTimer (fadeTimer);
            }
        }
        --steps;
    }
    repaint();
}

juce::Font TooltipStrip::makeFont() const
{
    return q57::fontWithHeight (theme.getTypeface(), textHeight).boldened();
}

bool TooltipStrip::fits (const juce::String& text) const
{
    juce::String first, second;
    fitTextWithEllipsis (makeFont(), text, first, second, (float) (getWidth() - sideMargin - sideMargin), 0.0f);
    return second.isEmpty();
}

juce::String TooltipStrip::getDrawnLine() const
{
    juce::String first, second;
    fitTextWithEllipsis (makeFont(), shownText, first, second, (float) (getWidth() - sideMargin - sideMargin), 0.0f);
    if (second.isNotEmpty())
        first << "...";
    return first;
}

void TooltipStrip::paint (juce::Graphics& g)
{
    // With help lines on, an empty strip still draws its bar.
    if (shownText.isEmpty() && q57::helpLinesEnabled.load() == 0)
        return;

    const auto font = makeFont();
    const auto line = getDrawnLine();

    g.setColour (juce::Colour (0xcc252525));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 8.0f);

    const float a = alpha;
    const auto colour = theme.levelColour (0.7f);
    // Smoothstep easing: alpha 0.25 draws at about 0.16, and 0.5 at 0.5.
    g.setColour (colour.withMultipliedAlpha ((3.0f - 2.0f * a) * a * a));
    g.setFont (font);
    // Centres the text vertically: height 40, ascent 14 and descent 4 put the baseline at 25.
    const int baseline = juce::roundToInt ((float) getHeight() / 2.0f + (font.getAscent() - font.getDescent()) / 2.0f);
    g.drawSingleLineText (line, sideMargin, baseline, juce::Justification::left);
}

void TooltipStrip::themeChanged()
{
    repaint();
}
