#pragma once

// The help strip: the one-line text box along the bottom of the editor. It
// cross-fades between texts (out in 0.1 steps, in over 18 steps, a step per
// 10 ms of wall-clock time) and cuts a text that does not fit with "...".

#include "panel/theme/CathodexTheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Splits text into at most two lines of whole words (blanks only separate
// words) that fit maxWidth; secondLine ends in "..." when words were left
// over. The first word of a line always goes in, however wide.
void fitTextWithEllipsis (const juce::Font& font, const juce::String& text, juce::String& firstLine,
                          juce::String& secondLine, float maxWidth, float extraPerCharacter);

// The process-wide query other parts ask whether help lines are on; empty
// until the first editor sets it.
std::function<bool()>& helpLinesQuery();

class TooltipStrip : public juce::Component
    , public CathodexTheme::Listener
    , public juce::MultiTimer
{
public:
    static constexpr int fadeTimer = 10;
    static constexpr int fadeIntervalMs = 10;
    static constexpr float fadeOutStep = 0.1f;
    static constexpr float fadeInStep = 1.0f / 18.0f;
    static constexpr float textHeight = 34.0f;
    static constexpr int sideMargin = 18;

    explicit TooltipStrip (CathodexTheme&);
    ~TooltipStrip() override;

    // Asks for a new text; immediate skips the cross-fade.
    void setText (const juce::String& text, bool immediate);

    // The strip's font and whether a text fits on one line of it.
    juce::Font makeFont() const;
    bool fits (const juce::String& text) const;

    void paint (juce::Graphics&) override;
    void themeChanged() override;
    void timerCallback (int timerID) override;

    // One fade tick at the given high-resolution millisecond time.
    void fadeTickAt (double nowMs);

    const juce::String& getShownText() const noexcept { return shownText; }
    const juce::String& getTargetText() const noexcept { return targetText; }
    float getAlpha() const noexcept { return alpha; }
    bool isFadingOut() const noexcept { return fadingOut; }
    bool isFading() const { return isTimerRunning (fadeTimer); }
    double getLastTickMs() const noexcept { return lastTickMs; }
    // The text as drawn: the first line, with "..." when words were cut.
    juce::String getDrawnLine() const;

    // Stops any fade and shows text at once at full opacity.
    void showAtOnce (const juce::String& text);

private:
    CathodexTheme& theme;
    juce::String shownText;
    juce::String targetText;
    float alpha = 1.0f;
    bool fadingOut = false;
    double lastTickMs = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TooltipStrip)
};
