#pragma once

// What the panel's readouts share: the panel's idle test and pause flag,
// the panel's one tick that drives them, the embedded images they draw, a
// millisecond clock the tests can replace, one-gesture parameter writes, and
// a record of the areas each widget asked to repaint.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <tuple>
#include <utility>

class PluginProcessor;

namespace q57panel
{
// The millisecond counter (wrapping); elapsed times are taken as
// now - start in unsigned arithmetic, so a wrapped counter still measures.
using MillisClock = std::function<uint32_t()>;
MillisClock systemMillis();

// Elapsed milliseconds from start to now, 0 when now lies before start
// (a stale start time never reads as weeks in the future).
inline uint32_t millisSince (uint32_t start, uint32_t now) noexcept
{
    const uint32_t d = now - start;
    return d > 0x80000000u ? 0u : d;
}

// The panel is idle while POWER is off, the host bypasses the plug-in or no
// audio block came for max (250 ms, 3 blocks).
bool panelIsIdle (const PluginProcessor&, uint32_t nowMs);

// True while the panel holding c has paused its widgets (the window is not
// viewable); false without a panel.
bool widgetsArePaused (const juce::Component& c);

// The readouts of a panel do not run timers of their own: the panel's tick
// (30 Hz) runs each of them on its share of the beats. A readout shown
// outside any panel keeps the timer it started when it was made. Each
// readout calls this whenever its parents change; it stops that timer once
// the readout is on a panel, and says whether it is.
bool joinPanelTick (juce::Component& readout, juce::Timer& ownTimer);

// The beats of a steady tick that a slower reader takes: rateHz of every
// baseHz, spread as evenly as whole beats allow (24 of 30 is four beats in
// every five, 8 of 30 four in every fifteen). The first beat is always taken.
class TickShare
{
public:
    constexpr TickShare (int rateHz, int baseHz) noexcept
        : rate (rateHz),
          base (baseHz),
          credit (baseHz - rateHz)
    {}

    // One beat of the tick: true when the reader runs on it.
    bool take() noexcept
    {
        credit += rate;
        if (credit < base)
            return false;
        credit -= base;
        return true;
    }

private:
    int rate, base, credit;
};

// A decoded embedded image (invalid when missing) and its two halves.
juce::Image embeddedImageNamed (const char* identifier);
std::pair<juce::Image, juce::Image> embeddedImageHalves (const char* identifier);

// Sets a parameter to a normalised value inside one host gesture; nothing
// when the parameter does not exist.
void setNormalisedWithGesture (PluginProcessor&, const juce::String& id, float normalised);
// The same for a choice or plain value, converted to its normalised value.
void setPlainWithGesture (PluginProcessor&, const juce::String& id, float plain);
// The normalised value, or -1 when the parameter does not exist.
float normalisedValueOf (PluginProcessor&, const juce::String& id);

// Counts a widget's repaint requests and remembers the areas asked for.
struct RepaintLog
{
    int count = 0;
    juce::RectangleList<int> areas;

    void note (juce::Component& c, juce::Rectangle<int> area)
    {
        ++count;
        areas.add (area);
        c.repaint (area);
    }
    void note (juce::Component& c) { note (c, c.getLocalBounds()); }
    void clear()
    {
        count = 0;
        areas.clear();
    }
};
} // namespace q57panel
